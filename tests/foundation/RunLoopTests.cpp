/*
 * Drives the main run loop on a manual clock. advance moves time forward and runs due calls,
 * timers and dispatched blocks in deadline order, with now() reading each call's own deadline
 * while it runs. All tests share NSRunLoop::mainRunLoop and its clock, so times are measured from
 * kTestStartTime. After reset, the reset test puts the manual clock back there. The file also
 * covers cancellation, timers that repeat or invalidate themselves, delayed selectors that keep
 * their receiver alive, notification delivery by name and sender, and associated objects that live
 * as long as their owner.
 */
#include "Platform/Foundation/NSNotificationCenter.h"
#include "Platform/Foundation/NSObject.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "support/FoundationTestAccess.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <limits>
#include <thread>

namespace {

// Every test here works on the one shared main loop.
NSRunLoop& loop() { return NSRunLoop::mainRunLoop(); }

} // namespace

TEST(RunLoop, AdvanceFiresTimedCallsInDeadlineOrderWithTheClockAtEachDeadline)
{
    // Each entry pairs a call's name with the clock reading, relative to kTestStartTime, at which
    // it ran.
    std::vector<std::pair<std::string, double>> fired;
    auto record = [&](std::string what) {
        // what is captured by value because record's argument dies when record returns, long
        // before the call runs.
        return [&fired, what] { fired.push_back({ what, NSRunLoop::mainRunLoop().now() - kTestStartTime }); };
    };
    loop().scheduleAfter(2.0, record("b"));
    loop().scheduleAfter(1.0, record("a"));
    loop().scheduleAfter(2.0, record("c")); // same deadline: scheduling order
    loop().scheduleAfter(5.0, record("late"));
    // A call scheduled by a call runs within the same advance when it is due.
    loop().scheduleAfter(1.5, [&] { loop().scheduleAfter(0.25, record("nested")); });

    // Runs everything due up to +3: a at 1, then the 1.5 call, which schedules nested for 1.5 +
    // 0.25 = 1.75, then b and c at 2. late, due at 5, stays pending.
    loop().advance(3.0);

    std::vector<std::pair<std::string, double>> expected { { "a", 1.0 }, { "nested", 1.75 }, { "b", 2.0 },
        { "c", 2.0 } };
    EXPECT_EQ(fired, expected);
    // The clock stops at the end of the advance (+3), not at the last deadline (+2).
    EXPECT_DOUBLE_EQ(loop().now(), kTestStartTime + 3.0);
    loop().advance(2.0);
    EXPECT_EQ(fired.back().first, "late");
}

TEST(RunLoop, CancelledCallsNeverRun)
{
    int runs = 0;
    // isScheduled holds from scheduling until cancel, and the cancelled call stays silent even
    // after its deadline has long passed.
    auto token = loop().scheduleAfter(1.0, [&] { ++runs; });
    EXPECT_TRUE(loop().isScheduled(token));
    loop().cancel(token);
    EXPECT_FALSE(loop().isScheduled(token));
    loop().advance(10);
    EXPECT_EQ(runs, 0);
}

// Within 200 seconds the repeating timer fires at 60, 120 and 180. fire() by hand then adds a tick
// at 200 without moving the next deadline, which stays 240. After invalidate, 600 more seconds add
// nothing, so the count stays at 5.
TEST(Timer, RepeatingAndOneShotTimers)
{
    std::vector<double> ticks;
    auto repeating = NSTimer::scheduledTimerWithTimeInterval(
        60, true, [&](NSTimer&) { ticks.push_back(loop().now() - kTestStartTime); });
    int once = 0;
    auto oneShot = NSTimer::scheduledTimerWithTimeInterval(0.3, false, [&](NSTimer&) { ++once; });

    loop().advance(200);
    EXPECT_EQ(ticks, (std::vector<double> { 60, 120, 180 }));
    EXPECT_EQ(once, 1);
    // A one-shot timer is no longer valid once it has fired.
    EXPECT_FALSE(oneShot->isValid());

    repeating->fire(); // firing by hand keeps the schedule
    EXPECT_EQ(ticks.size(), 4u);
    loop().advance(40);
    EXPECT_EQ(ticks.back(), 240);

    repeating->invalidate();
    loop().advance(600);
    EXPECT_EQ(ticks.size(), 5u);
}

TEST(Timer, ATimerMayInvalidateItselfFromItsBlockAndTheRunLoopReleasesIt)
{
    std::weak_ptr<NSTimer> weak;
    int fires = 0;
    {
        // The block invalidates the timer on its third fire, at 0.15 seconds. Once this scope
        // ends, only the run loop holds the timer.
        auto timer = NSTimer::scheduledTimerWithTimeInterval(0.05, true, [&](NSTimer& t) {
            if (++fires == 3)
                t.invalidate();
        });
        weak = timer;
    }
    EXPECT_FALSE(weak.expired()); // the run loop holds a valid timer
    loop().advance(1);
    EXPECT_EQ(fires, 3);
    // After invalidation the run loop lets go, and with no other owner left the timer is freed.
    EXPECT_TRUE(weak.expired());
}

TEST(Dispatch, MainQueueTakesCallsFromOtherThreadsAndDispatchAfterRunsOnTheClock)
{
    std::vector<int> order;
    std::thread worker([&] {
        dispatch_async(dispatch_get_main_queue(), [&] { order.push_back(1); });
        dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 2 * NSEC_PER_SEC), dispatch_get_main_queue(),
            [&] { order.push_back(3); });
    });
    // Joined before any check, so both of the worker's calls are queued and order is touched only
    // on this thread from here on.
    worker.join();
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, NSEC_PER_SEC), dispatch_get_main_queue(),
        [&] { order.push_back(2); });
    EXPECT_TRUE(order.empty()); // nothing runs outside the run loop
    loop().advance(1.5);
    EXPECT_EQ(order, (std::vector<int> { 1, 2 }));
    loop().advance(1.0);
    EXPECT_EQ(order, (std::vector<int> { 1, 2, 3 }));
}

// The pending call keeps the target alive after the test's last shared_ptr to it is gone.
// Cancelling by selector removes only the hold request, so at 0.3 only flash runs, and the target
// is released once it has.
TEST(PerformSelector, DelayedCallsKeepTheReceiverAliveAndCanBeCancelledBySelector)
{
    std::vector<std::string> calls;
    std::weak_ptr<NSObject> weak;
    {
        auto target = std::make_shared<NSObject>();
        weak = target;
        target->performSelectorAfterDelay("flash", 0.3, [&] { calls.push_back("flash"); });
        target->performSelectorAfterDelay("hold", 0.3, [&] { calls.push_back("hold"); });
        NSObject::cancelPreviousPerformRequestsWithTarget(target.get(), "hold");
    }
    EXPECT_FALSE(weak.expired());
    loop().advance(0.3);
    EXPECT_EQ(calls, (std::vector<std::string> { "flash" }));
    EXPECT_TRUE(weak.expired());
}

// Each Owner's destructor runs while reset is dropping calls, and from inside it invalidates a
// timer and schedules a new call. reset must still end with nothing pending, which an infinite
// next deadline shows.
TEST(RunLoop, ResetDropsCallsWhoseLastOwnerCancelsItsOwnTimerOnTheWayOut)
{
    // A screen kept alive only by a delayed call, which stops its timer and
    // posts a call from its destructor.
    struct Owner {
        std::shared_ptr<NSTimer> timer;
        ~Owner()
        {
            timer->invalidate();
            loop().scheduleAfter(1.0, [] { });
        }
    };
    for (int i = 0; i < 3; ++i) {
        auto owner = std::make_shared<Owner>();
        owner->timer = NSTimer::scheduledTimerWithTimeInterval(60, true, [](NSTimer&) { });
        // Once the loop body ends, the copy captured by this call is each Owner's last owner.
        loop().scheduleAfter(1.0, [owner] { });
    }
    loop().reset();
    EXPECT_EQ(loop().nextDeadline(), std::numeric_limits<double>::infinity());
    // Puts the shared clock back at kTestStartTime for the tests that follow.
    loop().useManualClock(kTestStartTime);
}

// Observer A takes every Changed post, while B takes only those from sender. In the second post A
// runs before B, and B then removes A, so the third post reaches B alone.
TEST(NotificationCenter, DeliversByNameAndSenderAndStopsAfterRemoval)
{
    auto& center = NSNotificationCenter::defaultCenter();
    auto sender = std::make_shared<NSObject>();
    auto other = std::make_shared<NSObject>();
    int observerA = 0, observerB = 0;
    std::vector<std::string> seen;
    center.addObserver(&observerA, "Changed", nullptr, [&](const NSNotification& n) {
        seen.push_back("any:" + *n.value<std::string>("what"));
    });
    center.addObserver(&observerB, "Changed", sender.get(), [&](const NSNotification& n) {
        seen.push_back("sender");
        center.removeObserver(&observerA); // removed during the post: not called again
    });
    center.postNotificationName("Changed", other, { { "what", std::string("x") } });
    center.postNotificationName("Changed", sender, { { "what", std::string("y") } });
    center.postNotificationName("Changed", sender, { { "what", std::string("z") } });
    EXPECT_EQ(seen, (std::vector<std::string> { "any:x", "any:y", "sender", "sender" }));
    center.removeObserver(&observerB);
    // After both removals no observer remains under the name.
    EXPECT_EQ(NSNotificationCenterTestAccess::observerCount(center, "Changed"), 0u);
}

TEST(AssociatedObjects, ValuesLiveWithTheObject)
{
    // Only the key's address is used, and a static gives it one that stays fixed.
    static const char key = 0;
    auto value = std::make_shared<int>(7);
    std::weak_ptr<int> weak = value;
    {
        auto object = std::make_shared<NSObject>();
        EXPECT_FALSE(object->associatedObject(&key).has_value());
        // The object keeps its own reference, so the value still reads 7 after the test resets its
        // pointer, and it is freed only with the object.
        object->setAssociatedObject(&key, value);
        value.reset();
        EXPECT_EQ(*std::any_cast<std::shared_ptr<int>>(object->associatedObject(&key)), 7);
        EXPECT_FALSE(weak.expired());
    }
    EXPECT_TRUE(weak.expired());
}
