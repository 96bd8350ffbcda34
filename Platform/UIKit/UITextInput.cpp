/*
 * Implements the editing every text input shares: UTF-8 text with a selection kept as UTF-16
 * anchor and focus, plus an optional composition. Every edit funnels through replace, which asks
 * shouldChangeText, rewrites the text, puts the caret after the replacement, then calls
 * showChange, selectionDidChange and textDidChange in that order. Caret moves and selections snap
 * to composed-character starts through clampToCharacter. displayText and indexOfDisplayOffset
 * translate between the UTF-16 model and the UTF-8 bytes a TextLayout works in, with the
 * composition spliced in where the selection was.
 */
#include "Platform/UIKit/UITextInput.h"

#include "Platform/Foundation/NSString.h"
#include "Platform/Render/RenderContext.h"
#include "Platform/Render/TextLayout.h"
#include "Platform/UIKit/UIKeyboard.h"
#include "Platform/UIKit/UIWindow.h"

#include <algorithm>

void UITextInput::showChange()
{
    // Redraws first; the keyboard hears of the change only while editing, so text set on an idle
    // input is just redrawn.
    displayDidChange();
    if (isEditingText())
        UIKeyboard::sharedKeyboard()->textInputDidChange();
}

// The selection fill below uses these same components at alpha 0.3.
UIColor UITextInput::kCaretColor() { return UIColor::colorWithRed(0.26, 0.42, 0.95, 1); }

void UITextInput::drawEditedText(RenderContext& context, const TextLayout& layout, CGPoint origin,
    const DisplayText& shown, UIColor color, const std::optional<CGRect>& inSight) const
{
    // Layout rects are relative to the layout; this shifts them to `origin` in the context.
    auto offset = [&](CGRect rect) {
        return CGRectMake(rect.origin.x + origin.x, rect.origin.y + origin.y, rect.size.width, rect.size.height);
    };
    auto keptInSight = [&](auto draw) {
        if (inSight) {
            context.save();
            context.clipToRect(*inSight);
        }
        draw();
        if (inSight)
            context.restore();
    };
    // The selection is filled before the text so the glyphs stay on top of it.
    keptInSight([&] {
        for (CGRect rect : layout.rectsForRange(shown.selectionStart, shown.selectionEnd))
            context.fillRect(offset(rect), UIColor::colorWithRed(0.26, 0.42, 0.95, 0.3));
    });
    // The text itself is not clipped: drawTextLines gets the visible band relative to origin, e.g.
    // inSight y 100 to 300 with origin y 40 gives 60 to 260.
    if (inSight)
        context.drawTextLines(layout, origin, color, inSight->origin.y - origin.y, CGRectGetMaxY(*inSight) - origin.y);
    else
        context.drawText(layout, origin, color);
    keptInSight([&] {
        for (CGRect rect : layout.rectsForRange(shown.markedStart, shown.markedEnd)) {
            CGRect line = offset(rect);
            // The underline sits one unit above the rect's bottom so it stays inside the line.
            CGFloat y = CGRectGetMaxY(line) - 1;
            context.strokeLine(CGPointMake(line.origin.x, y), CGPointMake(CGRectGetMaxX(line), y), color);
        }
    });
}

void UITextInput::setText(std::string text)
{
    _text = std::move(text);
    // NSStringLength counts UTF-16 units, e.g. "héllo" puts the caret at 5 though it is 6 bytes.
    _anchor = _focus = NSStringLength(_text);
    _markedText.clear();
    _markedCaret = 0;
    showChange();
}

NSRange UITextInput::selectedRange() const
{
    // Anchor 7 and focus 3 give {3, 4}; the order of the ends is lost here and kept only in
    // _anchor and _focus.
    size_t start = std::min(_anchor, _focus);
    return NSMakeRange(start, std::max(_anchor, _focus) - start);
}

size_t UITextInput::clampToCharacter(size_t index) const
{
    size_t length = NSStringLength(_text);
    if (index >= length)
        return length;
    // An index inside a surrogate pair or a combined sequence moves back to that sequence's start.
    return NSStringRangeOfComposedCharacterSequenceAtIndex(_text, index).location;
}

void UITextInput::setSelectedRange(NSRange range)
{
    // With "a😀b" (emoji at units 1 and 2) and {2, 0}: start clamps to 1, end clamps to 1; the
    // check below then finds 1 < 2 and widens end to 3, selecting the whole emoji.
    size_t start = clampToCharacter(range.location);
    size_t end = std::max(start, clampToCharacter(NSMaxRange(range)));
    // An end inside a character takes the whole character.
    if (end < NSMaxRange(range) && end < NSStringLength(_text))
        end = NSMaxRange(NSStringRangeOfComposedCharacterSequenceAtIndex(_text, end));
    _anchor = start;
    _focus = end;
    showChange();
}

void UITextInput::placeCaret(size_t index, bool extend)
{
    // Only the focus moves when extending; the anchor stays where the selection began.
    _focus = clampToCharacter(index);
    if (!extend)
        _anchor = _focus;
    showChange();
    selectionDidChange();
}

void UITextInput::setMarkedText(const std::string& text, size_t caret)
{
    // Clearing a composition that does not exist is a no-op, so no redraw or keyboard update is
    // sent.
    if (!isEditingText() || (text.empty() && _markedText.empty()))
        return;
    _markedText = text;
    // The composition's caret is clamped to its UTF-16 length.
    _markedCaret = std::min(caret, NSStringLength(text));
    showChange();
}

void UITextInput::insertText(const std::string& text)
{
    if (text.empty() || !isEditingText())
        return;
    // Committed text takes the place of whatever was being composed.
    bool composing = !_markedText.empty();
    _markedText.clear();
    _markedCaret = 0;
    // The return key goes to insertNewline and is never capitalised or passed to the delegate
    // here.
    if (text == "\n")
        insertNewline();
    else if (auto before = NSStringSubstringWithRange(_text, NSMakeRange(0, selectedRange().location)))
        replaceSelection(UIKeyboard::autocapitalize(autocapitalizationType(), *before, text));
    // When the delegate refuses the insertion, or "\n" inserted nothing, no edit redrew the
    // dropped composition, so it is redrawn here.
    if (composing)
        showChange();
}

void UITextInput::deleteBackward()
{
    if (!isEditingText())
        return;
    NSRange selection = selectedRange();
    // A caret at the very start has nothing before it to delete.
    if (selection.length == 0 && selection.location == 0)
        return;
    // With no selection, the whole character ending at the caret goes, e.g. a caret at 3 after the
    // emoji in "a😀b" deletes {1, 2}.
    replace(selection.length ? selection
                             : NSStringRangeOfComposedCharacterSequenceAtIndex(_text, selection.location - 1),
        "");
}

void UITextInput::deleteForward()
{
    if (!isEditingText())
        return;
    NSRange selection = selectedRange();
    if (selection.length == 0 && selection.location >= NSStringLength(_text))
        return;
    replace(selection.length ? selection : NSStringRangeOfComposedCharacterSequenceAtIndex(_text, selection.location),
        "");
}

size_t UITextInput::caretIndexForMove(UITextCaretMove move, size_t index) const
{
    // The index is ignored: a one-line input has only one line to go to the start or end of.
    return move == UITextCaretMove::Up || move == UITextCaretMove::LineStart ? 0 : NSStringLength(_text);
}

void UITextInput::moveCaret(UITextCaretMove move, bool extend)
{
    if (!isEditingText())
        return;
    NSRange selection = selectedRange();
    size_t length = NSStringLength(_text);
    size_t target = _focus;
    switch (move) {
    case UITextCaretMove::Left:
        // Left with a selection and no Shift collapses to the selection's start instead of
        // stepping.
        if (selection.length && !extend)
            target = selection.location;
        else if (_focus > 0)
            target = NSStringRangeOfComposedCharacterSequenceAtIndex(_text, _focus - 1).location;
        break;
    case UITextCaretMove::Right:
        if (selection.length && !extend)
            target = NSMaxRange(selection);
        else if (_focus < length)
            target = NSMaxRange(NSStringRangeOfComposedCharacterSequenceAtIndex(_text, _focus));
        break;
    case UITextCaretMove::Up:
    case UITextCaretMove::LineStart:
        // Extending moves from the focus; otherwise from the selection's leading edge (trailing
        // edge for Down and LineEnd).
        target = caretIndexForMove(move, extend ? _focus : selection.location);
        break;
    case UITextCaretMove::Down:
    case UITextCaretMove::LineEnd:
        target = caretIndexForMove(move, extend ? _focus : NSMaxRange(selection));
        break;
    }
    placeCaret(target, extend);
}

void UITextInput::copy(NSObject*)
{
    NSRange selection = selectedRange();
    if (!isEditingText() || selection.length == 0)
        return;
    // A failing substring copies nothing and leaves the pasteboard as it was.
    if (auto text = NSStringSubstringWithRange(_text, selection))
        UIPasteboard::generalPasteboard()->setString(*text);
}

void UITextInput::cut(NSObject* sender)
{
    if (!isEditingText() || selectedRange().length == 0)
        return;
    // The copy happens before the delegate is asked, so the pasteboard holds the text even when
    // the deletion is refused.
    copy(sender);
    replaceSelection("");
}

void UITextInput::paste(NSObject*)
{
    if (!isEditingText())
        return;
    auto text = UIPasteboard::generalPasteboard()->string();
    if (text && !text->empty())
        replaceSelection(*text);
}

void UITextInput::selectAll(NSObject*)
{
    if (!isEditingText())
        return;
    // The anchor at 0 makes the end of the text the moving side for a following Shift move.
    _anchor = 0;
    _focus = NSStringLength(_text);
    showChange();
    selectionDidChange();
}

bool UITextInput::replaceSelection(const std::string& replacement)
{
    return replace(selectedRange(), replacement);
}

bool UITextInput::replace(NSRange range, const std::string& replacement)
{
    if (!shouldChangeText(range, replacement))
        return false;
    // The delegate may have set the text itself; an edit that no longer
    // fits the text is dropped.
    auto result = NSStringByReplacingCharactersInRange(_text, range, replacement);
    if (!result)
        return false;
    _text = std::move(*result);
    // The caret lands after the replacement: replacing {2, 3} with "xy" puts it at 4.
    _anchor = _focus = range.location + NSStringLength(replacement);
    // The redraw comes before the delegate callbacks, so they see the new text and caret.
    showChange();
    selectionDidChange();
    textDidChange();
    return true;
}

UITextInput::DisplayText UITextInput::displayText() const
{
    NSRange selection = selectedRange();
    DisplayText shown;
    // Selection ends become UTF-8 byte offsets; an index the text cannot map is treated as its
    // end.
    size_t from = NSStringUTF8OffsetOfIndex(_text, selection.location).value_or(_text.size());
    size_t to = NSStringUTF8OffsetOfIndex(_text, NSMaxRange(selection)).value_or(_text.size());
    if (_markedText.empty()) {
        shown.text = _text;
        shown.selectionStart = from;
        shown.selectionEnd = to;
        shown.markedStart = shown.markedEnd = from;
        shown.resume = from;
        // The caret byte is whichever end the focus is on, so a selection made leftwards keeps its
        // caret at the start.
        shown.caret = _focus == selection.location ? from : to;
        return shown;
    }
    // Text "abcd" with selection {1, 2}, composing "XY" with caret 1, shows "aXYd": marked 1..3,
    // resume 3, caret and empty selection at 2.
    shown.text = _text.substr(0, from) + _markedText + _text.substr(to);
    shown.markedStart = from;
    shown.markedEnd = from + _markedText.size();
    shown.resume = to;
    shown.caret = from + NSStringUTF8OffsetOfIndex(_markedText, _markedCaret).value_or(_markedText.size());
    shown.selectionStart = shown.selectionEnd = shown.caret;
    return shown;
}

size_t UITextInput::indexOfDisplayOffset(const DisplayText& shown, size_t offset) const
{
    // With the "aXYd" example: offset 1 gives index 1, offset 2 inside the composition gives 1,
    // offset 4 maps to byte 4 - 3 + 3 = 4 of "abcd", index 4.
    if (offset <= shown.markedStart)
        return NSStringIndexOfUTF8Offset(_text, offset);
    if (offset < shown.markedEnd)
        return NSStringIndexOfUTF8Offset(_text, shown.markedStart);
    return NSStringIndexOfUTF8Offset(_text, offset - shown.markedEnd + shown.resume);
}

std::optional<CGRect> UITextInput::caretRectOnScreen() const
{
    auto rect = caretRect();
    auto* view = dynamic_cast<const UIView*>(this);
    if (!rect || !view)
        return rect;
    // nullptr converts to window coordinates; the window's frame origin then moves the rect to the
    // screen. An input that is not a view returns its own rect.
    CGRect onScreen = view->convertRectToView(*rect, nullptr);
    if (auto window = view->window()) {
        onScreen.origin.x += window->frame().origin.x;
        onScreen.origin.y += window->frame().origin.y;
    }
    return onScreen;
}
