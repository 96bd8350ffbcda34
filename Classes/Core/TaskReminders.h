#pragma once

#include "Platform/Foundation/NSDate.h"

#include <memory>
#include <string>

class CoreObjectMgr;
class NSManagedObject;
class UILocalNotification;

// The tasks' reminders and the Today count: the notification of a task's
// reminder, the warning before a Today task runs out, the counts of open
// tasks and the icon badge. Notifications name their task by guid.
class TaskReminders {
public:
    explicit TaskReminders(std::shared_ptr<CoreObjectMgr> store);

    // The Today and Unsolved tasks of the list (every list for nullptr or
    // the "ALL & SEARCH" list).
    long todayTaskCountWithList(const std::shared_ptr<NSManagedObject>& taskList) const;
    long unsolvedTaskCountWithList(const std::shared_ptr<NSManagedObject>& taskList) const;
    // The Today count on the icon (0 while the badge is off); returns the
    // number of open tasks, Today and Unsolved.
    long updateTodayBadge() const;

    // The task's reminder at `date`, repeating as the task says; nothing
    // for a task whose reminder is off.
    void scheduleNotificationWithReminder(const std::shared_ptr<NSManagedObject>& task, const NSDate& date) const;
    // The warning `interval` seconds before the Today task runs out, while
    // the alerts are on and the task has a horizon and no reminder.
    void scheduleNotificationWithToday(const std::shared_ptr<NSManagedObject>& task, NSTimeInterval interval) const;
    std::shared_ptr<UILocalNotification> notificationWithKey(const std::string& guid) const;
    void cancelNotificationWithTask(const std::shared_ptr<NSManagedObject>& task) const;
    void resetNotification() const;
    // Every notification again from the store: the reminders still to come
    // (and repeating ones) and, with `withToday`, the warnings of the Today
    // tasks that have more than an hour left.
    void scheduleNotificationAll(bool withToday) const;
    // One-shot reminders whose time has passed are switched off (saved).
    void processPastReminder() const;
    // Whether the task's reminder is on, one-shot and past at `now`.
    static bool isPastOneShotReminder(const NSManagedObject& task, NSDate now);

private:
    long countTasks(const char* entity, const std::shared_ptr<NSManagedObject>& taskList) const;

    std::shared_ptr<CoreObjectMgr> _store;
};
