#pragma once

#include "Platform/Foundation/NSRange.h"
#include "Platform/UIKit/NSStringDrawing.h"
#include "Platform/UIKit/UIControl.h"
#include "Platform/UIKit/UIKeyInput.h"
#include "Platform/UIKit/UIKeyboard.h"
#include "Platform/UIKit/UITextInputTraits.h"

#include <memory>
#include <optional>
#include <string>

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
// and brings the keyboard up; typing comes in through UIKeyInput with the
// caret at the end of the text. Typed text is capitalised as the keyboard
// would, offered to the delegate, then applied with an editing-changed event
// and the text-did-change notification; text set from code sends neither.
class UITextField : public UIControl, public UIKeyInput, public UITextInputTraits {
public:
    explicit UITextField(CGRect frame = CGRectZero);
    ~UITextField() override;

    // Never unset: "" when empty.
    const std::string& text() const { return _text; }
    void setText(std::string text);
    const std::optional<std::string>& placeholder() const { return _placeholder; }
    void setPlaceholder(std::optional<std::string> placeholder);
    // The system font at 12 points unless set; setting nullptr goes back to it.
    const std::shared_ptr<UIFont>& font() const { return _font; }
    void setFont(std::shared_ptr<UIFont> font);
    UIColor textColor() const { return _textColor; }
    void setTextColor(UIColor color);
    NSTextAlignment textAlignment() const { return _textAlignment; }
    void setTextAlignment(NSTextAlignment alignment);
    UITextBorderStyle borderStyle() const { return _borderStyle; }
    void setBorderStyle(UITextBorderStyle style);
    UITextFieldViewMode clearButtonMode() const { return _clearButtonMode; }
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

    // Typing. "\n" is the return key: it asks textFieldShouldReturn and
    // inserts nothing. deleteBackward removes the last whole character.
    bool hasText() const override { return !_text.empty(); }
    void insertText(const std::string& text) override;
    void deleteBackward() override;
    // The clear button's action.
    void clearText();

    // Where things are drawn, in the bounds.
    CGRect borderRectForBounds(CGRect bounds) const { return bounds; }
    CGRect textRectForBounds(CGRect bounds) const;
    CGRect editingRectForBounds(CGRect bounds) const { return textRectForBounds(bounds); }
    CGRect placeholderRectForBounds(CGRect bounds) const { return textRectForBounds(bounds); }
    CGRect clearButtonRectForBounds(CGRect bounds) const;
    bool isClearButtonShown() const;
    // The caret after the last character, while editing.
    std::optional<CGRect> caretRect() const;

    void drawContent(RenderContext& context, CGRect bounds) override;

protected:
    void endTrackingWithTouch(UITouch* touch, UIEvent* event) override;

private:
    UIKeyboard::EditingSteps editingSteps();
    // The edit as the delegate sees it; false when it refused.
    bool replace(NSRange range, const std::string& replacement);
    void textDidChange();
    void postNotification(const char* name);
    std::shared_ptr<UIFont> drawingFont() const;
    // x of the text's left edge in the text rect: scrolled so the caret stays
    // in view while the text is wider than the rect.
    CGFloat textOriginX(CGRect rect, CGFloat textWidth) const;

    std::string _text;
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
