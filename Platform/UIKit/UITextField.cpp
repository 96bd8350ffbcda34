#include "Platform/UIKit/UITextField.h"

#include "Platform/Foundation/NSNotificationCenter.h"
#include "Platform/Foundation/NSString.h"
#include "Platform/Render/RenderContext.h"
#include "Platform/Render/TextLayout.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UIKeyboard.h"
#include "Platform/UIKit/UITouch.h"
#include "Platform/UIKit/UIWindow.h"

#include <algorithm>

namespace {

constexpr CGFloat kClearButtonSize = 19;
constexpr CGFloat kClearButtonMargin = 6;
constexpr CGFloat kCaretWidth = 2;
const UIColor kPlaceholderColor = UIColor::colorWithWhite(0.7, 1);
const UIColor kCaretColor = UIColor::colorWithRed(0.26, 0.42, 0.95, 1);
const UIColor kBorderColor = UIColor::colorWithWhite(0.6, 1);

CGFloat horizontalInset(UITextBorderStyle style)
{
    switch (style) {
    case UITextBorderStyle::None:
        return 0;
    case UITextBorderStyle::Line:
        return 2;
    case UITextBorderStyle::Bezel:
        return 4;
    case UITextBorderStyle::RoundedRect:
        return 7;
    }
    return 0;
}

} // namespace

UITextField::UITextField(CGRect frame)
    : UIControl(frame)
{
    _font = UIFont::systemFontOfSize(12);
}

UITextField::~UITextField() = default;

void UITextField::setText(std::string text)
{
    _text = std::move(text);
    setNeedsDisplay();
}

void UITextField::setPlaceholder(std::optional<std::string> placeholder)
{
    _placeholder = std::move(placeholder);
    setNeedsDisplay();
}

void UITextField::setFont(std::shared_ptr<UIFont> font)
{
    _font = font ? std::move(font) : UIFont::systemFontOfSize(12);
    setNeedsDisplay();
}

void UITextField::setTextColor(UIColor color)
{
    _textColor = color;
    setNeedsDisplay();
}

void UITextField::setTextAlignment(NSTextAlignment alignment)
{
    _textAlignment = alignment;
    setNeedsDisplay();
}

void UITextField::setBorderStyle(UITextBorderStyle style)
{
    _borderStyle = style;
    setNeedsDisplay();
}

void UITextField::setClearButtonMode(UITextFieldViewMode mode)
{
    _clearButtonMode = mode;
    setNeedsDisplay();
}

bool UITextField::canBecomeFirstResponder() const { return isEnabled() && window() != nullptr; }

UIKeyboard::EditingSteps UITextField::editingSteps()
{
    UIKeyboard::EditingSteps steps;
    steps.shouldBegin = [this] {
        auto d = delegate();
        return !d || d->textFieldShouldBeginEditing(this);
    };
    steps.didBegin = [this] {
        _editing = true;
        setNeedsDisplay();
        if (auto d = delegate())
            d->textFieldDidBeginEditing(this);
        postNotification(UITextFieldTextDidBeginEditingNotification);
        sendActionsForControlEvents(UIControlEventEditingDidBegin);
    };
    steps.shouldEnd = [this] {
        auto d = delegate();
        return !d || d->textFieldShouldEndEditing(this);
    };
    steps.didEnd = [this] {
        _editing = false;
        setNeedsDisplay();
        if (auto d = delegate())
            d->textFieldDidEndEditing(this);
        postNotification(UITextFieldTextDidEndEditingNotification);
        sendActionsForControlEvents(UIControlEventEditingDidEnd);
    };
    return steps;
}

bool UITextField::becomeFirstResponder()
{
    return UIKeyboard::beginEditing(*this, editingSteps(), _inputAccessoryView, keyboardType());
}

bool UITextField::resignFirstResponder() { return UIKeyboard::endEditing(*this, editingSteps()); }

void UITextField::insertText(const std::string& text)
{
    if (text.empty())
        return;
    auto keep = self<UITextField>();
    if (text == "\n") {
        auto d = delegate();
        bool shouldReturn = d ? d->textFieldShouldReturn(this) : true;
        if (shouldReturn && actionCountForControlEvents(UIControlEventEditingDidEndOnExit) > 0) {
            sendActionsForControlEvents(UIControlEventEditingDidEndOnExit);
            resignFirstResponder();
        }
        return;
    }
    std::string typed = UIKeyboard::autocapitalize(autocapitalizationType(), _text, text);
    replace(NSMakeRange(NSStringLength(_text), 0), typed);
}

void UITextField::deleteBackward()
{
    if (_text.empty())
        return;
    auto keep = self<UITextField>();
    replace(UIKeyboard::rangeOfBackspace(_text), "");
}

void UITextField::clearText()
{
    auto keep = self<UITextField>();
    if (auto d = delegate(); d && !d->textFieldShouldClear(this))
        return;
    if (_text.empty())
        return;
    _text.clear();
    textDidChange();
}

bool UITextField::replace(NSRange range, const std::string& replacement)
{
    if (auto d = delegate(); d && !d->textFieldShouldChangeCharactersInRange(this, range, replacement))
        return false;
    // The delegate may have set the text itself; an edit that no longer
    // fits the text is dropped.
    auto result = NSStringByReplacingCharactersInRange(_text, range, replacement);
    if (!result)
        return false;
    _text = std::move(*result);
    textDidChange();
    return true;
}

void UITextField::textDidChange()
{
    setNeedsDisplay();
    sendActionsForControlEvents(UIControlEventEditingChanged);
    postNotification(UITextFieldTextDidChangeNotification);
}

void UITextField::postNotification(const char* name)
{
    NSNotificationCenter::defaultCenter().postNotificationName(name, self<NSObject>());
}

void UITextField::endTrackingWithTouch(UITouch* touch, UIEvent* event)
{
    CGPoint point = touch->locationInView(this);
    if (!CGRectContainsPoint(bounds(), point))
        return;
    auto keep = self<UITextField>();
    if (isClearButtonShown() && CGRectContainsPoint(clearButtonRectForBounds(bounds()), point))
        clearText();
    becomeFirstResponder();
}

bool UITextField::isClearButtonShown() const
{
    if (_text.empty())
        return false;
    switch (_clearButtonMode) {
    case UITextFieldViewMode::Never:
        return false;
    case UITextFieldViewMode::WhileEditing:
        return _editing;
    case UITextFieldViewMode::UnlessEditing:
        return !_editing;
    case UITextFieldViewMode::Always:
        return true;
    }
    return false;
}

CGRect UITextField::clearButtonRectForBounds(CGRect bounds) const
{
    return CGRectMake(CGRectGetMaxX(bounds) - kClearButtonSize - kClearButtonMargin,
        bounds.origin.y + (bounds.size.height - kClearButtonSize) / 2, kClearButtonSize, kClearButtonSize);
}

CGRect UITextField::textRectForBounds(CGRect bounds) const
{
    CGFloat inset = horizontalInset(_borderStyle);
    CGRect rect = CGRectMake(bounds.origin.x + inset, bounds.origin.y, std::max<CGFloat>(bounds.size.width - 2 * inset, 0),
        bounds.size.height);
    if (isClearButtonShown())
        rect.size.width = std::max<CGFloat>(clearButtonRectForBounds(bounds).origin.x - rect.origin.x, 0);
    return rect;
}

std::shared_ptr<UIFont> UITextField::drawingFont() const { return _font ? _font : UIFont::systemFontOfSize(12); }

CGFloat UITextField::textOriginX(CGRect rect, CGFloat textWidth) const
{
    if (textWidth + (_editing ? kCaretWidth : 0) > rect.size.width)
        return _editing ? CGRectGetMaxX(rect) - kCaretWidth - textWidth : rect.origin.x;
    switch (_textAlignment) {
    case NSTextAlignmentCenter:
        return rect.origin.x + (rect.size.width - textWidth) / 2;
    case NSTextAlignmentRight:
        return CGRectGetMaxX(rect) - textWidth - (_editing ? kCaretWidth : 0);
    case NSTextAlignmentLeft:
        break;
    }
    return rect.origin.x;
}

std::optional<CGRect> UITextField::caretRect() const
{
    auto font = drawingFont();
    if (!_editing || !font)
        return std::nullopt;
    CGRect rect = textRectForBounds(bounds());
    TextLayout layout(_text, textStyleForFont(*font, std::nullopt, NSLineBreakByClipping, NSTextAlignmentLeft, 1));
    CGFloat width = _text.empty() ? 0 : layout.size().width;
    CGFloat x = std::min(textOriginX(rect, width) + width, CGRectGetMaxX(rect) - kCaretWidth);
    CGFloat height = std::min(font->lineHeight(), rect.size.height);
    return CGRectMake(x, rect.origin.y + (rect.size.height - height) / 2, kCaretWidth, height);
}

void UITextField::drawContent(RenderContext& context, CGRect bounds)
{
    switch (_borderStyle) {
    case UITextBorderStyle::None:
        break;
    case UITextBorderStyle::Line:
        context.strokeRect(CGRectInset(bounds, 0.5, 0.5), UIColor::blackColor());
        break;
    case UITextBorderStyle::Bezel:
        context.strokeRect(CGRectInset(bounds, 0.5, 0.5), kBorderColor);
        context.strokeLine(CGPointMake(bounds.origin.x + 1, bounds.origin.y + 1.5),
            CGPointMake(CGRectGetMaxX(bounds) - 1, bounds.origin.y + 1.5), UIColor::darkGrayColor());
        break;
    case UITextBorderStyle::RoundedRect:
        context.fillRoundedRect(bounds, 5, UIColor::whiteColor());
        context.strokeRoundedRect(CGRectInset(bounds, 0.5, 0.5), 5, kBorderColor);
        break;
    }

    auto font = drawingFont();
    CGRect rect = textRectForBounds(bounds);
    if (font) {
        bool placeholder = _text.empty();
        const std::string* shown = placeholder ? (_placeholder ? &*_placeholder : nullptr) : &_text;
        if (shown && !shown->empty()) {
            TextLayout measured(*shown, textStyleForFont(*font, std::nullopt, NSLineBreakByClipping, _textAlignment, 1));
            CGFloat width = measured.size().width;
            // Scrolled while editing; cut with an ellipsis otherwise.
            bool scrolled = _editing && !placeholder;
            std::optional<CGFloat> limit = scrolled ? std::nullopt : std::optional<CGFloat>(rect.size.width);
            TextLayout layout(*shown,
                textStyleForFont(*font, limit, NSLineBreakByTruncatingTail, NSTextAlignmentLeft, 1));
            CGFloat x = textOriginX(rect, scrolled ? width : std::min(width, rect.size.width));
            CGFloat y = rect.origin.y + (rect.size.height - layout.size().height) / 2;
            context.save();
            context.clipToRect(rect);
            context.drawText(layout, CGPointMake(x, y), placeholder ? kPlaceholderColor : _textColor);
            context.restore();
        }
    }
    if (auto caret = caretRect())
        context.fillRect(*caret, kCaretColor);
    if (isClearButtonShown()) {
        CGRect clear = clearButtonRectForBounds(bounds);
        context.fillEllipse(clear, UIColor::colorWithWhite(0.7, 1));
        StrokeStyle cross;
        cross.width = 1.5;
        cross.cap = CGLineCap::Round;
        CGRect inner = CGRectInset(clear, 6, 6);
        context.strokeLine(inner.origin, CGPointMake(CGRectGetMaxX(inner), CGRectGetMaxY(inner)), UIColor::whiteColor(), cross);
        context.strokeLine(CGPointMake(CGRectGetMaxX(inner), inner.origin.y), CGPointMake(inner.origin.x, CGRectGetMaxY(inner)),
            UIColor::whiteColor(), cross);
    }
}
