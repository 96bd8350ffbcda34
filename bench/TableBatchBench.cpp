// One table batch of 10,000 rows, as a column sees it when a tenth of
// 100,000 tasks leave it in one save and arrive in another column: a table
// of 100,000 rows told of 10,000 deletions, one row at a time, and an empty
// table told of 10,000 insertions. Each is a whole beginUpdates/endUpdates.
#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UITableView.h"
#include "Platform/UIKit/UIWindow.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

class Column : public UITableViewDataSource, public UITableViewDelegate {
public:
    long rows = 0;
    long tableViewNumberOfRowsInSection(UITableView*, long) override { return rows; }
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView* table, NSIndexPath) override
    {
        auto cell = table->dequeueReusableCellWithIdentifier("Row");
        return cell ? cell : std::make_shared<UITableViewCell>(UITableViewCellStyle::Default, "Row");
    }
};

struct Table {
    std::shared_ptr<UITableView> view = std::make_shared<UITableView>(CGRectMake(0, 0, 320, 480));
    std::shared_ptr<Column> column = std::make_shared<Column>();
    Table(UIWindow& window, long rows)
    {
        column->rows = rows;
        view->setDataSource(column);
        view->setDelegate(column);
        window.addSubview(view);
        view->reloadData();
    }
};

constexpr long kRows = 100000;
constexpr long kMoved = 10000;

void BM_TableBatch10k(benchmark::State& state)
{
    UIApplication::resetSharedApplication();
    UIView::setAnimationsEnabled(false);
    auto window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    window->makeKeyAndVisible();
    double deleteSeconds = 0, insertSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Table today(*window, kRows), unsolved(*window, 0);
        state.ResumeTiming();

        auto start = std::chrono::steady_clock::now();
        // Every tenth row goes, told from the bottom up as a column's
        // changes come.
        today.view->beginUpdates();
        for (long row = kRows - 1; row >= 0; row -= kRows / kMoved)
            today.view->deleteRowsAtIndexPaths({ { 0, row } }, UITableViewRowAnimation::Fade);
        today.column->rows = kRows - kMoved;
        today.view->endUpdates();
        auto middle = std::chrono::steady_clock::now();
        unsolved.view->beginUpdates();
        for (long row = 0; row < kMoved; ++row)
            unsolved.view->insertRowsAtIndexPaths({ { 0, row } }, UITableViewRowAnimation::Fade);
        unsolved.column->rows = kMoved;
        unsolved.view->endUpdates();
        auto end = std::chrono::steady_clock::now();
        deleteSeconds += std::chrono::duration<double>(middle - start).count();
        insertSeconds += std::chrono::duration<double>(end - middle).count();

        state.PauseTiming();
        today.view->removeFromSuperview();
        unsolved.view->removeFromSuperview();
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["delete_ms"] = deleteSeconds * 1000 / n;
    state.counters["insert_ms"] = insertSeconds * 1000 / n;
    UIApplication::resetSharedApplication();
}
BENCHMARK(BM_TableBatch10k)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
