#include "EditorScreenTestSupport.h"

#include "Classes/Editors/AddReminderViewController.h"

// The reminder editor over the main screen: a stored reminder later today,
// repeating daily.
TEST_F(EditorScreenTest, ReminderEditorScreenshot)
{
    auto task = addTask("TodayTask", "screenshot-task", [](NSManagedObject& t) {
        t.setValue("reminder", true);
        t.setValue("remindertime", NSDate(kTestStartTime + 5.5 * 3600));
        t.setValue("reminderrepeat", std::int64_t(AddReminderViewController::kRepeatDay));
    });
    auto editor = std::make_shared<AddReminderViewController>();
    editor->setTask(task);
    editor->view()->layer()->setSpeed(2.5);
    present(editor);
    ASSERT_TRUE(editor->reminderSwitchView()->on());
    ASSERT_TRUE(editor->btn_everyDay()->isSelected());
    ASSERT_EQ(editor->lb_time()->text(), "02:30 PM");
    driver.saveScreenshot("reminder-editor");
}
