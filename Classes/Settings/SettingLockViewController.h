#pragma once

#include "Classes/Settings/PasscodeEntryViewController.h"
#include "Classes/Settings/SettingsPage.h"

#include <memory>
#include <optional>
#include <string>

// Where the set-up page reports (the settings screen).
class SettingLockViewControllerDelegate {
public:
    virtual ~SettingLockViewControllerDelegate() = default;
    // Store this passcode; the empty string turns the lock off.
    virtual void correctPasscode(const std::string& passcode) { }
    virtual void incorrectPasscode() { }
    virtual std::string requestPasscode() { return ""; }
    // Whether the typed text is the stored passcode (which the keychain may
    // keep only a check of).
    virtual bool isPasscode(const std::string& typed) { return typed == requestPasscode(); }
};

// The page on which a passcode is set: typed once on "Enter_Passcode",
// again on "Re_Enter_Passcode", then stored when both match, else refused
// with "Incorrect Passcode"; the page closes either way. The back button
// leaves at any point without storing anything.
class SettingLockViewController : public PasscodeEntryViewController, public SettingsPageUpdating {
public:
    // Said while the keyring is asked to store the new passcode (the
    // desktop may be asking the person first); the page closes once it
    // answers, or by its back button.
    static constexpr const char* kWaitingForKeyring = "Waiting for the keyring…";

    std::shared_ptr<SettingLockViewControllerDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<SettingLockViewControllerDelegate> delegate) { _delegate = std::move(delegate); }

    const std::shared_ptr<UIImageView>& iv_bg() const { return _background; }
    bool turnOn() const { return _turnOn; }
    const std::string& turnOnPasscode() const { return _turnOnPasscode; }

    void viewDidLoad() override;
    void update() override { PasscodeEntryViewController::update(); }
    // The stored passcode, nullopt when none.
    std::optional<std::string> passcode() const;
    void onBack(NSObject* sender);

    bool textFieldShouldChangeCharactersInRange(UITextField* textField, NSRange range,
        const std::string& string) override;

protected:
    void handleTextFieldChanged(const NSNotification& notification) override;
    void keyboardWillShow(const NSNotification& notification) override;
    void keyboardWillHide(const NSNotification& notification) override;
    void keyringDidAnswer() override;

private:
    static constexpr const char* kEnterPicture = "Enter_Passcode";
    static constexpr const char* kReEnterPicture = "Re_Enter_Passcode";

    bool _turnOn = false;
    std::string _turnOnPasscode;
    std::weak_ptr<SettingLockViewControllerDelegate> _delegate;
    bool _finished = false;
    bool _waitingForKeyring = false;
};
