#pragma once

#include "Platform/Foundation/NSRange.h"
#include "Platform/UIKit/NSStringDrawing.h"
#include "Platform/UIKit/UIKeyboard.h"
#include "Platform/UIKit/UIScrollView.h"
#include "Platform/UIKit/UITextInput.h"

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
// becomeFirstResponder) starts editing and brings the keyboard up; while
// editing a tap puts the caret where it lands and a drag selects (instead
// of scrolling), and the view scrolls to keep the caret in sight. Typing
// comes in through UITextInput at the caret: typed text is capitalised as
// the keyboard would, offered to the delegate, then applied with the
// delegate's did-change and the text-did-change notification; "\n" is a new
// line. Paste offers the pasteboard's text as one edit, without capitalising
// it. Text set from code sends nothing.
class UITextView : public UIScrollView, public UITextInput {
public:
    static constexpr CGFloat kLineFragmentPadding = 5;

    explicit UITextView(CGRect frame = CGRectZero);
    ~UITextView() override;

    // The system font at 12 points unless set; setting nullptr goes back to it.
    const std::shared_ptr<UIFont>& font() const { return _font; }
    void setFont(std::shared_ptr<UIFont> font);
    UIColor textColor() const { return _textColor; }
    void setTextColor(UIColor color);
    NSTextAlignment textAlignment() const { return _textAlignment; }
    void setTextAlignment(NSTextAlignment alignment);
    UIEdgeInsets textContainerInset() const { return _textContainerInset; }
    void setTextContainerInset(UIEdgeInsets inset);
    // A text view that stops being editable stops editing.
    void setEditable(bool editable);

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

    // Where the caret stands in content coordinates, while editing.
    std::optional<CGRect> caretRect() const override;
    bool dragsScroll() const override { return UIScrollView::dragsScroll() && !_editing; }
    // The wheel scrolls an editing view too (a drag selects): three lines a
    // step.
    double wheelStepLength() const override;

    void drawContent(RenderContext& context, CGRect bounds) override;
    bool drawingMovesWithContent() const override { return false; }
    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void touchesMoved(const UITouchSet& touches, UIEvent* event) override;
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;
    void touchesCancelled(const UITouchSet& touches, UIEvent* event) override;

protected:
    void boundsSizeDidChange(CGSize oldSize) override;

    bool isEditingText() const override { return _editing; }
    bool shouldChangeText(NSRange range, const std::string& replacement) override;
    void textDidChange() override;
    void selectionDidChange() override;
    void displayDidChange() override;
    size_t caretIndexForMove(UITextCaretMove move, size_t index) const override;

private:
    UIKeyboard::EditingSteps editingSteps();
    void postNotification(const char* name);
    // Where the text's layout stands in the content.
    CGPoint textOrigin() const;
    size_t indexAtPoint(CGPoint point) const;
    std::shared_ptr<UIFont> drawingFont() const;
    const TextLayout* layout() const;
    void textLayoutDidChange();
    void scrollToCaret();

    std::shared_ptr<UIFont> _font;
    UIColor _textColor = UIColor::blackColor();
    NSTextAlignment _textAlignment = NSTextAlignmentLeft;
    UIEdgeInsets _textContainerInset { 8, 0, 8, 0 };
    std::shared_ptr<UIView> _inputAccessoryView;
    mutable std::unique_ptr<TextLayout> _layout;
    bool _editable = true;
    bool _editing = false;
    // A finger or the mouse is selecting text.
    bool _selecting = false;
};
