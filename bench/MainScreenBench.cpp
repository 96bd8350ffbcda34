// The main screen under load: launching onto a store of 10,000 tasks up to
// the first rendered frame, the minute expiry pass over 10,000 Today tasks of
// which 1,000 have run out, and scrolling a column of 1,000 rows frame by
// frame (layout and render at the phone's 2× scale).
#include "bench/MainScreenFixture.h"
#include "Classes/Core/ConfigureInfo.h"
#include "Classes/Core/CoreObjectMgr.h"
#include "Classes/Core/Util.h"
#include "Classes/MainScreen/ZUMIViewController.h"
#include "Platform/Foundation/NSPathUtilities.h"
#include "Platform/Foundation/NSProcessInfo.h"
#include "Platform/Render/Bitmap.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIRenderer.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UIScrollView.h"
#include "Platform/UIKit/UIWindow.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Launch, from opening the store to the first frame, with 10,000 tasks of the
// current list stored (half Today, half Unsolved).
void BM_LaunchToFirstFrame(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        {
            Home home;
            std::string list;
            {
                Screen first = launchScreen();
                list = currentListGuid(first);
                auto mgr = CoreObjectMgr::shareCoreObjectMgr();
                seedTasks(*mgr, list, 5000, "TodayTask", 0);
                seedTasks(*mgr, list, 5000, "UnsolvedTask", 0);
            }
            UIApplication::resetSharedApplication();
            CoreObjectMgr::resetShared();
            auto target = Bitmap::createWithPointSize(UIScreen::mainScreen()->bounds().size, 2);
            state.ResumeTiming();

            Screen screen = launchScreen();
            UIRenderScreenInto(*target);
            benchmark::DoNotOptimize(target->data());

            state.PauseTiming();
            if (screen.controller->fetchedResultsController()->fetchedObjects().size() != 5000)
                state.SkipWithError("the Today column does not hold the seeded tasks");
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LaunchToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

// One expiry pass over 10,000 Today tasks of which 1,000 have run out,
// including the save and the columns' batch updates.
void BM_ExpiryPass(benchmark::State& state)
{
    double passMs = 0, settleMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            Home home;
            Screen screen = launchScreen();
            auto mgr = CoreObjectMgr::shareCoreObjectMgr();
            seedTasks(*mgr, currentListGuid(screen), 10000, "TodayTask", 10);
            NSRunLoop::mainRunLoop().advance(0);
            state.ResumeTiming();

            auto start = Clock::now();
            screen.controller->updateTimerFireMethod(nullptr);
            passMs += millisecondsSince(start);
            start = Clock::now();
            NSRunLoop::mainRunLoop().advance(0);
            settleMs += millisecondsSince(start);

            state.PauseTiming();
            if (screen.controller->unsolvedFetchedResultsController()->fetchedObjects().size() != 1000)
                state.SkipWithError("the pass did not move the 1,000 expired tasks");
        }
        state.ResumeTiming();
    }
    // The pass itself (fetch, moves, save with the columns' batches) and the
    // run loop turn after it.
    state.counters["pass_ms"] = passMs / double(state.iterations());
    state.counters["turn_ms"] = settleMs / double(state.iterations());
}
BENCHMARK(BM_ExpiryPass)->Unit(benchmark::kMillisecond)->Iterations(5);

// Scrolling the Today column one frame at a time: each frame moves the
// offset, lays the screen out and renders it. 1,000 rows are scrolled down
// and up again whole; of 10,000 rows, three stretches of 600 frames (from
// the top, the middle and the bottom). Reports the median, the 99th
// percentile and the worst frame, of all frames and apart for the frames
// that brought rows on the screen for the first time.
void BM_ScrollColumnFrames(benchmark::State& state)
{
    Home home;
    Screen screen = launchScreen();
    auto mgr = CoreObjectMgr::shareCoreObjectMgr();
    const int rows = static_cast<int>(state.range(0));
    seedTasks(*mgr, currentListGuid(screen), rows, "TodayTask", 0);
    NSRunLoop::mainRunLoop().advance(0);
    auto table = screen.controller->tableViewToday();
    auto target = Bitmap::createWithPointSize(UIScreen::mainScreen()->bounds().size, 2);
    UIRenderScreenInto(*target);

    ScrollFrames frames;
    for (auto _ : state) {
        if (rows <= 1000)
            scrollFrames(*table, *screen.window, *target, frames);
        else
            scrollStretches(*table, *screen.window, *target, 600, frames);
    }
    reportFrames(state, std::move(frames));
}
BENCHMARK(BM_ScrollColumnFrames)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
