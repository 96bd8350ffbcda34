// The main screen's benchmark set-up, shared by the benchmark programs: a fresh
// home on a manual clock, a column of seeded tasks, the launched screen, and
// the frame-by-frame scroll of a table with its frame times reported.
#pragma once

#include "Classes/Core/ConfigureInfo.h"
#include "Classes/Core/CoreObjectMgr.h"
#include "Classes/Core/Util.h"
#include "Classes/MainScreen/ZUMIViewController.h"
#include "Platform/CoreData/SQLiteStore.h"
#include "Platform/Foundation/NSPathUtilities.h"
#include "Platform/Foundation/NSProcessInfo.h"
#include "Platform/Render/Bitmap.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIRenderer.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UITableView.h"
#include "Platform/UIKit/UIWindow.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// Each benchmark program uses a part of these; inline, so that the rest is
// not reported unused.
namespace {

constexpr NSTimeInterval kStart = 770515200.0;

using Clock = std::chrono::steady_clock;

inline double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A fresh home folder with no store or settings yet, on a manual clock.
class Home {
public:
    Home()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "zumi-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        _path = pattern;
        NSSetHomeDirectory(_path);
        NSRunLoop::mainRunLoop().useManualClock(kStart);
        ConfigureInfo::resetShared();
        CoreObjectMgr::resetShared();
        Util::resetTaskFontMemos();
        ConfigureInfo::shareAppConfigureInfo()->setFontName(std::string("Futura-CondensedMedium"));
    }
    ~Home()
    {
        UIApplication::resetSharedApplication();
        CoreObjectMgr::resetShared();
        NSSetHomeDirectory("");
        std::error_code ec;
        std::filesystem::remove_all(_path, ec);
    }

private:
    std::string _path;
};

// Tasks of the list, every `expiredEvery`-th one past its horizon (0: none).
inline void seedTasks(CoreObjectMgr& mgr, const std::string& list, int count, const char* entity, int expiredEvery)
{
    auto context = mgr.managedObjectContext();
    for (int i = 0; i < count; ++i) {
        auto task = context->insertNewObjectForEntityForName(entity);
        const bool expired = expiredEvery > 0 && i % expiredEvery == 0;
        task->setValueForKey("guid", NSProcessInfo::processInfo().globallyUniqueString());
        task->setValueForKey("content", "Task number " + std::to_string(i) + " with a few words of text");
        task->setValueForKey("list", list);
        task->setValueForKey("priority", std::int64_t(i % 3));
        task->setValueForKey("due", std::int64_t(24));
        task->setValueForKey("time", NSDate(kStart - (expired ? 90000.0 : double(i % 3600))));
        task->setValueForKey("modifiedtime", NSDate(kStart));
        task->setValueForKey("expanded", std::int64_t(i % 17 == 0 ? 1 : 0));
        task->setValueForKey("reminder", false);
        task->setValueForKey("reminderrepeat", std::int64_t(0));
        for (const char* key : { "sound", "image", "map", "drawing", "note" })
            task->setValueForKey(key, std::string());
    }
    mgr.save();
    // The seeding's log is folded into the file before anything is timed.
    if (SQLiteCheckpointer* checkpointer = mgr.persistentStoreCoordinator()->store()->checkpointer())
        checkpointer->waitUntilIdle();
}

struct Screen {
    std::shared_ptr<ZUMIViewController> controller;
    std::shared_ptr<UIWindow> window;
};

inline Screen launchScreen()
{
    Screen screen;
    screen.controller = ZUMIViewController::make();
    screen.controller->setCoreObjectMgr(CoreObjectMgr::shareCoreObjectMgr());
    screen.window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    screen.window->setRootViewController(screen.controller);
    screen.window->makeKeyAndVisible();
    screen.window->layoutIfNeeded();
    return screen;
}

inline std::string currentListGuid(const Screen& screen)
{
    auto list = screen.controller->currentTaskList();
    return list ? list->stringValue("guid").value_or("") : std::string();
}

// How far a frame scrolls: about 720 points a second at 60 frames a second.
constexpr double kScrollStep = 12;

// The frame times of a scroll, told apart by what each frame showed: rows
// on the screen for the first time (their cells configured and drawn from
// nothing) or only rows already seen.
struct ScrollFrames {
    std::vector<double> all, firstAppearance, seenBefore;
    // The same frames in CPU time of this thread: on a loaded machine the
    // wall time also holds the waits for a processor.
    std::vector<double> cpu;
    std::vector<bool> seen;
};

// ZUMI_BENCH_FRESH_FRAMES=1 draws every frame afresh, as before scroll views
// kept their pictures: the same run then gives the figures to compare with.
inline void drawFramesAfreshWhenAsked()
{
    const char* fresh = std::getenv("ZUMI_BENCH_FRESH_FRAMES");
    UIRenderBypassKeptPictures(fresh && std::string(fresh) == "1");
}

inline double threadCPUMilliseconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// One frame: the table's offset moved to `y`, the window laid out and the
// screen rendered into the target. Adds its time in milliseconds to `frames`.
inline void scrollFrame(UITableView& table, UIWindow& window, Bitmap& target, double y, ScrollFrames& frames)
{
    auto start = Clock::now();
    const double cpuStart = threadCPUMilliseconds();
    table.setContentOffset(CGPoint { 0, y });
    window.layoutIfNeeded();
    UIRenderScreenInto(target);
    const double ms = millisecondsSince(start);
    frames.cpu.push_back(threadCPUMilliseconds() - cpuStart);
    bool fresh = false;
    for (const NSIndexPath& row : table.indexPathsForVisibleRows()) {
        const auto index = static_cast<std::size_t>(row.row);
        if (index >= frames.seen.size())
            frames.seen.resize(index + 1, false);
        if (!frames.seen[index]) {
            frames.seen[index] = true;
            fresh = true;
        }
    }
    frames.all.push_back(ms);
    (fresh ? frames.firstAppearance : frames.seenBefore).push_back(ms);
}

// Scrolls the table to its end and back, one frame at a time.
inline void scrollFrames(UITableView& table, UIWindow& window, Bitmap& target, ScrollFrames& frames)
{
    drawFramesAfreshWhenAsked();
    const double bottom = std::max(0.0, table.contentSize().height - table.bounds().size.height);
    for (double direction : { 1.0, -1.0 }) {
        double y = direction > 0 ? 0 : bottom;
        while (direction > 0 ? y < bottom : y > 0) {
            y = std::clamp(y + direction * kScrollStep, 0.0, bottom);
            scrollFrame(table, window, target, y, frames);
        }
    }
}

// Three stretches of `framesPerStretch` frames: down from the top, down
// from the middle, and up from the bottom (a column too long to scroll
// through whole).
inline void scrollStretches(UITableView& table, UIWindow& window, Bitmap& target, int framesPerStretch, ScrollFrames& frames)
{
    drawFramesAfreshWhenAsked();
    const double bottom = std::max(0.0, table.contentSize().height - table.bounds().size.height);
    for (auto [from, direction] : { std::pair { 0.0, 1.0 }, { bottom / 2, 1.0 }, { bottom, -1.0 } }) {
        double y = from;
        for (int frame = 0; frame < framesPerStretch; ++frame) {
            y = std::clamp(y + direction * kScrollStep, 0.0, bottom);
            scrollFrame(table, window, target, y, frames);
        }
    }
}

// The median, 99th percentile and worst of the frame times as counters:
// of every frame, then of the frames that showed rows for the first time
// (`first_`) and of those that showed only rows seen before (`seen_`).
inline void reportFrames(benchmark::State& state, ScrollFrames frames)
{
    if (frames.all.empty()) {
        state.SkipWithError("no frames");
        return;
    }
    auto report = [&](std::vector<double> times, const std::string& prefix) {
        if (times.empty())
            return;
        std::sort(times.begin(), times.end());
        state.counters[prefix + "frames"] = double(times.size());
        state.counters[prefix + "p50_ms"] = times[times.size() / 2];
        state.counters[prefix + "p99_ms"] = times[std::min(times.size() - 1, times.size() * 99 / 100)];
        state.counters[prefix + "worst_ms"] = times.back();
    };
    report(std::move(frames.all), "");
    report(std::move(frames.firstAppearance), "first_");
    report(std::move(frames.seenBefore), "seen_");
    report(std::move(frames.cpu), "cpu_");
    state.counters["kept_picture_frames"] = double(UIRenderScrollPictureStats().reused);
}

} // namespace
