/*
 * Checks the background task registry. running() counts the tasks that are still active, and
 * drain(timeout) waits for them, returning false when the time runs out. Tasks started inside
 * other tasks, and blocks sent to the global queue, are included. Gate holds tasks back, so a test
 * can observe them while they run.
 */
#include "support/TestEnvironment.h"

#include "Platform/Foundation/BackgroundTasks.h"
#include "Platform/Foundation/NSRunLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {

// A gate the tasks wait at until the test opens it.
struct Gate {
    std::mutex lock;
    std::condition_variable opened;
    bool open = false;

    void wait()
    {
        std::unique_lock hold(lock);
        // The predicate form rechecks open after every wakeup, so spurious wakeups are ignored and
        // a release before wait is not missed.
        opened.wait(hold, [&] { return open; });
    }
    void release()
    {
        std::lock_guard hold(lock);
        open = true;
        // notify_all, because all three tasks wait on the same gate.
        opened.notify_all();
    }
};

} // namespace

TEST(BackgroundTasksTest, DrainWaitsForEveryTaskAndTimesOutWhileOneRuns)
{
    Gate gate;
    std::atomic<int> ended { 0 };
    for (int i = 0; i < 3; ++i) {
        BackgroundTasks::start([&] {
            gate.wait();
            ++ended;
        });
    }
    EXPECT_EQ(BackgroundTasks::running(), 3u);
    EXPECT_FALSE(BackgroundTasks::drain(0.01)) << "the tasks wait at the gate";
    EXPECT_EQ(ended.load(), 0);

    gate.release();
    // Once the gate is open, every task ends and the count falls back to 0.
    EXPECT_TRUE(BackgroundTasks::drain(30));
    EXPECT_EQ(ended.load(), 3);
    EXPECT_EQ(BackgroundTasks::running(), 0u);
}

TEST(BackgroundTasksTest, TaskStartedByATaskIsDrainedToo)
{
    std::atomic<bool> inner { false };
    BackgroundTasks::start([&] { BackgroundTasks::start([&] { inner = true; }); });
    EXPECT_TRUE(BackgroundTasks::drain(30));
    EXPECT_TRUE(inner.load());
}

TEST(BackgroundTasksTest, GlobalQueueBlockRunsAsATaskAndAnswersOnTheMainQueue)
{
    std::atomic<bool> ranOffMain { false };
    bool answered = false;
    dispatch_async(dispatch_get_global_queue(0, 0), [&] {
        ranOffMain = !NSRunLoop::mainRunLoop().isMainThread();
        dispatch_async(dispatch_get_main_queue(), [&] { answered = true; });
    });
    // drain covers the global-queue block but not the main-queue block it posts, which runs only
    // when the main run loop drains.
    ASSERT_TRUE(BackgroundTasks::drain(30));
    EXPECT_TRUE(ranOffMain.load());
    EXPECT_FALSE(answered) << "the answer waits for the main thread's turn";
    NSRunLoop::mainRunLoop().drain();
    EXPECT_TRUE(answered);
}
