/*
 * Drives a real X11 window and skips when no display session is available. A desktop host launches
 * a one-alert app. A synthetic mouse click lands on the alert's destructive button, and the test
 * checks that only that button's block ran, that the overlay hid, and that the key window came
 * back. Positions go from the alert's view tree to screen pixels through the window's position and
 * size. The host's event loop is pumped until each condition holds or its time limit runs out.
 */
#include "host/VirtualDisplay.h"

#include "Classes/Core/BlockAlertView.h"
#include "Classes/Core/BlockBackground.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/Host/DesktopHost.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UIWindow.h"

#include <gtest/gtest.h>

namespace {

// An application whose only screen asks one question with an alert.
class QuestionDelegate : public UIApplicationDelegate {
public:
    bool applicationDidFinishLaunchingWithOptions(UIApplication*, const NSDictionaryOptions&) override
    {
        window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
        window->setBackgroundColor(UIColor::whiteColor());
        window->makeKeyAndVisible();
        // Each button's block records its title in answers, so the test sees which block ran and
        // how many times.
        auto alert = BlockAlertView::alertWithTitle(std::string("DELETE"), std::string("Delete this task?"));
        alert->setCancelButtonWithTitle("CANCEL", [this] { answers.push_back("CANCEL"); });
        alert->setDestructiveButtonWithTitle("DELETE", [this] { answers.push_back("DELETE"); });
        alert->show();
        // Keeps the alert's view so its buttons can be found after launch has returned.
        alertView = alert->view();
        return true;
    }
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UIView> alertView;
    std::vector<std::string> answers;
};

} // namespace

TEST(DesktopAlertWindowTest, ARealClickOnAnAlertButtonRunsItsBlock)
{
    RealDisplaySession x11;
    if (!x11.skipReason().empty())
        GTEST_SKIP() << x11.skipReason();
    ASSERT_TRUE(x11.ready()) << x11.failure();

    auto delegate = std::make_shared<QuestionDelegate>();
    {
        // The host lives in this block, so it is destroyed before x11, which was declared first
        // and is destroyed last.
        DesktopHost host;
        ASSERT_TRUE(host.open()) << host.error();
        EXPECT_EQ(host.videoDriver(), "x11");
        host.launch(delegate);
        // Shown, drawn, and the alert's pop-in (0.25 s) over.
        auto started = std::chrono::steady_clock::now();
        ASSERT_TRUE(pumpUntil(host, 10, [&] {
            return host.isExposed() && host.framesDrawn() > 0
                && std::chrono::steady_clock::now() - started > std::chrono::milliseconds(800);
        }));

        auto buttons = delegate->alertView->subviews();
        std::shared_ptr<UIButton> destructive;
        for (auto& view : buttons)
            if (auto button = std::dynamic_pointer_cast<UIButton>(view); button && button->tag() == 2)
                destructive = button;
        ASSERT_TRUE(destructive) << "the alert has no second button";
        CGRect onScreen = destructive->convertRectToView(destructive->bounds(), nullptr);

        int wx = 0, wy = 0, ww = 0, wh = 0;
        SDL_GetWindowPosition(host.window(), &wx, &wy);
        SDL_GetWindowSize(host.window(), &ww, &wh);
        // Scales from the 320×480 point space to the window's pixel size: in a 640×960 window, a
        // midpoint of (160, 240) lands 320 and 480 pixels from the window's corner.
        int x = wx + int(CGRectGetMidX(onScreen) * ww / 320), y = wy + int(CGRectGetMidY(onScreen) * wh / 480);
        EXPECT_TRUE(clickAt(x11.xdotool(), x, y)) << "xdotool failed";
        EXPECT_TRUE(pumpUntil(host, 10, [&] { return !delegate->answers.empty(); }))
            << "the click did not reach the alert's button";
        EXPECT_EQ(delegate->answers, std::vector<std::string> { "DELETE" });
        // The alert goes and the overlay hands the key window back.
        EXPECT_TRUE(pumpUntil(host, 5, [&] { return BlockBackground::sharedInstance()->isHidden(); }));
        EXPECT_EQ(UIApplication::sharedApplication()->keyWindow(), delegate->window);

        // A pushed SDL_QUIT lets the host close its window inside the block; the wait confirms it
        // did.
        SDL_Event quit {};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
        EXPECT_TRUE(pumpUntil(host, 5, [&] { return host.isClosed(); }));
    }
}
