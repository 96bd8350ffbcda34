#pragma once

#include "Platform/Foundation/NSRange.h"
#include "Platform/Render/CGGeometry.h"
#include "Platform/Render/UIColor.h"
#include "Platform/UIKit/UIKeyInput.h"
#include "Platform/UIKit/UIPasteboard.h"
#include "Platform/UIKit/UITextInputTraits.h"

#include <memory>
#include <optional>
#include <string>

class RenderContext;
class TextLayout;

// Where a caret key (arrows, Home, End) moves the caret.
enum class UITextCaretMove { Left, Right, Up, Down, LineStart, LineEnd };

// The editing every text input shares: the committed text, the selection
// (a caret when empty), the text an input method is composing at the
// selection, and the edits typing, deleting, cutting and pasting make.
// Ranges count UTF-16 units and never cut a character (an emoji, a base
// with its marks) in two; the caret keys step over whole characters.
//
// Every edit of the text goes through shouldChangeText (the input's
// delegate may refuse it) and, once made, textDidChange. The text being
// composed is shown but not yet part of the text: nothing asks about it
// until the input method commits it as typed text.
class UITextInput : public UIKeyInput, public UIResponderStandardEditActions, public UITextInputTraits {
public:
    // Never unset: "" when empty.
    const std::string& text() const { return _text; }
    // Text set from code: asks nobody, tells nobody; the caret goes to the end.
    void setText(std::string text);

    NSRange selectedRange() const;
    // Clamped to the text and widened to whole characters.
    void setSelectedRange(NSRange range);
    // The composition, "" when none, and where its own caret stands in it
    // (UTF-16 units).
    const std::string& markedText() const { return _markedText; }
    // Shows `text` in place of the selection while it is composed; "" ends
    // the composition without adding anything.
    void setMarkedText(const std::string& text, size_t caret);

    // Typing. Text is capitalised as the keyboard would and replaces the
    // selection; "\n" is the return key (insertNewline). deleteBackward
    // removes the selection or the character before the caret,
    // deleteForward the selection or the character after it.
    bool hasText() const override { return !_text.empty(); }
    void insertText(const std::string& text) override;
    void deleteBackward() override;
    void deleteForward();
    // Moves the caret, or with `extend` the moving end of the selection.
    void moveCaret(UITextCaretMove move, bool extend);

    void copy(NSObject* sender) override;
    void cut(NSObject* sender) override;
    // Pastes the general pasteboard's text in place of the selection, as it
    // is (not capitalised).
    void paste(NSObject* sender) override;
    void selectAll(NSObject* sender) override;

    // The caret in the input's own coordinates and on the screen, while
    // editing (input methods put their candidate list beside it).
    virtual std::optional<CGRect> caretRect() const = 0;
    std::optional<CGRect> caretRectOnScreen() const;

protected:
    static constexpr CGFloat kCaretWidth = 2;
    static UIColor kCaretColor();

    UITextInput() = default;
    ~UITextInput() = default;

    // Whether the input is being edited: typing reaches it only then.
    virtual bool isEditingText() const = 0;
    // The delegate's veto of an edit, the range in UTF-16 units of text().
    virtual bool shouldChangeText(NSRange range, const std::string& replacement) = 0;
    // After an edit was made (not after setText).
    virtual void textDidChange() = 0;
    // After a person moved the caret or the selection, or an edit moved it.
    virtual void selectionDidChange() { }
    // After anything shown changed (the text, the selection, the
    // composition): draw again, keep the caret in sight.
    virtual void displayDidChange() = 0;
    // The return key; a one-line input decides what it does.
    virtual void insertNewline() { replaceSelection("\n"); }
    // Where Up, Down, Home and End go from a caret index; one-line inputs
    // go to the start or the end of the text.
    virtual size_t caretIndexForMove(UITextCaretMove move, size_t index) const;

    // The text drawn: the committed text with the composition in place of
    // the selection; and where, in its UTF-8 bytes, the composition and the
    // selection stand.
    struct DisplayText {
        std::string text;
        size_t selectionStart = 0; // bytes
        size_t selectionEnd = 0;
        size_t markedStart = 0;
        size_t markedEnd = 0;
        // Where the committed text goes on after the composition.
        size_t resume = 0;
        size_t caret = 0;
    };
    DisplayText displayText() const;
    // The caret index (UTF-16, of text()) for a byte offset of the displayed
    // text; offsets inside the composition land at its start.
    size_t indexOfDisplayOffset(const DisplayText& shown, size_t offset) const;
    // Puts the caret at an index, or extends the selection to it.
    void placeCaret(size_t index, bool extend);

    // Draws the shown text laid out at `origin`: the selection behind it, the
    // composition underlined. The caret is the input's to draw. With
    // `inSight` (a view that scrolls its text), only that part is drawn, and
    // each line in it whole (see RenderContext::drawTextLines).
    void drawEditedText(RenderContext& context, const TextLayout& layout, CGPoint origin, const DisplayText& shown,
        UIColor color, const std::optional<CGRect>& inSight = std::nullopt) const;

    // Replaces the selection through the veto; false when it was refused.
    bool replaceSelection(const std::string& replacement);
    bool replace(NSRange range, const std::string& replacement);

private:
    // Shows a change on screen and on the keyboard.
    void showChange();
    size_t clampToCharacter(size_t index) const;

    std::string _text;
    // The selection runs from the anchor (which stays) to the focus (which
    // moves with Shift and drags).
    size_t _anchor = 0;
    size_t _focus = 0;
    std::string _markedText;
    size_t _markedCaret = 0;
};

// The first responder when it edits text (caret, selection, composition),
// held while the caller works on it; nullptr otherwise.
inline std::shared_ptr<UITextInput> UITextInputFirstResponder()
{
    auto responder = UIResponder::currentFirstResponder();
    auto* input = dynamic_cast<UITextInput*>(responder.get());
    return input ? std::shared_ptr<UITextInput>(responder, input) : nullptr;
}
