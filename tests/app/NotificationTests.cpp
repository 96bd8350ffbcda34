/*
 * Exercises the main screen's local notifications with alerts switched on. It covers per-task
 * reminders whose repeat follows the task's repeat seconds, and the scheduling of all tasks with
 * optional expiry warnings of type "Today". It also covers the cancelling that follows done, the
 * switching off of one-shot reminders already past, and the reminder alert's keep, stop and done
 * answers, which find their task by guid. scheduledFor ties a scheduled notification back to its
 * task through the "taskguid" value in its payload. A last test checks the icon badge and the
 * per-list task counts.
 */
#include "tests/app/MainScreenTestSupport.h"

#include "Platform/Foundation/NSCalendar.h"
#include "Platform/UIKit/UIButton.h"

namespace {

// Reads what the application has scheduled at this moment, so each call reflects every scheduling
// call made before it.
std::vector<std::shared_ptr<UILocalNotification>> scheduled()
{
    return UIApplication::sharedApplication()->scheduledLocalNotifications();
}

// Gives the first scheduled notification whose "taskguid" matches the task's guid, or null when
// none does; if two matched, only the first would be seen.
std::shared_ptr<UILocalNotification> scheduledFor(const std::shared_ptr<NSManagedObject>& task)
{
    for (auto& n : scheduled())
        if (n->userInfoValue("taskguid") == task->stringValue("guid"))
            return n;
    return nullptr;
}

class NotificationTest : public MainScreenTest {
protected:
    void SetUp() override
    {
        MainScreenTest::SetUp();
        // Alerts are switched on before the screen launches; the last step of the second test
        // turns them off to show that the warnings depend on this setting.
        settings->setEnableAlert(true);
        launch();
    }
};

} // namespace

TEST_F(NotificationTest, ReminderRepeatsByCalendarUnitAndCarriesThePayload)
{
    // Each repeat length in seconds and the calendar unit it must map to; 1800 seconds matches no
    // unit and so gives 0, no repeat, as 0 does.
    struct Case {
        std::int64_t seconds;
        unsigned long unit;
    } cases[] = { { 0, 0 }, { 3600, NSCalendarUnitHour }, { 86400, NSCalendarUnitDay },
        { 604800, NSWeekCalendarUnit }, { 2592000, NSCalendarUnitMonth }, { 1800, 0 } };
    for (const auto& c : cases) {
        auto task = addTask({ .content = "remind " + std::to_string(c.seconds), .reminder = true, .reminderIn = 7200,
            .reminderRepeat = c.seconds });
        // The fire date given here must come through unchanged, 7200 seconds after the test's
        // start.
        screen->scheduleNotificationWithReminder(task, NSDate(kTestStartTime + 7200));
        auto n = scheduledFor(task);
        ASSERT_TRUE(n) << c.seconds;
        EXPECT_EQ(n->repeatInterval(), c.unit) << c.seconds;
        EXPECT_EQ(n->fireDate(), NSDate(kTestStartTime + 7200));
        EXPECT_EQ(n->alertBody(), task->stringValue("content"));
        EXPECT_EQ(n->alertAction(), std::string("View Task"));
        EXPECT_EQ(n->soundName(), std::string(UILocalNotificationDefaultSoundName));
        EXPECT_EQ(n->userInfoValue("type"), std::string("Reminder"));
        // Every reminder carries a repeat calendar, even one with no repeat interval.
        EXPECT_TRUE(n->repeatCalendar().has_value());
    }
    // With reminder false there is no notification, even though a reminder time is set.
    auto off = addTask({ .content = "no reminder", .reminder = false, .reminderIn = 7200 });
    screen->scheduleNotificationWithReminder(off, NSDate(kTestStartTime + 7200));
    EXPECT_FALSE(scheduledFor(off));
}

TEST_F(NotificationTest, ScheduleAllAddsTodayWarningsOnlyWhenResigning)
{
    // Added at 09:00 (the test's start) with a day's horizon.
    auto fresh = addTask({ .content = "fresh", .due = 24 });
    // Due 0: per the message below, a locked task has no expiry and so gets no warning.
    auto locked = addTask({ .content = "locked", .due = 0 });
    auto withReminder = addTask({ .content = "with reminder", .due = 24, .reminder = true, .reminderIn = 600 });
    // Created 23.5 hours before the start with a 24-hour horizon, it expires at 09:30, so its
    // warning at 08:30 has already passed.
    auto nearlyOut = addTask({ .content = "nearly out", .due = 24, .age = -86400 + 1800 });
    auto unsolved = addTask({ .entity = "UnsolvedTask", .content = "unsolved", .due = 24 });
    // Past reminders: the one-shot one is dropped, while the daily one is scheduled again.
    auto pastOnce = addTask({ .content = "past once", .reminder = true, .reminderIn = -60 });
    auto pastDaily = addTask({ .content = "past daily", .reminder = true, .reminderIn = -60, .reminderRepeat = 86400 });
    auto done = addTask({ .entity = "DoneTask", .content = "done", .reminder = true, .reminderIn = 600 });

    // true asks for the Today warnings as well as the reminders.
    screen->scheduleNotificationAll(true);
    auto today = scheduledFor(fresh);
    ASSERT_TRUE(today);
    EXPECT_EQ(today->userInfoValue("type"), std::string("Today"));
    // fresh expires 24 hours after 09:00 and its warning fires an hour earlier, 23 * 3600 seconds
    // after the start.
    EXPECT_EQ(today->fireDate(), NSDate(kTestStartTime + 23 * 3600)) << "08:00 the next day";
    EXPECT_EQ(today->repeatInterval(), 0u);
    EXPECT_FALSE(scheduledFor(locked)) << "a locked task never expires";
    EXPECT_EQ(scheduledFor(withReminder)->userInfoValue("type"), std::string("Reminder")) << "one notification a task";
    EXPECT_FALSE(scheduledFor(nearlyOut)) << "its warning time has passed";
    EXPECT_FALSE(scheduledFor(unsolved));
    EXPECT_FALSE(scheduledFor(pastOnce));
    ASSERT_TRUE(scheduledFor(pastDaily)) << "a repeating reminder is scheduled again";
    EXPECT_FALSE(scheduledFor(done));

    // false leaves only the reminders, withReminder and pastDaily, two in all; the warnings from
    // the first call do not survive it.
    screen->scheduleNotificationAll(false);
    for (auto& n : scheduled())
        EXPECT_EQ(n->userInfoValue("type"), std::string("Reminder"));
    EXPECT_EQ(scheduled().size(), 2u);

    settings->setEnableAlert(false);
    screen->scheduleNotificationAll(true);
    EXPECT_FALSE(scheduledFor(fresh)) << "warnings are a setting";
}

TEST_F(NotificationTest, DoneAndDeleteCancelOnlyTheirTasksNotification)
{
    auto a = addTask({ .content = "a", .reminder = true, .reminderIn = 600 });
    auto b = addTask({ .content = "b", .reminder = true, .reminderIn = 900 });
    screen->scheduleNotificationAll(false);
    ASSERT_EQ(scheduled().size(), 2u);
    // Marking a as done moves it to DoneTask and cancels its notification, leaving b's in place.
    screen->doneTaskCell(nullptr, a);
    EXPECT_FALSE(scheduledFor(a));
    EXPECT_TRUE(scheduledFor(b));
    EXPECT_EQ(records("DoneTask").front()->boolValue("reminder"), true) << "the history keeps the flag";
    // Cancelling again for a, which no longer has a notification, removes nothing else.
    screen->cancelNotificationWithTask(a);
    EXPECT_EQ(scheduled().size(), 1u);
}

TEST_F(NotificationTest, PastOneShotRemindersAreSwitchedOff)
{
    auto pastOnce = addTask({ .content = "past once", .reminder = true, .reminderIn = -1 });
    auto pastDaily = addTask({ .content = "past daily", .reminder = true, .reminderIn = -1, .reminderRepeat = 86400 });
    auto future = addTask({ .content = "future", .reminder = true, .reminderIn = 60 });
    auto done = addTask({ .entity = "DoneTask", .content = "done", .reminder = true, .reminderIn = -1 });
    // On without a time: nothing there could have passed.
    auto noTime = addTask({ .content = "no time", .reminder = true });
    ASSERT_FALSE(noTime->dateValue("remindertime"));
    // Only the past one-shot reminder on an open task is switched off; repeating, future, timeless
    // and DoneTask reminders stay on.
    screen->processPastReminder();
    EXPECT_EQ(noTime->boolValue("reminder"), true);
    EXPECT_EQ(pastOnce->boolValue("reminder"), false);
    EXPECT_EQ(pastDaily->boolValue("reminder"), true);
    EXPECT_EQ(future->boolValue("reminder"), true);
    EXPECT_EQ(done->boolValue("reminder"), true);
    // The changes are saved, not left pending in the context.
    EXPECT_FALSE(context->hasChanges());
}

TEST_F(NotificationTest, ReminderAlertAnswersLookTheTaskUpByGuid)
{
    auto daily = addTask({ .content = "daily", .reminder = true, .reminderIn = 60, .reminderRepeat = 86400 });
    auto once = addTask({ .content = "once", .reminder = true, .reminderIn = 60 });
    screen->scheduleNotificationAll(false);
    // Keep on a repeating reminder leaves it on.
    screen->onReminderAlertViewControllerKeepWithTask(nullptr, *daily->stringValue("guid"));
    EXPECT_EQ(daily->boolValue("reminder"), true);
    screen->onReminderAlertViewControllerKeepWithTask(nullptr, *once->stringValue("guid"));
    // Keeping a one-shot reminder turns it off and removes its notification; the task is looked up
    // again by name to read the result.
    EXPECT_EQ(taskNamed("once")->boolValue("reminder"), false);
    EXPECT_FALSE(scheduledFor(once));

    // Unknown guids are ignored: neither answer adds or removes a record.
    screen->onReminderAlertViewControllerStopWithTask(nullptr, "no-such-guid");
    screen->onReminderAlertViewControllerDoneWithTask(nullptr, "no-such-guid");
    EXPECT_EQ(records("Task").size(), 2u);

    // The alert stays up while the expiry pass replaces the record.
    const std::string guid = *daily->stringValue("guid");
    // Moving the task's time two days back and running the timer's pass turns it into an
    // UnsolvedTask record.
    daily->setValueForKey("time", NSDate(kTestStartTime - 2 * 86400));
    mgr->save();
    screen->updateTimerFireMethod(nullptr);
    ASSERT_EQ(kindOf("daily"), "UnsolvedTask");
    // The guid read before the pass still reaches the replacing record, which becomes a DoneTask
    // with its reminder off.
    screen->onReminderAlertViewControllerDoneWithTask(nullptr, guid);
    auto doneTask = taskNamed("daily");
    ASSERT_TRUE(doneTask);
    EXPECT_EQ(doneTask->entityName(), "DoneTask");
    EXPECT_EQ(doneTask->boolValue("reminder"), false);
    EXPECT_EQ(records("Task").size(), 2u);
}

TEST_F(MainScreenTest, BadgeCountsTodayTasksOnlyAndFollowsTheSetting)
{
    launch();
    for (int i = 0; i < 3; ++i)
        addTask({ .content = "today " + std::to_string(i) });
    for (int i = 0; i < 5; ++i)
        addTask({ .entity = "UnsolvedTask", .content = "unsolved " + std::to_string(i) });
    settings->setEnableBadge(true);
    screen->updateTodayBadge();
    // Only the three Today tasks count toward the badge; the five unsolved ones do not.
    EXPECT_EQ(UIApplication::sharedApplication()->applicationIconBadgeNumber(), 3);
    // The top guide counts as seen here, so its button stays transparent.
    EXPECT_TRUE(settings->isTopSwipeGuide());
    EXPECT_EQ(screen->btn_firstPopup1()->alpha(), 0);
    settings->setEnableBadge(false);
    screen->updateTodayBadge();
    EXPECT_EQ(UIApplication::sharedApplication()->applicationIconBadgeNumber(), 0);

    // A null list gives 3, the Today tasks so far. A new list starts at 0 and gains one with its
    // own task, and the ALL list of type SEARCH counts across lists: 3 + 1 = 4.
    EXPECT_EQ(screen->todayTaskCountWithList(nullptr), 3);
    EXPECT_EQ(screen->unsolvedTaskCountWithList(screen->currentTaskList()), 5);
    auto other = addList("OTHER", "WORK");
    EXPECT_EQ(screen->todayTaskCountWithList(other), 0);
    addTask({ .content = "elsewhere" }, *other->stringValue("guid"));
    EXPECT_EQ(screen->todayTaskCountWithList(other), 1);
    EXPECT_EQ(screen->todayTaskCountWithList(addList("ALL", "SEARCH")), 4);
}
