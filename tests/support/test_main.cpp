#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <ctime>

void resetTestRunLoop()
{
    auto& loop = NSRunLoop::mainRunLoop();
    loop.reset();
    loop.useManualClock(kTestStartTime);
}

namespace {

class RunLoopReset : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override { resetTestRunLoop(); }
    void OnTestEnd(const testing::TestInfo&) override { NSRunLoop::mainRunLoop().reset(); }
};

} // namespace

int main(int argc, char** argv)
{
    // Pinned locale and time zone, whatever the machine says.
    setenv("TZ", "Asia/Seoul", 1);
    tzset();
    setenv("LC_ALL", "C.UTF-8", 1);
    std::setlocale(LC_ALL, "C.UTF-8");
    NSRunLoop::mainRunLoop(); // this thread is the main thread

    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new RunLoopReset);
    return RUN_ALL_TESTS();
}
