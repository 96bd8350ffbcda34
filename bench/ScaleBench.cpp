// The store and the main screen at 100,000 tasks: committing one new task
// (at 1,000 tasks too, to show the cost does not follow the column), the
// fetched-results fetch against the same query in raw sqlite3, the expiry
// pass with a tenth of the Today tasks expiring (and the fetched-results
// controllers' share of its batch), and scrolling a column of
// 100,000 rows frame by frame.
#include "bench/MainScreenFixture.h"
#include "Classes/Core/ConfigureInfo.h"
#include "Classes/Core/CoreObjectMgr.h"
#include "Classes/Core/Util.h"
#include "Classes/MainScreen/ZUMIViewController.h"
#include "Platform/CoreData/NSFetchedResultsController.h"
#include "Platform/Foundation/NSPathUtilities.h"
#include "Platform/Foundation/NSProcessInfo.h"
#include "Platform/Render/Bitmap.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIRenderer.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UIScrollView.h"
#include "Platform/UIKit/UIWindow.h"
#include "tests/support/CoreDataTestAccess.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The Today column's request, as the main screen sorts it.
NSFetchRequest todayColumn(const std::string& list)
{
    NSFetchRequest request("TodayTask");
    request.setPredicate(NSPredicate::predicateWithFormat("list == %@", list));
    request.setSortDescriptors({ NSSortDescriptor::sortDescriptorWithKey("priority", false),
        NSSortDescriptor::sortDescriptorWithKey("time", false) });
    return request;
}

// One new task through a scratch context, saved and merged into the main
// context whose Today controller holds the column (state.range(0) rows).
// CPU time is the figure that must not grow with the column.
void BM_Commit100k(benchmark::State& state)
{
    Home home;
    Screen screen = launchScreen();
    auto mgr = CoreObjectMgr::shareCoreObjectMgr();
    const std::string list = currentListGuid(screen);
    seedTasks(*mgr, list, static_cast<int>(state.range(0)), "TodayTask", 0);
    NSRunLoop::mainRunLoop().advance(0);
    auto main = mgr->managedObjectContext();
    auto today = screen.controller->fetchedResultsController();
    auto taskList = mgr->entityWithGuid(list, "TaskList");
    int serial = 0;
    size_t visited = 0;
    for (auto _ : state) {
        auto scratch = NSManagedObjectContext::make();
        scratch->setPersistentStoreCoordinator(main->persistentStoreCoordinator());
        auto task = Util::initTodayTask(scratch->insertNewObjectForEntityForName("TodayTask"), taskList);
        task->setValue("content", "new task " + std::to_string(serial++));
        task->setValue("time", NSRunLoop::mainRunLoop().now());
        task->setValue("modifiedtime", task->valueForKey("time"));
        int token;
        NSNotificationCenter::defaultCenter().addObserver(&token, NSManagedObjectContextDidSaveNotification,
            scratch.get(), [&](const NSNotification& note) { main->mergeChangesFromContextDidSaveNotification(note); });
        if (!scratch->save())
            state.SkipWithError("save failed");
        NSNotificationCenter::defaultCenter().removeObserver(&token);
        visited += NSFetchedResultsControllerTestAccess::rowsVisited(*today);
    }
    state.counters["rows"] = static_cast<double>(today->fetchedObjects().size());
    state.counters["rows_visited"] = static_cast<double>(visited) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Commit100k)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond)->MinTime(2);

// The Today column through a fetched-results controller on a fresh context
// against the same work done with the sqlite3 library: the controller reads
// the keys and sort values of its first rows and the count, whole records
// only for the rows asked for (the first screenful, one read batch), and on
// the run-loop turns after that the keys of the other rows; the raw side
// reads the same columns of every row in the same order, then the whole
// records of the same rows into plain structs. `ratio` is the first over the
// second, both whole: the layer's own cost; `first_ms` is the controller's
// part before the column can be drawn (the fetch and the rows shown).
void BM_FetchVsRaw100k(benchmark::State& state)
{
    Home home;
    Screen screen = launchScreen();
    auto mgr = CoreObjectMgr::shareCoreObjectMgr();
    const std::string list = currentListGuid(screen);
    seedTasks(*mgr, list, static_cast<int>(state.range(0)), "TodayTask", 0);
    screen = {};
    constexpr std::size_t kFilled = NSFetchedResultsController::kFetchBatchSize;
    struct Key {
        std::int64_t pk, ent;
        int priority;
        double time;
    };
    struct Row {
        std::int64_t pk, opt;
        std::string guid, content, list, note, sound, image, map, drawing, userid;
        double time, modifiedtime, remindertime;
        int priority, due, expanded;
        bool reminder, lock;
        std::int64_t repeat;
    };
    sqlite3* db = nullptr;
    sqlite3_open_v2(mgr->path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    auto text = [](sqlite3_stmt* s, int i) {
        auto t = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
        return std::string(t ? t : "");
    };
    std::string filledIn = "?";
    for (std::size_t i = 1; i < kFilled; ++i)
        filledIn += ", ?";
    double fetchMs = 0, firstMs = 0, rawMs = 0;
    std::size_t filled = 0, rawFilled = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        auto context = NSManagedObjectContext::make();
        context->setPersistentStoreCoordinator(mgr->persistentStoreCoordinator());
        auto controller = NSFetchedResultsController::make(todayColumn(list), context);
        if (!controller->performFetch())
            state.SkipWithError("fetch failed");
        const std::size_t shown = std::min(kFilled, controller->fetchedObjects().size());
        for (std::size_t row = 0; row < shown; ++row) {
            auto task = controller->objectAtIndexPath(NSIndexPath::indexPathForRow(long(row), 0));
            benchmark::DoNotOptimize(task->stringValue("content"));
        }
        filled = NSFetchedResultsControllerTestAccess::rowsRead(*controller);
        firstMs += millisecondsSince(start);
        NSRunLoop::mainRunLoop().drain();
        if (NSFetchedResultsControllerTestAccess::isReadingRest(*controller))
            state.SkipWithError("the rest of the column was not read on the next turns");
        fetchMs += millisecondsSince(start);

        state.PauseTiming();
        start = Clock::now();
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db,
            "SELECT Z_PK, Z_ENT, ZPRIORITY, ZTIME FROM ZTASK "
            "WHERE Z_ENT = (SELECT Z_ENT FROM Z_PRIMARYKEY WHERE Z_NAME = 'TodayTask') AND ZLIST = ? "
            "ORDER BY ZPRIORITY DESC, ZTIME DESC, Z_PK ASC",
            -1, &stmt, nullptr);
        sqlite3_bind_text(stmt, 1, list.c_str(), -1, SQLITE_TRANSIENT);
        std::vector<Key> keys;
        while (sqlite3_step(stmt) == SQLITE_ROW)
            keys.push_back(Key { sqlite3_column_int64(stmt, 0), sqlite3_column_int64(stmt, 1),
                sqlite3_column_int(stmt, 2), sqlite3_column_double(stmt, 3) });
        sqlite3_finalize(stmt);
        sqlite3_prepare_v2(db,
            ("SELECT Z_PK, ZGUID, ZCONTENT, ZLIST, ZNOTE, ZSOUND, ZIMAGE, ZMAP, ZDRAWING, ZUSERID, ZTIME, ZMODIFIEDTIME, "
             "ZREMINDERTIME, ZPRIORITY, ZDUE, ZEXPANDED, ZREMINDER, ZREMINDERREPEAT, ZLOCK, Z_OPT FROM ZTASK "
             "WHERE Z_PK IN (" + filledIn + ")").c_str(),
            -1, &stmt, nullptr);
        const std::size_t rawShown = std::min(kFilled, keys.size());
        for (std::size_t i = 0; i < kFilled; ++i)
            sqlite3_bind_int64(stmt, int(i + 1), i < rawShown ? keys[i].pk : -1);
        std::vector<Row> rows;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            rows.push_back(Row { sqlite3_column_int64(stmt, 0), sqlite3_column_int64(stmt, 19), text(stmt, 1),
                text(stmt, 2), text(stmt, 3), text(stmt, 4), text(stmt, 5), text(stmt, 6), text(stmt, 7),
                text(stmt, 8), text(stmt, 9), sqlite3_column_double(stmt, 10), sqlite3_column_double(stmt, 11),
                sqlite3_column_double(stmt, 12), sqlite3_column_int(stmt, 13), sqlite3_column_int(stmt, 14),
                sqlite3_column_int(stmt, 15), sqlite3_column_int(stmt, 16) != 0, sqlite3_column_int(stmt, 18) != 0,
                sqlite3_column_int64(stmt, 17) });
        }
        sqlite3_finalize(stmt);
        benchmark::DoNotOptimize(rows.data());
        rawFilled = rows.size();
        rawMs += millisecondsSince(start);
        state.ResumeTiming();
    }
    sqlite3_close(db);
    if (filled != rawFilled)
        state.SkipWithError("the two sides filled different numbers of rows");
    const double n = static_cast<double>(state.iterations());
    state.counters["fetch_ms"] = fetchMs / n;
    state.counters["first_ms"] = firstMs / n;
    state.counters["raw_ms"] = rawMs / n;
    state.counters["rows_filled"] = static_cast<double>(filled);
    state.counters["ratio"] = rawMs > 0 ? fetchMs / rawMs : 0;
}
BENCHMARK(BM_FetchVsRaw100k)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(5);

// One expiry pass over 100,000 Today tasks of which 10,000 have run out,
// with the save and the columns' batch updates, then the run-loop turn.
void BM_Expiry100k(benchmark::State& state)
{
    double passMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            Home home;
            Screen screen = launchScreen();
            auto mgr = CoreObjectMgr::shareCoreObjectMgr();
            seedTasks(*mgr, currentListGuid(screen), 100000, "TodayTask", 10);
            NSRunLoop::mainRunLoop().advance(0);
            // On screen, as the column is when the timer fires.
            screen.window->layoutIfNeeded();
            state.ResumeTiming();

            auto start = Clock::now();
            screen.controller->updateTimerFireMethod(nullptr);
            passMs += millisecondsSince(start);
            NSRunLoop::mainRunLoop().advance(0);

            state.PauseTiming();
            if (screen.controller->unsolvedFetchedResultsController()->fetchedObjects().size() != 10000)
                state.SkipWithError("the pass did not move the 10,000 expired tasks");
        }
        state.ResumeTiming();
    }
    state.counters["pass_ms"] = passMs / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Expiry100k)->Unit(benchmark::kMillisecond)->Iterations(2);

// Counts what a controller reports, in place of the table behind it.
class CountingDelegate : public NSFetchedResultsControllerDelegate {
public:
    void controllerDidChangeObject(NSFetchedResultsController&, const std::shared_ptr<NSManagedObject>&,
        std::optional<NSIndexPath>, NSFetchedResultsChangeType, std::optional<NSIndexPath>) override
    {
        ++changes;
    }
    std::size_t changes = 0;
};

// The fetched-results controllers' own share of the expiry pass's batch,
// without a store save or a table: the 10,000 expired tasks of a column of
// 100,000 go to another column in one batch of the context's changes and
// come back in the next. The time is for the two batches.
void BM_FetchedResultsBatch100k(benchmark::State& state)
{
    Home home;
    auto mgr = CoreObjectMgr::shareCoreObjectMgr();
    const std::string list = "column", other = "other column";
    seedTasks(*mgr, list, 100000, "TodayTask", 10);
    auto context = mgr->managedObjectContext();
    std::vector<std::shared_ptr<NSManagedObject>> moving;
    auto tasks = context->executeFetchRequest(todayColumn(list));
    for (auto& task : *tasks) {
        if (task->primitiveValueForKey("time").real().value_or(kStart) < kStart - 3600)
            moving.push_back(task);
    }
    tasks.reset();
    auto delegate = std::make_shared<CountingDelegate>();
    auto column = NSFetchedResultsController::make(todayColumn(list), context);
    auto otherColumn = NSFetchedResultsController::make(todayColumn(other), context);
    for (auto& controller : { column, otherColumn }) {
        if (!controller->performFetch())
            state.SkipWithError("fetch failed");
        controller->setDelegate(delegate);
    }
    // The controllers learn which records they hold on their first batch.
    moving.front()->setValueForKey("content", "warm-up");
    context->processPendingChanges();

    for (auto _ : state) {
        for (const std::string* to : { &other, &list }) {
            state.PauseTiming();
            for (auto& task : moving)
                task->setValueForKey("list", *to);
            state.ResumeTiming();
            context->processPendingChanges();
        }
    }
    if (moving.size() != 10000 || column->fetchedObjects().size() != 100000 || otherColumn->fetchedObjects().size() != 0)
        state.SkipWithError("the expired tasks did not move out and back");
    state.counters["changes_per_batch"] = static_cast<double>(delegate->changes) / static_cast<double>(state.iterations() * 2);
}
BENCHMARK(BM_FetchedResultsBatch100k)->Unit(benchmark::kMillisecond)->Iterations(20);

// Scrolling the Today column of 100,000 rows one frame at a time (offset,
// layout, render at 2x): a stretch from the top, one from the middle and one
// up from the bottom. Reports the median, the 99th percentile and the worst
// frame.
void BM_Scroll100k(benchmark::State& state)
{
    Home home;
    Screen screen = launchScreen();
    auto mgr = CoreObjectMgr::shareCoreObjectMgr();
    seedTasks(*mgr, currentListGuid(screen), 100000, "TodayTask", 0);
    NSRunLoop::mainRunLoop().advance(0);
    auto table = screen.controller->tableViewToday();
    auto target = Bitmap::createWithPointSize(UIScreen::mainScreen()->bounds().size, 2);
    UIRenderScreenInto(*target);

    ScrollFrames frames;
    for (auto _ : state)
        scrollStretches(*table, *screen.window, *target, 600, frames);
    reportFrames(state, std::move(frames));
}
BENCHMARK(BM_Scroll100k)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
