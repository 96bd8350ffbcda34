#include "Platform/UIKit/UITextView.h"

#include "Platform/Foundation/NSNotificationCenter.h"
#include "Platform/Foundation/NSString.h"
#include "Platform/Render/RenderContext.h"
#include "Platform/Render/TextLayout.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UITouch.h"
#include "Platform/UIKit/UIWindow.h"

#include <algorithm>

namespace {

constexpr CGFloat kCaretWidth = 2;
const UIColor kCaretColor = UIColor::colorWithRed(0.26, 0.42, 0.95, 1);

} // namespace

UITextView::UITextView(CGRect frame)
    : UIScrollView(frame)
{
    _font = UIFont::systemFontOfSize(12);
    setBackgroundColor(UIColor::whiteColor());
    textLayoutDidChange();
}

UITextView::~UITextView() = default;

void UITextView::setText(std::string text)
{
    _text = std::move(text);
    textLayoutDidChange();
}

void UITextView::setFont(std::shared_ptr<UIFont> font)
{
    _font = font ? std::move(font) : UIFont::systemFontOfSize(12);
    textLayoutDidChange();
}

void UITextView::setTextColor(UIColor color)
{
    _textColor = color;
    setNeedsDisplay();
}

void UITextView::setTextAlignment(NSTextAlignment alignment)
{
    _textAlignment = alignment;
    textLayoutDidChange();
}

void UITextView::setTextContainerInset(UIEdgeInsets inset)
{
    _textContainerInset = inset;
    textLayoutDidChange();
}

void UITextView::setEditable(bool editable)
{
    _editable = editable;
    if (!editable && isFirstResponder()) {
        UIKeyboard::ForcedEndEditing forced;
        resignFirstResponder();
    }
}

NSRange UITextView::selectedRange() const { return NSMakeRange(NSStringLength(_text), 0); }

std::shared_ptr<UIFont> UITextView::drawingFont() const { return _font ? _font : UIFont::systemFontOfSize(12); }

const TextLayout* UITextView::layout() const
{
    if (!_layout) {
        auto font = drawingFont();
        if (!font)
            return nullptr;
        CGFloat width = std::max<CGFloat>(
            bounds().size.width - _textContainerInset.left - _textContainerInset.right - 2 * kLineFragmentPadding, 0);
        _layout = std::make_unique<TextLayout>(
            _text, textStyleForFont(*font, width, NSLineBreakByWordWrapping, _textAlignment, 0));
    }
    return _layout.get();
}

void UITextView::textLayoutDidChange()
{
    _layout.reset();
    setNeedsDisplay();
    CGFloat height = _textContainerInset.top + _textContainerInset.bottom;
    if (auto* text = layout())
        height += text->size().height;
    setContentSize(CGSizeMake(bounds().size.width, height));
}

void UITextView::boundsSizeDidChange(CGSize oldSize)
{
    UIScrollView::boundsSizeDidChange(oldSize);
    if (oldSize.width != bounds().size.width)
        textLayoutDidChange();
    if (_editing)
        scrollToCaret();
}

std::optional<CGRect> UITextView::caretRect() const
{
    if (!_editing)
        return std::nullopt;
    auto* text = layout();
    if (!text)
        return std::nullopt;
    CGRect end = text->caretRectAtEnd();
    CGFloat x = _textContainerInset.left + kLineFragmentPadding + end.origin.x;
    x = std::min(x, bounds().size.width - _textContainerInset.right - kCaretWidth);
    return CGRectMake(std::max<CGFloat>(x, 0), _textContainerInset.top + end.origin.y, kCaretWidth, end.size.height);
}

void UITextView::scrollToCaret()
{
    if (auto caret = caretRect())
        scrollRectToVisible(
            CGRectMake(caret->origin.x, caret->origin.y, caret->size.width, caret->size.height + _textContainerInset.bottom),
            false);
}

bool UITextView::canBecomeFirstResponder() const { return _editable && window() != nullptr; }

UIKeyboard::EditingSteps UITextView::editingSteps()
{
    UIKeyboard::EditingSteps steps;
    steps.shouldBegin = [this] {
        auto d = delegate();
        return !d || d->textViewShouldBeginEditing(this);
    };
    steps.didBegin = [this] {
        _editing = true;
        setNeedsDisplay();
        if (auto d = delegate())
            d->textViewDidBeginEditing(this);
        postNotification(UITextViewTextDidBeginEditingNotification);
        scrollToCaret();
    };
    steps.shouldEnd = [this] {
        auto d = delegate();
        return !d || d->textViewShouldEndEditing(this);
    };
    steps.didEnd = [this] {
        _editing = false;
        setNeedsDisplay();
        if (auto d = delegate())
            d->textViewDidEndEditing(this);
        postNotification(UITextViewTextDidEndEditingNotification);
    };
    return steps;
}

bool UITextView::becomeFirstResponder()
{
    return UIKeyboard::beginEditing(*this, editingSteps(), _inputAccessoryView, keyboardType());
}

bool UITextView::resignFirstResponder() { return UIKeyboard::endEditing(*this, editingSteps()); }

void UITextView::insertText(const std::string& text)
{
    if (text.empty() || !_editing)
        return;
    auto keep = self<UITextView>();
    replace(selectedRange(), UIKeyboard::autocapitalize(autocapitalizationType(), _text, text));
}

void UITextView::deleteBackward()
{
    if (_text.empty() || !_editing)
        return;
    auto keep = self<UITextView>();
    replace(UIKeyboard::rangeOfBackspace(_text), "");
}

void UITextView::paste(NSObject* sender)
{
    if (!_editing)
        return;
    auto text = UIPasteboard::generalPasteboard()->string();
    if (!text || text->empty())
        return;
    auto keep = self<UITextView>();
    replace(selectedRange(), *text);
}

bool UITextView::replace(NSRange range, const std::string& replacement)
{
    if (auto d = delegate(); d && !d->textViewShouldChangeTextInRange(this, range, replacement))
        return false;
    // The delegate may have set the text itself; an edit that no longer
    // fits the text is dropped.
    auto result = NSStringByReplacingCharactersInRange(_text, range, replacement);
    if (!result)
        return false;
    _text = std::move(*result);
    textLayoutDidChange();
    scrollToCaret();
    if (auto d = delegate())
        d->textViewDidChangeSelection(this);
    if (auto d = delegate())
        d->textViewDidChange(this);
    postNotification(UITextViewTextDidChangeNotification);
    return true;
}

void UITextView::postNotification(const char* name)
{
    NSNotificationCenter::defaultCenter().postNotificationName(name, self<NSObject>());
}

// The text view keeps its touches: a tap starts editing, nothing travels
// up the responder chain.
void UITextView::touchesBegan(const UITouchSet& touches, UIEvent* event) { }

void UITextView::touchesEnded(const UITouchSet& touches, UIEvent* event)
{
    if (touches.empty() || isDragging() || isDecelerating())
        return;
    if (!CGRectContainsPoint(bounds(), touches.front()->locationInView(this)))
        return;
    becomeFirstResponder();
}

void UITextView::drawContent(RenderContext& context, CGRect bounds)
{
    if (auto* text = layout(); text && !_text.empty())
        context.drawText(*text,
            CGPointMake(_textContainerInset.left + kLineFragmentPadding, _textContainerInset.top), _textColor);
    if (auto caret = caretRect())
        context.fillRect(*caret, kCaretColor);
}
