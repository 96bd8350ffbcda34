/*
 * Drives the lock screen: each change of the passcode field redraws the dots, and once kLength
 * characters are in, the entry is checked against PasscodeStore. A match tells the delegate after
 * kSettleDelay. A miss swaps in the incorrect picture, vibrates, shakes the body with a layer
 * animation and clears the field. The shake's end comes back through a small animation delegate
 * that holds the screen weakly and restores the normal picture. A keyring line is shown while the
 * store is unreachable; it is rechecked on load, after each check and when the keyring answers.
 */
#include "Classes/Settings/LockViewController.h"

#include "Classes/Core/PasscodeStore.h"
#include "Classes/Core/ScreenKit.h"
#include "Platform/AudioToolbox/AudioToolbox.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/UIKit/CALayer.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UIKeyboard.h"

namespace {

constexpr const char* kLockPicture = "Lock";
constexpr const char* kLockIncorrectPicture = "Lock_incorrect";
constexpr double kLockPictureBottomCap = 250;

// Holds the screen weakly, so a running animation does not keep a dismissed lock screen alive.
class ShakeEnd : public CAAnimationDelegate {
public:
    explicit ShakeEnd(std::weak_ptr<LockViewController> screen)
        : _screen(std::move(screen))
    {
    }
    void animationDidStop(CAAnimation*, bool finished) override
    {
        if (auto screen = _screen.lock())
            screen->earthquakeEnded(finished);
    }

private:
    std::weak_ptr<LockViewController> _screen;
};

} // namespace

LockViewController::LockViewController() = default;
LockViewController::~LockViewController() = default;

void LockViewController::viewDidLoad()
{
    PasscodeEntryViewController::viewDidLoad();
    _background->setImage(picture(kLockPicture, kLockPictureBottomCap));
    // The field is emptied before update so the dots start from none.
    _textFieldInput->setText("");
    update();
    updateKeyringLine();
    _textFieldInput->becomeFirstResponder();
}

void LockViewController::updateKeyringLine()
{
    if (PasscodeStore::read().state == PasscodeStore::State::Unreachable)
        setKeyringLine(kKeyringUnreachable);
    else
        setKeyringLine(std::nullopt);
}

void LockViewController::viewWillLayoutSubviews()
{
    // Before iOS 7 the body keeps its frame; from iOS 7 it is pushed down by the status bar's
    // height.
    if (!ScreenKit::isIOS7OrLater())
        return;
    CGRect frame = _viewBody->frame();
    frame.origin.y = ScreenKit::statusBarHeight();
    _viewBody->setFrame(frame);
}

void LockViewController::keyboardWillShow(const NSNotification& notification)
{
    auto superview = view()->superview();
    const CGRect* keyboard = notification.value<CGRect>(UIKeyboardFrameEndUserInfoKey);
    if (!superview || !keyboard)
        return;
    CGRect frame = _viewBody->frame();
    // The body gets the height left between the status bar and the keyboard, e.g. 568 − 20 − 216 =
    // 332.
    frame.size.height = superview->bounds().size.height - ScreenKit::statusBarHeight() - keyboard->size.height;
    _viewBody->setFrame(frame);
}

bool LockViewController::textFieldShouldChangeCharactersInRange(
    UITextField* textField, NSRange range, const std::string& string)
{
    // Deletions (an empty replacement) always pass; insertions pass only while fewer than kLength
    // characters are typed.
    return string.empty() || typedLength() < kLength;
}

void LockViewController::handleTextFieldChanged(const NSNotification& notification)
{
    update();
    if (typedLength() < kLength)
        return;
    // An item that cannot be read matches nothing: the screen stays up
    // until it reads again (the keyring is asked once more for the entry).
    const bool matches = PasscodeStore::matches(_textFieldInput->text());
    // Rechecked after the read so the line follows whether this very attempt could reach the
    // keyring.
    updateKeyringLine();
    if (matches) {
        // The delegate is told after kSettleDelay seconds on the main queue, and only if the
        // screen still exists then.
        std::weak_ptr<LockViewController> weak = weakSelf<LockViewController>();
        dispatch_after(dispatch_time(DISPATCH_TIME_NOW, std::int64_t(kSettleDelay * NSEC_PER_SEC)),
            dispatch_get_main_queue(), [weak] {
                auto self = weak.lock();
                if (!self)
                    return;
                if (auto delegate = self->delegate())
                    delegate->lockViewController(self.get(), true);
            });
        return;
    }
    _background->setImage(picture(kLockIncorrectPicture, kLockPictureBottomCap));
    earthquake(_viewBody);
    // Cleared at once so a new entry can begin during the shake; earthquakeEnded clears it again
    // when the shake finishes.
    _textFieldInput->setText("");
    clearDotsLater();
}

void LockViewController::earthquake(const std::shared_ptr<UIView>& view)
{
    vibrate();
    // The view starts offset by (2, −2) and is animated to (−2, 2) and back, 0.05 s each way,
    // three times.
    view->setTransform(CGAffineTransformMakeTranslation(2, -2));
    auto shake = CABasicAnimation::animationWithKeyPath("transform");
    shake->setToValue(CAValue(CGAffineTransformMakeTranslation(-2, 2)));
    shake->setDuration(kShakeDuration);
    shake->setAutoreverses(true);
    shake->setRepeatCount(kShakeRepeats);
    // Made once and reused for every shake.
    if (!_shakeDelegate)
        _shakeDelegate = std::make_shared<ShakeEnd>(weakSelf<LockViewController>());
    shake->setDelegate(_shakeDelegate);
    view->layer()->addAnimation(shake, kEarthquakeAnimation);
}

void LockViewController::earthquakeEnded(bool finished)
{
    // An interrupted shake leaves the offset and the incorrect picture in place.
    if (!finished)
        return;
    _viewBody->setTransform(CGAffineTransformIdentity);
    _background->setImage(picture(kLockPicture, kLockPictureBottomCap));
    _textFieldInput->setText("");
}

void LockViewController::vibrate() { AudioServicesPlaySystemSound(kSystemSoundID_Vibrate); }
