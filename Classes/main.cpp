// The desktop program. Until the application's delegate exists, the window
// shows a plain screen that says so, so that `scripts/run` opens a real,
// working window rather than something that looks like the application.

#include "Platform/Host/DesktopHost.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UIViewController.h"
#include "Platform/UIKit/UIWindow.h"

namespace {

class NotBuiltYetViewController final : public UIViewController {
public:
    void viewDidLoad() override
    {
        auto root = view();
        root->setBackgroundColor(UIColor::colorWithWhite(0.94, 1));
        CGFloat width = root->bounds().size.width;

        auto title = std::make_shared<UILabel>(CGRectMake(20, 150, width - 40, 40));
        title->setText("ZUMI");
        title->setFont(UIFont::boldSystemFontOfSize(30));
        title->setTextAlignment(NSTextAlignmentCenter);
        root->addSubview(title);

        auto message = std::make_shared<UILabel>(CGRectMake(20, 200, width - 40, 50));
        message->setText("The application's screens are not built yet.");
        message->setNumberOfLines(0);
        message->setTextColor(UIColor::darkGrayColor());
        message->setTextAlignment(NSTextAlignmentCenter);
        root->addSubview(message);

        _button = UIButton::buttonWithType(UIButtonType::RoundedRect);
        _button->setFrame(CGRectMake((width - 200) / 2, 270, 200, 44));
        _button->setTitle("What works now?", UIControlStateNormal);
        _button->setAccessibilityLabel("What works now?");
        _button->addTarget(self<NotBuiltYetViewController>(), &NotBuiltYetViewController::onShowStatus,
            UIControlEventTouchUpInside);
        root->addSubview(_button);

        _status = std::make_shared<UILabel>(CGRectMake(20, 320, width - 40, 80));
        _status->setText("This window, the mouse as a finger and the keyboard work; "
                         "the to-do lists come with the next builds.");
        _status->setNumberOfLines(0);
        _status->setFont(UIFont::systemFontOfSize(14));
        _status->setTextColor(UIColor::grayColor());
        _status->setTextAlignment(NSTextAlignmentCenter);
        _status->setHidden(true);
        root->addSubview(_status);
    }

    void onShowStatus(NSObject*) { _status->setHidden(!_status->isHidden()); }

private:
    std::shared_ptr<UIButton> _button;
    std::shared_ptr<UILabel> _status;
};

class NotBuiltYetDelegate final : public UIApplicationDelegate {
public:
    bool applicationDidFinishLaunchingWithOptions(UIApplication*, const NSDictionaryOptions&) override
    {
        _window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
        _window->setRootViewController(std::make_shared<NotBuiltYetViewController>());
        _window->makeKeyAndVisible();
        return true;
    }

private:
    std::shared_ptr<UIWindow> _window;
};

} // namespace

int main(int argc, char** argv)
{
    return runDesktopApplication(argc, argv, [] { return std::make_shared<NotBuiltYetDelegate>(); });
}
