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
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr NSTimeInterval kStart = 770515200.0;

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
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
void seedTasks(CoreObjectMgr& mgr, const std::string& list, int count, const char* entity, int expiredEvery)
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

Screen launchScreen()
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

std::string currentListGuid(const Screen& screen)
{
    auto list = screen.controller->currentTaskList();
    return list ? list->stringValue("guid").value_or("") : std::string();
}

// How far a frame scrolls: about 720 points a second at 60 frames a second.
constexpr double kScrollStep = 12;

// One frame: the table's offset moved to `y`, the window laid out and the
// screen rendered into the target. Adds its time in milliseconds to `frames`.
void scrollFrame(UITableView& table, UIWindow& window, Bitmap& target, double y, std::vector<double>& frames)
{
    auto start = Clock::now();
    table.setContentOffset(CGPoint { 0, y });
    window.layoutIfNeeded();
    UIRenderScreenInto(target);
    frames.push_back(millisecondsSince(start));
}

// Scrolls the table to its end and back, one frame at a time.
void scrollFrames(UITableView& table, UIWindow& window, Bitmap& target, std::vector<double>& frames)
{
    const double bottom = std::max(0.0, table.contentSize().height - table.bounds().size.height);
    for (double direction : { 1.0, -1.0 }) {
        double y = direction > 0 ? 0 : bottom;
        while (direction > 0 ? y < bottom : y > 0) {
            y = std::clamp(y + direction * kScrollStep, 0.0, bottom);
            scrollFrame(table, window, target, y, frames);
        }
    }
}

// The median, 99th percentile and worst of the frame times as counters.
void reportFrames(benchmark::State& state, std::vector<double> frames)
{
    std::sort(frames.begin(), frames.end());
    if (frames.empty()) {
        state.SkipWithError("no frames");
        return;
    }
    state.counters["frames"] = double(frames.size());
    state.counters["p50_ms"] = frames[frames.size() / 2];
    state.counters["p99_ms"] = frames[std::min(frames.size() - 1, frames.size() * 99 / 100)];
    state.counters["max_ms"] = frames.back();
}

} // namespace
