/*
 * Exercises how the main screen turns a task into a stored one: commit() starts a new task in the
 * screen's scratch context, fills it as an editor would and calls finishTaskWithController, after
 * which the task lives in the main context and the scratch context is gone. Other tests cover
 * cancelling new tasks of each kind, editing, reminder answers and notes, and check the store,
 * scheduled local notifications, the badge, the task counter, the first-task guide and the row
 * flash. Badges are turned on in SetUp, and time moves only through driver.advance, so flash and
 * drawer timings are checked at exact moments.
 */
#include "tests/app/MainScreenTestSupport.h"

#include "Classes/Core/UIViewControllerPopup.h"
#include "Classes/Editors/AddReminderViewController.h"
#include "Classes/MainScreen/FirstGuideViewController.h"
#include "support/AppTestAccess.h"

#include <cstdint>

namespace {

// Pending local notifications, read fresh on each call.
std::vector<std::shared_ptr<UILocalNotification>> scheduled()
{
    return UIApplication::sharedApplication()->scheduledLocalNotifications();
}

long badge()
{
    return UIApplication::sharedApplication()->applicationIconBadgeNumber();
}

class TaskCommitTest : public MainScreenTest {
protected:
    void SetUp() override
    {
        MainScreenTest::SetUp();
        // With the badge on, commits change the icon badge number, and the tests can check it.
        settings->setEnableBadge(true);
    }

    void launchSettled()
    {
        launch();
        driver.settle();
    }

    // A new text task written as the text editor writes it, then committed.
    // Returns the task's guid: the scratch record does not outlive the
    // commit.
    std::string commit(const std::string& content, std::optional<double> reminderIn = std::nullopt)
    {
        auto made = ZUMIViewControllerTestAccess::startNewTask(*screen, NewTaskKind::Text);
        // The new task is expected in the scratch context, not the main one.
        EXPECT_EQ(made.task->managedObjectContext(), screen->addingManagedObjectContext().get());
        made.task->setValue("content", content);
        made.task->setValue("time", NSDate::date());
        made.task->setValue("modifiedtime", NSDate::date());
        if (reminderIn) {
            made.task->setValue("reminder", true);
            made.task->setValue("remindertime", NSDate::date().dateByAddingTimeInterval(*reminderIn));
        }
        screen->finishTaskWithController(nullptr, made.task);
        return made.task->stringValue("guid").value_or("");
    }

    std::shared_ptr<FirstGuideViewController> guide()
    {
        for (auto& child : screen->childViewControllers())
            if (auto shown = std::dynamic_pointer_cast<FirstGuideViewController>(child))
                return shown;
        return nullptr;
    }

    // Whether the row is in its flash (faded content, grown card).
    bool isFlashing(const std::string& content)
    {
        auto row = rowOf(content);
        // A row counts as flashing while its content view is fully transparent.
        return row && row->viewContent()->alpha() == 0;
    }

};

// Commits one plain task and one with a reminder an hour away; only the second schedules a
// notification, and the badge and the today table both end at 2.
TEST_F(TaskCommitTest, CommitInsertsTheRowThroughTheMergeAndSchedulesOnlyAReminderThatIsOn)
{
    settings->setIsFirstTaskGuide(true);
    launch();
    driver.settle();
    struct Case {
        const char* content;
        std::optional<double> reminderIn;
        size_t notifications;
    };
    for (const Case& c : { Case { "Plain task", std::nullopt, 0 }, Case { "With reminder", 3600, 1 } }) {
        SCOPED_TRACE(c.content);
        // Cleared on each pass, so the count below comes from this commit alone.
        UIApplication::sharedApplication()->cancelAllLocalNotifications();
        const std::string guid = commit(c.content, c.reminderIn);

        // Already in the column, before any run-loop turn: the did-save
        // notification was merged into the main context during the save.
        auto shown = column(*screen->fetchedResultsController());
        EXPECT_NE(std::find(shown.begin(), shown.end(), c.content), shown.end());
        EXPECT_EQ(screen->addingManagedObjectContext(), nullptr) << "the scratch context is dropped";
        auto stored = taskNamed(c.content);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->managedObjectContext(), context.get());
        EXPECT_EQ(stored->stringValue("guid"), guid);

        auto pending = scheduled();
        ASSERT_EQ(pending.size(), c.notifications);
        if (!pending.empty()) {
            EXPECT_EQ(pending[0]->userInfoValue("taskguid"), guid);
            EXPECT_EQ(pending[0]->userInfoValue("type"), "Reminder");
            // The fire date equals now plus 3600, because the driver's clock has not been advanced
            // since the commit.
            EXPECT_EQ(pending[0]->fireDate(), NSDate::date().dateByAddingTimeInterval(3600));
        }
    }
    EXPECT_EQ(badge(), 2);
    EXPECT_EQ(screen->tableViewToday()->numberOfRowsInSection(0), 2);
}

// The counter grows by one per commit up to 0x3FFFFFFF: 0 becomes 1, 0x3FFFFFFE becomes
// 0x3FFFFFFF, and at 0x3FFFFFFF it stays.
TEST_F(TaskCommitTest, TaskCounterCountsCommitsAndStopsAtItsLimit)
{
    settings->setIsFirstTaskGuide(true);
    launch();
    driver.settle();
    struct Case {
        std::int32_t before, after;
    };
    for (const Case& c : { Case { 0, 1 }, Case { 0x3FFFFFFE, 0x3FFFFFFF }, Case { 0x3FFFFFFF, 0x3FFFFFFF } }) {
        SCOPED_TRACE(c.before);
        settings->setTaskCount(c.before);
        commit("counted");
        EXPECT_EQ(settings->taskCount(), c.after);
        // Drops the shared settings so the next read loads them from disk, proving the count was
        // saved; the fixture's pointer then moves to the new shared object for the next case.
        ConfigureInfo::resetShared();
        EXPECT_EQ(ConfigureInfo::shareAppConfigureInfo()->taskCount(), c.after) << "saved with the settings";
        settings = ConfigureInfo::shareAppConfigureInfo();
    }
}

// With the guide flag unset, the first commit shows the guide without an action popup, animating
// for 0.5 s, and sets the flag; the history drawer at offset 320 slides back to 160.
TEST_F(TaskCommitTest, FirstTaskGuideShowsOnceForTheVeryFirstTask)
{
    launch();
    driver.settle();
    screen->viewContent()->setContentOffset(CGPoint { 320, 0 });
    commit("first");
    auto shown = guide();
    ASSERT_TRUE(shown) << driver.dumpViewTree();
    EXPECT_FALSE(actionPopup(*shown));
    EXPECT_DOUBLE_EQ(animationDuration(*shown), 0.5);
    EXPECT_TRUE(settings->isFirstTaskGuide());
    driver.advance(1);
    EXPECT_EQ(screen->viewContent()->contentOffset(), (CGPoint { 160, 0 })) << "the history drawer gives way";

    driver.tap(FirstGuideViewControllerTestAccess::closeButton(*shown));
    driver.advance(1);
    EXPECT_FALSE(guide()) << "its close button hides it";

    // Gone again, the store is as empty as before; the guide does not return.
    screen->deleteWithTask(taskNamed("first"));
    mgr->save();
    commit("second");
    driver.advance(1);
    EXPECT_FALSE(guide());
}

// An existing unsolved task means the commit does not count as the first: no guide appears and the
// flag stays unset; once both tasks are deleted, the next commit shows the guide.
TEST_F(TaskCommitTest, FirstTaskGuideWaitsWhileAnUnsolvedTaskExists)
{
    launch();
    driver.settle();
    auto unsolved = addTask({ .entity = "UnsolvedTask", .content = "old" });
    commit("first today");
    driver.advance(1);
    EXPECT_FALSE(guide());
    EXPECT_FALSE(settings->isFirstTaskGuide());

    screen->deleteWithTask(taskNamed("old"));
    screen->deleteWithTask(taskNamed("first today"));
    mgr->save();
    commit("later");
    driver.advance(1);
    EXPECT_TRUE(guide());
}

// For each drawer position, the caption shows the list name with the running count, e.g. "name
// (2)" after the second commit. The flash starts between 0.25 s and 0.35 s and is over a second
// later. An open lists drawer at 0 moves to the columns at 160, while the other positions stay.
TEST_F(TaskCommitTest, CommitRedrawsTheListFlashesTheRowAndClosesOnlyTheListsDrawer)
{
    settings->setIsFirstTaskGuide(true);
    launchSettled();
    struct Case {
        const char* content;
        double offsetBefore, offsetAfter;
    };
    const std::string name = screen->currentTaskList()->stringValue("name").value_or("?");
    int count = 0;
    for (const Case& c : { Case { "lists open", 0, 160 }, Case { "columns", 160, 160 }, Case { "history open", 320, 320 } }) {
        SCOPED_TRACE(c.content);
        screen->viewContent()->setContentOffset(CGPoint { c.offsetBefore, 0 });
        commit(c.content);
        EXPECT_EQ(listCaption(screen->currentTaskList()), name + " (" + std::to_string(++count) + ")");
        driver.advance(0.25);
        EXPECT_FALSE(isFlashing(c.content));
        driver.advance(0.1);
        EXPECT_TRUE(isFlashing(c.content)) << "0.3 s after the commit";
        driver.advance(1);
        EXPECT_FALSE(isFlashing(c.content));
        EXPECT_EQ(screen->viewContent()->contentOffset().x, c.offsetAfter);
    }
}

TEST_F(TaskCommitTest, AbandonedTasksOfEveryKindLeaveNothingInTheStore)
{
    launch();
    driver.settle();
    struct Case {
        NewTaskKind kind;
        const char* field;
        const char* entity;
    };
    // Each attachment kind names the task field that holds the attachment's guid and the
    // attachment's entity; a text task has neither.
    const Case cases[] = {
        { NewTaskKind::Text, nullptr, nullptr },
        { NewTaskKind::Voice, "sound", "TaskData" },
        { NewTaskKind::Photo, "image", "TaskData" },
        { NewTaskKind::Drawing, "drawing", "TaskData" },
        { NewTaskKind::Place, "map", "MapData" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field ? c.field : "text");
        auto made = ZUMIViewControllerTestAccess::startNewTask(*screen, c.kind);
        ASSERT_TRUE(made.task);
        EXPECT_TRUE(made.task->isEntity("TodayTask"));
        EXPECT_EQ(made.task->stringValue("list"), screen->currentTaskList()->stringValue("guid"));
        // New tasks start with a due value of 24.
        EXPECT_EQ(made.task->intValue("due"), 24);
        const std::string guid = made.task->stringValue("guid").value_or("");
        EXPECT_FALSE(guid.empty());
        if (c.entity) {
            ASSERT_TRUE(made.attachment);
            EXPECT_TRUE(made.attachment->isEntity(c.entity));
            EXPECT_EQ(made.attachment->managedObjectContext(), screen->addingManagedObjectContext().get());
            EXPECT_EQ(made.attachment->stringValue("guid"), guid);
            EXPECT_EQ(made.task->stringValue(c.field), guid);
        } else {
            EXPECT_FALSE(made.attachment);
        }
        std::weak_ptr<NSManagedObjectContext> scratch = screen->addingManagedObjectContext();
        // Drops the test's own references first, so the weak pointer can expire only if the screen
        // let go as well.
        made = {};
        screen->cancelTaskWithController(nullptr, nullptr);
        EXPECT_TRUE(scratch.expired()) << "nothing holds the scratch context any more";
        // Nothing of any of these entities reached the store.
        for (const char* entity : { "Task", "TaskData", "MapData" })
            EXPECT_TRUE(records(entity).empty()) << entity;
    }

    // Starting another task lets go of the one not finished.
    ZUMIViewControllerTestAccess::startNewTask(*screen, NewTaskKind::Place);
    std::weak_ptr<NSManagedObjectContext> first = screen->addingManagedObjectContext();
    ZUMIViewControllerTestAccess::startNewTask(*screen, NewTaskKind::Text);
    EXPECT_TRUE(first.expired());
}

// Editing an existing task saves at once and swaps its old 600 s reminder for the new 7200 s one.
// It leaves the badge and the counter as they were, flashes the row about 0.31 s later, and moves
// the lists drawer from 0 to 160.
TEST_F(TaskCommitTest, EditedTaskIsSavedAndRescheduledWithoutCountingAsNew)
{
    settings->setIsFirstTaskGuide(true);
    settings->setTaskCount(7);
    launchSettled();
    auto task = addTask({ .content = "before", .reminder = true, .reminderIn = 600 });
    // Schedules the task's reminder so there is an old notification to replace.
    screen->scheduleNotificationAll(false);
    const long badgeBefore = badge();
    screen->viewContent()->setContentOffset(CGPoint { 0, 0 });

    task->setValue("content", "after");
    task->setValue("remindertime", NSDate::date().dateByAddingTimeInterval(7200));
    screen->updateTaskWithController(nullptr, task);
    EXPECT_FALSE(context->hasChanges()) << "saved";
    auto pending = scheduled();
    ASSERT_EQ(pending.size(), 1u) << "the old reminder gives way to the new one";
    EXPECT_EQ(pending[0]->fireDate(), NSDate::date().dateByAddingTimeInterval(7200));
    EXPECT_EQ(badge(), badgeBefore);
    EXPECT_EQ(settings->taskCount(), 7);
    driver.advance(0.31);
    EXPECT_TRUE(isFlashing("after"));
    driver.advance(1);
    EXPECT_EQ(screen->viewContent()->contentOffset().x, 160);
}

TEST_F(TaskCommitTest, ReminderEditorAnswersStoreTheSwitchAndRepeatAndReschedule)
{
    launch();
    driver.settle();
    auto task = addTask({ .content = "call", .reminder = true, .reminderIn = 600, .reminderRepeat = 3600 });
    screen->scheduleNotificationAll(false);
    ASSERT_EQ(scheduled().size(), 1u);
    struct Case {
        const char* name;
        bool on;
        long repeat;
        size_t notifications;
    };
    // "off" clears the reminder and any pending notification; "daily" stores 86400 as the repeat
    // and schedules one notification that repeats every day.
    for (const Case& c : { Case { "off", false, 0, 0 }, Case { "daily", true, 86400, 1 } }) {
        SCOPED_TRACE(c.name);
        auto editor = std::make_shared<AddReminderViewController>();
        editor->setTask(task);
        screen->presentViewController(editor, true, nullptr);
        driver.advance(1);
        // Answers as the editor would, while the editor is presented, so its dismissal and the
        // flash that follows can be timed.
        screen->updateReminder(editor.get(), task, c.on, c.repeat);
        EXPECT_FALSE(context->hasChanges());
        EXPECT_EQ(task->boolValue("reminder"), c.on);
        EXPECT_EQ(task->intValue("reminderrepeat"), c.repeat);
        ASSERT_EQ(scheduled().size(), c.notifications);
        if (c.notifications) {
            EXPECT_EQ(scheduled()[0]->repeatInterval(), NSCalendarUnitDay);
        }
        // Just past the modal transition, the editor is gone and the flash has not started; 0.3 s
        // later it has.
        driver.advance(UIViewController::kModalTransitionDuration + 0.05);
        EXPECT_EQ(screen->presentedViewController(), nullptr);
        EXPECT_FALSE(isFlashing("call"));
        driver.advance(0.3);
        EXPECT_TRUE(isFlashing("call")) << "0.3 s after the editor has gone";
        driver.advance(1);
    }

    auto editor = std::make_shared<AddReminderViewController>();
    editor->setTask(task);
    screen->presentViewController(editor, true, nullptr);
    driver.advance(1);
    // Closing without an answer only dismisses the editor.
    screen->closeReminder(editor.get());
    driver.advance(1);
    EXPECT_EQ(screen->presentedViewController(), nullptr);
    EXPECT_EQ(task->boolValue("reminder"), true) << "closing changes nothing";
}

// The note handler saves the note already set on the task and flashes its row about 0.31 s later.
TEST_F(TaskCommitTest, SavedNoteIsStoredAndItsTaskFlashes)
{
    launch();
    driver.settle();
    auto task = addTask({ .content = "with note" });
    task->setValue("note", "bring the receipt");
    screen->onNoteViewControllerTask(nullptr, task, "bring the receipt");
    EXPECT_FALSE(context->hasChanges());
    driver.advance(0.31);
    EXPECT_TRUE(isFlashing("with note"));
}

} // namespace
