/*
 * Checks the desktop host that runs a UIKit-style application in an SDL window. Most tests build
 * SDL events by hand and pass them to DesktopHost::handleEvent. They check that window events
 * drive the application's life cycle, that the left mouse button is one finger and the right is
 * two, that the wheel reaches the view under the pointer, and that keys and text reach the first
 * responder. Other tests run the program in a child process to check its arguments and its refusal
 * to start without a display, or check that a URL reaches xdg-open as a single argument. The
 * WindowTest cases need a real X server from RealDisplaySession; with one, they click through
 * xdotool and read the window's icon and startup messages through libX11.
 */
#include "HostTestSupport.h"
#include "VirtualDisplay.h"
#include "support/TemporaryHome.h"
#include "support/TestEnvironment.h"

#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/Host/DesktopHost.h"
#include "Platform/Host/X11Desktop.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIEvent.h"
#include "Platform/UIKit/UIKeyInput.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UITextField.h"
#include "Platform/UIKit/UITouch.h"
#include "Platform/UIKit/UIViewController.h"
#include "Platform/UIKit/UIWindow.h"
#include "support/UIKitTestAccess.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <optional>
#include <sstream>

#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Last: the X headers define macros (None, Success, Bool) that other headers
// use as names.
#include <SDL_syswm.h>

extern char** environ;

namespace {

using Log = std::vector<std::string>;
using testing::HasSubstr;

using TypingButton = Typing<UIButton>;

// The application of these tests: one window with one button that counts
// its taps and takes typing.
class ButtonDelegate : public LoggingDelegate {
public:
    // The interface is built in onLaunch rather than here, so window and button stay null until it
    // runs.
    ButtonDelegate()
    {
        onLaunch = [this] {
            // The button's frame, 60,200 and 200 by 60, puts its centre at 160,230, the point the
            // real click aims at.
            window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
            window->setBackgroundColor(UIColor::whiteColor());
            button = std::make_shared<TypingButton>(CGRectMake(60, 200, 200, 60));
            button->setTitle("Tap", UIControlStateNormal);
            button->setTitleColor(UIColor::blackColor(), UIControlStateNormal);
            // An empty weak target: the action is the lambda alone, which counts each touch-up
            // inside the button.
            button->addTarget(std::weak_ptr<NSObject>(), [this](NSObject&, UIControl*, UIEvent*) { ++taps; },
                UIControlEventTouchUpInside);
            window->addSubview(button);
            window->makeKeyAndVisible();
        };
    }
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<TypingButton> button;
    int taps = 0;
};


SDL_Event windowEvent(Uint8 kind)
{
    // Each helper zero-initialises an SDL_Event and sets only the type and the fields its case
    // needs.
    SDL_Event e {};
    e.type = SDL_WINDOWEVENT;
    e.window.event = kind;
    return e;
}

SDL_Event mouseButton(Uint32 type, int x, int y)
{
    SDL_Event e {};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = x;
    e.button.y = y;
    return e;
}

SDL_Event mouseMotion(int x, int y)
{
    SDL_Event e {};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}

SDL_Event key(SDL_Keycode sym)
{
    SDL_Event e {};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = sym;
    return e;
}

SDL_Event text(const char* utf8)
{
    SDL_Event e {};
    e.type = SDL_TEXTINPUT;
    // At most one byte less than the buffer is copied, so the zeroed last byte keeps the text
    // terminated even when utf8 is too long.
    std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
    return e;
}

// Starting from the active state after launch, each window event must produce exactly the delegate
// calls and notifications listed, in that order.
TEST(DesktopHostEvents, WindowEventsDriveTheLifeCycle)
{
    DesktopHost host;
    auto delegate = std::make_shared<ButtonDelegate>();
    host.launch(delegate);
    // Discards what launching logged, so each step sees only what its own event caused.
    delegate->take();
    struct Step {
        const char* name;
        SDL_Event event;
        Log expected;
    };
    const Step steps[] = {
        { "focus lost", windowEvent(SDL_WINDOWEVENT_FOCUS_LOST),
            { "resign while active", "post WillResignActiveNotification" } },
        { "focus gained", windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED),
            { "active while active", "post DidBecomeActiveNotification" } },
        { "minimised", windowEvent(SDL_WINDOWEVENT_MINIMIZED),
            { "resign while active", "post WillResignActiveNotification", "background while background",
                "post DidEnterBackgroundNotification" } },
        { "restored", windowEvent(SDL_WINDOWEVENT_RESTORED),
            { "foreground while background", "post WillEnterForegroundNotification", "active while active",
                "post DidBecomeActiveNotification" } },
        // Closing leaves as a phone's user does: through the background step.
        { "closed", windowEvent(SDL_WINDOWEVENT_CLOSE),
            { "resign while active", "post WillResignActiveNotification", "background while background",
                "post DidEnterBackgroundNotification", "terminate while background", "post WillTerminateNotification" } },
    };
    for (auto& step : steps) {
        SCOPED_TRACE(step.name);
        host.handleEvent(step.event);
        EXPECT_EQ(delegate->take(), step.expected);
    }
    EXPECT_TRUE(host.isClosed());
    // Once closed, runOnce returns false, so a loop built around it stops.
    EXPECT_FALSE(host.runOnce(0)) << "a closed window ends the loop";
}

// Covers three touch outcomes. Dragging out of the button clears its highlight and the release out
// there is no tap. A short move inside taps. Losing focus mid-press cancels the touch, so the
// later release taps nothing. Then typing: text reaches the button only once it is first
// responder, backspace removes the last character, return adds a newline, and a letter key adds
// nothing.
TEST(DesktopHostEvents, TheMouseIsAFingerAndTheKeyboardTypes)
{
    DesktopHost host;
    auto delegate = std::make_shared<ButtonDelegate>();
    host.launch(delegate);
    auto& button = *delegate->button;

    // 100,220 lies inside the button's frame, which spans 60 to 260 across and 200 to 260 down.
    host.handleEvent(mouseButton(SDL_MOUSEBUTTONDOWN, 100, 220));
    EXPECT_TRUE(button.isHighlighted());
    host.handleEvent(mouseMotion(300, 450));
    EXPECT_FALSE(button.isHighlighted()) << "dragged far away";
    host.handleEvent(mouseButton(SDL_MOUSEBUTTONUP, 300, 450));
    EXPECT_EQ(delegate->taps, 0);

    host.handleEvent(mouseButton(SDL_MOUSEBUTTONDOWN, 100, 220));
    host.handleEvent(mouseMotion(110, 225));
    host.handleEvent(mouseButton(SDL_MOUSEBUTTONUP, 110, 225));
    EXPECT_EQ(delegate->taps, 1);

    // Losing the focus with the button pressed cancels the touch.
    host.handleEvent(mouseButton(SDL_MOUSEBUTTONDOWN, 100, 220));
    host.handleEvent(windowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
    EXPECT_FALSE(button.isHighlighted());
    // The cancelled touch is gone from the application's count of active touches.
    EXPECT_EQ(UIApplicationTestAccess::activeTouchCount(host.application()), 0u);
    host.handleEvent(mouseButton(SDL_MOUSEBUTTONUP, 100, 220));
    EXPECT_EQ(delegate->taps, 1);

    host.handleEvent(text("a"));
    EXPECT_EQ(button.text, "") << "nothing is first responder yet";
    ASSERT_TRUE(button.becomeFirstResponder());
    host.handleEvent(text("가"));
    host.handleEvent(text("b"));
    host.handleEvent(key(SDLK_BACKSPACE));
    host.handleEvent(key(SDLK_RETURN));
    host.handleEvent(key(SDLK_a)); // letters arrive as text, not as keys
    // 가, then b, then backspace removes the b and return adds a newline.
    EXPECT_EQ(button.text, "가\n");
}

// A screen with a cancel-like control: Escape presses it.
class CancellingController : public UIViewController {
public:
    bool accessibilityPerformEscape() override
    {
        // Counts each call and returns true to report the escape handled.
        ++escapes;
        return true;
    }
    int escapes = 0;
};

SDL_Event keyWith(SDL_Keycode sym, Uint16 mod)
{
    SDL_Event e = key(sym);
    e.key.keysym.mod = mod;
    return e;
}

// Escape calls accessibilityPerformEscape on the cancel-like screen while its view is in the
// window, and does nothing once it is removed. Ctrl with Q or W, left or right Ctrl alike, closes
// the host through the whole life cycle. The bare letters and the Shift or Alt forms leave it open
// and log nothing.
TEST(DesktopHostEvents, EscapeCancelsAndCtrlQOrWClosesAsTheWindowManagerDoes)
{
    DesktopHost host;
    auto delegate = std::make_shared<ButtonDelegate>();
    host.launch(delegate);
    auto screen = std::make_shared<CancellingController>();
    delegate->window->addSubview(screen->view());

    host.handleEvent(key(SDLK_ESCAPE));
    EXPECT_EQ(screen->escapes, 1);
    screen->view()->removeFromSuperview();
    host.handleEvent(key(SDLK_ESCAPE));
    EXPECT_EQ(screen->escapes, 1) << "with nothing cancel-like on top, Escape does nothing";

    // Q and W alone, or with Shift or Alt, are nobody's.
    delegate->take();
    for (auto event : { key(SDLK_q), key(SDLK_w), keyWith(SDLK_q, KMOD_LSHIFT), keyWith(SDLK_w, KMOD_LALT) })
        host.handleEvent(event);
    EXPECT_FALSE(host.isClosed());
    // None of those four keys reached the delegate.
    EXPECT_EQ(delegate->take(), Log {});

    for (Uint16 ctrl : { KMOD_LCTRL, KMOD_RCTRL }) {
        for (SDL_Keycode letter : { SDLK_q, SDLK_w }) {
            SCOPED_TRACE(std::string(SDL_GetKeyName(letter)) + (ctrl == KMOD_LCTRL ? " left" : " right"));
            // A fresh host for each combination, because a closed host stays closed.
            DesktopHost closing;
            auto app = std::make_shared<ButtonDelegate>();
            closing.launch(app);
            app->take();
            closing.handleEvent(keyWith(letter, ctrl));
            EXPECT_TRUE(closing.isClosed());
            EXPECT_EQ(app->take(), (Log { "resign while active", "post WillResignActiveNotification",
                                       "background while background", "post DidEnterBackgroundNotification",
                                       "terminate while background", "post WillTerminateNotification" }));
        }
    }
}

// A view that logs the touches that begin on it and the wheel turns it takes.
class PointerLogView : public UIView {
public:
    using UIView::UIView;
    std::vector<CGPoint> began;
    std::vector<std::pair<CGPoint, CGPoint>> turns;
    // Records where each touch that begins here lies, in this view's coordinates. turns pairs each
    // wheel event's location with its scroll delta.
    void touchesBegan(const UITouchSet& touches, UIEvent*) override
    {
        for (auto& touch : touches)
            began.push_back(touch->locationInView(this));
    }
    void scrollWheel(UIEvent* event) override { turns.emplace_back(event->locationInView(this), event->scrollDelta()); }
};

// The right button puts down two touches: one at the pointer, and one 24 points to its right, or
// to its left where the right one would leave the 320-wide window. Each touch ends only with its
// own button's release, and losing focus cancels both. A wheel turn reaches the view under the
// pointer with its delta. A flipped direction negates the delta, and Shift moves a vertical turn
// to the horizontal axis with its sign reversed.
TEST(DesktopHostEvents, TheRightButtonIsTwoFingersAndTheWheelTurnsUnderThePointer)
{
    DesktopHost host;
    auto delegate = std::make_shared<ButtonDelegate>();
    host.launch(delegate);
    auto pad = std::make_shared<PointerLogView>(CGRectMake(0, 0, 320, 100));
    pad->setMultipleTouchEnabled(true);
    delegate->window->addSubview(pad);

    SDL_Event right = mouseButton(SDL_MOUSEBUTTONDOWN, 40, 50);
    right.button.button = SDL_BUTTON_RIGHT;
    host.handleEvent(right);
    EXPECT_EQ(UIApplicationTestAccess::activeTouchCount(host.application()), 2u);
    ASSERT_EQ(pad->began.size(), 2u);
    EXPECT_EQ(pad->began[0], CGPointMake(40, 50));
    // 40 + 24 = 64.
    EXPECT_EQ(pad->began[1], CGPointMake(64, 50)) << "a finger's width to the right";
    host.handleEvent(mouseButton(SDL_MOUSEBUTTONUP, 40, 50));
    EXPECT_EQ(UIApplicationTestAccess::activeTouchCount(host.application()), 2u) << "the left button's release is not the right's";
    right.type = SDL_MOUSEBUTTONUP;
    host.handleEvent(right);
    EXPECT_EQ(UIApplicationTestAccess::activeTouchCount(host.application()), 0u);

    right.type = SDL_MOUSEBUTTONDOWN;
    right.button.x = 310; // at the right edge the second finger goes left
    host.handleEvent(right);
    ASSERT_EQ(pad->began.size(), 4u);
    // 310 + 24 = 334 would fall outside the 320-wide window, so the second finger lands at 310 -
    // 24 = 286.
    EXPECT_EQ(pad->began[3], CGPointMake(286, 50));
    host.handleEvent(windowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
    EXPECT_EQ(UIApplicationTestAccess::activeTouchCount(host.application()), 0u) << "both fingers cancelled";

    SDL_Event wheel {};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.mouseX = 100;
    wheel.wheel.mouseY = 60;
    wheel.wheel.preciseY = 1;
    host.handleEvent(wheel);
    wheel.wheel.preciseY = 0.25; // a touchpad's fraction, flipped by natural scrolling
    wheel.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    host.handleEvent(wheel);
    wheel.wheel.mouseY = 300; // over the window, not the pad
    // At y 300 the pointer is below the pad, which spans 0 to 100, so this turn is not logged on
    // it.
    host.handleEvent(wheel);
    // Shift turns the vertical wheel sideways: away from the user is left.
    SDL_SetModState(KMOD_LSHIFT);
    wheel.wheel.mouseY = 60;
    wheel.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    wheel.wheel.preciseY = 1;
    host.handleEvent(wheel);
    // Clears the shared SDL modifier state so that no later event is read as shifted.
    SDL_SetModState(KMOD_NONE);
    wheel.wheel.preciseY = 0;
    wheel.wheel.preciseX = 2; // a horizontal wheel, to the right
    host.handleEvent(wheel);
    ASSERT_EQ(pad->turns.size(), 4u);
    EXPECT_EQ(pad->turns[0], std::make_pair(CGPointMake(100, 60), CGPointMake(0, 1)));
    EXPECT_EQ(pad->turns[1], std::make_pair(CGPointMake(100, 60), CGPointMake(0, -0.25)));
    EXPECT_EQ(pad->turns[2], std::make_pair(CGPointMake(100, 60), CGPointMake(-1, 0)));
    EXPECT_EQ(pad->turns[3], std::make_pair(CGPointMake(100, 60), CGPointMake(2, 0)));
}

TEST(DesktopHostEvents, TheBadgeNumberIsInTheTitle)
{
    DesktopHost host;
    // The title is the bare name, and it gains the badge number in parentheses once one is set.
    EXPECT_EQ(host.windowTitle(), "ZUMI");
    host.application().setApplicationIconBadgeNumber(3);
    EXPECT_EQ(host.windowTitle(), "ZUMI (3)");
}

// A script named xdg-open is put first on PATH and writes its argument count and arguments, each
// followed by |, into a file. The URL carries a semicolon, ${IFS}, quotes and $(...), which a
// shell would split or run. The record must hold exactly one argument equal to the URL, and no
// file named pwned may appear. A file URL is refused before anything runs.
TEST(DesktopHostEvents, HandsURLsToXdgOpenAsOneArgumentWithoutAShell)
{
    // A stand-in xdg-open that writes down the arguments it was given.
    auto folder = std::filesystem::temp_directory_path() / ("zumi-xdg-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    auto record = folder / "arguments";
    {
        std::ofstream script(folder / "xdg-open");
        // The script writes to a .part file and renames it when done, so the waiting loop never
        // reads a half-written record.
        script << "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > \"" << record.string() << ".part\"\n"
               << "mv \"" << record.string() << ".part\" \"" << record.string() << "\"\n";
    }
    // Owner read, write and execute, so that the host can run the script.
    std::filesystem::permissions(folder / "xdg-open", std::filesystem::perms::owner_all);
    // The script's folder comes first, so it is found before any xdg-open on the system path.
    std::string path = folder.string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "");
    ScopedEnvironment pathVariable("PATH", path.c_str());

    DesktopHost host;
    const std::string url = "https://example.com/a;touch${IFS}pwned'$(id)'?q=1&r=2";
    EXPECT_TRUE(host.application().canOpenURL(url));
    EXPECT_FALSE(host.application().openURL("file:///etc/passwd"));
    EXPECT_TRUE(host.application().openURL(url));
    // xdg-open runs on its own; wait for it to have written.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!std::filesystem::exists(record) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(record);
    std::string arguments((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // 1 is $#, the argument count, followed by the URL in one piece.
    EXPECT_EQ(arguments, "1|" + url + "|");
    // Checked in the current directory, where a shell running the URL's touch would have created
    // the file.
    EXPECT_FALSE(std::filesystem::exists("pwned")) << "no shell ran the URL";
    std::filesystem::remove_all(folder);
}

TEST(DesktopArguments, HomeFolderOption)
{
    struct Case {
        std::vector<const char*> argv;
        bool ok;
        std::optional<std::string> home;
        std::optional<std::string> url = std::nullopt;
    };
    const Case cases[] = {
        { { "zumi" }, true, std::nullopt },
        { { "zumi", "--home", "/tmp/x" }, true, "/tmp/x" },
        { { "zumi", "--home=/tmp/y" }, true, "/tmp/y" },
        { { "zumi", "--home" }, false, std::nullopt },
        { { "zumi", "--home=" }, false, std::nullopt },
        { { "zumi", "--home", "/tmp/z", "--version" }, true, "/tmp/z" },
        { { "zumi", "--frobnicate" }, false, std::nullopt },
        { { "zumi", "db-key://1/connect" }, true, std::nullopt, "db-key://1/connect" },
        { { "zumi", "fb1://x", "--home", "/tmp/z" }, true, "/tmp/z", "fb1://x" },
        { { "zumi", "fb1://x", "fb1://y" }, false, std::nullopt },
    };
    for (auto& c : cases) {
        NSError error;
        auto options = parseDesktopArguments(int(c.argv.size()), c.argv.data(), &error);
        // The last argument names the case in failure messages.
        SCOPED_TRACE(c.argv.back());
        EXPECT_EQ(options.has_value(), c.ok) << error.description;
        if (options) {
            EXPECT_EQ(options->home, c.home);
            EXPECT_EQ(options->url, c.url);
        } else
            EXPECT_FALSE(error.description.empty());
    }
}

// Runs the desktop program in a child process with the environment changed
// as given and the arguments after "zumi"; its exit status and what it
// wrote on standard output and standard error, together.
std::pair<int, std::string> runDesktopInChild(
    const std::vector<std::pair<const char*, const char*>>& environment, std::vector<const char*> arguments = {})
{
    // The child's socket folder is its own, so that no other test's program
    // passes for a running instance.
    TemporaryHome runtime;
    // argv[0] goes first and a null pointer last, as in main's argv. The count passed below leaves
    // out the null.
    arguments.insert(arguments.begin(), "zumi");
    arguments.push_back(nullptr);
    return runInChild([&] {
        // Standard output is pointed at standard error, so both streams end up in the one output
        // the caller gets.
        dup2(STDERR_FILENO, STDOUT_FILENO);
        setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
        for (auto& [name, value] : environment) {
            // A null value removes the variable, which is how kNoDisplay clears the display
            // settings.
            if (value)
                setenv(name, value, 1);
            else
                unsetenv(name);
        }
        // The factory prints launched before it makes a delegate, so the output shows whether the
        // program got as far as launching.
        int status = runDesktopApplication(int(arguments.size()) - 1, arguments.data(), [] {
            std::fputs("launched\n", stderr);
            return std::make_shared<UIApplicationDelegate>();
        });
        // _exit skips stdio's flushing at exit, so both streams are flushed by hand first.
        std::fflush(stdout);
        std::fflush(stderr);
        _exit(status);
    });
}

// Clears the X and Wayland display variables and any SDL video driver forced from outside.
const std::vector<std::pair<const char*, const char*>> kNoDisplay
    = { { "DISPLAY", nullptr }, { "WAYLAND_DISPLAY", nullptr }, { "SDL_VIDEODRIVER", nullptr } };

// The version and the help need no window: they answer without a display.
TEST(DesktopArguments, VersionAndHelpAnswerAndExitWithoutADisplay)
{
    auto [status, output] = runDesktopInChild(kNoDisplay, { "--version" });
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(output, "ZUMI " ZUMI_PROJECT_VERSION "\n") << "the build's version is the bundle's";

    for (const char* flag : { "--help", "-h" }) {
        // Help still exits 0 when --home names a folder that does not exist.
        auto [status, output] = runDesktopInChild(kNoDisplay, { "--home", "/nonexistent/never", flag });
        EXPECT_EQ(status, 0) << output;
        for (const char* option : { "usage: zumi", "--home DIR", "--version", "--help", "URL" })
            EXPECT_THAT(output, HasSubstr(option));
    }

    // A misspelt option exits with status 2 and names the argument next to the usage.
    std::tie(status, output) = runDesktopInChild(kNoDisplay, { "--verison" });
    EXPECT_EQ(status, 2);
    EXPECT_THAT(output, HasSubstr("unknown argument '--verison'"));
    EXPECT_THAT(output, HasSubstr("usage: zumi"));
}

// With no display at all, or with SDL's dummy or offscreen driver forced, the program exits with
// status 1 and a no-display message. The absent launched line shows that no delegate was made
// first.
TEST(DesktopHostWithoutDisplay, ExitsWithAnErrorAndNeverPretends)
{
    const std::vector<std::vector<std::pair<const char*, const char*>>> cases = {
        kNoDisplay,
        { { "SDL_VIDEODRIVER", "dummy" } },
        { { "SDL_VIDEODRIVER", "offscreen" } },
    };
    for (auto& environment : cases) {
        // Each case is named by its first variable's value. kNoDisplay's values are all null, so
        // it shows as no display.
        SCOPED_TRACE(environment.front().second ? environment.front().second : "no display");
        auto [status, output] = runDesktopInChild(environment);
        EXPECT_EQ(status, 1);
        EXPECT_THAT(output, HasSubstr("zumi: no display"));
        EXPECT_THAT(output, testing::Not(HasSubstr("launched")));
    }
}


// A developer without Xvfb sees the window tests skipped, with the reason;
// where ZUMI_REQUIRE_DISPLAY=1 (scripts/test, CI) they fail instead.
TEST(RealDisplaySessionWindowTest, MissingXvfbSkipsByHandAndFailsWhereADisplayIsRequired)
{
    // PATH points at an empty folder, so Xvfb cannot be found. Of the requirement values, only 1
    // turns the missing Xvfb into a failure; unset and 0 give a skip reason instead. Each time,
    // the other of the two strings stays empty.
    TemporaryHome emptyFolder;
    ScopedEnvironment path("PATH", emptyFolder.path().c_str());
    for (const char* required : { (const char*)nullptr, "0", "1" }) {
        SCOPED_TRACE(required ? required : "unset");
        ScopedEnvironment requirement(RealDisplaySession::kRequireDisplay, required);
        RealDisplaySession x11;
        EXPECT_FALSE(x11.ready());
        bool fails = required && std::string(required) == "1";
        const std::string& reason = fails ? x11.failure() : x11.skipReason();
        EXPECT_THAT(reason, HasSubstr("Xvfb is not installed (Debian package xvfb"));
        EXPECT_EQ((fails ? x11.skipReason() : x11.failure()), "");
    }
}

// The icon the window hands the X server: _NET_WM_ICON, its width, its
// height, then its pixels as ARGB. Read through the X library SDL loaded.
std::vector<unsigned long> windowIcon(SDL_Window* window)
{
    // SDL gives the window's X display and id. RTLD_NOLOAD makes dlopen return the library already
    // loaded, or fail, instead of loading another copy. An empty result means there is no X11
    // window or no icon to read.
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!x11 || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return {};
    auto internAtom = reinterpret_cast<Atom (*)(Display*, const char*, Bool)>(dlsym(x11, "XInternAtom"));
    auto getProperty = reinterpret_cast<int (*)(Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*,
        unsigned long*, unsigned long*, unsigned char**)>(dlsym(x11, "XGetWindowProperty"));
    auto release = reinterpret_cast<int (*)(void*)>(dlsym(x11, "XFree"));
    if (!internAtom || !getProperty || !release)
        return {};
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> values;
    // Asks for up to 2^20 longs of _NET_WM_ICON, whatever its type.
    if (getProperty(info.info.x11.display, info.info.x11.window, internAtom(info.info.x11.display, "_NET_WM_ICON", False),
            0, 1 << 20, False, AnyPropertyType, &type, &format, &count, &remaining, &data) == Success && data) {
        // Format 32 comes as longs.
        if (format == 32)
            values.assign(reinterpret_cast<unsigned long*>(data), reinterpret_cast<unsigned long*>(data) + count);
        // The buffer is Xlib's, so it is freed with XFree after copying, whatever its format.
        release(data);
    }
    return values;
}

// The startup-notification messages sent to the X server's root window,
// each put together from its 20-byte pieces. Read through the X library SDL
// loaded, on a connection of its own.
class StartupMessages {
public:
    // Startup messages go to the root window for clients that select PropertyChangeMask there.
    // Selecting it on a connection of its own lets this class see them. If any symbol or the
    // display is missing, _display stays null and take returns nothing.
    StartupMessages()
    {
        _x11 = dlopen("libX11.so.6", RTLD_NOW);
        if (!_x11)
            return;
        auto open = reinterpret_cast<Display* (*)(const char*)>(dlsym(_x11, "XOpenDisplay"));
        auto select = reinterpret_cast<int (*)(Display*, Window, long)>(dlsym(_x11, "XSelectInput"));
        auto root = reinterpret_cast<Window (*)(Display*)>(dlsym(_x11, "XDefaultRootWindow"));
        auto sync = reinterpret_cast<int (*)(Display*, Bool)>(dlsym(_x11, "XSync"));
        auto atom = reinterpret_cast<Atom (*)(Display*, const char*, Bool)>(dlsym(_x11, "XInternAtom"));
        _pending = reinterpret_cast<int (*)(Display*)>(dlsym(_x11, "XPending"));
        _next = reinterpret_cast<int (*)(Display*, XEvent*)>(dlsym(_x11, "XNextEvent"));
        _close = reinterpret_cast<int (*)(Display*)>(dlsym(_x11, "XCloseDisplay"));
        if (!open || !select || !root || !sync || !atom || !_pending || !_next || !_close || !(_display = open(nullptr)))
            return;
        _begin = atom(_display, "_NET_STARTUP_INFO_BEGIN", False);
        _more = atom(_display, "_NET_STARTUP_INFO", False);
        select(_display, root(_display), PropertyChangeMask);
        // XSync makes the selection take effect before the host sends anything, so the first
        // message is not missed.
        sync(_display, False);
    }
    ~StartupMessages()
    {
        if (_display)
            _close(_display);
    }
    // Drains the queued events without blocking. A BEGIN message starts a new string, and each
    // piece adds up to 20 bytes. A piece shorter than 20, which holds the terminating zero,
    // completes the message: a 25-character message arrives as 20 bytes, then 5.
    std::vector<std::string> take()
    {
        std::vector<std::string> done;
        while (_display && _pending(_display) > 0) {
            XEvent event;
            _next(_display, &event);
            if (event.type != ClientMessage || event.xclient.format != 8
                || (event.xclient.message_type != _begin && event.xclient.message_type != _more))
                continue;
            if (event.xclient.message_type == _begin)
                _partial.clear();
            const char* bytes = event.xclient.data.b;
            const size_t length = strnlen(bytes, 20);
            _partial.append(bytes, length);
            if (length < 20)
                done.push_back(std::exchange(_partial, std::string()));
        }
        return done;
    }

private:
    void* _x11 = nullptr;
    Display* _display = nullptr;
    // The two message types, interned once the display is open.
    Atom _begin = 0, _more = 0;
    // A message still waiting for its last piece, kept across calls to take.
    std::string _partial;
    int (*_pending)(Display*) = nullptr;
    int (*_next)(Display*, XEvent*) = nullptr;
    int (*_close)(Display*) = nullptr;
};

// An ID made only of plain characters is written bare. One with a space is quoted, and inside the
// quotes each quote or backslash gets a backslash in front.
TEST(DesktopHostStartup, TheRemoveMessageQuotesWhatTheProtocolAsks)
{
    const std::pair<const char*, const char*> cases[] = {
        { "launcher-42_TIME123", "remove: ID=launcher-42_TIME123" },
        { "with space_TIME1", "remove: ID=\"with space_TIME1\"" },
        { "q\"uote\\back", "remove: ID=\"q\\\"uote\\\\back\"" },
    };
    for (auto& [id, message] : cases)
        EXPECT_EQ(X11Desktop::startupRemoveMessage(id), message) << id;
}

// Runs the host on a real X display. It checks the startup notification's remove message, the 320
// by 480 window and its icons, a real click on the button, the caret given to the input method,
// the badge in the title, wheel buttons reaching the view under the pointer, and closing through
// SDL_QUIT.
TEST(DesktopHostWindowTest, ARealClickOnAButtonRunsItsAction)
{
    RealDisplaySession x11;
    // A non-empty skip reason means no display can be had here. Anything else that leaves the
    // session not ready is a failure.
    if (!x11.skipReason().empty())
        GTEST_SKIP() << x11.skipReason();
    ASSERT_TRUE(x11.ready()) << x11.failure();

    auto delegate = std::make_shared<ButtonDelegate>();
    {
        // Started from a launcher that shows the launch until the window
        // says it is there.
        StartupMessages startup;
        // Set before the host opens. The check below shows that opening removes it from the
        // environment.
        ScopedEnvironment startupID("DESKTOP_STARTUP_ID", "zumi-test-launch_TIME42");
        DesktopHost host;
        ASSERT_TRUE(host.open()) << host.error();
        EXPECT_EQ(std::getenv("DESKTOP_STARTUP_ID"), nullptr) << "nothing the program starts inherits the launch";
        EXPECT_EQ(host.videoDriver(), "x11");
        EXPECT_FALSE(NSRunLoop::mainRunLoop().hasManualClock()) << "the window runs on the real clock";
        host.launch(delegate);
        // Pumps the host for up to 10 seconds until the window is exposed and has drawn at least
        // one frame.
        ASSERT_TRUE(pumpUntil(host, 10, [&] { return host.isExposed() && host.framesDrawn() > 0; }))
            << "the window was not shown and drawn";
        std::vector<std::string> messages;
        EXPECT_TRUE(pumpUntil(host, 5, [&] {
            for (auto& m : startup.take())
                messages.push_back(m);
            return !messages.empty();
        })) << "the startup notification was not completed";
        EXPECT_EQ(messages, std::vector<std::string> { "remove: ID=zumi-test-launch_TIME42" });

        // The window's position and size in root coordinates, used to turn 320 by 480 view points
        // into screen points.
        int wx = 0, wy = 0, ww = 0, wh = 0;
        SDL_GetWindowPosition(host.window(), &wx, &wy);
        SDL_GetWindowSize(host.window(), &ww, &wh);
        EXPECT_EQ(ww, 320);
        EXPECT_EQ(wh, 480);

        // The window carries the application's icon at every size the
        // desktop may show, its colours straight.
        auto icon = windowIcon(host.window());
        // _NET_WM_ICON holds images back to back, each as width, height, then width times height
        // ARGB pixels, and at is always at an image's width. A 16-pixel image takes 2 + 256
        // values, so the next image starts 258 values further on.
        std::vector<unsigned long> sides;
        for (size_t at = 0; at + 2 <= icon.size();) {
            const unsigned long side = icon[at];
            ASSERT_EQ(icon[at + 1], side) << "a square image";
            ASSERT_LE(at + 2 + side * side, icon.size()) << "an image cut short";
            sides.push_back(side);
            auto pixel = [&](unsigned long x, unsigned long y) { return icon[at + 2 + y * side + x]; };
            // Alpha is each pixel's top byte.
            EXPECT_EQ(pixel(0, 0) >> 24, 0u) << side << ": the corners stay clear";
            bool orange = false;
            for (unsigned long y = 0; y < side && !orange; ++y)
                for (unsigned long x = 0; x < side && !orange; ++x) {
                    const unsigned long p = pixel(x, y);
                    // Opaque, with red more than 60 above blue.
                    orange = (p >> 24 & 0xff) == 0xff && (p >> 16 & 0xff) > (p & 0xff) + 60;
                }
            EXPECT_TRUE(orange) << side << ": the mark is orange, opaque";
            at += 2 + side * side;
        }
        EXPECT_EQ(sides, (std::vector<unsigned long> { 16, 32, 48, 64 })) << "the window's icons";
        // The button's centre, in the X server's root coordinates.
        EXPECT_TRUE(clickAt(x11.xdotool(), wx + 160 * ww / 320, wy + 230 * wh / 480)) << "xdotool failed";
        bool clicked = pumpUntil(host, 10, [&] { return delegate->taps > 0; });
        EXPECT_TRUE(clicked) << "the click did not reach the button";
        EXPECT_EQ(delegate->taps, 1);

        // The input method is told where the caret of the editing field is,
        // in the window's coordinates.
        auto field = std::make_shared<UITextField>(CGRectMake(20, 40, 280, 30));
        delegate->window->addSubview(field);
        // No rectangle while nothing is being edited.
        EXPECT_FALSE(host.textInputRect());
        ASSERT_TRUE(field->becomeFirstResponder());
        // The rectangle is checked after one pass of the loop.
        host.runOnce(0);
        ASSERT_TRUE(host.textInputRect());
        CGRect caret = *field->caretRectOnScreen();
        // The caret's view coordinates are scaled to the window's size, with 1 pixel allowed for
        // rounding.
        EXPECT_NEAR(host.textInputRect()->x, caret.origin.x * ww / 320, 1);
        EXPECT_NEAR(host.textInputRect()->y, caret.origin.y * wh / 480, 1);
        field->resignFirstResponder();

        host.application().setApplicationIconBadgeNumber(3);
        host.runOnce(0);
        EXPECT_STREQ(SDL_GetWindowTitle(host.window()), "ZUMI (3)");

        // The wheel, turned over a view, reaches it where the pointer is.
        auto pad = std::make_shared<PointerLogView>(CGRectMake(0, 300, 320, 100));
        delegate->window->addSubview(pad);
        // X buttons 4 and 5 are the wheel's two directions. View point 100,350 is 100,50 in the
        // pad, whose top is at 300.
        for (const char* button : { "4", "5" })
            EXPECT_TRUE(clickAt(x11.xdotool(), wx + 100 * ww / 320, wy + 350 * wh / 480, button)) << "xdotool failed";
        EXPECT_TRUE(pumpUntil(host, 10, [&] { return pad->turns.size() >= 2; })) << "the wheel did not reach the view";
        ASSERT_EQ(pad->turns.size(), 2u);
        EXPECT_NEAR(pad->turns[0].first.x, 100, 1);
        EXPECT_NEAR(pad->turns[0].first.y, 50, 1);
        EXPECT_EQ(pad->turns[0].second, CGPointMake(0, 1)) << "away from the user";
        EXPECT_EQ(pad->turns[1].second, CGPointMake(0, -1));

        // Closing the window terminates the application and ends the loop.
        SDL_Event quit {};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
        delegate->take();
        // SDL_QUIT goes onto SDL's queue and is handled on a later pump, which closes the host and
        // posts the terminate notification.
        EXPECT_TRUE(pumpUntil(host, 5, [&] { return host.isClosed(); }));
        EXPECT_THAT(delegate->log, testing::Contains("post WillTerminateNotification"));
    }
    // Puts the shared main screen's scale back to 1 for the tests that follow.
    UIScreen::mainScreen()->setScale(1);
}

} // namespace
