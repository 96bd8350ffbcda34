/*
 * Checks how TaskTableView turns a touch on a row into either a tap, reported through the
 * delegate's select callback, or a hold, reported through TaskTableViewDelaySelectDelegate. The
 * choice depends on how long the finger stays down on the driver's virtual clock. The fixture puts
 * a 160 by 400 table in a window, fed by a source that records each report as a string. touch()
 * puts a finger down, advances the clock, optionally moves the finger, lifts it and settles. The
 * tests then read the recorded reports and the table's timer and index-path state.
 */
#include "Classes/MainScreen/TaskTableView.h"
#include "support/TestDriver.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIWindow.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Turns the reported index path into text so whole report lists compare as strings, e.g. row 3
// gives "3" and no path gives "nil".
std::string describe(std::optional<NSIndexPath> indexPath)
{
    return indexPath ? std::to_string(indexPath->row) : "nil";
}

// Five rows of 44 points; hears taps and, when asked to, holds.
class RowsSource : public NSObject, public UITableViewDataSource, public UITableViewDelegate {
public:
    // Each callback appends here in call order. The table-driven test clears it between cases.
    std::vector<std::string> reports;
    // Clock reading taken at the last hold report. It stays 0 for a source that never hears a
    // hold.
    double reportTime = 0;

    long tableViewNumberOfRowsInSection(UITableView*, long) override { return 5; }
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView* table, NSIndexPath) override
    {
        // Reuses a queued cell with the "row" identifier when there is one, and otherwise builds a
        // new cell with that identifier.
        auto cell = table->dequeueReusableCellWithIdentifier("row");
        return cell ? cell : std::make_shared<UITableViewCell>(UITableViewCellStyle::Default, "row");
    }
    void tableViewDidSelectRowAtIndexPath(UITableView*, std::optional<NSIndexPath> indexPath) override
    {
        reports.push_back("tap " + describe(indexPath));
    }
};

// Adds the hold callback on top of the tap recorder. The fixture installs this source by default,
// so holds have somewhere to be reported.
class HoldingRowsSource : public RowsSource, public TaskTableViewDelaySelectDelegate {
public:
    void tableViewDidDelaySelectRowAtIndexPath(UITableView*, std::optional<NSIndexPath> indexPath) override
    {
        reports.push_back("hold " + describe(indexPath));
        reportTime = NSRunLoop::mainRunLoop().now();
    }
};

class TaskTableTest : public testing::Test {
protected:
    void SetUp() override
    {
        driver.launchBare();
        window = driver.showWindow();
        // At 400 points tall the table holds all five 44-point rows (220 points) with empty space
        // below them, which the cases at y 300 rely on.
        table = std::make_shared<TaskTableView>(CGRectMake(0, 0, 160, 400));
        useSource(std::make_shared<HoldingRowsSource>());
        window->addSubview(table);
        driver.settle();
    }
    // The table's delegate is passed as a weak pointer (see setDelegate with an empty weak_ptr
    // below), so the fixture's `source` member is what keeps the active source alive.
    void useSource(std::shared_ptr<RowsSource> next)
    {
        source = std::move(next);
        table->setDataSource(source);
        table->setDelegate(source);
        // Reload and settle so the rows exist before any touch lands on them.
        table->reloadData();
        driver.settle();
    }
    // Centre of a row, e.g. row(3) is (80, 3*44+22) = (80, 154).
    static CGPoint row(int index) { return CGPointMake(80, 44 * index + 22); }
    // A finger down at `from`, still for `down` seconds, then moved to `to`
    // and lifted there.
    void touch(CGPoint from, double down, std::optional<CGPoint> to = std::nullopt)
    {
        auto finger = driver.host().touchDown(from);
        driver.advance(down);
        CGPoint end = to.value_or(from);
        if (to)
            driver.host().touchMove(finger, end);
        driver.host().touchUp(finger, end);
        driver.settle();
    }

    TestDriver driver;
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<TaskTableView> table;
    std::shared_ptr<RowsSource> source;
};

TEST_F(TaskTableTest, TapOrHoldByTheVirtualClock)
{
    struct Case {
        const char* name;
        CGPoint from;
        double down;
        std::optional<CGPoint> to;
        std::vector<std::string> reports;
    };
    const Case cases[] = {
        { "quick tap", row(1), 0.2, std::nullopt, { "tap 1" } },
        { "just under a hold", row(2), 0.29, std::nullopt, { "tap 2" } },
        { "hold", row(3), 0.7, std::nullopt, { "hold 3" } },
        { "hold that wanders names where it began", row(0), 0.7, row(4), { "hold 0" } },
        { "tap that wanders names where it ended", row(0), 0.1, row(2), { "tap 2" } },
        { "below the last row", CGPointMake(80, 300), 0.7, std::nullopt, { "tap nil" } },
        { "from below the rows onto one", CGPointMake(80, 300), 0.7, row(1), { "tap 1" } },
    };
    // A finger that wanders would scroll the table; these touches are about
    // where they begin and end.
    table->setScrollEnabled(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        source->reports.clear();
        touch(c.from, c.down, c.to);
        // A second of clock after the release lets any still-pending timer fire, so a late hold
        // report would show up in the comparison.
        driver.advance(1);
        EXPECT_EQ(source->reports, c.reports);
        EXPECT_FALSE(table->timerUpdate());
    }
}

// While the finger stays down, the timer starts at once, remembers the touched row, and reports
// the hold between one and two hold intervals later. It then stops and forgets the row, and the
// later release reports nothing.
TEST_F(TaskTableTest, HoldIsReportedWhileTheFingerIsDown)
{
    double start = NSRunLoop::mainRunLoop().now();
    auto finger = driver.host().touchDown(row(2));
    EXPECT_TRUE(table->timerUpdate());
    EXPECT_EQ(table->indexPath(), NSIndexPath::indexPathForRow(2, 0));
    driver.advance(0.25);
    EXPECT_TRUE(source->reports.empty());
    driver.advance(0.4);
    ASSERT_EQ(source->reports, std::vector<std::string> { "hold 2" });
    EXPECT_GT(source->reportTime - start, TaskTableView::kHoldInterval);
    EXPECT_LE(source->reportTime - start, 2 * TaskTableView::kHoldInterval + 1e-6);
    EXPECT_TRUE(table->isDelayTouch());
    EXPECT_FALSE(table->timerUpdate());
    EXPECT_FALSE(table->indexPath());
    driver.advance(1);
    driver.host().touchUp(finger, row(2));
    driver.settle();
    EXPECT_EQ(source->reports, std::vector<std::string> { "hold 2" });
    // The next touch is a tap again.
    touch(row(1), 0.1);
    EXPECT_EQ(source->reports, (std::vector<std::string> { "hold 2", "tap 1" }));
    // A tap keeps the row it began on.
    EXPECT_EQ(table->indexPath(), NSIndexPath::indexPathForRow(1, 0));
}

// A cancelled touch must stop the timer and clear the row without any report.
TEST_F(TaskTableTest, CancelledTouchReportsNothing)
{
    auto finger = driver.host().touchDown(row(1));
    driver.advance(0.1);
    driver.host().touchCancel(finger);
    driver.advance(1);
    EXPECT_TRUE(source->reports.empty());
    EXPECT_FALSE(table->timerUpdate());
    EXPECT_FALSE(table->indexPath());
}

// With a plain RowsSource the table has no hold callback to call, so the 0.9-second touch produces
// no report at all.
TEST_F(TaskTableTest, ADelegateWithoutHoldsHearsOnlyTaps)
{
    useSource(std::make_shared<RowsSource>());
    touch(row(1), 0.1);
    touch(row(2), 0.9);
    // The hold still swallows its release.
    EXPECT_EQ(source->reports, std::vector<std::string> { "tap 1" });

    // Without any delegate a touch starts no timer.
    table->setDelegate(std::weak_ptr<UITableViewDelegate>());
    auto finger = driver.host().touchDown(row(1));
    EXPECT_FALSE(table->timerUpdate());
    driver.host().touchUp(finger, row(1));
}

// Neither taps nor holds leave a selected row or a highlighted cell.
TEST_F(TaskTableTest, RowsAreNeverSelectedOrHighlightedByTheTable)
{
    touch(row(1), 0.1);
    touch(row(2), 0.7);
    EXPECT_FALSE(table->indexPathForSelectedRow());
    for (auto& cell : table->visibleCells())
        EXPECT_FALSE(cell->isHighlighted());
}

// Six 15-point steps in 0.12 seconds drag the finger 90 points up while scrolling is on. The table
// takes the touch as a scroll, so even after a long stillness neither a hold nor a tap is
// reported.
TEST_F(TaskTableTest, AVerticalDragCancelsTheHold)
{
    table->setAlwaysBounceVertical(true);
    table->setScrollEnabled(true);
    auto finger = driver.host().touchDown(row(2));
    for (int step = 1; step <= 6; ++step) {
        driver.advance(0.02);
        driver.host().touchMove(finger, CGPointMake(80, row(2).y - 15 * step));
    }
    driver.advance(0.7);
    driver.host().touchUp(finger, CGPointMake(80, row(2).y - 90));
    driver.settle();
    EXPECT_TRUE(source->reports.empty());
}

} // namespace
