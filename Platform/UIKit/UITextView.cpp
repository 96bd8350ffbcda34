/*
 * A scrolling multi-line editor built on UITextInput. It lays out displayText with word wrapping
 * inside the inset and line padding, caches that layout until something shown changes, and sizes
 * the scroll content to it. Editing starts and ends through UIKeyboard with steps that consult and
 * inform the delegate and post notifications; edits reach the delegate through shouldChangeText,
 * selectionDidChange and textDidChange. A tap starts editing; while editing, touches place the
 * caret or drag a selection, and Up, Down, Home and End are found on the laid-out lines.
 */
#include "Platform/UIKit/UITextView.h"

#include "Platform/Foundation/NSNotificationCenter.h"
#include "Platform/Foundation/NSString.h"
#include "Platform/Render/RenderContext.h"
#include "Platform/Render/TextLayout.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UITouch.h"
#include "Platform/UIKit/UIWindow.h"

#include <algorithm>
#include <utility>

UITextView::UITextView(CGRect frame)
    : UIScrollView(frame)
{
    _font = UIFont::systemFontOfSize(12);
    setBackgroundColor(UIColor::whiteColor());
    // The content keeps to the bounds by itself (drawContent): the lines in
    // sight are drawn whole, so that the accent of a capital on the first
    // line shown is not cut where the text scrolls.
    setClipsToBounds(false);
    // Builds the first layout so the content size matches the empty text.
    textLayoutDidChange();
}

UITextView::~UITextView() = default;

void UITextView::setFont(std::shared_ptr<UIFont> font)
{
    // nullptr goes back to the 12-point system font, so _font stays set.
    _font = font ? std::move(font) : UIFont::systemFontOfSize(12);
    textLayoutDidChange();
}

void UITextView::setTextColor(UIColor color)
{
    _textColor = color;
    // Colour leaves the layout alone, so only a redraw is needed.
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
    // A view that stops being editable while editing stops editing now, with the ForcedEndEditing
    // object in scope for the resign call.
    if (!editable && isFirstResponder()) {
        UIKeyboard::ForcedEndEditing forced;
        resignFirstResponder();
    }
}

std::shared_ptr<UIFont> UITextView::drawingFont() const { return _font ? _font : UIFont::systemFontOfSize(12); }

const TextLayout* UITextView::layout() const
{
    // The layout is a lazy cache, dropped by textLayoutDidChange and rebuilt on the next use.
    if (!_layout) {
        auto font = drawingFont();
        if (!font)
            return nullptr;
        // Width 200 with insets of 8 on each side leaves 184 minus padding on both sides, never
        // below 0.
        CGFloat width = std::max<CGFloat>(
            bounds().size.width - _textContainerInset.left - _textContainerInset.right - 2 * kLineFragmentPadding, 0);
        _layout = std::make_unique<TextLayout>(
            displayText().text, textStyleForFont(*font, width, NSLineBreakByWordWrapping, _textAlignment, 0));
    }
    return _layout.get();
}

void UITextView::textLayoutDidChange()
{
    // Dropping the cache and calling layout() right away measures the new text for the content
    // size.
    _layout.reset();
    setNeedsDisplay();
    CGFloat height = _textContainerInset.top + _textContainerInset.bottom;
    if (auto* text = layout())
        height += text->size().height;
    // The content is as wide as the bounds, so the view only scrolls vertically.
    setContentSize(CGSizeMake(bounds().size.width, height));
}

void UITextView::boundsSizeDidChange(CGSize oldSize)
{
    UIScrollView::boundsSizeDidChange(oldSize);
    // Only a width change rewraps lines; a height change keeps the layout.
    if (oldSize.width != bounds().size.width)
        textLayoutDidChange();
    if (_editing)
        scrollToCaret();
}

CGPoint UITextView::textOrigin() const
{
    return CGPointMake(_textContainerInset.left + kLineFragmentPadding, _textContainerInset.top);
}

std::optional<CGRect> UITextView::caretRect() const
{
    if (!_editing)
        return std::nullopt;
    auto* text = layout();
    if (!text)
        return std::nullopt;
    CGRect at = text->caretRectAtIndex(displayText().caret);
    CGFloat x = textOrigin().x + at.origin.x;
    // The caret is kept left of the right inset and never at a negative x.
    x = std::min(x, bounds().size.width - _textContainerInset.right - kCaretWidth);
    return CGRectMake(std::max<CGFloat>(x, 0), textOrigin().y + at.origin.y, kCaretWidth, at.size.height);
}

size_t UITextView::indexAtPoint(CGPoint point) const
{
    auto* text = layout();
    if (!text)
        return 0;
    CGPoint origin = textOrigin();
    // Point to layout coordinates, to a byte of the shown text, to a UTF-16 index of the committed
    // text.
    return indexOfDisplayOffset(displayText(), text->indexAtPoint(CGPointMake(point.x - origin.x, point.y - origin.y)));
}

size_t UITextView::caretIndexForMove(UITextCaretMove move, size_t index) const
{
    auto* text = layout();
    auto offset = NSStringUTF8OffsetOfIndex(this->text(), index);
    // Without a layout, with an index that does not map, or while composing, it falls back to the
    // text's start or end.
    if (!text || !offset || !markedText().empty())
        return UITextInput::caretIndexForMove(move, index);
    CGRect caret = text->caretRectAtIndex(*offset);
    CGFloat middle = caret.origin.y + caret.size.height / 2;
    CGPoint target;
    switch (move) {
    case UITextCaretMove::Up:
        // From the first line, Up goes to the start; from the last, Down to
        // the end.
        if (caret.origin.y < caret.size.height / 2)
            return 0;
        target = CGPointMake(caret.origin.x, middle - caret.size.height);
        break;
    case UITextCaretMove::Down:
        // Line height 15, text height 45: a caret at y 30 gives 52.5 > 45, the last line, so the
        // end; at y 15, 37.5 fits and the target is the middle of the next line.
        if (caret.origin.y + caret.size.height * 1.5 > text->size().height)
            return NSStringLength(this->text());
        target = CGPointMake(caret.origin.x, middle + caret.size.height);
        break;
    case UITextCaretMove::LineStart:
        // A point far to either side at the caret line's middle picks that line's first or last
        // position.
        target = CGPointMake(-1e6, middle);
        break;
    case UITextCaretMove::LineEnd:
    default:
        target = CGPointMake(1e6, middle);
        break;
    }
    return NSStringIndexOfUTF8Offset(this->text(), text->indexAtPoint(target));
}

void UITextView::scrollToCaret()
{
    if (auto caret = caretRect())
        scrollRectToVisible(
            CGRectMake(caret->origin.x, caret->origin.y, caret->size.width, caret->size.height + _textContainerInset.bottom),
            false);
}

// A wheel step scrolls three lines of the set font.
double UITextView::wheelStepLength() const { return _font ? 3 * _font->lineHeight() : kWheelStepLength; }

bool UITextView::canBecomeFirstResponder() const { return _editable && window() != nullptr; }

UIKeyboard::EditingSteps UITextView::editingSteps()
{
    UIKeyboard::EditingSteps steps;
    // Each step captures this, so the steps must run while the view exists.
    steps.shouldBegin = [this] {
        auto d = delegate();
        return !d || d->textViewShouldBeginEditing(this);
    };
    steps.didBegin = [this] {
        // _editing is set before the delegate and the scroll, so caretRect already answers.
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
        // Clearing _editing makes caretRect return nothing, so the caret disappears on redraw.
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

bool UITextView::shouldChangeText(NSRange range, const std::string& replacement)
{
    auto d = delegate();
    return !d || d->textViewShouldChangeTextInRange(this, range, replacement);
}

void UITextView::displayDidChange()
{
    // Any change shown rebuilds the layout, since the composition and text are laid out together.
    textLayoutDidChange();
    if (_editing)
        scrollToCaret();
}

void UITextView::selectionDidChange()
{
    if (auto d = delegate())
        d->textViewDidChangeSelection(this);
}

void UITextView::textDidChange()
{
    if (auto d = delegate())
        d->textViewDidChange(this);
    postNotification(UITextViewTextDidChangeNotification);
}

void UITextView::postNotification(const char* name)
{
    NSNotificationCenter::defaultCenter().postNotificationName(name, self<NSObject>());
}

// The text view keeps its touches: a tap starts editing or, while editing,
// places the caret; a drag while editing selects. Nothing travels up the
// responder chain.
void UITextView::touchesBegan(const UITouchSet& touches, UIEvent* event)
{
    if (touches.empty() || !_editing)
        return;
    // Holds the view alive while placeCaret calls out to the delegate.
    auto keep = self<UITextView>();
    _selecting = true;
    placeCaret(indexAtPoint(touches.front()->locationInView(this)), false);
}

void UITextView::touchesMoved(const UITouchSet& touches, UIEvent* event)
{
    if (touches.empty() || !_selecting || !_editing)
        return;
    auto keep = self<UITextView>();
    placeCaret(indexAtPoint(touches.front()->locationInView(this)), true);
}

void UITextView::touchesEnded(const UITouchSet& touches, UIEvent* event)
{
    // The flag is cleared in all cases; a finished drag-selection, a scroll or a fling does not
    // count as a tap.
    bool selecting = std::exchange(_selecting, false);
    if (touches.empty() || selecting || isDragging() || isDecelerating())
        return;
    CGPoint point = touches.front()->locationInView(this);
    if (!CGRectContainsPoint(bounds(), point))
        return;
    auto keep = self<UITextView>();
    // A tap while editing already set the caret in touchesBegan, so this path only runs before
    // editing; the caret moves only if editing began.
    if (becomeFirstResponder())
        placeCaret(indexAtPoint(point), false);
}

// A cancelled touch ends any drag-selection so later moves are ignored.
void UITextView::touchesCancelled(const UITouchSet& touches, UIEvent* event) { _selecting = false; }

void UITextView::drawContent(RenderContext& context, CGRect bounds)
{
    auto shown = displayText();
    if (auto* text = layout(); text && !shown.text.empty())
        drawEditedText(context, *text, textOrigin(), shown, _textColor, bounds);
    // The caret is drawn only for an empty selection, cut to the visible bounds.
    if (auto caret = caretRect(); caret && selectedRange().length == 0)
        context.fillRect(CGRectIntersection(*caret, bounds), kCaretColor());
}
