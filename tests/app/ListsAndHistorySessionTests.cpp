/*
 * Drives the application end to end with finger-level gestures: it makes a list, adds, finishes,
 * restores and deletes tasks, searches every list's history, deletes a list, then relaunches and
 * checks what was stored. The helpers read the pager's horizontal offset to tell which page shows,
 * and find rows by their visible content labels. Each gesture helper advances the clock
 * afterwards, so the next step sees the settled screen. The test's steps run in order, because
 * each one relies on the pages, lists and tasks the earlier steps left behind.
 */
#include "SessionTestSupport.h"

#include "Classes/Lists/AddListViewController.h"
#include "Classes/Lists/ListEditViewController.h"
#include "Classes/MainScreen/ContentScrollView.h"
#include "Classes/MainScreen/HistoryTableViewController.h"
#include "Platform/UIKit/UITextField.h"
#include "support/AppTestAccess.h"

#include <string>
#include <vector>

namespace {

// Lists, switching between them, the history's restore and delete, and the
// search through every list's history; then a restart on the same files.
class ListsAndHistorySessionTest : public SessionTest {
protected:
    // The test reads this as a page: 0 is the lists drawer, 160 the task columns and 320 the
    // history. Each drag helper call moves one 160-wide page.
    double pagerOffset() { return screen()->viewContent()->contentOffset().x; }
    // Drags the pager by a finger along the bottom of the columns.
    void dragPager(double fromX, double toX)
    {
        const double mid = (fromX + toX) / 2;
        // The drag passes through the midpoint at the same height, so the finger moves in steps
        // over 0.6 seconds. The second that follows lets the pager settle on a page.
        driver->dragAlong({ { fromX, 420 }, { mid, 420 }, { toX, 420 } }, 0.6);
        driver->advance(1);
    }
    std::vector<std::string> historyRows()
    {
        // Only visible cells are read, so rows scrolled out of view are not returned. Cells
        // without a task are skipped.
        std::vector<std::string> out;
        for (auto& cell : screen()->historyController()->tableView()->visibleCells())
            if (auto row = std::dynamic_pointer_cast<HistoryTableViewCell>(cell); row && row->task())
                out.push_back(HistoryTableViewCellTestAccess::contentLabel(*row)->text().value_or(""));
        return out;
    }
    std::shared_ptr<HistoryTableViewCell> historyRow(const std::string& content)
    {
        // Returns the first visible history row whose label matches exactly, or null when there is
        // none.
        for (auto& cell : screen()->historyController()->tableView()->visibleCells())
            if (auto row = std::dynamic_pointer_cast<HistoryTableViewCell>(cell);
                row && HistoryTableViewCellTestAccess::contentLabel(*row)->text() == content)
                return row;
        return nullptr;
    }
    void swipeHistoryRow(const std::string& content, double dx)
    {
        auto row = historyRow(content);
        ASSERT_TRUE(row) << driver->dumpViewTree();
        CGRect frame = TestDriver::screenFrame(*row);
        // Leftward swipes start 140 into the row and rightward ones start 20 in, so both have room
        // to travel. For example, dx = -100 runs from x+140 to x+40. The test swipes left to
        // reveal restore and right to reveal delete.
        const double x = dx < 0 ? frame.origin.x + 140 : frame.origin.x + 20;
        driver->swipe({ x, frame.origin.y + 14 }, { x + dx, frame.origin.y + 14 });
        driver->advance(1);
    }
    void addTask(const std::string& text)
    {
        auto editor = startTask(text);
        ASSERT_TRUE(editor) << driver->dumpViewTree();
        driver->tap(editor->btn_add());
        driver->advance(1);
        // A first-use guide that opens after the add is closed, so later taps reach the screen
        // beneath it.
        for (auto& child : screen()->childViewControllers())
            if (auto guide = std::dynamic_pointer_cast<FirstGuideViewController>(child)) {
                driver->tap(FirstGuideViewControllerTestAccess::closeButton(*guide));
                driver->advance(1);
            }
    }
    void finish(const std::string& content)
    {
        // The 70-point rightward swipe reveals the done action, which is then tapped by its
        // accessibility label.
        swipeRow(content, 70);
        driver->tapAccessibilityLabel(TaskTableViewCell::kDoneLabel);
        driver->advance(1);
    }
    std::string current() { return screen()->currentTaskList()->stringValue("name").value_or(""); }
    // The caption the lists column shows for the list of that name.
    std::string caption(const std::string& name)
    {
        auto view = driver->find(
            [&](UIView& v) {
                auto label = v.accessibilityLabel();
                return label && (*label == name || label->rfind(name + " (", 0) == 0);
            },
            TestDriver::Visibility::IncludeHidden);
        return view ? view->accessibilityLabel().value_or("") : "<none>";
    }
    // Flicks the lists column (towards its end or its top) until the
    // labelled view shows.
    std::shared_ptr<UIView> flickColumnTo(const std::string& label, bool towardsEnd)
    {
        // At most five flicks. The label is checked before each one, and once more after the last.
        for (int flick = 0; flick < 5; ++flick) {
            if (auto view = driver->findByAccessibilityLabel(label))
                return view;
            // Towards the end, the finger moves up from 400 to 100; towards the top, it moves down
            // from 100 to 400. It always passes 250, in 0.2 seconds.
            const double from = towardsEnd ? 400 : 100;
            driver->dragAlong({ { 80, from }, { 80, 250 }, { 80, 500 - from } }, 0.2);
            // A long flick glides for a few seconds; the person waits.
            auto table = screen()->listController()->tableView();
            // Waits at least one second, then keeps waiting while the table still glides, for no
            // more than ten seconds in all.
            for (int second = 0; second < 10 && (second == 0 || table->isDecelerating()); ++second)
                driver->advance(1);
        }
        return driver->findByAccessibilityLabel(label);
    }
};

TEST_F(ListsAndHistorySessionTest, ListsHistoryRestoreDeleteAndSearchAreThereAfterARestart)
{
    AppDelegateTest::settingsOfAnEarlierRun();
    AppDelegateTest::settings()->setIsAllCaps(false);
    AppDelegateTest::settings()->save();
    launch();
    EXPECT_EQ(current(), "ZUMI");
    addTask("Call the bank");

    // The lists drawer, and a new list from the button under the last one.
    dragPager(20, 180);
    // A rightward drag from the task page lands on the lists drawer.
    ASSERT_EQ(pagerOffset(), 0);
    auto add = flickColumnTo("Add list", true);
    ASSERT_TRUE(add) << driver->dumpViewTree();
    driver->tap(add);
    driver->advance(1);
    auto form = std::dynamic_pointer_cast<AddListViewController>(screen()->presentedViewController());
    ASSERT_TRUE(form) << driver->dumpViewTree();
    driver->typeText("GARDEN");
    driver->tap(form->btn_confirm());
    driver->advance(1);
    EXPECT_EQ(current(), "GARDEN") << "the new list is chosen half a second after its save";
    EXPECT_FALSE(rowOf("Call the bank")) << "its columns are empty";
    driver->tapAccessibilityLabel("GARDEN");
    driver->advance(1);
    EXPECT_EQ(pagerOffset(), 160) << "tapping the current list closes the drawer";

    addTask("Plant tulips");
    addTask("Water the roses");
    finish("Water the roses");
    EXPECT_EQ(caption("GARDEN"), "GARDEN (1)");

    // The history: restore to Today.
    dragPager(300, 140);
    // A leftward drag from the task page reaches the history page.
    ASSERT_EQ(pagerOffset(), 320);
    EXPECT_EQ(historyRows(), std::vector<std::string> { "Water the roses" });
    swipeHistoryRow("Water the roses", -100);
    driver->tapAccessibilityLabel(HistoryTableViewCell::kRestoreLabel);
    driver->advance(1);
    EXPECT_TRUE(historyRows().empty());
    EXPECT_EQ(caption("GARDEN"), "GARDEN (2)");

    // Done again, then deleted from the history.
    dragPager(100, 260);
    ASSERT_EQ(pagerOffset(), 160);
    ASSERT_TRUE(rowOf("Water the roses")) << "back in Today";
    finish("Water the roses");
    finish("Plant tulips");
    dragPager(300, 140);
    // The history now lists both done tasks of GARDEN.
    EXPECT_EQ(historyRows(), (std::vector<std::string> { "Plant tulips", "Water the roses" }));
    swipeHistoryRow("Water the roses", +100);
    driver->tapAccessibilityLabel(HistoryTableViewCell::kDeleteLabel);
    driver->advance(1);
    EXPECT_EQ(historyRows(), std::vector<std::string> { "Plant tulips" });

    // Back on the first list, whose history holds its own done task.
    dragPager(20, 180);
    // Two drags are needed here, since the history page is two pages away from the drawer.
    dragPager(20, 180);
    ASSERT_EQ(pagerOffset(), 0);
    // The caption counts ZUMI's one open task, "Call the bank".
    auto zumi = flickColumnTo("ZUMI (1)", false);
    ASSERT_TRUE(zumi) << driver->dumpViewTree();
    driver->tap(zumi);
    driver->advance(1);
    EXPECT_EQ(current(), "ZUMI");
    // The flick may have brought it under the arrow already; a tap on the
    // current list closes the drawer.
    if (pagerOffset() == 0) {
        driver->tap(zumi);
        driver->advance(1);
    }
    ASSERT_EQ(pagerOffset(), 160);
    finish("Call the bank");
    dragPager(300, 140);
    EXPECT_EQ(historyRows(), std::vector<std::string> { "Call the bank" });

    // The all-tasks list searches every list's history.
    dragPager(20, 180);
    dragPager(20, 180);
    auto all = flickColumnTo("ALL & SEARCH", false);
    ASSERT_TRUE(all);
    driver->tap(all);
    driver->advance(1);
    EXPECT_EQ(screen()->viewSearchBar()->alpha(), 1);
    dragPager(300, 140);
    // The all-tasks list's history holds done tasks of both ZUMI and GARDEN.
    EXPECT_EQ(historyRows(), (std::vector<std::string> { "Call the bank", "Plant tulips" }));
    driver->tap(screen()->btnSearch());
    driver->advance(1);
    driver->typeText("TULIP");
    driver->pressReturn();
    driver->advance(1);
    EXPECT_EQ(historyRows(), std::vector<std::string> { "Plant tulips" });

    // The list goes with its tasks.
    dragPager(20, 180);
    dragPager(20, 180);
    auto garden = flickColumnTo("GARDEN", true);
    ASSERT_TRUE(garden) << driver->dumpViewTree();
    driver->hold(garden, 0.7);
    driver->advance(1);
    auto bar = screen()->listController()->listEditController();
    ASSERT_TRUE(bar) << driver->dumpViewTree();
    driver->tap(bar->btn_delete());
    driver->advance(1);
    driver->tapText("DELETE");
    driver->advance(2);
    // Deleting GARDEN removed its remaining done task along with the list.
    EXPECT_FALSE(stored("Plant tulips"));

    relaunch();

    EXPECT_FALSE(driver->findByAccessibilityLabel("GARDEN", TestDriver::Visibility::IncludeHidden));
    EXPECT_FALSE(stored("Plant tulips"));
    EXPECT_FALSE(stored("Water the roses"));
    auto bank = stored("Call the bank");
    ASSERT_TRUE(bank);
    EXPECT_TRUE(bank->isEntity("DoneTask"));
    // Selects the done task's own list directly through the main screen rather than by gestures,
    // so the history shown afterwards is that list's.
    screen()->onListTableViewControllerSelectTaskList(nullptr, screen()->taskListFromTask(bank), false);
    driver->settle();
    EXPECT_EQ(historyRows(), std::vector<std::string> { "Call the bank" });
}

} // namespace
