/*
 * Builds the screen that passcode entry pages share: a dark root, a body with a background
 * picture, four dot places set from the body's bottom, a hidden keyring line, and a hidden 1×1
 * number-pad text field that takes the typing. The constructor's observers pass text changes,
 * keyboard show and hide, and keyring answers to virtual hooks, but only while the controller is
 * still owned and its view is loaded; the destructor removes them. update() redraws the dots from
 * the typed length, and clearDotsLater() does the same after kSettleDelay on the main queue.
 */
#include "Classes/Settings/PasscodeEntryViewController.h"

#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/Foundation/NSString.h"
#include "Platform/Security/DesktopKeyring.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UIKeyboard.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIScreen.h"

namespace {

// The four dot places, as the pictures draw their boxes: measured from the
// bottom of the body, where the pictures keep their size.
constexpr double kDotSide = 46;
// Place n (from 0) starts at x = 37 + 64·n: 37, 101, 165 and 229, each 46 wide, so the last ends
// at 275.
constexpr double kFirstDotX = 37;
constexpr double kDotStep = 64;
// The dots' top lies 116 points above the body's bottom; on a body 480 high that is y = 364.
constexpr double kDotsFromBottom = 116;
constexpr CGRect kKeyringLineFrame = { 10, 6, 300, 18 };

// Asks for the keyboard once the screen is in a window: the text field
// cannot take the typing before.
class PasscodeRootView : public UIView {
public:
    using UIView::UIView;
    void didMoveToWindow() override
    {
        // This also runs when the view leaves its window; only an arrival asks for the keyboard.
        if (!window())
            return;
        // A field that already has the keyboard is not asked again.
        if (auto* screen = dynamic_cast<PasscodeEntryViewController*>(viewController()))
            if (auto field = screen->textFieldInput(); field && !field->isFirstResponder())
                field->becomeFirstResponder();
    }
};

} // namespace

PasscodeEntryViewController::PasscodeEntryViewController()
{
    auto& center = NSNotificationCenter::defaultCenter();
    // Any text field's changes: the handler looks at its own field's text.
    center.addObserver(this, UITextFieldTextDidChangeNotification, nullptr, [this](const NSNotification& n) {
        // Holds the controller for the call; lock() yields nothing once no shared_ptr owns it, so
        // a controller being released gets no hook.
        auto keep = weak_from_this().lock();
        // Before loadView the subviews are null, so the hooks must not run.
        if (keep && isViewLoaded())
            handleTextFieldChanged(n);
    });
    center.addObserver(this, UIKeyboardWillShowNotification, nullptr, [this](const NSNotification& n) {
        auto keep = weak_from_this().lock();
        if (keep && isViewLoaded())
            keyboardWillShow(n);
    });
    center.addObserver(this, UIKeyboardWillHideNotification, nullptr, [this](const NSNotification& n) {
        auto keep = weak_from_this().lock();
        if (keep && isViewLoaded())
            keyboardWillHide(n);
    });
    center.addObserver(this, DesktopKeyring::kDidAnswerNotification, nullptr, [this](const NSNotification&) {
        auto keep = weak_from_this().lock();
        if (keep && isViewLoaded())
            keyringDidAnswer();
    });
}

// Ends the notifications registered in the constructor.
PasscodeEntryViewController::~PasscodeEntryViewController() { NSNotificationCenter::defaultCenter().removeObserver(this); }

void PasscodeEntryViewController::loadView()
{
    auto root = std::make_shared<PasscodeRootView>(UIScreen::mainScreen()->bounds());
    root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    root->setBackgroundColor(UIColor::colorWithRed(0.16, 0.18, 0.21, 1));

    _viewBody = std::make_shared<UIView>(root->bounds());
    _viewBody->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    _viewBody->setBackgroundColor(UIColor::clearColor());
    root->addSubview(_viewBody);

    _background = std::make_shared<UIImageView>(_viewBody->bounds());
    _background->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    _viewBody->addSubview(_background);

    // Dots are placed against the body's height at load time; their flexible top margin keeps that
    // distance from the bottom as the body resizes.
    const double height = _viewBody->bounds().size.height;
    for (size_t n = 0; n < kLength; ++n) {
        auto dot = std::make_shared<UIImageView>(
            CGRect { kFirstDotX + kDotStep * double(n), height - kDotsFromBottom, kDotSide, kDotSide });
        dot->setAutoresizingMask(UIViewAutoresizingFlexibleTopMargin);
        dot->setContentMode(UIViewContentMode::Center);
        dot->setAccessibilityLabel("Passcode place " + std::to_string(n + 1));
        _viewBody->addSubview(dot);
        _imageViewNumbers[n] = dot;
    }

    _keyringLine = std::make_shared<UILabel>(kKeyringLineFrame);
    _keyringLine->setFont(UIFont::systemFontOfSize(13));
    _keyringLine->setTextColor(UIColor::whiteColor());
    _keyringLine->setTextAlignment(NSTextAlignmentCenter);
    _keyringLine->setAdjustsFontSizeToFitWidth(true);
    _keyringLine->setHidden(true);
    _viewBody->addSubview(_keyringLine);

    // Hidden and 1×1: only its keyboard and its text are used.
    _textFieldInput = std::make_shared<UITextField>(CGRect { 0, 0, 1, 1 });
    _textFieldInput->setHidden(true);
    _textFieldInput->setKeyboardType(UIKeyboardType::NumberPad);
    _textFieldInput->setAccessibilityLabel("Passcode");
    root->addSubview(_textFieldInput);
    setView(root);
}

void PasscodeEntryViewController::viewDidLoad()
{
    UIViewController::viewDidLoad();
    // Set after loadView has made the field, so its input checks reach this controller's
    // UITextFieldDelegate methods.
    _textFieldInput->setDelegate(weakSelf<PasscodeEntryViewController>());
}

std::shared_ptr<UIImage> PasscodeEntryViewController::picture(const std::string& name, double bottomCap)
{
    auto image = UIImage::imageNamed(name);
    // Only the bottom is capped: the upper part stretches, the bottom bottomCap points keep their
    // size. A missing picture gives null.
    return image ? image->resizableImageWithCapInsets(UIEdgeInsetsMake(0, 0, bottomCap, 0)) : nullptr;
}

void PasscodeEntryViewController::setKeyringLine(std::optional<std::string> text)
{
    // Before the view loads there is no label, and the text is dropped.
    if (!isViewLoaded())
        return;
    // nullopt hides the line; any text, even an empty one, shows it.
    _keyringLine->setHidden(!text);
    _keyringLine->setText(std::move(text));
}

size_t PasscodeEntryViewController::typedLength() const { return NSStringLength(_textFieldInput->text()); }

void PasscodeEntryViewController::update()
{
    if (!isViewLoaded())
        return;
    auto dot = UIImage::imageNamed("Lock_Dot");
    const size_t typed = typedLength();
    // With two characters typed, places 1 and 2 get the dot and places 3 and 4 are emptied.
    for (size_t n = 0; n < kLength; ++n)
        _imageViewNumbers[n]->setImage(typed > n ? dot : nullptr);
}

void PasscodeEntryViewController::clearDotsLater()
{
    // Weak, so the pending block does not keep a released screen alive.
    std::weak_ptr<PasscodeEntryViewController> weak = weakSelf<PasscodeEntryViewController>();
    // 0.3 s becomes 300,000,000 ns.
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, std::int64_t(kSettleDelay * NSEC_PER_SEC)), dispatch_get_main_queue(),
        [weak] {
            if (auto self = weak.lock())
                self->update();
        });
}
