#pragma once

#include "Classes/Core/AppProtocols.h"
#include "Classes/Settings/PasscodeEntryViewController.h"
#include "Platform/UIKit/CAAnimation.h"

#include <memory>

// The lock screen the application delegate puts over everything while a
// passcode is set, until the passcode is typed. A wrong entry shakes the
// body, vibrates, shows "Lock_incorrect" and starts over; there is no limit
// on attempts.
class LockViewController : public PasscodeEntryViewController {
public:
    static constexpr const char* kEarthquakeAnimation = "earthquake";
    // Said on the screen while the keyring that holds the passcode cannot be
    // reached: it opens once the keyring answers.
    static constexpr const char* kKeyringUnreachable = "The keyring cannot be reached.";

    LockViewController();
    ~LockViewController() override;

    std::shared_ptr<LockViewControllerDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<LockViewControllerDelegate> delegate) { _delegate = std::move(delegate); }

    const std::shared_ptr<UIImageView>& imageViewBackground() const { return _background; }

    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;

    void earthquake(const std::shared_ptr<UIView>& view);
    void earthquakeEnded(bool finished);
    // Nothing calls it.
    void cancel() { }

    // Once four characters are in, the entry is decided: more typing is
    // ignored until it is emptied again.
    bool textFieldShouldChangeCharactersInRange(UITextField* textField, NSRange range,
        const std::string& string) override;

protected:
    void handleTextFieldChanged(const NSNotification& notification) override;
    void keyboardWillShow(const NSNotification& notification) override;
    void keyringDidAnswer() override { updateKeyringLine(); }

private:
    static constexpr double kShakeDuration = 0.05;
    static constexpr float kShakeRepeats = 3;

    // The system's vibration.
    void vibrate();
    void updateKeyringLine();

    std::weak_ptr<LockViewControllerDelegate> _delegate;
    // Forwards the end of the shake back here without keeping the screen.
    std::shared_ptr<CAAnimationDelegate> _shakeDelegate;
};
