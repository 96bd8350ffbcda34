/*
 * Tests HeadlessHost: the order of launch and life-cycle calls and notifications as
 * LoggingDelegate logs them, events ignored before launch and after termination, which URLs may be
 * opened, a new shared application for each host, and the main run loop's wake-up hook. Each test
 * makes its own host and delegate. take() empties the log, so each check sees only the entries
 * written since the previous one.
 */
#include "HostTestSupport.h"
#include "support/TestEnvironment.h"

#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/Host/HeadlessHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using Log = std::vector<std::string>;

// Launch tells the delegate while the application is still inactive, then makes it active and
// posts the matching notification.
TEST(HeadlessHost, LaunchesInactiveThenBecomesActive)
{
    HeadlessHost host;
    auto delegate = std::make_shared<LoggingDelegate>();
    EXPECT_TRUE(host.launch(delegate));
    EXPECT_EQ(host.application().delegate(), delegate);
    EXPECT_EQ(host.application().applicationState(), UIApplicationState::Active);
    EXPECT_EQ(delegate->take(),
        (Log { "launch while inactive", "post DidFinishLaunchingNotification", "active while active",
            "post DidBecomeActiveNotification" }));
    // A second launch on the same host fails and writes nothing to the log.
    EXPECT_FALSE(host.launch(delegate)) << "one launch per host";
    EXPECT_TRUE(delegate->log.empty());
}

TEST(HeadlessHost, LifeCycleEventsFollowThePlatformsOrder)
{
    HeadlessHost host;
    auto delegate = std::make_shared<LoggingDelegate>();
    host.launch(delegate);
    delegate->take();

    // Each step calls one host event through a member-function pointer and checks both the log and
    // the state that follow. Steps run in order, each starting from the state the previous one
    // left.
    struct Step {
        const char* name;
        void (ApplicationHost::*event)();
        Log expected;
        UIApplicationState after;
    };
    const Step steps[] = {
        { "resign", &ApplicationHost::resignActive,
            { "resign while active", "post WillResignActiveNotification" }, UIApplicationState::Inactive },
        { "resign again does nothing", &ApplicationHost::resignActive, {}, UIApplicationState::Inactive },
        { "active", &ApplicationHost::becomeActive, { "active while active", "post DidBecomeActiveNotification" },
            UIApplicationState::Active },
        { "background resigns first", &ApplicationHost::enterBackground,
            { "resign while active", "post WillResignActiveNotification", "background while background",
                "post DidEnterBackgroundNotification" },
            UIApplicationState::Background },
        { "active needs the foreground first", &ApplicationHost::becomeActive, {}, UIApplicationState::Background },
        { "foreground", &ApplicationHost::enterForeground,
            { "foreground while background", "post WillEnterForegroundNotification" }, UIApplicationState::Inactive },
        { "active", &ApplicationHost::becomeActive, { "active while active", "post DidBecomeActiveNotification" },
            UIApplicationState::Active },
        // Closing the window leaves the application as a phone's user does:
        // through the background step.
        { "terminate resigns and enters the background first", &ApplicationHost::terminate,
            { "resign while active", "post WillResignActiveNotification", "background while background",
                "post DidEnterBackgroundNotification", "terminate while background", "post WillTerminateNotification" },
            UIApplicationState::Background },
        { "terminate once", &ApplicationHost::terminate, {}, UIApplicationState::Background },
        { "nothing after termination", &ApplicationHost::becomeActive, {}, UIApplicationState::Background },
    };
    for (auto& step : steps) {
        SCOPED_TRACE(step.name);
        (host.*step.event)();
        EXPECT_EQ(delegate->take(), step.expected);
        EXPECT_EQ(host.application().applicationState(), step.after);
    }
    EXPECT_TRUE(host.isTerminated());
}

// The delegate is set without a launch, so background and terminate must leave the log empty and
// the host not terminated.
TEST(HeadlessHost, EventsBeforeLaunchDoNothing)
{
    HeadlessHost host;
    auto delegate = std::make_shared<LoggingDelegate>();
    host.application().setDelegate(delegate);
    host.enterBackground();
    host.terminate();
    EXPECT_TRUE(delegate->log.empty());
    EXPECT_FALSE(host.isTerminated());
}

TEST(HeadlessHost, OpensOnlyWebAndMailURLs)
{
    struct Case {
        const char* url;
        bool openable;
    };
    // The cases show that the scheme check ignores case, that a bare "http:" is refused and that a
    // URL with an embedded newline is refused.
    const Case cases[] = {
        { "http://example.com/", true },
        { "HTTPS://example.com/a?b=c", true },
        { "mailto:someone@example.com", true },
        { "ftp://example.com/", false },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "http:", false },
        { "no scheme", false },
        { "", false },
        { "https://example.com/\n--help", false },
    };
    HeadlessHost host;
    auto& app = host.application();
    for (auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(ApplicationHost::isOpenableURL(c.url), c.openable);
        EXPECT_EQ(app.canOpenURL(c.url), c.openable);
        EXPECT_EQ(app.openURL(c.url), c.openable);
    }
    // The host records only accepted URLs, in the order they were opened.
    std::vector<std::string> openable;
    for (auto& c : cases)
        if (c.openable)
            openable.push_back(c.url);
    EXPECT_EQ(host.openedURLs(), openable) << "only what may be opened reaches the system";
    // With opening turned off, canOpenURL still answers by scheme alone, but openURL fails.
    host.setOpensURLs(false);
    EXPECT_TRUE(app.canOpenURL("http://example.com/"));
    EXPECT_FALSE(app.openURL("http://example.com/"));
}

TEST(HeadlessHost, EachHostStartsWithAFreshApplication)
{
    // A weak pointer does not keep the first application alive, so the comparison shows whether
    // the second host made a new one; the badge of 4 must not carry over.
    std::weak_ptr<UIApplication> first;
    {
        HeadlessHost host;
        host.application().setApplicationIconBadgeNumber(4);
        first = UIApplication::sharedApplication();
    }
    HeadlessHost host;
    EXPECT_NE(UIApplication::sharedApplication(), first.lock());
    EXPECT_EQ(host.application().applicationIconBadgeNumber(), 0);
}

TEST(RunLoopWakeUpHook, CalledForEveryPostFromAnyThread)
{
    auto& loop = NSRunLoop::mainRunLoop();
    std::atomic<int> wakes { 0 };
    // The hook should fire twice: once for the task posted from the worker thread and once for the
    // explicit wakeUp. The wakeUp after the hook is cleared must not count.
    loop.setWakeUpHook([&] { ++wakes; });
    std::thread worker([&] { loop.enqueue([] { }); });
    worker.join();
    loop.wakeUp();
    loop.setWakeUpHook(nullptr);
    loop.wakeUp();
    EXPECT_EQ(wakes.load(), 2);
    // drain handles the empty task the worker posted before the test ends.
    loop.drain();
}

} // namespace
