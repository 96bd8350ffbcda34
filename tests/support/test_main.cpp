#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <vector>

void resetTestRunLoop()
{
    auto& loop = NSRunLoop::mainRunLoop();
    loop.reset();
    loop.useManualClock(kTestStartTime);
}

namespace {

std::vector<void (*)()>& processResets()
{
    static std::vector<void (*)()> resets;
    return resets;
}

// Before each test: a fresh run loop on the manual clock, then fresh
// singletons. After it (the fixture already gone): the singletons first,
// which may still cancel timers, then the run loop.
class ProcessStateReset : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override
    {
        resetTestRunLoop();
        resetProcessSingletons();
    }
    void OnTestEnd(const testing::TestInfo&) override
    {
        resetProcessSingletons();
        NSRunLoop::mainRunLoop().reset();
    }
};

} // namespace

ProcessReset::ProcessReset(void (*reset)())
{
    processResets().push_back(reset);
}

void resetProcessSingletons()
{
    for (auto reset : processResets())
        reset();
}

int main(int argc, char** argv)
{
    // Pinned locale and time zone, whatever the machine says.
    setenv("TZ", "Asia/Seoul", 1);
    tzset();
    setenv("LC_ALL", "C.UTF-8", 1);
    std::setlocale(LC_ALL, "C.UTF-8");
    NSRunLoop::mainRunLoop(); // this thread is the main thread

    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new ProcessStateReset);
    return RUN_ALL_TESTS();
}
