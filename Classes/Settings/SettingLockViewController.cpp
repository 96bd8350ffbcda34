/*
 * Drives the passcode set-up page on top of the shared entry screen. On load it reads the stored
 * passcode: with one stored, a typed passcode is checked by the delegate; otherwise the page asks
 * for a passcode, then for it again, and reports a match or a mismatch. After the deciding entry
 * the page is finished and goes back, unless the keyring is still busy, in which case it shows a
 * waiting line and goes back once the keyring answers.
 */
#include "Classes/Settings/SettingLockViewController.h"

#include "Classes/Core/PasscodeStore.h"
#include "Classes/Core/Util.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UIKeyboard.h"
#include "Platform/UIKit/UINavigationBar.h"
#include "Platform/UIKit/UINavigationController.h"

namespace {

constexpr double kPictureBottomCap = 200;

} // namespace

void SettingLockViewController::viewDidLoad()
{
    PasscodeEntryViewController::viewDidLoad();
    navigationItem()->setLeftBarButtonItem(
        Util::backButtonItemWithTarget(self<SettingLockViewController>(), &SettingLockViewController::onBack));
    _background->setImage(picture(kEnterPicture, kPictureBottomCap));
    const auto stored = passcode();
    // An empty stored passcode counts as none, so the page sets one up.
    _turnOn = stored && !stored->empty();
    _turnOnPasscode = _turnOn ? *stored : "";
    _textFieldInput->becomeFirstResponder();
}

std::optional<std::string> SettingLockViewController::passcode() const
{
    auto stored = PasscodeStore::read();
    // With the lock off, any stored passcode is ignored.
    if (stored.state == PasscodeStore::State::Off)
        return std::nullopt;
    return stored.passcode;
}

void SettingLockViewController::onBack(NSObject* sender)
{
    if (auto navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

bool SettingLockViewController::textFieldShouldChangeCharactersInRange(
    UITextField* textField, NSRange range, const std::string& string)
{
    // Once finished, nothing changes; before that, deletions always pass and insertions only while
    // fewer than four characters are typed.
    return !_finished && (string.empty() || typedLength() < kLength);
}

void SettingLockViewController::handleTextFieldChanged(const NSNotification& notification)
{
    update();
    // Fewer than four characters only redraw the dots.
    if (_finished || typedLength() < kLength)
        return;
    const std::string typed = _textFieldInput->text();
    auto delegate = this->delegate();
    if (_turnOn) {
        // Turning the lock off by its passcode; no row of the settings opens
        // the page this way, but the page keeps its part of the bargain.
        const bool matches = delegate && delegate->isPasscode(typed);
        if (matches) {
            _turnOnPasscode.clear();
            clearDotsLater();
            delegate->correctPasscode("");
        } else if (delegate) {
            delegate->incorrectPasscode();
        }
    } else if (_turnOnPasscode.empty()) {
        // First entry of a set-up: kept, the field emptied for the second entry, and the picture
        // switched to the re-enter one.
        _turnOnPasscode = typed;
        _textFieldInput->setText("");
        clearDotsLater();
        _background->setImage(picture(kReEnterPicture, kPictureBottomCap));
        return;
    } else if (delegate) {
        // Second entry: 1234 then 1234 reports the passcode, 1234 then 1243 reports it incorrect;
        // either way the page finishes.
        if (typed == _turnOnPasscode)
            delegate->correctPasscode(_turnOnPasscode);
        else
            delegate->incorrectPasscode();
    }
    // Reached after every full entry except the first of a set-up; from here all further typing is
    // refused.
    _finished = true;
    if (PasscodeStore::isWaitingForKeyring()) {
        // The passcode is safe in the meantime; the page says why it stays.
        _waitingForKeyring = true;
        setKeyringLine(kWaitingForKeyring);
        return;
    }
    onBack(nullptr);
}

void SettingLockViewController::keyringDidAnswer()
{
    // Acts only when this page is waiting and the keyring has stopped waiting.
    if (!_waitingForKeyring || PasscodeStore::isWaitingForKeyring())
        return;
    _waitingForKeyring = false;
    setKeyringLine(std::nullopt);
    onBack(nullptr);
}

void SettingLockViewController::keyboardWillShow(const NSNotification& notification)
{
    const CGRect* keyboard = notification.value<CGRect>(UIKeyboardFrameEndUserInfoKey);
    if (!keyboard)
        return;
    CGRect frame = _viewBody->frame();
    // A 216-point keyboard on a 480-point body leaves 264 points, and the dots, kept from the
    // bottom, move up above the keyboard.
    frame.size.height -= keyboard->size.height;
    _viewBody->setFrame(frame);
}

void SettingLockViewController::keyboardWillHide(const NSNotification& notification) { _viewBody->setHidden(true); }
