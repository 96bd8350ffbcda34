#pragma once

#include "Platform/Foundation/NSRange.h"
#include "Platform/UIKit/NSStringDrawing.h"
#include "Platform/UIKit/UIControl.h"
#include "Platform/UIKit/UIKeyboard.h"
#include "Platform/UIKit/UITextInput.h"

#include <memory>
#include <optional>
#include <string>

class TextLayout;
class UIFont;
class UITextField;

inline constexpr const char* UITextFieldTextDidBeginEditingNotification = "UITextFieldTextDidBeginEditingNotification";
inline constexpr const char* UITextFieldTextDidEndEditingNotification = "UITextFieldTextDidEndEditingNotification";
inline constexpr const char* UITextFieldTextDidChangeNotification = "UITextFieldTextDidChangeNotification";

enum class UITextBorderStyle { None, Line, Bezel, RoundedRect };
enum class UITextFieldViewMode { Never, WhileEditing, UnlessEditing, Always };

// Every method is optional; the defaults allow everything.
class UITextFieldDelegate {
public:
    virtual ~UITextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(UITextField* textField) { return true; }
    virtual void textFieldDidBeginEditing(UITextField* textField) { }
    virtual bool textFieldShouldEndEditing(UITextField* textField) { return true; }
    virtual void textFieldDidEndEditing(UITextField* textField) { }
    // textField:shouldChangeCharactersInRange:replacementString:, the range
    // in UTF-16 units of the current text.
    virtual bool textFieldShouldChangeCharactersInRange(UITextField* textField, NSRange range,
        const std::string& string)
    {
        return true;
    }
    virtual bool textFieldShouldClear(UITextField* textField) { return true; }
    virtual bool textFieldShouldReturn(UITextField* textField) { return true; }
};

// A one-line editable text. A tap (or becomeFirstResponder) starts editing
// and brings the keyboard up; a tap while editing puts the caret where it
// lands, a drag selects. Typing comes in through UITextInput at the caret:
// typed text is capitalised as the keyboard would, offered to the delegate,
// then applied with an editing-changed event and the text-did-change
// notification; text set from code sends neither.
class UITextField : public UIControl, public UITextInput {
public:
    explicit UITextField(CGRect frame = CGRectZero);
    ~UITextField() override;
    const std::optional<std::string>& placeholder() const { return _placeholder; }
    void setPlaceholder(std::optional<std::string> placeholder);
    // The system font at 12 points unless set; setting nullptr goes back to it.
    const std::shared_ptr<UIFont>& font() const { return _font; }
    void setFont(std::shared_ptr<UIFont> font);
    UIColor textColor() const { return _textColor; }
    void setTextColor(UIColor color);
    NSTextAlignment textAlignment() const { return _textAlignment; }
    void setTextAlignment(NSTextAlignment alignment);
    void setBorderStyle(UITextBorderStyle style);
    void setClearButtonMode(UITextFieldViewMode mode);

    // Shown on top of the keyboard while this field edits.
    const std::shared_ptr<UIView>& inputAccessoryView() const { return _inputAccessoryView; }
    void setInputAccessoryView(std::shared_ptr<UIView> view) { _inputAccessoryView = std::move(view); }

    std::shared_ptr<UITextFieldDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<UITextFieldDelegate> delegate) { _delegate = std::move(delegate); }

    bool isEditing() const { return _editing; }

    // First responder: only an enabled field in a window, and only when the
    // delegate agrees (to end editing too, unless forced by endEditing or by
    // leaving the window).
    bool canBecomeFirstResponder() const override;
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;

    // Where things are drawn, in the bounds.
    CGRect textRectForBounds(CGRect bounds) const;
    CGRect clearButtonRectForBounds(CGRect bounds) const;
    // The caret, while editing and nothing is selected.
    std::optional<CGRect> caretRect() const override;

    void drawContent(RenderContext& context, CGRect bounds) override;

protected:
    bool beginTrackingWithTouch(UITouch* touch, UIEvent* event) override;
    bool continueTrackingWithTouch(UITouch* touch, UIEvent* event) override;
    void endTrackingWithTouch(UITouch* touch, UIEvent* event) override;

    // "\n" is the return key: it asks textFieldShouldReturn and inserts
    // nothing.
    void insertNewline() override;
    bool isEditingText() const override { return _editing; }
    bool shouldChangeText(NSRange range, const std::string& replacement) override;
    void textDidChange() override;
    void displayDidChange() override { setNeedsDisplay(); }

private:
    friend class UITextFieldTestAccess;
    bool isClearButtonShown() const;
    // The clear button's action.
    void clearText();

    UIKeyboard::EditingSteps editingSteps();
    void postNotification(const char* name);
    std::shared_ptr<UIFont> drawingFont() const;
    // The shown text laid out on one line, and where it starts in the text
    // rect: scrolled so the caret stays in view while the text is wider than
    // the rect.
    std::unique_ptr<TextLayout> shownLayout(const DisplayText& shown) const;
    CGFloat textOriginX(CGRect rect, const TextLayout& layout, size_t caret) const;
    // x of a text of that width placed by the alignment (not scrolled).
    CGFloat alignedTextX(CGRect rect, CGFloat textWidth) const;
    // The caret index under a point of the bounds.
    size_t indexAtPoint(CGPoint point) const;

    std::optional<std::string> _placeholder;
    std::shared_ptr<UIFont> _font;
    UIColor _textColor = UIColor::blackColor();
    NSTextAlignment _textAlignment = NSTextAlignmentLeft;
    UITextBorderStyle _borderStyle = UITextBorderStyle::None;
    UITextFieldViewMode _clearButtonMode = UITextFieldViewMode::Never;
    std::shared_ptr<UIView> _inputAccessoryView;
    std::weak_ptr<UITextFieldDelegate> _delegate;
    bool _editing = false;
};
