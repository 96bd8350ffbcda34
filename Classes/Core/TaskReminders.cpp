/*
 * Schedules and cancels the local notifications for tasks and sets the app badge from counts in
 * the store. A Reminder notification fires at the task's reminder time and repeats by a calendar
 * unit. A Today notification fires ahead of the end of the task's due horizon, only while alerts
 * are enabled and the task has no reminder on. Each notification carries the task guid in its user
 * info, and lookups scan the scheduled list for it. scheduleNotificationAll cancels everything and
 * rebuilds from the store; processPastReminder switches off one-shot reminders that have passed
 * and saves.
 */
#include "Classes/Core/TaskReminders.h"

#include "Classes/Core/ConfigureInfo.h"
#include "Classes/Core/CoreObjectMgr.h"
#include "Classes/Core/ZUMIModel.h"
#include "Platform/CoreData/NSManagedObjectContext.h"
#include "Platform/Foundation/NSCalendar.h"
#include "Platform/Foundation/NSTimeZone.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UILocalNotification.h"

#include <cstdint>

namespace {

constexpr const char* kTaskGuidKey = "taskguid";
constexpr const char* kTypeKey = "type";
// The application ships no strings table, so the lookup of this key gives
// the key itself.
constexpr const char* kViewTaskAction = "View Task";

// Keeps the low 32 bits as a signed value, so 2^31 seconds becomes -2^31.
std::int32_t int32Wrapped(std::int64_t value)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

// The calendar unit a stored repeat in seconds stands for; 0 for none.
unsigned long repeatUnitForSeconds(std::int64_t seconds)
{
    // Only these four stored values repeat; any other value, including 0, gives a notification
    // that fires once.
    switch (seconds) {
    case 3600:
        return NSCalendarUnitHour;
    case 86400:
        return NSCalendarUnitDay;
    case 604800:
        return NSWeekCalendarUnit;
    case 2592000:
        return NSCalendarUnitMonth;
    default:
        return 0;
    }
}

std::shared_ptr<UILocalNotification> makeNotification(const NSManagedObject& task, NSDate fireDate, const char* type)
{
    auto notification = std::make_shared<UILocalNotification>();
    notification->setFireDate(fireDate);
    notification->setTimeZone(NSTimeZone::systemTimeZone());
    notification->setAlertBody(task.stringValue(TaskKey::content).value_or(""));
    notification->setAlertAction(std::string(kViewTaskAction));
    notification->setSoundName(std::string(UILocalNotificationDefaultSoundName));
    notification->setRepeatCalendar(NSCalendar::currentCalendar());
    // The guid is what notificationWithKey matches, and the type tells a Reminder notification
    // from a Today one.
    notification->setUserInfo(UILocalNotificationUserInfo {
        { kTaskGuidKey, task.stringValue(TaskKey::guid).value_or("") }, { kTypeKey, type } });
    return notification;
}

} // namespace

TaskReminders::TaskReminders(std::shared_ptr<CoreObjectMgr> store)
    : _store(std::move(store))
{
}

long TaskReminders::countTasks(const char* entity, const std::shared_ptr<NSManagedObject>& taskList) const
{
    auto context = _store ? _store->managedObjectContext() : nullptr;
    if (!context)
        return 0;
    auto request = NSFetchRequest::fetchRequestWithEntityName(entity);
    // Only the count is needed, so no property values are loaded.
    request.setIncludesPropertyValues(false);
    // With no list, or a Search list, the count covers every task of the entity.
    if (taskList && taskList->stringValue(TaskListKey::type) != ListType::Search)
        request.setPredicate(NSPredicate::predicateWithFormat(
            "%K = %@", TaskKey::list, taskList->stringValue(TaskListKey::guid).value_or("")));
    auto count = context->countForFetchRequest(request);
    // A failed count reads as 0.
    return count ? long(*count) : 0;
}

long TaskReminders::todayTaskCountWithList(const std::shared_ptr<NSManagedObject>& taskList) const
{
    return countTasks(Entity::TodayTask, taskList);
}

long TaskReminders::unsolvedTaskCountWithList(const std::shared_ptr<NSManagedObject>& taskList) const
{
    return countTasks(Entity::UnsolvedTask, taskList);
}

long TaskReminders::updateTodayBadge() const
{
    const long today = todayTaskCountWithList(nullptr);
    const long unsolved = unsolvedTaskCountWithList(nullptr);
    auto info = ConfigureInfo::shareAppConfigureInfo();
    // The badge shows only the Today count, and 0 when badges are disabled. The returned total
    // also includes Unsolved tasks either way.
    UIApplication::sharedApplication()->setApplicationIconBadgeNumber(info->enableBadge() ? today : 0);
    return today + unsolved;
}

void TaskReminders::scheduleNotificationWithReminder(
    const std::shared_ptr<NSManagedObject>& task, const NSDate& date) const
{
    if (!task || !task->boolValue(TaskKey::reminder).value_or(false))
        return;
    auto notification = makeNotification(*task, date, "Reminder");
    // Example: a stored repeat of 86400 repeats daily; 90000 maps to 0 and fires once.
    notification->setRepeatInterval(repeatUnitForSeconds(task->intValue(TaskKey::reminderrepeat).value_or(0)));
    UIApplication::sharedApplication()->scheduleLocalNotification(notification);
}

void TaskReminders::scheduleNotificationWithToday(
    const std::shared_ptr<NSManagedObject>& task, NSTimeInterval interval) const
{
    if (!task || !ConfigureInfo::shareAppConfigureInfo()->enableAlert())
        return;
    const std::int64_t due = task->intValue(TaskKey::due).value_or(0);
    auto time = task->dateValue(TaskKey::time);
    // A task with a reminder on gets only its Reminder notification, never a Today one.
    if (due == 0 || task->boolValue(TaskKey::reminder).value_or(false) || !time)
        return;
    // Fires `interval` seconds before the horizon ends. Example: due 24 and interval 3600 give
    // time + 82800 s, 23 hours after the task's time.
    const std::int32_t offset = int32Wrapped(due * 3600 - static_cast<std::int64_t>(interval));
    UIApplication::sharedApplication()->scheduleLocalNotification(
        makeNotification(*task, time->dateByAddingTimeInterval(offset), "Today"));
}

std::shared_ptr<UILocalNotification> TaskReminders::notificationWithKey(const std::string& guid) const
{
    for (const auto& notification : UIApplication::sharedApplication()->scheduledLocalNotifications()) {
        // The first match wins, so cancelNotificationWithTask removes at most one notification per
        // call.
        if (notification->userInfoValue(kTaskGuidKey) == guid)
            return notification;
    }
    return nullptr;
}

void TaskReminders::cancelNotificationWithTask(const std::shared_ptr<NSManagedObject>& task) const
{
    if (!task)
        return;
    if (auto notification = notificationWithKey(task->stringValue(TaskKey::guid).value_or("")))
        UIApplication::sharedApplication()->cancelLocalNotification(notification);
}

void TaskReminders::resetNotification() const
{
    UIApplication::sharedApplication()->cancelAllLocalNotifications();
}

void TaskReminders::scheduleNotificationAll(bool withToday) const
{
    // Everything scheduled is cancelled first, so the store alone decides what is scheduled
    // afterwards.
    resetNotification();
    auto context = _store ? _store->managedObjectContext() : nullptr;
    if (!context)
        return;
    const NSDate now = NSDate::date();
    const bool enableAlert = ConfigureInfo::shareAppConfigureInfo()->enableAlert();
    auto request = NSFetchRequest::fetchRequestWithEntityName(Entity::Task);
    // Without the Today alerts only tasks with a reminder on and a time
    // for it schedule anything: the store leaves the others unread.
    if (!withToday || !enableAlert)
        request.setPredicate(
            NSPredicate::predicateWithFormat("%K != NO AND %K != nil", TaskKey::reminder, TaskKey::remindertime));
    auto tasks = context->executeFetchRequest(request);
    if (!tasks)
        return;
    for (const auto& task : *tasks) {
        const bool today = task->isEntity(Entity::TodayTask);
        const bool unsolved = task->isEntity(Entity::UnsolvedTask);
        // The same test as scheduleNotificationWithToday with interval 3600, made here first so a
        // fire date already past is not scheduled.
        if (withToday && enableAlert && today) {
            auto time = task->dateValue(TaskKey::time);
            const std::int64_t due = task->intValue(TaskKey::due).value_or(0);
            if (time && time->dateByAddingTimeInterval(int32Wrapped(due * 3600 - 3600)) > now)
                scheduleNotificationWithToday(task, 3600);
        }
        if ((today || unsolved) && task->boolValue(TaskKey::reminder).value_or(false)) {
            auto reminderTime = task->dateValue(TaskKey::remindertime);
            // A past reminder is still scheduled when it repeats, so its repeats keep coming; a
            // past one-shot reminder is skipped.
            if (reminderTime && (*reminderTime > now || task->intValue(TaskKey::reminderrepeat).value_or(0) != 0))
                scheduleNotificationWithReminder(task, *reminderTime);
        }
    }
}

void TaskReminders::processPastReminder() const
{
    auto context = _store ? _store->managedObjectContext() : nullptr;
    if (!context)
        return;
    const NSDate now = NSDate::date();
    // Only tasks with a reminder on that is past can change: the store
    // leaves the others unread.
    auto request = NSFetchRequest::fetchRequestWithEntityName(Entity::Task);
    request.setPredicate(
        NSPredicate::predicateWithFormat("%K != NO AND %K < %@", TaskKey::reminder, TaskKey::remindertime, now));
    auto tasks = context->executeFetchRequest(request);
    if (!tasks)
        return;
    bool changed = false;
    for (const auto& task : *tasks) {
        // Records of any other kind keep their reminder as it is.
        if (!task->isEntity(Entity::TodayTask) && !task->isEntity(Entity::UnsolvedTask))
            continue;
        if (isPastOneShotReminder(*task, now)) {
            task->setValueForKey(TaskKey::reminder, false);
            changed = true;
        }
    }
    // Saves only when a reminder was switched off, so an idle pass writes nothing.
    if (changed)
        _store->save();
}

bool TaskReminders::isPastOneShotReminder(const NSManagedObject& task, NSDate now)
{
    auto time = task.dateValue(TaskKey::remindertime);
    // Example: a reminder on, time an hour ago and repeat 0 gives true; with repeat 3600 it gives
    // false and stays on.
    return task.boolValue(TaskKey::reminder).value_or(false) && time && *time < now
        && task.intValue(TaskKey::reminderrepeat).value_or(0) == 0;
}
