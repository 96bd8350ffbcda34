/*
 * Draws and edits a one-line text field: drawContent paints the border, text or placeholder, caret
 * and clear button, and every position comes from textRectForBounds and a single-line layout.
 * Editing begins and ends through UIKeyboard, which is given the field and callbacks from
 * editingSteps that ask the delegate, then set _editing, notify and send control events. Touch
 * tracking moves the caret while editing, starts editing on a tap, and clears the text when the
 * tap lands on the clear button.
 */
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
const UIColor kPlaceholderColor = UIColor::colorWithWhite(0.7, 1);
const UIColor kBorderColor = UIColor::colorWithWhite(0.6, 1);

// Gap between each side of the bounds and the text, per border style.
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

void UITextField::setPlaceholder(std::optional<std::string> placeholder)
{
    _placeholder = std::move(placeholder);
    setNeedsDisplay();
}

void UITextField::setFont(std::shared_ptr<UIFont> font)
{
    // A null font falls back to the 12-point system font.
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
    // With no delegate, editing may begin and end; the did-steps set _editing first, so the
    // delegate, observers and action targets see the new state.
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

void UITextField::insertNewline()
{
    // keep holds the field for the whole call, across the delegate and action callbacks.
    auto keep = self<UITextField>();
    auto d = delegate();
    bool shouldReturn = d ? d->textFieldShouldReturn(this) : true;
    // Return ends editing only when the delegate agrees and at least one action is registered for
    // EditingDidEndOnExit.
    if (shouldReturn && actionCountForControlEvents(UIControlEventEditingDidEndOnExit) > 0) {
        sendActionsForControlEvents(UIControlEventEditingDidEndOnExit);
        resignFirstResponder();
    }
}

void UITextField::clearText()
{
    auto keep = self<UITextField>();
    // The delegate is asked before the text is checked, so it is consulted even for an empty
    // field; change events go out only when text was removed.
    if (auto d = delegate(); d && !d->textFieldShouldClear(this))
        return;
    if (text().empty())
        return;
    setText("");
    textDidChange();
}

bool UITextField::shouldChangeText(NSRange range, const std::string& replacement)
{
    auto d = delegate();
    return !d || d->textFieldShouldChangeCharactersInRange(this, range, replacement);
}

void UITextField::textDidChange()
{
    auto keep = self<UITextField>();
    sendActionsForControlEvents(UIControlEventEditingChanged);
    postNotification(UITextFieldTextDidChangeNotification);
}

void UITextField::postNotification(const char* name)
{
    NSNotificationCenter::defaultCenter().postNotificationName(name, self<NSObject>());
}

bool UITextField::beginTrackingWithTouch(UITouch* touch, UIEvent* event)
{
    CGPoint point = touch->locationInView(this);
    // While editing, a touch moves the caret unless it lands on a shown clear button, which
    // endTracking handles; returning true keeps the touch tracked.
    if (_editing && !(isClearButtonShown() && CGRectContainsPoint(clearButtonRectForBounds(bounds()), point)))
        placeCaret(indexAtPoint(point), false);
    return true;
}

bool UITextField::continueTrackingWithTouch(UITouch* touch, UIEvent* event)
{
    if (_editing)
        placeCaret(indexAtPoint(touch->locationInView(this)), true);
    return true;
}

void UITextField::endTrackingWithTouch(UITouch* touch, UIEvent* event)
{
    CGPoint point = touch->locationInView(this);
    // A touch lifted outside the bounds does nothing.
    if (!CGRectContainsPoint(bounds(), point))
        return;
    auto keep = self<UITextField>();
    if (isClearButtonShown() && CGRectContainsPoint(clearButtonRectForBounds(bounds()), point)) {
        clearText();
        becomeFirstResponder();
        return;
    }
    // Only a tap that starts editing places the caret here; while editing, beginTracking already
    // placed it.
    if (_editing || !becomeFirstResponder())
        return;
    // The tap that starts editing also puts the caret where it landed.
    placeCaret(indexAtPoint(point), false);
}

bool UITextField::isClearButtonShown() const
{
    // Empty text never shows the button, whatever the mode.
    if (text().empty())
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
    // A 19-point square, 6 points in from the right edge and centred vertically: bounds 200 by 31
    // at the origin give x 175, y 6.
    return CGRectMake(CGRectGetMaxX(bounds) - kClearButtonSize - kClearButtonMargin,
        bounds.origin.y + (bounds.size.height - kClearButtonSize) / 2, kClearButtonSize, kClearButtonSize);
}

CGRect UITextField::textRectForBounds(CGRect bounds) const
{
    // A rounded field 200 wide gives x 7 and width 186, or width 168 when cut short at the clear
    // button; widths never go negative.
    CGFloat inset = horizontalInset(_borderStyle);
    CGRect rect = CGRectMake(bounds.origin.x + inset, bounds.origin.y, std::max<CGFloat>(bounds.size.width - 2 * inset, 0),
        bounds.size.height);
    if (isClearButtonShown())
        rect.size.width = std::max<CGFloat>(clearButtonRectForBounds(bounds).origin.x - rect.origin.x, 0);
    return rect;
}

std::shared_ptr<UIFont> UITextField::drawingFont() const { return _font ? _font : UIFont::systemFontOfSize(12); }

std::unique_ptr<TextLayout> UITextField::shownLayout(const DisplayText& shown) const
{
    auto font = drawingFont();
    if (!font)
        return nullptr;
    // Unwrapped, left-aligned and on one line, so the layout's width is the text's full width,
    // which scrolling and caret placement rely on.
    return std::make_unique<TextLayout>(
        shown.text, textStyleForFont(*font, std::nullopt, NSLineBreakByClipping, NSTextAlignmentLeft, 1));
}

CGFloat UITextField::alignedTextX(CGRect rect, CGFloat textWidth) const
{
    // While editing, room is kept for the caret; text too wide for the rect starts at its left
    // edge, whatever the alignment.
    CGFloat caretWidth = _editing ? kCaretWidth : 0;
    if (textWidth + caretWidth > rect.size.width)
        return rect.origin.x;
    switch (_textAlignment) {
    case NSTextAlignmentCenter:
        return rect.origin.x + (rect.size.width - textWidth) / 2;
    case NSTextAlignmentRight:
        // Right-aligned text ends a caret's width before the edge so the caret after it stays
        // inside.
        return CGRectGetMaxX(rect) - textWidth - caretWidth;
    case NSTextAlignmentLeft:
        break;
    }
    return rect.origin.x;
}

CGFloat UITextField::textOriginX(CGRect rect, const TextLayout& layout, size_t caret) const
{
    CGFloat textWidth = layout.size().width;
    if (!_editing || textWidth + kCaretWidth <= rect.size.width)
        return alignedTextX(rect, textWidth);
    // Scrolled no further than needed to show the caret.
    CGFloat caretX = layout.caretRectAtIndex(caret).origin.x;
    // Brings the caret's right edge to the rect's right edge, clamped so the text neither starts
    // right of the rect nor ends short of it: a rect 100 wide, text 250 wide and the caret at 150
    // give a shift of 50 plus the caret width.
    CGFloat shift
        = std::clamp<CGFloat>(caretX + kCaretWidth - rect.size.width, 0, textWidth + kCaretWidth - rect.size.width);
    return rect.origin.x - shift;
}

size_t UITextField::indexAtPoint(CGPoint point) const
{
    auto shown = displayText();
    auto layout = shownLayout(shown);
    if (!layout)
        return 0;
    CGRect rect = textRectForBounds(bounds());
    // The point is moved into the layout's coordinates from the same origin drawContent draws at,
    // and the layout's index goes back through indexOfDisplayOffset.
    CGFloat x = textOriginX(rect, *layout, shown.caret);
    CGFloat y = rect.origin.y + (rect.size.height - layout->size().height) / 2;
    return indexOfDisplayOffset(shown, layout->indexAtPoint(CGPointMake(point.x - x, point.y - y)));
}

std::optional<CGRect> UITextField::caretRect() const
{
    auto font = drawingFont();
    if (!_editing || !font)
        return std::nullopt;
    auto shown = displayText();
    auto layout = shownLayout(shown);
    CGRect rect = textRectForBounds(bounds());
    CGFloat x = textOriginX(rect, *layout, shown.caret) + layout->caretRectAtIndex(shown.caret).origin.x;
    // The caret stays inside the text rect's right edge, with the font's line height capped at the
    // rect's and centred.
    x = std::min(x, CGRectGetMaxX(rect) - kCaretWidth);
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
    auto shown = displayText();
    if (font) {
        // Empty shown text draws the placeholder in grey; with no placeholder nothing is drawn.
        bool placeholder = shown.text.empty();
        const std::string* drawn = placeholder ? (_placeholder ? &*_placeholder : nullptr) : &shown.text;
        if (drawn && !drawn->empty()) {
            context.save();
            context.clipToRect(rect);
            if (_editing && !placeholder) {
                // Scrolled to the caret while editing, with the selection
                // behind the text and the composition underlined.
                auto layout = shownLayout(shown);
                CGPoint origin = CGPointMake(textOriginX(rect, *layout, shown.caret),
                    rect.origin.y + (rect.size.height - layout->size().height) / 2);
                drawEditedText(context, *layout, origin, shown, _textColor);
            } else {
                // Cut with an ellipsis otherwise.
                TextLayout measured(*drawn, textStyleForFont(*font, std::nullopt, NSLineBreakByClipping, _textAlignment, 1));
                // One layout measures the full width, the other cuts the text at the rect width; x
                // uses the measured width capped at the rect, so cut text starts at the left.
                TextLayout layout(*drawn,
                    textStyleForFont(*font, rect.size.width, NSLineBreakByTruncatingTail, NSTextAlignmentLeft, 1));
                CGFloat x = alignedTextX(rect, std::min(measured.size().width, rect.size.width));
                CGFloat y = rect.origin.y + (rect.size.height - layout.size().height) / 2;
                context.drawText(layout, CGPointMake(x, y), placeholder ? kPlaceholderColor : _textColor);
            }
            context.restore();
        }
    }
    // Drawn only with an empty selection; caretRect gives none when not editing.
    if (auto caret = caretRect(); caret && selectedRange().length == 0)
        context.fillRect(*caret, kCaretColor());
    // A grey circle with a white cross set 6 points in from its edges.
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
