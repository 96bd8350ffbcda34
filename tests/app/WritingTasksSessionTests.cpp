/*
 * Drives the whole application through its screens as a person would: settings from an earlier
 * run, a first task with a due horizon, priority and reminder, the first-task guide, two more
 * tasks, then an edit, a note and a move from the long-hold menu, one task done and one deleted.
 * After each tap the driver advances the virtual clock by a second so presentations and animations
 * finish before the next step. The application then relaunches on the same files, and the stored
 * records, the settings and the scheduled notifications are checked against values captured before
 * the restart, such as the reminder time and the target list's guid.
 */
#include "SessionTestSupport.h"

#include "Classes/Editors/AddNoteViewController.h"
#include "Classes/Editors/AddReminderViewController.h"
#include "Classes/Editors/AddTextViewController.h"
#include "Classes/MainScreen/FirstGuideViewController.h"
#include "Classes/MainScreen/TaskLongHoldViewController.h"
#include "Classes/MainScreen/TaskTableViewCell.h"
#include "Platform/UIKit/UIDatePicker.h"
#include "Platform/UIKit/UIScrollView.h"
#include "Platform/UIKit/UITextView.h"
#include "support/AppTestAccess.h"
#include "support/UIKitTestAccess.h"

namespace {

// New tasks through the text editor, edits from the long-hold menu, a move,
// a done and a delete; then the application starts again on the same files.
class WritingTasksSessionTest : public SessionTest { };

TEST_F(WritingTasksSessionTest, TasksWrittenEditedMovedDoneAndDeletedAreThereAfterARestart)
{
    // Settings are saved before launch so the application reads them when it starts.
    AppDelegateTest::settingsOfAnEarlierRun();
    AppDelegateTest::settings()->setIsAllCaps(false);
    AppDelegateTest::settings()->save();
    launch();
    // Taken before the reminder is picked, so the picked time can be checked to lie after it.
    const NSDate started = NSDate::date();

    // The first task: a week's horizon on the dial, yellow, a reminder an
    // hour on.
    auto editor = startTask("Buy milk");
    ASSERT_TRUE(editor) << driver->dumpViewTree();
    // The drag runs at the dial's mid-height from just inside its left edge to three sevenths of
    // its width; the stored due value is expected to be 168.
    CGRect dial = TestDriver::screenFrame(*editor->viewDue());
    const double dialY = dial.origin.y + dial.size.height / 2;
    driver->dragAlong({ { dial.origin.x + 4, dialY }, { dial.origin.x + dial.size.width * 3 / 7, dialY } }, 0.4);
    driver->advance(1);
    // One tap on the priority button; the stored priority is expected to be 1.
    driver->tap(editor->btn_priority());
    driver->advance(1);
    driver->tap(editor->btn_reminder());
    driver->advance(1);
    auto reminder = std::dynamic_pointer_cast<AddReminderViewController>(editor->presentedViewController());
    ASSERT_TRUE(reminder) << driver->dumpViewTree();
    auto picker = reminder->datePicker();
    CGRect pickerFrame = TestDriver::screenFrame(*picker);
    // The tap lands in component 1 of the picker, one row height below the middle of the selection
    // band, so the next row of that component is picked.
    driver->tapAt({ pickerFrame.origin.x + CGRectGetMidX(UIDatePickerTestAccess::rectForComponent(*picker, 1)),
        pickerFrame.origin.y + CGRectGetMidY(UIDatePickerTestAccess::selectionBandRect(*picker))
            + UIDatePicker::kRowHeight });
    driver->advance(1);
    const NSDate remindAt = picker->date();
    EXPECT_GT(remindAt, started);
    driver->tap(reminder->btn_done());
    driver->advance(1);
    driver->tap(editor->btn_add());
    driver->advance(1);
    EXPECT_EQ(screen()->presentedViewController(), nullptr);

    // The very first task brings the guide; the person closes it.
    std::shared_ptr<FirstGuideViewController> guide;
    // If several guides were children, the last one found is used.
    for (auto& child : screen()->childViewControllers())
        if (auto shown = std::dynamic_pointer_cast<FirstGuideViewController>(child))
            guide = shown;
    ASSERT_TRUE(guide) << driver->dumpViewTree();
    driver->tap(FirstGuideViewControllerTestAccess::closeButton(*guide));
    driver->advance(1);

    for (const char* text : { "Call mom", "Old idea" }) {
        auto next = startTask(text);
        ASSERT_TRUE(next);
        driver->tap(next->btn_add());
        driver->advance(1);
    }
    ASSERT_TRUE(rowOf("Call mom") && rowOf("Old idea")) << driver->dumpViewTree();

    // Its text and its note, from the long-hold menu.
    auto menu = holdRow("Buy milk");
    ASSERT_TRUE(menu) << driver->dumpViewTree();
    driver->tap(menu->btn_edit());
    driver->advance(1);
    // Editing from the long-hold menu presents the text editor in edit mode with the current text,
    // so typing appends " and eggs".
    auto edit = std::dynamic_pointer_cast<AddTextViewController>(screen()->presentedViewController());
    ASSERT_TRUE(edit);
    EXPECT_TRUE(edit->editmode());
    driver->typeText(" and eggs");
    driver->tap(edit->btn_add());
    driver->advance(1);
    ASSERT_TRUE(rowOf("Buy milk and eggs")) << driver->dumpViewTree();

    menu = holdRow("Buy milk and eggs");
    ASSERT_TRUE(menu);
    driver->tap(menu->btn_note());
    driver->advance(1);
    ASSERT_TRUE(std::dynamic_pointer_cast<AddNoteViewController>(screen()->presentedViewController()));
    driver->typeText("Oat milk");
    driver->tapAccessibilityLabel("Save");
    driver->advance(1);
    EXPECT_EQ(screen()->presentedViewController(), nullptr);

    // To another list, through the move strip.
    menu = holdRow("Buy milk and eggs");
    ASSERT_TRUE(menu);
    driver->tap(menu->btn_move());
    driver->advance(1);
    std::shared_ptr<UIView> firstList;
    // The first button in the move strip is taken; its tag indexes the menu's datas() to find the
    // target list, whose guid is compared after the restart.
    for (auto& view : menu->strip()->subviews())
        if (std::dynamic_pointer_cast<UIButton>(view) && !firstList)
            firstList = view;
    ASSERT_TRUE(firstList);
    const std::string targetGuid = menu->datas().at(firstList->tag()).taskList->stringValue("guid").value_or("");
    driver->tap(firstList);
    driver->advance(1);
    EXPECT_FALSE(rowOf("Buy milk and eggs")) << "gone from the current list's columns";

    // One done, one deleted.
    swipeRow("Call mom", 70);
    driver->tapAccessibilityLabel(TaskTableViewCell::kDoneLabel);
    driver->advance(1);
    swipeRow("Old idea", -70);
    driver->tapAccessibilityLabel(TaskTableViewCell::kDeleteLabel);
    driver->advance(1);
    driver->tapText("DELETE");
    driver->advance(1);

    relaunch();

    auto task = stored("Buy milk and eggs");
    ASSERT_TRUE(task);
    EXPECT_TRUE(task->isEntity("TodayTask"));
    EXPECT_EQ(task->stringValue("list"), targetGuid);
    EXPECT_EQ(task->stringValue("note"), "Oat milk");
    EXPECT_EQ(task->intValue("priority"), 1);
    EXPECT_EQ(task->intValue("due"), 168);
    EXPECT_EQ(task->boolValue("reminder"), true);
    EXPECT_EQ(task->dateValue("remindertime"), remindAt);
    auto done = stored("Call mom");
    ASSERT_TRUE(done);
    EXPECT_TRUE(done->isEntity("DoneTask"));
    EXPECT_FALSE(stored("Old idea"));
    // Three tasks were written, and the guide flag is still set after the guide was shown and
    // closed.
    EXPECT_EQ(AppDelegateTest::settings()->taskCount(), 3);
    EXPECT_TRUE(AppDelegateTest::settings()->isFirstTaskGuide());

    // Exactly one notification is scheduled after the restart, the moved task's reminder.
    std::vector<std::string> reminders;
    for (auto& n : UIApplication::sharedApplication()->scheduledLocalNotifications())
        reminders.push_back(n->userInfoValue("taskguid").value_or("?"));
    EXPECT_EQ(reminders, std::vector<std::string> { task->stringValue("guid").value_or("") });

    // The moved task lives in another list, so that list is selected before its row is looked for.
    screen()->onListTableViewControllerSelectTaskList(nullptr, screen()->taskListFromTask(task), false);
    driver->settle();
    EXPECT_TRUE(rowOf("Buy milk and eggs")) << driver->dumpViewTree();
}

} // namespace
