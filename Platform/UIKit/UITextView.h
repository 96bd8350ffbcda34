#pragma once

#include "Platform/Foundation/NSRange.h"
#include "Platform/UIKit/NSStringDrawing.h"
#include "Platform/UIKit/UIKeyInput.h"
#include "Platform/UIKit/UIKeyboard.h"
#include "Platform/UIKit/UIPasteboard.h"
#include "Platform/UIKit/UIScrollView.h"
#include "Platform/UIKit/UITextInputTraits.h"

#include <memory>
#include <optional>
#include <string>

class TextLayout;
class UIFont;
class UITextView;

inline constexpr const char* UITextViewTextDidBeginEditingNotification = "UITextViewTextDidBeginEditingNotification";
inline constexpr const char* UITextViewTextDidChangeNotification = "UITextViewTextDidChangeNotification";
inline constexpr const char* UITextViewTextDidEndEditingNotification = "UITextViewTextDidEndEditingNotification";

// Every method is optional; the defaults allow everything. The scroll view's
// calls reach the same delegate.
class UITextViewDelegate : public UIScrollViewDelegate {
public:
    virtual bool textViewShouldBeginEditing(UITextView* textView) { return true; }
    virtual void textViewDidBeginEditing(UITextView* textView) { }
    virtual bool textViewShouldEndEditing(UITextView* textView) { return true; }
    virtual void textViewDidEndEditing(UITextView* textView) { }
    // textView:shouldChangeTextInRange:replacementText:, the range in UTF-16
    // units of the current text. Asked for typing, backspace and paste.
    virtual bool textViewShouldChangeTextInRange(UITextView* textView, NSRange range, const std::string& text)
    {
        return true;
    }
    virtual void textViewDidChange(UITextView* textView) { }
    virtual void textViewDidChangeSelection(UITextView* textView) { }
};

// Multi-line editable text in a scroll view. The text is word-wrapped to the
// view's width inside `textContainerInset` and the line fragment padding;
// the content size follows the text's height. A tap (or
// becomeFirstResponder) starts editing and brings the keyboard up; the caret
// stands after the last character and the view scrolls to keep it in sight.
// Typing comes in through UIKeyInput: typed text is capitalised as the
// keyboard would, offered to the delegate, then applied with the delegate's
// did-change and the text-did-change notification; "\n" is a new line.
// Paste offers the pasteboard's text as one edit, without capitalising it.
// Text set from code sends nothing.
class UITextView : public UIScrollView,
                   public UIKeyInput,
                   public UITextInputTraits,
                   public UIResponderStandardEditActions {
public:
    static constexpr CGFloat kLineFragmentPadding = 5;

    explicit UITextView(CGRect frame = CGRectZero);
    ~UITextView() override;

    // Never unset: "" when empty.
    const std::string& text() const { return _text; }
    void setText(std::string text);
    // The system font at 12 points unless set; setting nullptr goes back to it.
    const std::shared_ptr<UIFont>& font() const { return _font; }
    void setFont(std::shared_ptr<UIFont> font);
    UIColor textColor() const { return _textColor; }
    void setTextColor(UIColor color);
    NSTextAlignment textAlignment() const { return _textAlignment; }
    void setTextAlignment(NSTextAlignment alignment);
    UIEdgeInsets textContainerInset() const { return _textContainerInset; }
    void setTextContainerInset(UIEdgeInsets inset);
    bool isEditable() const { return _editable; }
    // A text view that stops being editable stops editing.
    void setEditable(bool editable);
    // The caret, after the last character.
    NSRange selectedRange() const;

    const std::shared_ptr<UIView>& inputAccessoryView() const { return _inputAccessoryView; }
    void setInputAccessoryView(std::shared_ptr<UIView> view) { _inputAccessoryView = std::move(view); }

    std::shared_ptr<UITextViewDelegate> delegate() const
    {
        return std::dynamic_pointer_cast<UITextViewDelegate>(UIScrollView::delegate());
    }
    void setDelegate(std::weak_ptr<UITextViewDelegate> delegate) { UIScrollView::setDelegate(std::move(delegate)); }

    bool isEditing() const { return _editing; }

    // First responder: only an editable view in a window, and only when the
    // delegate agrees (to end editing too, unless forced).
    bool canBecomeFirstResponder() const override;
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;

    bool hasText() const override { return !_text.empty(); }
    void insertText(const std::string& text) override;
    // Removes the last whole character.
    void deleteBackward() override;
    // Pastes the general pasteboard's text at the caret, while editing.
    void paste(NSObject* sender) override;

    // Where the caret stands in content coordinates, while editing.
    std::optional<CGRect> caretRect() const;

    void drawContent(RenderContext& context, CGRect bounds) override;
    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;

protected:
    void boundsSizeDidChange(CGSize oldSize) override;

private:
    UIKeyboard::EditingSteps editingSteps();
    // The edit as the delegate sees it; false when it refused.
    bool replace(NSRange range, const std::string& replacement);
    void postNotification(const char* name);
    std::shared_ptr<UIFont> drawingFont() const;
    const TextLayout* layout() const;
    void textLayoutDidChange();
    void scrollToCaret();

    std::string _text;
    std::shared_ptr<UIFont> _font;
    UIColor _textColor = UIColor::blackColor();
    NSTextAlignment _textAlignment = NSTextAlignmentLeft;
    UIEdgeInsets _textContainerInset { 8, 0, 8, 0 };
    std::shared_ptr<UIView> _inputAccessoryView;
    mutable std::unique_ptr<TextLayout> _layout;
    bool _editable = true;
    bool _editing = false;
};
