// Lists and the history drawer under load: switching the current list on a
// store of 10,000 tasks over 20 lists (2,000 of them done), up to the first
// frame rendered, and scrolling the history drawer over 1,000 done tasks
// frame by frame (layout and render at the phone's 2× scale).
#include "bench/MainScreenFixture.h"
#include "Classes/Core/ZUMIModel.h"
#include "Classes/MainScreen/ContentScrollView.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// The guids of 20 lists of 500 tasks each: 200 Today, 200 Unsolved, 100 done.
std::vector<std::shared_ptr<NSManagedObject>> seedTwentyLists()
{
    auto mgr = CoreObjectMgr::shareCoreObjectMgr();
    auto context = mgr->managedObjectContext();
    std::vector<std::shared_ptr<NSManagedObject>> lists;
    for (int i = 0; i < 20; ++i)
        lists.push_back(Util::insertTaskList(*context, ListType::Work, "LIST " + std::to_string(i), 100 + i, true, true));
    mgr->save();
    for (const auto& list : lists) {
        const std::string guid = list->stringValue(TaskListKey::guid).value_or("");
        seedTasks(*mgr, guid, 200, Entity::TodayTask, 0);
        seedTasks(*mgr, guid, 200, Entity::UnsolvedTask, 0);
        seedTasks(*mgr, guid, 100, Entity::DoneTask, 0);
    }
    return lists;
}

// From the person's choice of another list to the first frame drawn: the
// Today, Unsolved and history controllers refetched, the screen laid out and
// rendered.
void BM_SwitchList(benchmark::State& state)
{
    Home home;
    Screen screen = launchScreen();
    auto lists = seedTwentyLists();
    NSRunLoop::mainRunLoop().advance(0);
    auto target = Bitmap::createWithPointSize(UIScreen::mainScreen()->bounds().size, 2);
    UIRenderScreenInto(*target);

    size_t next = 0;
    for (auto _ : state) {
        auto list = lists[next++ % lists.size()];
        screen.controller->onListTableViewControllerSelectTaskList(nullptr, list, false);
        screen.window->layoutIfNeeded();
        UIRenderScreenInto(*target);
        benchmark::DoNotOptimize(target->data());
    }
    auto history = screen.controller->historyController();
    if (screen.controller->fetchedResultsController()->fetchedObjects().size() != 200
        || history->fetchedResultsController()->fetchedObjects().size() != 100)
        state.SkipWithError("the columns or the history do not hold the list's tasks");
}
BENCHMARK(BM_SwitchList)->Unit(benchmark::kMillisecond)->Iterations(40);

// The history drawer open on 1,000 done tasks, scrolled to its end and back
// a frame at a time; reports the median and 99th percentile frame times.
void BM_HistoryScroll(benchmark::State& state)
{
    Home home;
    Screen screen = launchScreen();
    seedTasks(*CoreObjectMgr::shareCoreObjectMgr(), currentListGuid(screen), 1000, Entity::DoneTask, 0);
    NSRunLoop::mainRunLoop().advance(0);
    screen.controller->viewContent()->setContentOffset(CGPoint { 320, 0 });
    auto table = screen.controller->historyController()->tableView();
    if (table->numberOfRowsInSection(0) != 1000) {
        state.SkipWithError("the history does not hold the done tasks");
        return;
    }
    auto target = Bitmap::createWithPointSize(UIScreen::mainScreen()->bounds().size, 2);
    screen.window->layoutIfNeeded();
    UIRenderScreenInto(*target);

    ScrollFrames frames;
    for (auto _ : state)
        scrollFrames(*table, *screen.window, *target, frames);
    reportFrames(state, std::move(frames));
}
BENCHMARK(BM_HistoryScroll)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
