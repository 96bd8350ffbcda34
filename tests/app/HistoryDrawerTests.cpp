/*
 * Drives the main screen through the MainScreenTest fixture's driver to test the history drawer
 * and the search screen. The drawer should list the current list's done tasks newest first, with a
 * date and an attachment icon, filter by keyword on the search list, and restore or delete a task
 * through buttons that a swipe reveals behind a sliding mask. The fixture helpers insert records
 * into the shared context and save them, open the drawer with a finger drag, and find visible
 * cells by their content. Each test calls launch() first, then adds data, then opens the drawer or
 * settles so that the fetched results and cells catch up. A last test checks that the search bar
 * slides in only on its first appearance.
 */
#include "Classes/MainScreen/HistoryTableViewController.h"
#include "Classes/MainScreen/SearchViewController.h"
#include "Platform/UIKit/CALayer.h"
#include "Platform/UIKit/UILocalNotification.h"
#include "support/AppTestAccess.h"
#include "tests/app/MainScreenTestSupport.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The main screen with the history drawer open on the current list.
class HistoryDrawerTest : public MainScreenTest {
protected:
    // A done task of the current list (or `list`), `age` seconds old.
    std::shared_ptr<NSManagedObject> addDone(const std::string& content, double age,
        std::optional<std::string> list = std::nullopt)
    {
        // Ages are signed offsets from the start time, and callers pass negative ones: -86400
        // shows up as the day before the start date in the first test.
        return addTask({ .entity = "DoneTask", .content = content, .age = age }, list);
    }
    // An attachment record for the task under its guid, named in `field`.
    std::shared_ptr<NSManagedObject> attach(const std::shared_ptr<NSManagedObject>& task, const std::string& field)
    {
        // The task's field and the new record both hold the task's guid, and that shared value is
        // what links the two; "map" goes to MapData and every other field to TaskData.
        const std::string guid = *task->stringValue("guid");
        auto record = context->insertNewObjectForEntityForName(field == "map" ? "MapData" : "TaskData");
        record->setValue("guid", guid);
        task->setValue(field, guid);
        // Saved so that fetches and the records() counts made afterwards include the new record.
        mgr->save();
        return record;
    }
    std::string currentGuid() { return *screen->currentTaskList()->stringValue("guid"); }

    std::shared_ptr<HistoryTableViewController> history() { return screen->historyController(); }
    // Drags the pager to the history drawer as a finger would.
    void openHistory()
    {
        // A leftward drag from x 300 to 140 over 0.6 s; the assert then requires the pager to have
        // moved exactly one 320-point page.
        driver.dragAlong({ { 300, 420 }, { 220, 420 }, { 140, 420 } }, 0.6);
        driver.advance(1);
        ASSERT_EQ(screen->viewContent()->contentOffset().x, 320);
    }
    std::vector<std::string> shown()
    {
        // Reads the fetched objects, not the cells, so rows scrolled out of view still count; a
        // task without content shows as "".
        std::vector<std::string> out;
        for (auto& task : history()->fetchedResultsController()->fetchedObjects())
            out.push_back(task->stringValue("content").value_or(""));
        return out;
    }
    std::shared_ptr<HistoryTableViewCell> rowOf(const std::string& content)
    {
        // Only visible cells are searched, so callers settle or scroll before relying on a row;
        // the result is nullptr when the row isn't on screen.
        for (auto& cell : history()->tableView()->visibleCells())
            if (auto row = std::dynamic_pointer_cast<HistoryTableViewCell>(cell);
                row && row->task() && row->task()->stringValue("content") == content)
                return row;
        return nullptr;
    }
    void swipeRow(const std::shared_ptr<HistoryTableViewCell>& row, double dx)
    {
        CGRect frame = TestDriver::screenFrame(*row);
        const double y = frame.origin.y + 14;
        // Starts 14 points below the row's top edge. A -100 swipe runs from x+140 to x+40 and a
        // +100 swipe from x+20 to x+120, so both stay inside a 160-point row.
        const double x = dx < 0 ? frame.origin.x + 140 : frame.origin.x + 20;
        driver.swipe({ x, y }, { x + dx, y });
        driver.advance(1);
    }
};

TEST_F(HistoryDrawerTest, ShowsTheCurrentListsDoneTasksNewestFirstWithDateTextAndAttachmentIcon)
{
    launch();
    const std::string other = *addList("WORK", "WORK")->stringValue("guid");
    auto photo = addDone("Photo of the receipt", -3 * 86400);
    attach(photo, "image");
    auto voice = addDone("Voice memo for the landlord", -4 * 86400);
    attach(voice, "sound");
    auto place = addDone("Pick up the parcel", -5 * 86400);
    attach(place, "map");
    auto drawing = addDone("Sketch of the shelf", -6 * 86400);
    attach(drawing, "drawing");
    addDone("A long done task whose text runs over several lines of the narrow drawer", -2 * 86400);
    // The newest of the current list's done tasks, so it must come first.
    addDone("Send the birthday card", -86400);
    // Only 10 s old and newer than every other task, yet it belongs to another list and must not
    // appear.
    addDone("Another list's task", -10, other);
    // Not a done task, so the drawer leaves it out.
    addTask({ .content = "still to do" });
    // Points the drawer at the current list; the next test shows that before this call the drawer
    // shows every list's tasks.
    screen->updateList(screen->currentTaskList());
    openHistory();

    EXPECT_EQ(shown(),
        (std::vector<std::string> { "Send the birthday card",
            "A long done task whose text runs over several lines of the narrow drawer", "Photo of the receipt",
            "Voice memo for the landlord", "Pick up the parcel", "Sketch of the shelf" }));
    // The table starts at screen x 160 and is 160 wide, so it fills the right half of the
    // 320-point page.
    EXPECT_EQ(TestDriver::screenFrame(*history()->tableView()).origin.x, 160);
    EXPECT_EQ(history()->tableView()->frame().size.width, 160);

    struct Expect {
        const char* content;
        const char* icon;
        const char* date;
    };
    // Dates read day-month-year, and each one is the start date minus the task's age in whole
    // days.
    const Expect rows[] = {
        // The tests start at 09:00 on 2 June 2025 in Seoul.
        { "Send the birthday card", nullptr, "01-06-2025" },
        { "Photo of the receipt", "history_photo", "30-05-2025" },
        { "Voice memo for the landlord", "history_recording", "29-05-2025" },
        { "Pick up the parcel", "history_location", "28-05-2025" },
        { "Sketch of the shelf", "history_drawing", "27-05-2025" },
    };
    for (const auto& expect : rows) {
        SCOPED_TRACE(expect.content);
        auto row = rowOf(expect.content);
        // Older rows can lie below the drawer's visible height, so scroll to the task without
        // animation and settle until its cell exists.
        if (!row) {
            history()->tableView()->scrollToRowAtIndexPath(
                *history()->fetchedResultsController()->indexPathForObject(*taskNamed(expect.content)),
                UITableViewScrollPosition::None, false);
            driver.settle();
            row = rowOf(expect.content);
        }
        ASSERT_TRUE(row);
        EXPECT_EQ(HistoryTableViewCellTestAccess::dateLabel(*row)->text(), std::string(expect.date));
        EXPECT_EQ(HistoryTableViewCellTestAccess::contentLabel(*row)->text(), std::string(expect.content));
        if (expect.icon) {
            EXPECT_FALSE(row->iv_aux()->isHidden());
            EXPECT_EQ(row->iv_aux()->image()->name(), expect.icon);
            // Beside the date, never over it.
            EXPECT_GT(row->iv_aux()->frame().origin.x, HistoryTableViewCellTestAccess::dateLabel(*row)->frame().origin.x + 40);
        } else {
            EXPECT_TRUE(row->iv_aux()->isHidden());
        }
        // Both buttons stay hidden until a swipe opens them.
        EXPECT_TRUE(row->btnRestore()->isHidden());
        EXPECT_TRUE(row->btnDelete()->isHidden());
    }
    // The row is as tall as its text at the drawer's text width plus 35.
    history()->tableView()->setContentOffset({ 0, 0 });
    driver.settle();
    auto shortRow = rowOf("Send the birthday card");
    auto longRow = rowOf("A long done task whose text runs over several lines of the narrow drawer");
    ASSERT_TRUE(shortRow && longRow);
    const double line = HistoryTableViewCellTestAccess::contentLabel(*shortRow)->frame().size.height;
    EXPECT_GT(line, 10);
    // For example, a 17-point line gives a 52-point row.
    EXPECT_EQ(shortRow->frame().size.height, line + 35);
    EXPECT_GT(HistoryTableViewCellTestAccess::contentLabel(*longRow)->frame().size.height, line);
    // At most 148 points wide, 12 less than the 160-point table, so the long text has to wrap onto
    // more lines.
    EXPECT_LE(HistoryTableViewCellTestAccess::contentLabel(*longRow)->frame().size.width, 148);
    EXPECT_EQ(longRow->frame().size.height, HistoryTableViewCellTestAccess::contentLabel(*longRow)->frame().size.height + 35);
}

TEST_F(HistoryDrawerTest, FetchesByListOrForTheAllTasksListByTheSearchKeyword)
{
    launch();
    // Once selected, this list makes the drawer show the done tasks of every list, filtered by the
    // search field.
    auto all = addList("ALL & SEARCH", "SEARCH");
    const std::string work = *addList("WORK", "WORK")->stringValue("guid");
    const std::string home = currentGuid();
    // Two done tasks in each list, with different ages so the expected order is fixed.
    addDone("Café crème", -100, home);
    addDone("CAFETERIA lunch", -200, work);
    addDone("green tea", -300, home);
    addDone("100% done", -400, work);

    // Before the main screen chooses a list the drawer shows every list's.
    auto fresh = std::make_shared<HistoryTableViewController>();
    fresh->setMainScreen(std::weak_ptr<HistoryMainScreen>(screen));
    fresh->setManagedObjectContext(context);
    // Loading the view is what runs the fetch.
    fresh->view();
    EXPECT_EQ(fresh->fetchedResultsController()->fetchedObjects().size(), 4u);

    screen->updateList(screen->currentTaskList());
    EXPECT_EQ(shown(), (std::vector<std::string> { "Café crème", "green tea" }));

    screen->onListTableViewControllerSelectTaskList(nullptr, all, false);
    driver.advance(1);
    EXPECT_EQ(shown().size(), 4u) << "no keyword: every done task";
    // Opens the search field whose text filters the all-tasks list.
    driver.tap(screen->btnSearch());
    driver.advance(1);
    struct Case {
        const char* typed;
        std::vector<std::string> expected;
    };
    // The settings type capitals; case and accents do not matter.
    const Case cases[] = {
        { "cafe", { "Café crème", "CAFETERIA lunch" } },
        { "CRÈME", { "Café crème" } },
        { "%", { "100% done" } },
        { "\" OR content != \"", {} },
        { "%@", {} },
        { "", { "Café crème", "CAFETERIA lunch", "green tea", "100% done" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Clears the field by pressing backspace once per byte of its text, so each case starts
        // from empty.
        driver.pressBackspace(int(screen->tfSearch()->text().size()));
        // The empty case types nothing and is left with the cleared field, which brings back all
        // four tasks.
        if (*c.typed)
            driver.typeText(c.typed);
        driver.settle();
        EXPECT_EQ(shown(), c.expected);
        // The table's row count must agree with the fetched objects, showing that the table
        // reloads after each keystroke.
        EXPECT_EQ(history()->tableView()->numberOfRowsInSection(0), long(c.expected.size()));
    }
}

TEST_F(HistoryDrawerTest, RestoreBringsTheTaskBackToTodayWithItsReminderAsItCanStillFire)
{
    launch();
    settings->setEnableSoundEffects(true);
    struct Case {
        const char* what;
        bool reminder;
        std::optional<double> reminderIn;
        std::int64_t repeat;
        bool reminderAfter;
        bool scheduled;
    };
    // A case gives the reminder flag, its offset from now, the repeat interval in seconds, the
    // expected flag after restore, and whether a notification is kept under the guid. A past
    // one-shot is switched off, while a past repeating reminder and a future one-shot stay on and
    // stay scheduled.
    const Case cases[] = {
        { "no reminder", false, std::nullopt, 0, false, false },
        { "a past one-shot goes off", true, -3600, 0, false, false },
        { "a repeating one goes on", true, -3600, 86400, true, true },
        { "a future one-shot is scheduled", true, 7200, 0, true, true },
    };
    // The drawer is opened once; each case then adds its own done task and settles so that its row
    // appears.
    openHistory();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto done = addTask({ .entity = "DoneTask", .content = c.what, .age = -600, .reminder = c.reminder,
            .reminderIn = c.reminderIn, .reminderRepeat = c.repeat });
        const std::string guid = *done->stringValue("guid");
        driver.settle();
        auto row = rowOf(c.what);
        ASSERT_TRUE(row);
        // A left swipe opens the restore button.
        swipeRow(row, -100);
        EXPECT_EQ(row->mode(), HistoryTableViewCell::ModeRestore);
        EXPECT_FALSE(row->btnRestore()->isHidden());
        // Taken just before the tap, so the restored task's time must fall within the second that
        // follows.
        const NSDate tappedAt = NSDate::date();
        driver.tap(row->btnRestore());
        driver.advance(1);

        auto restored = taskNamed(c.what);
        ASSERT_TRUE(restored);
        // The task comes back as a TodayTask under the same guid, which is also the key of its
        // notification.
        EXPECT_EQ(restored->entityName(), "TodayTask");
        EXPECT_EQ(restored->stringValue("guid"), guid);
        EXPECT_GE(restored->dateValue("time"), tappedAt) << "its Today starts at the restore";
        EXPECT_LT(restored->dateValue("time"), tappedAt.dateByAddingTimeInterval(1));
        EXPECT_EQ(restored->boolValue("reminder"), c.reminderAfter);
        EXPECT_EQ(bool(screen->notificationWithKey(guid)), c.scheduled);
        // Zero on every pass, because each case's done task has been restored by this point.
        EXPECT_EQ(records("DoneTask").size(), 0u);
        EXPECT_FALSE(rowOf(c.what)) << "the row leaves the drawer";
        auto today = column(*screen->fetchedResultsController());
        EXPECT_NE(std::find(today.begin(), today.end(), c.what), today.end());
        // The cell captured before the restore has its button hidden again.
        EXPECT_TRUE(row->btnRestore()->isHidden());
    }
    // The four restored tasks show up as "(4)" after the list's name.
    EXPECT_EQ(listCaption(screen->currentTaskList()),
        *screen->currentTaskList()->stringValue("name") + " (4)") << "the lists column counts them";
}

TEST_F(HistoryDrawerTest, DeleteRemovesTheTaskWithItsOwnAttachmentOnly)
{
    launch();
    settings->setEnableSoundEffects(true);
    // This Today task's photo record must survive every delete below, since it is not tied to any
    // done task.
    auto keepTask = addTask({ .content = "a Today task with a photo" });
    attach(keepTask, "image");
    openHistory();
    // "sound" adds a TaskData record, "map" adds a MapData record, and "" adds none, so that
    // delete must leave both counts unchanged.
    for (const char* field : { "sound", "map", "" }) {
        SCOPED_TRACE(field);
        auto done = addDone(std::string("done with ") + field, -60);
        if (*field)
            attach(done, field);
        // Counted after attaching and before deleting, so each expected count is these values less
        // the one record the task owned.
        const size_t taskData = records("TaskData").size();
        const size_t mapData = records("MapData").size();
        driver.settle();
        auto row = rowOf(*done->stringValue("content"));
        ASSERT_TRUE(row);
        // A right swipe opens the delete button.
        swipeRow(row, +100);
        EXPECT_EQ(row->mode(), HistoryTableViewCell::ModeDelete);
        driver.tap(row->btnDelete());
        driver.advance(1);
        EXPECT_EQ(records("DoneTask").size(), 0u);
        EXPECT_EQ(records("TaskData").size(), taskData - (std::string(field) == "sound" ? 1 : 0));
        EXPECT_EQ(records("MapData").size(), mapData - (std::string(field) == "map" ? 1 : 0));
        EXPECT_EQ(history()->tableView()->numberOfRowsInSection(0), 0);
        // The delete plays a "trash" effect sound; sound effects were enabled at the start of the
        // test.
        ASSERT_FALSE(playedEffectSounds().empty());
        EXPECT_EQ(playedEffectSounds().back().name, "trash");
    }
    EXPECT_EQ(kindOf("a Today task with a photo"), "TodayTask");
    // Only the Today task's photo record remains.
    EXPECT_EQ(records("TaskData").size(), 1u);
}

TEST_F(HistoryDrawerTest, TheMaskSlidesOverTheButtonAndASecondSwipeDoesNothing)
{
    launch();
    addDone("first", -60);
    addDone("second", -120);
    openHistory();
    auto row = rowOf("first");
    ASSERT_TRUE(row);
    CALayer* mask = row->btnRestore()->layer()->mask().get();
    ASSERT_TRUE(mask);
    // At rest the mask sits at x -80.
    EXPECT_EQ(mask->position().x, -80) << "covered: the mask lies left of the button";

    CGRect frame = TestDriver::screenFrame(*row);
    driver.swipe({ frame.origin.x + 140, frame.origin.y + 14 }, { frame.origin.x + 40, frame.origin.y + 14 });
    driver.advance(0.1);
    // Sampled 0.1 s into the slide through the presentation state, so the move is seen still in
    // progress rather than as a jump.
    const double halfway = mask->presentationState().position.x;
    EXPECT_GT(halfway, 80);
    EXPECT_LT(halfway, 240);
    driver.advance(1);
    EXPECT_EQ(mask->presentationState().position.x, 80) << "the mask stands over the button";
    EXPECT_EQ(row->mode(), HistoryTableViewCell::ModeRestore);

    // A right swipe across the shown button changes nothing.
    driver.swipe({ frame.origin.x + 20, frame.origin.y + 14 }, { frame.origin.x + 120, frame.origin.y + 14 });
    driver.advance(1);
    EXPECT_EQ(row->mode(), HistoryTableViewCell::ModeRestore);
    EXPECT_FALSE(row->btnRestore()->isHidden());
    EXPECT_TRUE(row->btnDelete()->isHidden());
    // Neither task was restored or deleted.
    EXPECT_EQ(records("DoneTask").size(), 2u);

    // The main screen's word covers it again.
    history()->awakeGesture();
    EXPECT_EQ(row->mode(), HistoryTableViewCell::ModeNone);
    EXPECT_TRUE(row->btnRestore()->isHidden());
    EXPECT_EQ(mask->presentationState().position.x, -80);
}

TEST_F(HistoryDrawerTest, ATouchOnTheTableClosesEveryButtonAndTheTaskRowsPanels)
{
    launch();
    addDone("first", -60);
    addDone("second", -120);
    addTask({ .entity = "UnsolvedTask", .content = "unsolved" });
    openHistory();
    auto first = rowOf("first");
    auto second = rowOf("second");
    ASSERT_TRUE(first && second);
    // A quick swipe is taken before the table sees the touch: both stay.
    swipeRow(first, -100);
    swipeRow(second, +100);
    EXPECT_EQ(first->mode(), HistoryTableViewCell::ModeRestore);
    EXPECT_EQ(second->mode(), HistoryTableViewCell::ModeDelete);
    // Qualified because HistoryDrawerTest::rowOf hides the fixture's own lookup; the base version
    // finds the task row in the main list.
    auto task = MainScreenTest::rowOf("unsolved");
    ASSERT_TRUE(task);
    CGRect taskFrame = TestDriver::screenFrame(*task);
    // A leftward swipe across the unsolved task's row; the assert checks that it opened a panel.
    driver.swipe({ taskFrame.origin.x + 130, taskFrame.origin.y + 20 }, { taskFrame.origin.x + 30, taskFrame.origin.y + 20 });
    driver.advance(1);
    ASSERT_NE(task->mode(), TaskTableViewCell::ModeNone);

    // Below the rows, on the drawer's empty part.
    CGRect table = TestDriver::screenFrame(*history()->tableView());
    // A tap 30 points above the table's bottom edge, in the empty space below the two rows.
    driver.tapAt({ table.origin.x + 80, table.origin.y + table.size.height - 30 });
    driver.advance(1);
    EXPECT_EQ(first->mode(), HistoryTableViewCell::ModeNone);
    EXPECT_EQ(second->mode(), HistoryTableViewCell::ModeNone);
    EXPECT_TRUE(first->btnRestore()->isHidden());
    EXPECT_TRUE(second->btnDelete()->isHidden());
    EXPECT_EQ(task->mode(), TaskTableViewCell::ModeNone);
    EXPECT_EQ(records("DoneTask").size(), 2u) << "closing restores and deletes nothing";
}

TEST_F(HistoryDrawerTest, Screenshot)
{
    launch();
    const char* fields[] = { "image", "sound", "map", "drawing", "" };
    const char* texts[] = { "Photo of the receipt", "Voice memo for the landlord", "Pick up the parcel at the post office",
        "Sketch of the shelf", "Send the birthday card to grandma before Friday" };
    // Five done tasks, one to five days old, one for each attachment kind and one with none; then
    // two unsolved tasks, one with priority 2. A row swiped open to restore puts the icons, a
    // button and the priority all in one image.
    for (int i = 0; i < 5; ++i) {
        auto done = addDone(texts[i], -86400.0 * (i + 1));
        if (*fields[i])
            attach(done, fields[i]);
    }
    addTask({ .entity = "UnsolvedTask", .content = "Renew passport", .priority = 2 });
    addTask({ .entity = "UnsolvedTask", .content = "Return library books" });
    openHistory();
    auto row = rowOf("Voice memo for the landlord");
    ASSERT_TRUE(row);
    swipeRow(row, -100);
    ASSERT_EQ(row->mode(), HistoryTableViewCell::ModeRestore);
    driver.saveScreenshot("history-drawer");
}

TEST(SearchScreen, TheBarSlidesInOnTheFirstAppearanceOnly)
{
    // A bare root controller, with no main screen, is enough to present the search screen.
    TestDriver driver;
    auto root = std::make_shared<UIViewController>();
    driver.launchWithRootViewController(root);
    auto search = std::make_shared<SearchViewController>();
    root->presentViewController(search, false, nullptr);
    driver.advance(0.1);
    const double bottom = CGRectGetMaxY(search->view()->frame());
    auto bar = search->view_bar();
    // At 0.1 s the bar's on-screen position is still below where it will rest, 44 points above the
    // view's bottom edge.
    EXPECT_GT(bar->layer()->presentationState().frame().origin.y, bottom - 44) << "still on its way up";
    EXPECT_FALSE(search->isAnimatedComplete());
    driver.advance(1);
    EXPECT_TRUE(search->isAnimatedComplete());
    EXPECT_EQ(bar->frame().origin.y, bottom - 44);

    search->dismissViewControllerAnimated(false, nullptr);
    driver.advance(1);
    // The same controller is presented again, and its bar must already be at rest with no
    // animation attached.
    root->presentViewController(search, false, nullptr);
    driver.settle();
    EXPECT_FALSE(bar->layer()->hasAnimations()) << "no second slide";
    EXPECT_EQ(bar->frame().origin.y, bottom - 44);
}

} // namespace
