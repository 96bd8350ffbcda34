/*
 * Tests the lists column and its edit bar at four levels. First come the column's pure rules,
 * reached through ListTableViewControllerTestAccess: which scroll and arrow move a selection
 * needs, and how tall the footer is. Then the column runs alone under a bare parent on lists the
 * test inserts, and then inside the main screen, driven by taps, holds and alerts against
 * CoreObjectMgr's store. Last come the edit bar's move-button repeat and its slide. TestDriver's
 * advance and settle drive time, so each check that follows a tap, hold, swipe or save comes after
 * an advance that lets its animation or timer run.
 */
#include "Classes/Lists/ListEditViewController.h"
#include "Classes/Lists/ListTableViewController.h"
#include "Classes/Lists/RenameListViewController.h"
#include "Classes/Core/BlockAlertView.h"
#include "Classes/Core/UIViewControllerPopup.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UITextField.h"
#include "support/AppTestAccess.h"
#include "tests/app/MainScreenTestSupport.h"

#include <sqlite3.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

using Move = ListSlotMove;

// Rows are 102 pt, so the row under arrow slot s is floor(offsetY/102)+s. For example, row 3 at
// offset 0 with one row of room scrolls to 102, which puts row 3 in slot 2, so the arrow changes
// by +2. In "above, too little room", the offset goes from 102 to 0 and the arrow from slot 2 to
// slot 0, a change of -2. Offset 150 floors to row 1 under slot 0, which is already the selected
// row, so nothing moves.
TEST(ListSelectionRule, TheTableScrollsAsFarAsItCanAndTheArrowWalksTheRest)
{
    // The expected Move is an optional new absolute content offset plus the change of the arrow's
    // slot. {} means no scroll and no change, and nullopt means the table keeps its offset.
    struct Case {
        const char* what;
        long index;
        double offsetY;
        long indexArrow;
        double contentHeight, frameHeight;
        Move expected;
    };
    // Content 824 in a 416-pt frame leaves 408 pt (four rows) of scroll room.
    const Case cases[] = {
        { "already under the arrow", 2, 102, 1, 824, 416, {} },
        { "a fraction of a row scrolled counts as none", 1, 150, 0, 824, 416, {} },
        { "below, with room: the table scrolls", 2, 0, 0, 824, 416, { 204, 0 } },
        { "one row of room: scroll it, arrow the rest", 3, 0, 0, 520 + 102, 520, { 102, 2 } },
        { "below, at the end: only the arrow", 6, 408, 0, 824, 416, { std::nullopt, 2 } },
        { "above, at the top: only the arrow", 0, 0, 2, 824, 416, { std::nullopt, -2 } },
        { "above, with room: the table scrolls", 1, 306, 0, 824, 416, { 102, 0 } },
        { "above, too little room: arrow the rest", 0, 102, 2, 824, 416, { 0, -2 } },
        { "no room at all below", 3, 0, 0, 300, 416, { std::nullopt, 3 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // selectionMove takes these five numbers alone, so no column or table is built for the
        // table of cases.
        EXPECT_EQ(ListTableViewControllerTestAccess::selectionMove(c.index, c.offsetY, c.indexArrow, c.contentHeight,
                      c.frameHeight),
            c.expected);
    }
}

// Tracing the formula: at 416, 60+154-416 = -202, whose remainder by 102 is -100, giving 100+154.
// At 214 the dividend is 0, giving 154. At 100 it is 114, with remainder 12.
TEST(ListColumnFooter, LetsTheLastRowReachTheTopSlot)
{
    // |r| + 154 with r the remainder, with the dividend's sign, of
    // (60 + 154 - frame height) by 102.
    EXPECT_EQ(ListTableViewControllerTestAccess::footerHeight(416), 100 + 154);
    EXPECT_EQ(ListTableViewControllerTestAccess::footerHeight(214), 154);
    EXPECT_EQ(ListTableViewControllerTestAccess::footerHeight(100), 12 + 154);
}

// Writes down what the column reports and answers the counts it asks for.
class RecordingColumnDelegate : public ListTableViewControllerDelegate {
public:
    // Logs each selection by list name, or "?" when the name is missing, and appends " tap" when
    // the flag is set. The tests expect the suffix for a tap on a row's button, and none for the
    // first selection, a flick, or selectWithIndex with false.
    void onListTableViewControllerSelectTaskList(
        ListTableViewController*, const std::shared_ptr<NSManagedObject>& taskList, bool scroll) override
    {
        reports.push_back(taskList->stringValue("name").value_or("?") + (scroll ? " tap" : ""));
    }
    // A list absent from counts reads as 0, and operator[] also inserts that zero into the map.
    long todayTaskCountWithList(const std::shared_ptr<NSManagedObject>& list) override
    {
        return counts[list->stringValue("name").value_or("")];
    }
    // Names in the order they were reported; tests clear it just before the step they check.
    std::vector<std::string> reports;
    std::map<std::string, long> counts;
};

// The column alone under a plain parent, on lists made by the test.
class ListColumnAloneTest : public testing::Test {
protected:
    // Lists are inserted into the shared manager's own context and saved, so the column, which is
    // given the same context, fetches them. The bare parent becomes the window's root, and show()
    // adds the column to it.
    void SetUp() override
    {
        mgr = CoreObjectMgr::shareCoreObjectMgr();
        context = mgr->managedObjectContext();
        parent = std::make_shared<UIViewController>();
        driver.launchWithRootViewController(parent);
    }

    // Saves at once, so a column built later by show() finds the list in its fetch.
    void list(const std::string& name, const std::string& type, std::int64_t order)
    {
        Util::insertTaskList(*context, type, name, order, true, true);
        mgr->save();
    }

    // Builds a fresh column on each call, with delegate and context set before its view joins the
    // parent. The containment runs in UIKit's order: add the child, place and add its view, then
    // didMoveToParentViewController. Settle then lets the column make the first selection the
    // delegate records.
    void show(double height)
    {
        column = std::make_shared<ListTableViewController>();
        column->setDelegate(delegate);
        column->setManagedObjectContext(context);
        parent->addChildViewController(column);
        column->view()->setFrame(CGRectMake(0, 0, 160, height));
        parent->view()->addSubview(column->view());
        column->didMoveToParentViewController(parent.get());
        driver.settle();
    }

    TestDriver driver;
    std::shared_ptr<CoreObjectMgr> mgr;
    std::shared_ptr<NSManagedObjectContext> context;
    std::shared_ptr<UIViewController> parent;
    // One delegate is shared by every column show() builds, so its reports and counts span them
    // all.
    std::shared_ptr<RecordingColumnDelegate> delegate = std::make_shared<RecordingColumnDelegate>();
    // Replaced on each show(); a test that shows more than once detaches the previous column
    // first.
    std::shared_ptr<ListTableViewController> column;
};

// Each case expects the single report show() makes. That report is the first list not of SEARCH
// type wherever the SEARCH list sits, or the SEARCH list when it is the only one.
TEST_F(ListColumnAloneTest, StartsOnTheFirstListBelowTheAllTasksList)
{
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> lists;
        std::string first;
    };
    const Case cases[] = {
        { "search first", { { "ALL", "SEARCH" }, { "Home", "HOUSEHOLD" }, { "Work", "WORK" } }, "Home" },
        { "only the search list", { { "ALL", "SEARCH" } }, "ALL" },
        { "search not first", { { "Home", "HOUSEHOLD" }, { "ALL", "SEARCH" } }, "Home" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every list is deleted and saved before each case, so lists from launch or from earlier
        // cases do not enter the fetch.
        const auto old = context->executeFetchRequest(NSFetchRequest(Entity::TaskList));
        for (auto& list : *old)
            context->deleteObject(list);
        mgr->save();
        // Orders follow the case's listing from 0, which fixes the row order.
        std::int64_t order = 0;
        for (const auto& [name, type] : c.lists)
            list(name, type, order++);
        // Cleared just before show(), so only that column's first selection is compared.
        delegate->reports.clear();
        show(416);
        EXPECT_EQ(delegate->reports, std::vector<std::string> { c.first });
        // Detaches this column before the next case builds another under the same parent.
        column->view()->removeFromSuperview();
        column->removeFromParentViewController();
    }
}

// Four rows in a 520-pt frame give exactly 102 pt of scroll, the "one row of room" case of the
// rule table, now on a live table.
TEST_F(ListColumnAloneTest, SelectingARowBelowScrollsByTheRoomAndWalksTheArrowTheRest)
{
    for (int k = 0; k < 4; ++k)
        list("L" + std::to_string(k), "WORK", k);
    // 60 + 4 x 102 + a 154-pt footer in a 520-pt frame: one row of room.
    show(520);
    // Stops here if the content height is not what the later offsets and arrow slots rest on.
    ASSERT_EQ(column->tableView()->contentSize().height - 520, 102);
    delegate->reports.clear();
    // Row 3 from offset 0 and slot 0: the table scrolls its one row to 102 and the arrow walks to
    // slot 2. Passing false gives a report without the " tap" suffix.
    column->selectWithIndex(3, false);
    // One second lets the scroll and the arrow's move finish before their positions are read.
    driver.advance(1);
    EXPECT_EQ(column->tableView()->contentOffset().y, 102);
    EXPECT_EQ(column->indexArrow(), 2);
    EXPECT_EQ(column->iv_arrow()->frame().origin.y, 289);
    EXPECT_EQ(delegate->reports, std::vector<std::string> { "L3" });

    // The row under the arrow again: nothing moves, the tap is reported.
    driver.tap(column->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(3, 0))
                   ->contentView()
                   ->viewWithTag(ListTableViewController::kButtonTag));
    driver.advance(1);
    EXPECT_EQ(column->tableView()->contentOffset().y, 102);
    EXPECT_EQ(column->indexArrow(), 2);
    EXPECT_EQ(delegate->reports, (std::vector<std::string> { "L3", "L3 tap" }));

    column->selectWithIndex(-1, true);
    EXPECT_EQ(delegate->reports.size(), 2u) << "a negative row does nothing";
}

// Eight rows in a 416-pt frame leave 408 pt of scroll. A 200-pt upward swipe in 0.1 s flings the
// table, and five seconds let it come to rest.
TEST_F(ListColumnAloneTest, AFlickMakesTheListThatComesToRestUnderTheArrowCurrent)
{
    for (int k = 0; k < 8; ++k)
        list("L" + std::to_string(k), "WORK", k);
    show(416);
    delegate->reports.clear();
    auto table = column->tableView();
    const CGRect visible = TestDriver::visibleRect(*table);
    // Starts 80 pt in and 300 pt down from the table's visible rect, inside the 160-pt-wide
    // column.
    const CGPoint from { visible.origin.x + 80, visible.origin.y + 300 };
    driver.swipe(from, CGPoint { from.x, from.y - 200 }, 0.1);
    driver.advance(5);
    const double y = table->contentOffset().y;
    EXPECT_EQ(std::fmod(y, 102), 0) << "comes to rest on a row boundary";
    ASSERT_FALSE(delegate->reports.empty());
    // The row under the arrow is the top visible row, y/102, plus the arrow's slot. The list in
    // that row must be the last one reported.
    EXPECT_EQ(delegate->reports.back(), "L" + std::to_string(long(y / 102) + column->indexArrow()));
}

// ---- The column in the main screen -----------------------------------------------------------------

class ListsColumnTest : public MainScreenTest {
protected:
    // Setting the content scroller's x offset to 0 is what the tests treat as the drawer open, and
    // 160 as closed. Each step settles so layout and the first selection are done.
    void launchOpen()
    {
        launch();
        driver.settle();
        screen->viewContent()->setContentOffset(CGPoint { 0, 0 });
        driver.settle();
    }
    // Hides MainScreenTest's column overloads. The using-declaration brings them back, since
    // column(*frc) is used below to read a list's tasks.
    std::shared_ptr<ListTableViewController> column() { return screen->listController(); }
    using MainScreenTest::column;

    // Searches all stored TaskList records, returning the first with that name, or nullptr.
    std::shared_ptr<NSManagedObject> listNamed(const std::string& name)
    {
        for (auto& list : records("TaskList"))
            if (list->stringValue("name") == name)
                return list;
        return nullptr;
    }
    // The lists' names in the column's order.
    std::vector<std::string> columnNames()
    {
        // fetchedObjects comes back in the column's row order, so these names follow the rows top
        // to bottom.
        std::vector<std::string> names;
        for (auto& list : column()->fetchedResultsController()->fetchedObjects())
            names.push_back(list->stringValue("name").value_or(""));
        return names;
    }
    // Returns the list's row button, or nullptr when the list has no row or no cell is built. A
    // row without a visible cell is first selected with selectWithIndex(row, false), which scrolls
    // it under the arrow and reports it as selected. One second of clock runs that scroll.
    std::shared_ptr<UIView> buttonOf(const std::shared_ptr<NSManagedObject>& list)
    {
        auto row = ListTableViewControllerTestAccess::rowOfList(*column(), list);
        if (!row)
            return nullptr;
        const auto at = NSIndexPath::indexPathForRow(*row, 0);
        auto table = column()->tableView();
        if (!table->cellForRowAtIndexPath(at) || !driver.isVisible(*table->cellForRowAtIndexPath(at)))
            column()->selectWithIndex(*row, false);
        driver.advance(1);
        auto cell = table->cellForRowAtIndexPath(at);
        return cell ? cell->contentView()->viewWithTag(ListTableViewController::kButtonTag) : nullptr;
    }
    std::shared_ptr<ListEditViewController> holdList(const std::string& name)
    {
        // A 0.7-second hold fires the row button's long press. The result is null when no edit bar
        // opened.
        driver.hold(buttonOf(listNamed(name)), 0.7);
        driver.advance(1);
        return column()->listEditController();
    }
    // Taps the alert's button and lets the alert go.
    void answer(const std::string& button)
    {
        driver.tapText(button);
        driver.advance(1);
    }
    // Scrolls to the bottom so the footer is laid out, then counts any subview in it as the add
    // button. The table's offset stays moved afterwards.
    bool footerHasAddButton()
    {
        auto table = column()->tableView();
        table->setContentOffset(CGPoint { 0, table->contentSize().height - table->bounds().size.height });
        table->layoutIfNeeded();
        auto footer = table->footerViewForSection(0);
        return footer && !footer->subviews().empty();
    }
    std::string currentName() { return screen->currentTaskList()->stringValue("name").value_or("?"); }

    // Every later write to the lists fails, as from a full disk.
    void failListWrites()
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(mgr->path().c_str(), &db), SQLITE_OK);
        for (const char* op : { "UPDATE", "DELETE" }) {
            const std::string sql = std::string("CREATE TRIGGER fail_") + op + " BEFORE " + op
                + " ON ZTASKLIST BEGIN SELECT RAISE(ABORT, 'disk full'); END;";
            ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        }
        sqlite3_close(db);
    }
    std::string storedName(const std::string& guid)
    {
        sqlite3* db = nullptr;
        sqlite3_open(mgr->path().c_str(), &db);
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, "SELECT ZNAME FROM ZTASKLIST WHERE ZGUID = ?", -1, &statement, nullptr);
        // SQLITE_TRANSIENT makes SQLite copy the guid's text when binding.
        sqlite3_bind_text(statement, 1, guid.c_str(), -1, SQLITE_TRANSIENT);
        std::string name = "<none>";
        if (sqlite3_step(statement) == SQLITE_ROW)
            name = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return name;
    }
};

// Four tasks go into WORK but the caption counts three, leaving out the DoneTask one. Posting the
// update notification is what refreshes the captions here.
TEST_F(ListsColumnTest, CaptionsCountTheOpenTasksOfTheirListOnly)
{
    launchOpen();
    auto work = listNamed("WORK");
    ASSERT_TRUE(work);
    const std::string guid = *work->stringValue("guid");
    EXPECT_EQ(listCaption(work), "WORK");
    addTask({ .content = "a" }, guid);
    addTask({ .content = "b" }, guid);
    addTask({ .entity = "UnsolvedTask", .content = "c" }, guid);
    addTask({ .entity = "DoneTask", .content = "d" }, guid);
    screen->updateUI(NSNotification("UpdateUINotification"));
    EXPECT_EQ(listCaption(work), "WORK (3)");
    EXPECT_EQ(listCaption(listNamed("ALL & SEARCH")), "ALL & SEARCH") << "the all-tasks list shows no count";

    // With the count setting off, the caption falls back to the bare name, even with tasks in the
    // list.
    settings->setIsShowNumberOfTasks(false);
    screen->updateUI(NSNotification("UpdateUINotification"));
    EXPECT_EQ(listCaption(work), "WORK");
}

// A first tap on a list that is not current makes it current and shows its tasks with the drawer
// still open. A second tap on the now-current list moves the content to x 160, closing the drawer.
TEST_F(ListsColumnTest, TappingAListShowsItAndTappingTheCurrentOneClosesTheDrawer)
{
    launchOpen();
    auto work = listNamed("WORK");
    addTask({ .content = "report" }, *work->stringValue("guid"));
    driver.tap(buttonOf(work));
    driver.advance(1);
    EXPECT_EQ(currentName(), "WORK");
    EXPECT_EQ(column(*screen->fetchedResultsController()), std::vector<std::string> { "report" });
    EXPECT_EQ(screen->viewContent()->contentOffset().x, 0) << "the drawer stays open";

    driver.tap(buttonOf(work));
    driver.advance(1);
    EXPECT_EQ(screen->viewContent()->contentOffset().x, 160);
}

// The footer's add button exists only at the bottom of the table, so the table is scrolled there
// first. The new list is saved within 0.1 s, with order one above the highest and last in the
// column, yet it becomes current only between 0.1 s and 0.55 s after the create.
TEST_F(ListsColumnTest, ANewListFromTheFooterGoesLastAndIsSelectedHalfASecondAfterTheSave)
{
    launchOpen();
    const auto before = columnNames();
    auto table = column()->tableView();
    table->setContentOffset(CGPoint { 0, table->contentSize().height - table->bounds().size.height });
    driver.settle();
    driver.tapAccessibilityLabel("Add list");
    driver.advance(1);
    auto form = std::dynamic_pointer_cast<AddListViewController>(screen->presentedViewController());
    ASSERT_TRUE(form);
    driver.typeText("GARDEN");
    // Called directly with a null sender rather than through a tap, after the name is typed into
    // the form.
    form->onCreateList(nullptr);
    driver.advance(0.1);
    auto garden = listNamed("GARDEN");
    ASSERT_TRUE(garden);
    EXPECT_FALSE(context->hasChanges()) << "saved";
    std::int64_t highest = 0;
    for (auto& list : records("TaskList"))
        if (list != garden)
            highest = std::max(highest, list->intValue("order").value_or(0));
    EXPECT_EQ(garden->intValue("order"), highest + 1);
    EXPECT_EQ(garden->boolValue("candelete"), true);
    EXPECT_EQ(garden->boolValue("canrename"), true);
    EXPECT_EQ(columnNames().back(), "GARDEN");
    EXPECT_NE(currentName(), "GARDEN");
    // 0.1 s plus 0.45 s puts the clock past the half second after the save.
    driver.advance(0.45);
    EXPECT_EQ(currentName(), "GARDEN");

    // In an empty store the first list gets order 1.
    for (auto& list : records("TaskList"))
        context->deleteObject(list);
    // With every list deleted but not saved, inserting at the end starts the order at 1, not 0.
    EXPECT_EQ(Util::insertTaskListAtEnd(*context, "FIRST", "IDEA")->intValue("order"), 1);
    // Undoes the unsaved deletions and the insert, so the store keeps its lists for later checks.
    context->rollback();
}

// A hold opens the bar and makes the held list both current and the one being edited. A second
// long press is fed straight to onLongPressGesture with another row's recognizer, and must leave
// the same bar and edited list. Done closes the bar and restores the arrow and the footer.
TEST_F(ListsColumnTest, AHoldOpensTheEditBarAndASecondHoldWhileItIsOpenDoesNothing)
{
    launchOpen();
    auto bar = holdList("WORK");
    ASSERT_TRUE(bar);
    EXPECT_EQ(currentName(), "WORK");
    EXPECT_EQ(column()->taskList_edit(), listNamed("WORK"));
    EXPECT_EQ(column()->iv_arrow()->alpha(), 0);
    EXPECT_EQ(screen->viewContent()->contentOffset().x, 0) << "the hold's release is no tap";
    EXPECT_TRUE(bar->btn_rename()->isEnabled());
    EXPECT_TRUE(bar->btn_delete()->isEnabled());
    // Other rows are dimmed and the footer's add button is gone.
    auto other = column()->tableView()->cellForRowAtIndexPath(
        NSIndexPath::indexPathForRow(*ListTableViewControllerTestAccess::rowOfList(*column(), listNamed("WORK")) - 1, 0));
    ASSERT_TRUE(other);
    EXPECT_EQ(other->contentView()->viewWithTag(ListTableViewController::kButtonTag)->alpha(), 0.2);
    EXPECT_FALSE(footerHasAddButton());

    // A second hold on another row: the recognizer fires, the column ignores it.
    auto otherButton = other->contentView()->viewWithTag(ListTableViewController::kButtonTag);
    ASSERT_FALSE(otherButton->gestureRecognizers().empty());
    column()->onLongPressGesture(otherButton->gestureRecognizers().front().get());
    EXPECT_EQ(column()->listEditController(), bar);
    EXPECT_EQ(column()->taskList_edit(), listNamed("WORK"));

    driver.tap(bar->btn_done());
    driver.advance(1);
    EXPECT_FALSE(column()->listEditController());
    EXPECT_FALSE(column()->taskList_edit());
    EXPECT_EQ(column()->iv_arrow()->alpha(), 1);
    EXPECT_TRUE(footerHasAddButton());
}

TEST_F(ListsColumnTest, DeletingAListSelectsItsNeighbourAndTakesItsTasksInOneSave)
{
    // The badge is turned on so that the deleted list's tasks show as a drop in it.
    settings->setEnableBadge(true);
    launchOpen();
    const auto names = columnNames();
    ASSERT_GE(names.size(), 4u);
    struct Case {
        std::string deleted, selected;
    };
    // A middle row gives way to the row after it; the last row to the one before.
    const std::string middle = names[names.size() - 3];
    const std::string last = names.back();
    for (const Case& c : { Case { middle, names[names.size() - 2] }, Case { last, names[names.size() - 2] } }) {
        SCOPED_TRACE(c.deleted);
        auto doomed = listNamed(c.deleted);
        addTask({ .content = "in " + c.deleted }, *doomed->stringValue("guid"));
        addTask({ .content = "also in " + c.deleted }, *doomed->stringValue("guid"));
        screen->updateTodayBadge();
        // Read after the two tasks are added and the badge is refreshed, so the delete must take
        // away exactly those two.
        const long badge = UIApplication::sharedApplication()->applicationIconBadgeNumber();
        ASSERT_GE(badge, 2);
        auto bar = holdList(c.deleted);
        ASSERT_TRUE(bar);
        driver.tap(bar->btn_delete());
        driver.advance(1);
        // CANCEL keeps the list and the bar, so the same bar's delete button is tapped again for
        // the real delete.
        answer("CANCEL");
        EXPECT_TRUE(listNamed(c.deleted)) << "cancel keeps the list";
        driver.tap(bar->btn_delete());
        driver.advance(1);
        answer("DELETE");
        EXPECT_FALSE(listNamed(c.deleted));
        // The task leaves with its list, and the context has no changes left, so both went in the
        // same save.
        EXPECT_EQ(kindOf("in " + c.deleted), "gone");
        EXPECT_EQ(UIApplication::sharedApplication()->applicationIconBadgeNumber(), badge - 2)
            << "the badge no longer counts the list's Today tasks";
        EXPECT_FALSE(context->hasChanges()) << "saved";
        EXPECT_EQ(currentName(), c.selected);
        EXPECT_FALSE(column()->listEditController());
    }
}

// The first row is the all-tasks list: rename and delete are disabled, yet it still moves. Up on
// the top row and down on the bottom row change nothing; any other tap swaps the list with its
// neighbour and saves at once.
TEST_F(ListsColumnTest, MovingSwapsOrderWithTheNeighbourAndStopsAtTheEnds)
{
    launchOpen();
    const auto names = columnNames();
    auto bar = holdList(names.front());
    ASSERT_TRUE(bar);
    EXPECT_FALSE(bar->btn_rename()->isEnabled()) << "the all-tasks list keeps its name";
    EXPECT_FALSE(bar->btn_delete()->isEnabled());
    driver.tap(bar->btn_up());
    EXPECT_EQ(columnNames(), names) << "the top row cannot go up";
    driver.tap(bar->btn_down());
    auto moved = names;
    std::swap(moved[0], moved[1]);
    EXPECT_EQ(columnNames(), moved) << "even the all-tasks list moves";
    EXPECT_FALSE(context->hasChanges()) << "saved";
    driver.tap(bar->btn_done());
    driver.advance(1);

    // names.back() is still last, because the swap above touched only the first two rows.
    bar = holdList(names.back());
    ASSERT_TRUE(bar);
    driver.tap(bar->btn_down());
    EXPECT_EQ(columnNames(), moved) << "the bottom row cannot go down";
    driver.tap(bar->btn_up());
    std::swap(moved[moved.size() - 1], moved[moved.size() - 2]);
    EXPECT_EQ(columnNames(), moved);
}

TEST_F(ListsColumnTest, RenamingStoresNameAndKindAndAQuickConfirmKeepsTheKind)
{
    launchOpen();
    auto bar = holdList("WORK");
    ASSERT_TRUE(bar);

    // Closed without a change: the bar stays open and does not slide again.
    driver.tap(bar->btn_rename());
    driver.advance(1);
    auto form = std::dynamic_pointer_cast<RenameListViewController>(screen->presentedViewController());
    ASSERT_TRUE(form);
    EXPECT_EQ(form->tf_name()->text(), "WORK");
    driver.tap(form->btn_close());
    driver.advance(1);
    EXPECT_EQ(column()->listEditController(), bar);
    // kPanelX is where an open bar's panel rests, so an unchanged x shows that no slide was
    // replayed.
    EXPECT_EQ(bar->view_content()->frame().origin.x, ListEditViewController::kPanelX);

    // Confirmed at once, before the list's kind is brought under the arrow.
    driver.tap(bar->btn_rename());
    // Confirming at this point must still store WORK as the kind.
    driver.advance(0.45); // presented, the kind not yet brought under the arrow
    form = std::dynamic_pointer_cast<RenameListViewController>(screen->presentedViewController());
    ASSERT_TRUE(form);
    form->tf_name()->setText("OFFICE");
    form->onRenameList(nullptr);
    driver.advance(2);
    auto office = listNamed("OFFICE");
    ASSERT_TRUE(office);
    EXPECT_EQ(office->stringValue("type"), "WORK");
    EXPECT_FALSE(context->hasChanges()) << "saved";
    EXPECT_FALSE(column()->listEditController()) << "the bar closes after a rename";
    EXPECT_EQ(currentName(), "OFFICE");

    // A kind chosen on the strip is stored.
    bar = holdList("OFFICE");
    driver.tap(bar->btn_rename());
    driver.advance(1);
    form = std::dynamic_pointer_cast<RenameListViewController>(screen->presentedViewController());
    ASSERT_TRUE(form);
    // Kind button 1 is expected to store the type of entry 1 of Util::taskListArray().
    form->onSelectList(form->kindButtons().at(1).get());
    driver.advance(1);
    form->onRenameList(nullptr);
    driver.advance(2);
    EXPECT_EQ(listNamed("OFFICE")->stringValue("type"), Util::taskListArray().at(1).type);
}

// With list writes failing, a rename and then a delete each show the ERROR alert. The context is
// rolled back, the store and the in-memory object keep the old name, and the column and current
// list still show WORK with its one task.
TEST_F(ListsColumnTest, AFailedSaveIsRolledBackShownAndTheScreenAgreesWithTheStore)
{
    launchOpen();
    auto work = listNamed("WORK");
    const std::string guid = *work->stringValue("guid");
    addTask({ .content = "kept" }, guid);
    // Installed after the task is added, so only the list writes that follow fail.
    failListWrites();

    auto bar = holdList("WORK");
    ASSERT_TRUE(bar);
    driver.tap(bar->btn_rename());
    driver.advance(1);
    auto form = std::dynamic_pointer_cast<RenameListViewController>(screen->presentedViewController());
    ASSERT_TRUE(form);
    form->tf_name()->setText("OFFICE");
    form->onRenameList(nullptr);
    driver.advance(1);
    EXPECT_TRUE(driver.findByText("ERROR"));
    answer("OK");
    driver.advance(1);
    // Checked both in the file and on the object, showing that the rollback reset the object too.
    EXPECT_EQ(storedName(guid), "WORK");
    EXPECT_EQ(work->stringValue("name"), "WORK");
    EXPECT_FALSE(context->hasChanges());
    EXPECT_EQ(listCaption(work), "WORK (1)");

    bar = holdList("WORK");
    ASSERT_TRUE(bar);
    driver.tap(bar->btn_delete());
    driver.advance(1);
    answer("DELETE");
    EXPECT_TRUE(driver.findByText("ERROR"));
    answer("OK");
    EXPECT_EQ(storedName(guid), "WORK");
    // The task keeps its TodayTask kind instead of going with the list.
    EXPECT_EQ(kindOf("kept"), "TodayTask") << "the list's tasks stay with it";
    EXPECT_FALSE(context->hasChanges());
    EXPECT_TRUE(ListTableViewControllerTestAccess::rowOfList(*column(), listNamed("WORK")));
    EXPECT_EQ(currentName(), "WORK");
    EXPECT_EQ(column(*screen->fetchedResultsController()), std::vector<std::string> { "kept" });
}

// Saves the column and edit-bar screenshots. The bar's strip must end flush with the bottom of the
// bar's view.
TEST_F(ListsColumnTest, Screenshots)
{
    launchOpen();
    addTask({ .content = "a" });
    addTask({ .content = "b" });
    screen->updateUI(NSNotification("UpdateUINotification"));
    driver.advance(1);
    driver.saveScreenshot("lists-column");
    auto bar = holdList("WORK");
    ASSERT_TRUE(bar);
    driver.advance(1);
    EXPECT_EQ(bar->view_bar()->frame().origin.y + bar->view_bar()->frame().size.height,
        bar->view()->bounds().size.height);
    driver.saveScreenshot("list-edit-bar");
}

// ---- The edit bar's press-and-hold repeat ---------------------------------------------------------

class RecordingEditDelegate : public ListEditViewControllerDelegate {
public:
    // Records each move step with its direction and time.
    void onListEditViewControllerMoveUp(ListEditViewController*, bool) override { steps.push_back({ "up", now() }); }
    void onListEditViewControllerMoveDown(ListEditViewController*, bool) override
    {
        steps.push_back({ "down", now() });
    }
    // Seconds since start, rounded to the millisecond, so steps compare exactly with decimal times
    // such as 0.9.
    static double now() { return std::round((NSDate::date().timeIntervalSinceReferenceDate() - start) * 1000) / 1000; }
    struct Step {
        std::string direction;
        double at;
        // A defaulted == lets EXPECT_EQ compare whole step vectors.
        bool operator==(const Step&) const = default;
    };
    // Static because now() is static; tests reset it just before the hold whose times they check.
    static inline double start = 0;
    std::vector<Step> steps;
};

// Lets gtest print steps as direction@time when a comparison fails.
std::ostream& operator<<(std::ostream& out, const RecordingEditDelegate::Step& step)
{
    return out << step.direction << "@" << step.at;
}

class ListEditBarTest : public testing::Test {
protected:
    // Shows the bar in a bare parent and advances past its slide-in, then starts the clock, so
    // step times count from after it.
    void SetUp() override
    {
        parent = std::make_shared<UIViewController>();
        driver.launchWithRootViewController(parent);
        bar = std::make_shared<ListEditViewController>();
        bar->setDelegate(delegate);
        showViewController(*parent, bar, false, nullptr);
        driver.advance(1);
        RecordingEditDelegate::start = NSDate::date().timeIntervalSinceReferenceDate();
    }

    TestDriver driver;
    std::shared_ptr<UIViewController> parent;
    std::shared_ptr<ListEditViewController> bar;
    std::shared_ptr<RecordingEditDelegate> delegate = std::make_shared<RecordingEditDelegate>();
};

// The gaps between steps shrink by 0.1 s from 0.5 s down to 0.1 s. The 1.95 s case traces 0.5,
// 0.9, 1.2, 1.4, 1.5, then every 0.1 s to 1.9. The release adds one step at its own time (0.1,
// 1.0, 1.95), so a hold shorter than 0.5 s gives that single step.
TEST_F(ListEditBarTest, HoldingAMoveButtonRepeatsFasterAndTheReleaseTakesOneStep)
{
    struct Case {
        double hold;
        std::vector<double> steps;
    };
    const Case cases[] = {
        { 0.1, { 0.1 } },
        { 1.0, { 0.5, 0.9, 1.0 } },
        { 1.95, { 0.5, 0.9, 1.2, 1.4, 1.5, 1.6, 1.7, 1.8, 1.9, 1.95 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hold);
        delegate->steps.clear();
        // Restarted so each case's times count from its own hold.
        RecordingEditDelegate::start = NSDate::date().timeIntervalSinceReferenceDate();
        driver.hold(bar->btn_down(), c.hold);
        std::vector<RecordingEditDelegate::Step> expected;
        for (double at : c.steps)
            expected.push_back({ "down", at });
        EXPECT_EQ(delegate->steps, expected);
        // After the release no step is left scheduled, which the quiet two seconds below confirm.
        EXPECT_FALSE(ListEditViewControllerTestAccess::isStepPending(*bar));
        driver.advance(2);
        EXPECT_EQ(delegate->steps.size(), expected.size()) << "nothing after the release";
    }
}

TEST_F(ListEditBarTest, TheOtherButtonPressedWhileOneIsHeldDoesNothing)
{
    // Up is pressed at 0, and down at 0.2 is ignored while up is held. Down's release at 0.4 comes
    // before the 0.5-second mark of up's first repeat.
    bar->onUp(nullptr);
    driver.advance(0.2);
    bar->onDown(nullptr);
    driver.advance(0.2);
    bar->onDownStop(nullptr);
    EXPECT_EQ(delegate->steps, (std::vector<RecordingEditDelegate::Step> { { "up", 0.4 } }))
        << "its release takes the pending up step";
    driver.advance(1);
    bar->onUpStop(nullptr);
    EXPECT_EQ(delegate->steps.size(), 1u) << "and stops the repeat";
}

// The bar has already slid in, with its content at x 160 and the backdrop at alpha 0.5, and a
// second viewDidAppear must not slide it again. close() tells the delegate "will" at once, and
// "did" only after the content has reached x 320, within 0.3 s.
TEST_F(ListEditBarTest, SlidesInOnceAndOutWithTheDelegateToldInsideAndAfter)
{
    EXPECT_TRUE(bar->isAnimatedComplete());
    EXPECT_EQ(bar->view_content()->frame().origin.x, 160);
    EXPECT_EQ(bar->view_bg()->alpha(), 0.5);
    bar->viewDidAppear(false);
    EXPECT_EQ(bar->view_content()->frame().origin.x, 160) << "no second slide";

    struct Closing : ListEditViewControllerDelegate {
        std::vector<std::string> calls;
        ListEditViewController* bar = nullptr;
        void onListEditViewControllerWillDone(ListEditViewController*, bool) override { calls.push_back("will"); }
        void onListEditViewControllerDidDone(ListEditViewController*, bool) override
        {
            calls.push_back("did at x " + std::to_string(int(bar->view_content()->frame().origin.x)));
        }
    };
    auto closing = std::make_shared<Closing>();
    closing->bar = bar.get();
    // Replaces the recording delegate, so only the close calls are seen.
    bar->setDelegate(closing);
    bar->close();
    EXPECT_EQ(closing->calls, std::vector<std::string> { "will" });
    driver.advance(0.3);
    EXPECT_EQ(closing->calls, (std::vector<std::string> { "will", "did at x 320" }));
}

} // namespace
