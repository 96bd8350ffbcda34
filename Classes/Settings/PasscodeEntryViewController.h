#pragma once

#include "Platform/Foundation/NSNotificationCenter.h"
#include "Platform/UIKit/UITextField.h"
#include "Platform/UIKit/UIViewController.h"

#include <array>
#include <memory>
#include <optional>
#include <string>

class UIImageView;
class UILabel;

// What the lock screen and the passcode set-up page share: a body holding
// the picture that says what to type and the four dot places, and a hidden
// text field that takes the typing. Both follow the text field's changes
// and the keyboard from their creation until they are released.
class PasscodeEntryViewController : public UIViewController, public UITextFieldDelegate {
public:
    static constexpr size_t kLength = 4;
    // The dots clear, and the success report goes out, this long after the
    // fourth character.
    static constexpr double kSettleDelay = 0.3;

    PasscodeEntryViewController();
    ~PasscodeEntryViewController() override;

    const std::shared_ptr<UIView>& viewBody() const { return _viewBody; }
    const std::shared_ptr<UITextField>& textFieldInput() const { return _textFieldInput; }
    const std::shared_ptr<UIImageView>& imageViewNumber(int n) const { return _imageViewNumbers.at(size_t(n - 1)); }

    // Shows a dot in place n (1 to 4) while the typed text has at least n
    // characters.
    void update();

    void loadView() override;
    void viewDidLoad() override;

protected:
    virtual void handleTextFieldChanged(const NSNotification& notification) = 0;
    virtual void keyboardWillShow(const NSNotification& notification) { }
    virtual void keyboardWillHide(const NSNotification& notification) { }
    // The keyring answered a question that outlasted its wait.
    virtual void keyringDidAnswer() { }
    // Shows the text on the keyring line; nullopt hides it.
    void setKeyringLine(std::optional<std::string> text);
    // The picture `name` made resizable with `bottomCap` points kept.
    static std::shared_ptr<UIImage> picture(const std::string& name, double bottomCap);
    // The typed text's length in characters.
    size_t typedLength() const;
    // After the settle delay, on the main queue: update() while the screen
    // is still there.
    void clearDotsLater();

    std::shared_ptr<UIView> _viewBody;
    // The picture behind the entry, its bottom part kept at its size.
    std::shared_ptr<UIImageView> _background;
    std::shared_ptr<UITextField> _textFieldInput;
    std::array<std::shared_ptr<UIImageView>, kLength> _imageViewNumbers;
    std::shared_ptr<UILabel> _keyringLine;

private:
    friend class PasscodeEntryViewControllerTestAccess;
    // One line at the top of the body saying what the keyring is doing,
    // hidden while there is nothing to say.
    const std::shared_ptr<UILabel>& keyringLine() const { return _keyringLine; }
};
