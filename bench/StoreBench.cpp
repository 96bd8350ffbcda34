// The store's hot paths on 10,000 tasks: filling the Today column, committing
// one new task through a scratch context, and the expiry pass moving 1,000
// Today tasks to Unsolved in one save.

#include "Classes/Core/CoreObjectMgr.h"
#include "Classes/Core/Util.h"
#include "Platform/CoreData/NSFetchedResultsController.h"
#include "Platform/Foundation/NSRunLoop.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <random>

namespace {

// With the i % 10 < 7 split below, 7,000 tasks are Today and 3,000 Unsolved.
constexpr int kTasks = 10000;

// Seeds one store in a fresh temporary folder with 10 lists and the tasks. It is built once and
// shared by every benchmark in this file.
struct Fixture {
    std::string folder;
    std::shared_ptr<CoreObjectMgr> manager;

    Fixture()
    {
        NSRunLoop::mainRunLoop();
        std::string pattern = (std::filesystem::temp_directory_path() / "zumi-bench-XXXXXX").string();
        folder = ::mkdtemp(pattern.data());
        manager = CoreObjectMgr::initWithPath(folder + "/ZUMI.sqlite");
        auto context = manager->managedObjectContext();
        // A fixed seed gives every run the same lists, priorities and times.
        std::mt19937 random(42);
        std::vector<std::shared_ptr<NSManagedObject>> lists;
        for (int i = 0; i < 10; ++i) {
            auto list = context->insertNewObjectForEntityForName("TaskList");
            list->setValue("guid", "list-" + std::to_string(i));
            lists.push_back(list);
        }
        NSTimeInterval now = NSRunLoop::mainRunLoop().now();
        for (int i = 0; i < kTasks; ++i) {
            auto task = context->insertNewObjectForEntityForName(i % 10 < 7 ? "TodayTask" : "UnsolvedTask");
            // Each task gets one of the 10 lists at random, so each list holds about a tenth of
            // the tasks.
            Util::initTodayTask(task, lists[random() % lists.size()]);
            task->setValue("content", "task number " + std::to_string(i));
            task->setValue("priority", static_cast<int>(random() % 3));
            // Times fall up to 99,999 seconds before the run loop's current time. Priorities are 0
            // to 2.
            task->setValue("time", now - static_cast<double>(random() % 100000));
            task->setValue("modifiedtime", task->valueForKey("time"));
        }
        // All 10,010 inserts are written in a single save.
        manager->save();
    }
    // The instance is static, so the folder is removed at program exit.
    ~Fixture() { std::filesystem::remove_all(folder); }
};

// A function-local static is built on its first call. The first benchmark to run pays the seeding
// before its loop, and later ones reuse a store that the commit and expiry benchmarks have
// changed.
Fixture& fixture()
{
    static Fixture instance;
    return instance;
}

// There is no predicate, so the request takes every record of the entity across all lists. It
// sorts by priority descending, then by time descending.
NSFetchRequest todayColumn(const std::string& entity = "TodayTask")
{
    NSFetchRequest request(entity);
    request.setSortDescriptors({ NSSortDescriptor::sortDescriptorWithKey("priority", false),
        NSSortDescriptor::sortDescriptorWithKey("time", false) });
    return request;
}

void BM_TodayColumnThroughFetchedResultsController(benchmark::State& state)
{
    auto& f = fixture();
    for (auto _ : state) {
        // A fresh context each iteration means no objects cached by an earlier fetch are reused.
        auto context = NSManagedObjectContext::make();
        context->setPersistentStoreCoordinator(f.manager->persistentStoreCoordinator());
        auto controller = NSFetchedResultsController::make(todayColumn(), context);
        if (!controller->performFetch())
            state.SkipWithError("fetch failed");
        benchmark::DoNotOptimize(controller->fetchedObjects().size());
    }
}

// The same rows read with the sqlite3 library directly into plain structs.
void BM_TodayColumnInRawSQLite(benchmark::State& state)
{
    auto& f = fixture();
    struct Row {
        std::int64_t pk;
        std::string guid, content, list, note, sound, image, map, drawing, userid;
        double time, modifiedtime, remindertime;
        int priority, due, expanded;
        bool reminder;
        std::int64_t repeat;
    };
    sqlite3* db = nullptr;
    // Opens the manager's store file read-only on a separate connection.
    sqlite3_open_v2(f.manager->path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    // sqlite3_column_text returns null for a NULL column; that case becomes an empty string.
    auto text = [](sqlite3_stmt* s, int i) {
        auto t = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
        return std::string(t ? t : "");
    };
    for (auto _ : state) {
        sqlite3_stmt* stmt = nullptr;
        // The statement is prepared inside the loop, so preparation is part of the timed work.
        // Z_PK breaks ties between equal priority and time.
        sqlite3_prepare_v2(db,
            "SELECT Z_PK, ZGUID, ZCONTENT, ZLIST, ZNOTE, ZSOUND, ZIMAGE, ZMAP, ZDRAWING, ZUSERID, ZTIME, ZMODIFIEDTIME, "
            "ZREMINDERTIME, ZPRIORITY, ZDUE, ZEXPANDED, ZREMINDER, ZREMINDERREPEAT, ZLOCK, Z_OPT FROM ZTASK "
            "WHERE Z_ENT = (SELECT Z_ENT FROM Z_PRIMARYKEY WHERE Z_NAME = 'TodayTask') "
            "ORDER BY ZPRIORITY DESC, ZTIME DESC, Z_PK",
            -1, &stmt, nullptr);
        std::vector<Row> rows;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            rows.push_back(Row { sqlite3_column_int64(stmt, 0), text(stmt, 1), text(stmt, 2), text(stmt, 3),
                text(stmt, 4), text(stmt, 5), text(stmt, 6), text(stmt, 7), text(stmt, 8), text(stmt, 9),
                sqlite3_column_double(stmt, 10), sqlite3_column_double(stmt, 11), sqlite3_column_double(stmt, 12),
                sqlite3_column_int(stmt, 13), sqlite3_column_int(stmt, 14), sqlite3_column_int(stmt, 15),
                sqlite3_column_int(stmt, 16) != 0, sqlite3_column_int64(stmt, 17) });
        }
        sqlite3_finalize(stmt);
        benchmark::DoNotOptimize(rows.size());
    }
    sqlite3_close(db);
}

// Scratch context, one new task, save, merge into the main context whose
// Today controller inserts the row.
void BM_CommitNewTaskThroughScratchContext(benchmark::State& state)
{
    auto& f = fixture();
    auto main = f.manager->managedObjectContext();
    auto today = NSFetchedResultsController::make(todayColumn(), main);
    today->performFetch();
    // Every new task goes to the seeded list named list-0.
    auto list = f.manager->entityWithGuid("list-0", "TaskList");
    int serial = 0;
    for (auto _ : state) {
        auto scratch = NSManagedObjectContext::make();
        scratch->setPersistentStoreCoordinator(main->persistentStoreCoordinator());
        auto task = Util::initTodayTask(scratch->insertNewObjectForEntityForName("TodayTask"), list);
        task->setValue("content", "new task " + std::to_string(serial++));
        task->setValue("time", NSRunLoop::mainRunLoop().now());
        task->setValue("modifiedtime", task->valueForKey("time"));
        // The token's address identifies the observer. It is removed right after the save, so the
        // closure capturing main never sees a later scratch context's notification.
        int token;
        NSNotificationCenter::defaultCenter().addObserver(&token, NSManagedObjectContextDidSaveNotification,
            scratch.get(), [&](const NSNotification& note) { main->mergeChangesFromContextDidSaveNotification(note); });
        if (!scratch->save())
            state.SkipWithError("save failed");
        NSNotificationCenter::defaultCenter().removeObserver(&token);
    }
    // The count is read once after all iterations. It includes every task committed in this run.
    state.counters["rows"] = static_cast<double>(today->fetchedObjects().size());
}

// The expiry pass over 1,000 Today tasks: fetch, new Unsolved record, copy,
// delete the old one, one save, with both column controllers watching.
void BM_ExpiryPassMovesThousandTasks(benchmark::State& state)
{
    auto& f = fixture();
    auto main = f.manager->managedObjectContext();
    auto today = NSFetchedResultsController::make(todayColumn(), main);
    auto unsolved = NSFetchedResultsController::make(todayColumn("UnsolvedTask"), main);
    today->performFetch();
    unsolved->performFetch();
    for (auto _ : state) {
        // There is no sort, so the first 1,000 tasks are whatever order the fetch returns.
        NSFetchRequest request("TodayTask");
        auto tasks = main->executeFetchRequest(request);
        for (size_t i = 0; i < 1000 && i < tasks->size(); ++i) {
            auto moved = main->insertNewObjectForEntityForName("UnsolvedTask");
            // Each task is copied into a new Unsolved record before the old one is deleted, so its
            // fields are still readable during the copy.
            Util::copyWithTodayTask((*tasks)[i], moved);
            main->deleteObject((*tasks)[i]);
        }
        f.manager->save();

        // Moving up to 1,000 Unsolved tasks back keeps the Today count the same for the next
        // iteration. Without a sort they need not be the same records.
        state.PauseTiming();
        NSFetchRequest back("UnsolvedTask");
        back.setFetchLimit(1000);
        auto restoring = main->executeFetchRequest(back);
        for (auto& task : *restoring) {
            auto restored = main->insertNewObjectForEntityForName("TodayTask");
            Util::copyWithTaskTargetTask(task, restored);
            main->deleteObject(task);
        }
        f.manager->save();
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_TodayColumnThroughFetchedResultsController)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TodayColumnInRawSQLite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommitNewTaskThroughScratchContext)->Unit(benchmark::kMicrosecond);
// The expiry pass runs exactly 20 times rather than as many as the library would choose.
BENCHMARK(BM_ExpiryPassMovesThousandTasks)->Unit(benchmark::kMillisecond)->Iterations(20);

BENCHMARK_MAIN();
