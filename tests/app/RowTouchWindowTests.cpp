#include "host/VirtualDisplay.h"

#include "tests/app/MainScreenTestSupport.h"

#include "Platform/Host/DesktopHost.h"
#include "Platform/UIKit/UIScreen.h"

#include <chrono>

namespace {

// The main screen as the application's window shows it.
class MainScreenDelegate : public UIApplicationDelegate {
public:
    explicit MainScreenDelegate(std::shared_ptr<ZUMIViewController> screen)
        : _screen(std::move(screen))
    {
    }
    bool applicationDidFinishLaunchingWithOptions(UIApplication*, const NSDictionaryOptions&) override
    {
        window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
        window->setRootViewController(_screen);
        window->makeKeyAndVisible();
        return true;
    }
    std::shared_ptr<UIWindow> window;

private:
    std::shared_ptr<ZUMIViewController> _screen;
};

// One mouse gesture as xdotool plays it: the button goes down at the row,
// each step moves the pointer by (dx, dy) points from there after a pause,
// then the button comes up where the pointer is.
struct MouseStep {
    double pause;
    int dx, dy;
};

class RowTouchWindowTest : public MainScreenTest {
protected:
    // Runs the gesture on a fresh window and returns what came of it: the
    // row's panel, and whether the long-hold menu opened.
    std::pair<int, bool> playOnWindow(const std::string& task, const std::vector<MouseStep>& steps, double restAfter)
    {
        RealDisplaySession x11;
        if (!x11.skipReason().empty()) {
            skipped = x11.skipReason();
            return {};
        }
        EXPECT_TRUE(x11.ready()) << x11.failure();
        if (!x11.ready())
            return {};

        screen = ZUMIViewController::make();
        screen->setCoreObjectMgr(mgr);
        auto delegate = std::make_shared<MainScreenDelegate>(screen);
        std::pair<int, bool> outcome;
        {
            DesktopHost host;
            EXPECT_TRUE(host.open()) << host.error();
            host.launch(delegate);
            addTask({ .content = task });
            auto started = std::chrono::steady_clock::now();
            EXPECT_TRUE(pumpUntil(host, 10, [&] {
                return host.isExposed() && host.framesDrawn() > 0
                    && std::chrono::steady_clock::now() - started > std::chrono::milliseconds(500);
            }));
            auto row = rowOf(task);
            EXPECT_TRUE(row);
            if (!row)
                return {};
            CGRect card = TestDriver::screenFrame(*row->ivBg());
            int wx = 0, wy = 0;
            SDL_GetWindowPosition(host.window(), &wx, &wy);
            const int x = wx + int(card.origin.x + 75), y = wy + int(card.origin.y + card.size.height / 2);

            std::vector<std::string> args { "mousemove", std::to_string(x), std::to_string(y), "mousedown", "1" };
            int px = x, py = y;
            for (const MouseStep& s : steps) {
                args.insert(args.end(), { "sleep", std::to_string(s.pause) });
                px = x + s.dx;
                py = y + s.dy;
                args.insert(args.end(), { "mousemove", std::to_string(px), std::to_string(py) });
            }
            args.insert(args.end(), { "sleep", std::to_string(restAfter), "mouseup", "1" });
            std::vector<char*> argv { const_cast<char*>(x11.xdotool().c_str()) };
            for (auto& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            pid_t mouse = 0;
            EXPECT_EQ(posix_spawn(&mouse, x11.xdotool().c_str(), nullptr, nullptr, argv.data(), environ), 0);
            int status = -1;
            // The window keeps running while xdotool plays the gesture.
            pumpUntil(host, 20, [&] { return waitpid(mouse, &status, WNOHANG) == mouse; });
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "xdotool failed";
            // The menu opens a tenth of a second after the hold, and slides.
            started = std::chrono::steady_clock::now();
            pumpUntil(host, 2, [&] { return std::chrono::steady_clock::now() - started > std::chrono::milliseconds(700); });
            outcome = { row->mode(), findMenu() };

            SDL_Event quit {};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
            EXPECT_TRUE(pumpUntil(host, 5, [&] { return host.isClosed(); }));
        }
        screen.reset();
        return outcome;
    }
    // The menu's Move button, on any shown window.
    bool findMenu()
    {
        for (auto& window : UIApplication::sharedApplication()->windows())
            if (!window->isHidden() && hasMoveButton(*window))
                return true;
        return false;
    }
    static bool hasMoveButton(UIView& view)
    {
        if (view.isHidden() || view.alpha() < 0.01)
            return false;
        if (view.accessibilityLabel() == std::optional<std::string>("Move"))
            return true;
        for (auto& sub : view.subviews())
            if (hasMoveButton(*sub))
                return true;
        return false;
    }
    std::string skipped;
};

// The mouse on the real window, with the real clock's timing: a hold fires
// at the first tick past 0.3 s, not a tick later.
TEST_F(RowTouchWindowTest, MouseGesturesOnARowComeToOneOutcome)
{
    struct Case {
        const char* name;
        std::vector<MouseStep> steps;
        double restAfter;
        int panel;
        bool menu;
    };
    std::vector<MouseStep> calm;
    for (int i = 1; i <= 10; ++i)
        calm.push_back({ 0.05, 10 * i, 0 });
    const Case cases[] = {
        { "calm swipe right over half a second", calm, 0.05, TaskTableViewCell::ModeRight, false },
        { "quick swipe right, then the finger rests", { { 0.03, 30, 0 }, { 0.03, 60, 0 }, { 0.03, 90, 0 } }, 1,
            TaskTableViewCell::ModeRight, false },
        { "rest past the hold, then a quick swipe", { { 0.4, 0, 0 }, { 0.02, 40, 0 }, { 0.02, 80, 0 } }, 0.05,
            TaskTableViewCell::ModeNone, true },
        { "a hold", {}, 1, TaskTableViewCell::ModeNone, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto [panel, menu] = playOnWindow(c.name, c.steps, c.restAfter);
        if (!skipped.empty())
            GTEST_SKIP() << skipped;
        EXPECT_EQ(panel, c.panel);
        EXPECT_EQ(menu, c.menu);
    }
}

} // namespace
