#include "host/VirtualDisplay.h"
#include "support/PrivateSessionBus.h"
#include "support/TemporaryHome.h"
#include "tests/agent/RecordingNotificationServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// The output of a short program run to its end, or nullopt when it failed.
std::optional<std::string> outputOf(std::vector<std::string> arguments)
{
    std::vector<gchar*> argv;
    for (auto& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    gchar* out = nullptr;
    gint status = 0;
    if (!g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_STDERR_TO_DEV_NULL, nullptr, nullptr, &out, nullptr,
            &status, nullptr))
        return std::nullopt;
    std::string text = out ? out : "";
    g_free(out);
    if (!g_spawn_check_wait_status(status, nullptr))
        return std::nullopt;
    return text;
}

// The program as a person starts it: its own window on the X server, the
// session bus of the test (a launcher listens there), a home of its own and
// a sound driver that opens nothing.
TEST(ProgramWindowTest, CtrlQClosesAsTheWindowsCloseDoesAndNothingReachesStandardError)
{
    RealDisplaySession x11;
    if (!x11.skipReason().empty())
        GTEST_SKIP() << x11.skipReason();
    ASSERT_TRUE(x11.ready()) << x11.failure();
    PrivateSessionBus bus(PrivateSessionBus::Activation::None);
    ASSERT_FALSE(bus.address().empty()) << bus.error();
    RecordingNotificationServer launcher(bus.address());
    ASSERT_TRUE(launcher.isRunning());
    TemporaryHome home;
    TemporaryHome runtime;
    ScopedEnvironment runtimeFolder("XDG_RUNTIME_DIR", runtime.path().c_str());
    ScopedEnvironment sound("SDL_AUDIODRIVER", "no-such-sound-driver");

    GError* error = nullptr;
    GSubprocess* program = g_subprocess_new(
        GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_PIPE), &error, ZUMI_PROGRAM,
        "--home", home.path().c_str(), nullptr);
    ASSERT_TRUE(program) << error->message;

    // The first frame sends the launcher its count: the window is up.
    EXPECT_TRUE(launcher.waitForBadges(1, 60s)) << "the window did not come up";
    std::optional<std::string> window;
    for (auto deadline = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < deadline;) {
        window = outputOf({ x11.xdotool(), "search", "--name", "^ZUMI" });
        if (window && !window->empty())
            break;
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(window && !window->empty()) << "no window named ZUMI";
    const std::string id = window->substr(0, window->find('\n'));
    EXPECT_TRUE(outputOf({ x11.xdotool(), "windowfocus", "--sync", id, "key", "ctrl+q" })) << "xdotool failed";

    // Its standard error, to the end (the agent it starts writes there too,
    // and leaves: nothing is scheduled and no badge is to be held).
    char* errors = nullptr;
    EXPECT_TRUE(g_subprocess_communicate_utf8(program, nullptr, nullptr, nullptr, &errors, &error))
        << (error ? error->message : "");
    EXPECT_TRUE(g_subprocess_get_if_exited(program));
    EXPECT_EQ(g_subprocess_get_exit_status(program), 0);
    EXPECT_EQ(std::string(errors ? errors : ""), "") << "a normal session writes nothing to standard error";
    g_free(errors);
    g_object_unref(program);

    // The agent a close starts took the launcher's count over from the
    // window: a second sender on the bus.
    std::set<std::string> senders;
    for (auto deadline = std::chrono::steady_clock::now() + 10s;
         senders.size() < 2 && std::chrono::steady_clock::now() < deadline;) {
        launcher.waitForBadges(launcher.badges().size() + 1, 200ms);
        for (auto& badge : launcher.badges())
            senders.insert(badge.sender);
    }
    EXPECT_EQ(senders.size(), 2u) << "the agent did not start";
}

} // namespace
