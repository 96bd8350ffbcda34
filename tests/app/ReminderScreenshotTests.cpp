#include "EditorScreenTestSupport.h"

#include "Classes/Editors/AddReminderViewController.h"
#include "Platform/UIKit/UIDatePicker.h"

namespace {

// The reminder editor over the main screen: a stored reminder later today,
// repeating daily.
std::shared_ptr<AddReminderViewController> openDailyReminder(EditorScreenTest& test)
{
    auto task = EditorScreenTest::addTask("TodayTask", "screenshot-task", [](NSManagedObject& t) {
        t.setValue("reminder", true);
        t.setValue("remindertime", NSDate(kTestStartTime + 5.5 * 3600));
        t.setValue("reminderrepeat", std::int64_t(AddReminderViewController::kRepeatDay));
    });
    auto editor = std::make_shared<AddReminderViewController>();
    editor->setTask(task);
    editor->view()->layer()->setSpeed(2.5);
    test.present(editor);
    EXPECT_TRUE(editor->reminderSwitchView()->on());
    EXPECT_TRUE(editor->btn_everyDay()->isSelected());
    EXPECT_EQ(editor->lb_time()->text(), "02:30 PM");
    return editor;
}

} // namespace

TEST_F(EditorScreenTest, ReminderEditorScreenshot)
{
    openDailyReminder(*this);
    driver.saveScreenshot("reminder-editor");
}

TEST_F(EditorScreenTest, ReminderEditorWithoutStatusBarScreenshot)
{
    UIApplication::sharedApplication()->setStatusBarHidden(true);
    auto editor = openDailyReminder(*this);
    // The extra height goes to both sides of the wheels; the panel keeps to
    // the bottom.
    CGRect picker = TestDriver::screenFrame(*editor->datePicker());
    EXPECT_EQ(picker, CGRectMake(0, 114, 320, 216));
    EXPECT_EQ(CGRectGetMaxY(TestDriver::screenFrame(*editor->btn_everyHour())), 480 - 12);
    driver.saveScreenshot("reminder-editor-full-height");
}
