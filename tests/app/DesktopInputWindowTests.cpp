/*
 * Checks the real mouse wheel and the real Escape key on an X11 window that shows the settings
 * screen. A desktop host launches a delegate whose window holds the settings navigation. xdotool,
 * run as a child process, rolls the wheel over the settings table and then sends Escape to the
 * host's X window while an alert is up. The test expects exactly one wheel step of scroll and only
 * the alert's cancel block to run. It then quits the host through SDL and sets the main screen's
 * scale back.
 */
#include "host/VirtualDisplay.h"

#include "tests/app/AppDelegateTestsSupport.h"

#include "Classes/Settings/SettingViewController.h"
#include "Platform/Host/DesktopHost.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UITableView.h"

#include <chrono>
#include <spawn.h>
#include <sys/wait.h>

// Last: the X headers define macros (None, Success, Bool) that other headers
// use as names.
#include <SDL_syswm.h>

extern char** environ;

namespace {

// The settings as the window shows them.
class SettingsDelegate : public UIApplicationDelegate {
public:
    bool applicationDidFinishLaunchingWithOptions(UIApplication*, const NSDictionaryOptions&) override
    {
        window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
        navigation = SettingViewController::makeSettingsNavigation({});
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        return true;
    }
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UINavigationController> navigation;
};

// Depth-first search of the view tree that checks the view itself first; returns nullptr when no
// table is found.
std::shared_ptr<UITableView> firstTable(const std::shared_ptr<UIView>& view)
{
    if (auto table = std::dynamic_pointer_cast<UITableView>(view))
        return table;
    for (auto& sub : view->subviews())
        if (auto table = firstTable(sub))
            return table;
    return nullptr;
}

// Runs xdotool with the arguments; whether it succeeded.
bool xdotool(const std::string& program, std::vector<std::string> arguments)
{
    // argv[0] is the program path; arguments is taken by value, so data() gives the writable char*
    // that posix_spawn needs, valid until the function returns.
    std::vector<char*> argv { const_cast<char*>(program.c_str()) };
    for (auto& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    // Passes this process's environment to the child unchanged.
    if (posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    waitpid(child, &status, 0);
    // Fails unless the child exited normally with status 0; a child killed by a signal counts as a
    // failure.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class DesktopInputWindowTest : public AppDelegateTest { };

// The real wheel and the real Escape key, on the real window.
TEST_F(DesktopInputWindowTest, TheWheelMovesTheSettingsTableAndEscapeClosesAnAlert)
{
    RealDisplaySession x11;
    if (!x11.skipReason().empty())
        GTEST_SKIP() << x11.skipReason();
    ASSERT_TRUE(x11.ready()) << x11.failure();

    auto delegate = std::make_shared<SettingsDelegate>();
    std::vector<std::string> answers;
    {
        DesktopHost host;
        ASSERT_TRUE(host.open()) << host.error();
        host.launch(delegate);
        auto started = std::chrono::steady_clock::now();
        // Waits until the window is shown and drawn and at least 800 ms have passed before
        // touching it.
        ASSERT_TRUE(pumpUntil(host, 10, [&] {
            return host.isExposed() && host.framesDrawn() > 0
                && std::chrono::steady_clock::now() - started > std::chrono::milliseconds(800);
        }));
        auto table = firstTable(delegate->navigation->topViewController()->view());
        ASSERT_TRUE(table);
        ASSERT_EQ(table->contentOffset().y, 0);
        int wx = 0, wy = 0, ww = 0, wh = 0;
        SDL_GetWindowPosition(host.window(), &wx, &wy);
        SDL_GetWindowSize(host.window(), &ww, &wh);
        const CGRect shown = TestDriver::screenFrame(*table);
        // The same 320×480 point-to-pixel scaling used for clicks, aimed at the table's middle.
        const int x = wx + int(CGRectGetMidX(shown) * ww / 320), y = wy + int(CGRectGetMidY(shown) * wh / 480);

        // One turn towards the user (button 5).
        EXPECT_TRUE(clickAt(x11.xdotool(), x, y, "5")) << "xdotool failed";
        EXPECT_TRUE(pumpUntil(host, 10, [&] { return table->contentOffset().y > 0; }))
            << "the wheel did not move the settings table";
        // One click of button 5 must move the table by exactly one wheel step.
        EXPECT_NEAR(table->contentOffset().y, table->wheelStepLength(), 1e-6);

        auto alert = BlockAlertView::alertWithTitle(std::string("RESET ALL"), std::string("Are you really sure ?"));
        alert->setCancelButtonWithTitle("CANCEL", [&] { answers.push_back("CANCEL"); });
        alert->setDestructiveButtonWithTitle("YES", [&] { answers.push_back("YES"); });
        alert->show();
        // Drops the test's own handle; Escape can only cancel the alert if it stays reachable
        // through what show() set up.
        alert.reset();
        started = std::chrono::steady_clock::now();
        // Lets the alert finish appearing; the result is ignored, and the overlay check that
        // follows is what counts.
        pumpUntil(host, 2, [&] { return std::chrono::steady_clock::now() - started > std::chrono::milliseconds(800); });
        ASSERT_FALSE(BlockBackground::sharedInstance()->isHidden());

        SDL_SysWMinfo info;
        // SDL needs the caller's version filled in before SDL_GetWindowWMInfo fills the rest of
        // info.
        SDL_VERSION(&info.version);
        ASSERT_TRUE(SDL_GetWindowWMInfo(host.window(), &info));
        const std::string id = std::to_string(info.info.x11.window);
        // Focuses the host's X window and waits for the focus to take hold before sending the key,
        // so Escape reaches this window.
        EXPECT_TRUE(xdotool(x11.xdotool(), { "windowfocus", "--sync", id, "key", "Escape" })) << "xdotool failed";
        EXPECT_TRUE(pumpUntil(host, 10, [&] { return !answers.empty(); })) << "Escape did not reach the alert";
        EXPECT_EQ(answers, std::vector<std::string> { "CANCEL" });
        EXPECT_TRUE(pumpUntil(host, 5, [&] { return BlockBackground::sharedInstance()->isHidden(); }));

        SDL_Event quit {};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
        EXPECT_TRUE(pumpUntil(host, 5, [&] { return host.isClosed(); }));
    }
    // Puts the main screen's scale back to 1 for whatever runs next in this process.
    UIScreen::mainScreen()->setScale(1);
}

} // namespace
