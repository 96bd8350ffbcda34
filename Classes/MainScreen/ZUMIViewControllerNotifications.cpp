/*
 * Computes task counts and the icon badge straight from the store, and schedules local
 * notifications for tasks. Each notification carries the task's guid and a type, "Reminder" or
 * "Today", in its user info, and notificationWithKey finds it again by that guid.
 * scheduleNotificationAll first cancels every pending notification and then rebuilds them from the
 * store, so repeated calls do not pile up duplicates. The per-task methods add single
 * notifications on top of that.
 */
#include "Classes/Core/ConfigureInfo.h"
#include "Classes/Core/ZUMIModel.h"
#include "Classes/MainScreen/ZUMIViewController.h"
#include "Platform/Foundation/NSCalendar.h"
#include "Platform/Foundation/NSTimeZone.h"
#include "Platform/UIKit/UIApplication.h"

#include <cstdint>

namespace {

constexpr const char* kTaskGuidKey = "taskguid";
constexpr const char* kTypeKey = "type";
// The application ships no strings table, so the lookup of this key gives
// the key itself.
constexpr const char* kViewTaskAction = "View Task";

// Keeps the low 32 bits of value as a signed number: 3600 stays 3600, while 2147483648 becomes
// -2147483648.
std::int32_t int32Wrapped(std::int64_t value)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

// The calendar unit a stored repeat in seconds stands for; 0 for none.
unsigned long repeatUnitForSeconds(std::int64_t seconds)
{
    // The stored repeat is a count of seconds, and only four counts map to a unit: 3600 to hour,
    // 86400 to day, 604800 to week and 2592000 to month. Any other value, including 0, gives no
    // repeat.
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
    // The repeat interval set by callers is counted in this calendar, so a monthly repeat follows
    // calendar months.
    notification->setRepeatCalendar(NSCalendar::currentCalendar());
    // notificationWithKey matches against the guid stored here, and the type tells the two kinds
    // of notification apart.
    notification->setUserInfo(UILocalNotificationUserInfo {
        { kTaskGuidKey, task.stringValue(TaskKey::guid).value_or("") }, { kTypeKey, type } });
    return notification;
}

} // namespace

long ZUMIViewController::countTasks(const std::string& entity, const std::shared_ptr<NSManagedObject>& taskList)
{
    if (!_managedObjectContext)
        return 0;
    auto request = NSFetchRequest::fetchRequestWithEntityName(entity);
    // Only the number of rows is wanted, so property values are not read.
    request.setIncludesPropertyValues(false);
    // A null list, or a list of type Search, counts across all lists. Any other list limits the
    // count to tasks whose list field equals its guid.
    if (taskList && taskList->stringValue(TaskListKey::type) != ListType::Search)
        request.setPredicate(NSPredicate::predicateWithFormat(
            "%K = %@", TaskKey::list, taskList->stringValue(TaskListKey::guid).value_or("")));
    auto count = _managedObjectContext->countForFetchRequest(request);
    // A failed count reads as 0.
    return count ? long(*count) : 0;
}

long ZUMIViewController::todayTaskCountWithList(const std::shared_ptr<NSManagedObject>& taskList)
{
    return countTasks(Entity::TodayTask, taskList);
}

long ZUMIViewController::unsolvedTaskCountWithList(const std::shared_ptr<NSManagedObject>& taskList)
{
    return countTasks(Entity::UnsolvedTask, taskList);
}

void ZUMIViewController::updateTodayBadge()
{
    const long today = todayTaskCountWithList(nullptr);
    const long unsolved = unsolvedTaskCountWithList(nullptr);
    auto info = ConfigureInfo::shareAppConfigureInfo();
    // The badge shows the today count only while the badge setting is on; otherwise it is cleared
    // to 0.
    UIApplication::sharedApplication()->setApplicationIconBadgeNumber(info->enableBadge() ? today : 0);
    // Once any today or unsolved task exists, both swipe guide flags are set and saved. The guide
    // view is refreshed in every case.
    if (today + unsolved > 0) {
        info->setIsTopSwipeGuide(true);
        info->setIsBotomSwipeGuide(true);
        info->save();
    }
    updateGuideWithAnimated(false);
}

void ZUMIViewController::scheduleNotificationWithReminder(const std::shared_ptr<NSManagedObject>& task, const NSDate& date)
{
    if (!task || !task->boolValue(TaskKey::reminder).value_or(false))
        return;
    auto notification = makeNotification(*task, date, "Reminder");
    // For example, a stored repeat of 86400 repeats daily; 0 or an unmapped value schedules a
    // single firing.
    notification->setRepeatInterval(repeatUnitForSeconds(task->intValue(TaskKey::reminderrepeat).value_or(0)));
    UIApplication::sharedApplication()->scheduleLocalNotification(notification);
}

void ZUMIViewController::_scheduleNotificationWithToday(const std::shared_ptr<NSManagedObject>& task, NSTimeInterval interval)
{
    if (!task || !ConfigureInfo::shareAppConfigureInfo()->enableAlert())
        return;
    const std::int64_t due = task->intValue(TaskKey::due).value_or(0);
    auto time = task->dateValue(TaskKey::time);
    // No Today notification is made for a task that has its own reminder, no due hours or no time.
    if (due == 0 || task->boolValue(TaskKey::reminder).value_or(false) || !time)
        return;
    // The fire date is time plus the due hours minus interval. With due 2 and interval 3600, the
    // offset is 7200 - 3600 = 3600 seconds after time.
    const std::int32_t offset = int32Wrapped(due * 3600 - static_cast<std::int64_t>(interval));
    UIApplication::sharedApplication()->scheduleLocalNotification(
        makeNotification(*task, time->dateByAddingTimeInterval(offset), "Today"));
}

std::shared_ptr<UILocalNotification> ZUMIViewController::notificationWithKey(const std::string& guid)
{
    for (const auto& notification : UIApplication::sharedApplication()->scheduledLocalNotifications()) {
        // A linear scan over all pending notifications; the first one whose guid matches wins.
        if (notification->userInfoValue(kTaskGuidKey) == guid)
            return notification;
    }
    return nullptr;
}

void ZUMIViewController::cancelNotificationWithTask(const std::shared_ptr<NSManagedObject>& task)
{
    if (!task)
        return;
    // Only the first notification found for the guid is cancelled.
    if (auto notification = notificationWithKey(task->stringValue(TaskKey::guid).value_or("")))
        UIApplication::sharedApplication()->cancelLocalNotification(notification);
}

void ZUMIViewController::resetNotification()
{
    UIApplication::sharedApplication()->cancelAllLocalNotifications();
}

void ZUMIViewController::scheduleNotificationAll(bool withToday)
{
    resetNotification();
    if (!_managedObjectContext)
        return;
    const NSDate now = NSDate::date();
    const bool enableAlert = ConfigureInfo::shareAppConfigureInfo()->enableAlert();
    auto request = NSFetchRequest::fetchRequestWithEntityName(Entity::Task);
    // Without the Today alerts only tasks with a reminder on schedule
    // anything: the store leaves the others unread.
    if (!withToday || !enableAlert)
        request.setPredicate(NSPredicate::predicateWithFormat("%K != NO", TaskKey::reminder));
    auto tasks = _managedObjectContext->executeFetchRequest(request);
    if (!tasks)
        return;
    for (const auto& task : *tasks) {
        // The kind is read from the record's entity. Tasks that are neither today nor unsolved
        // schedule nothing below.
        const bool today = task->isEntity(Entity::TodayTask);
        const bool unsolved = task->isEntity(Entity::UnsolvedTask);
        if (withToday && enableAlert && today) {
            auto time = task->dateValue(TaskKey::time);
            const std::int64_t due = task->intValue(TaskKey::due).value_or(0);
            // This is the same offset that _scheduleNotificationWithToday computes with an
            // interval of 3600, so the Today notification is added only while its fire date is
            // still ahead of now.
            if (time && time->dateByAddingTimeInterval(int32Wrapped(due * 3600 - 3600)) > now)
                _scheduleNotificationWithToday(task, 3600);
        }
        if ((today || unsolved) && task->boolValue(TaskKey::reminder).value_or(false)) {
            auto reminderTime = task->dateValue(TaskKey::remindertime);
            // A past reminder time still schedules when the reminder repeats, since the repeat
            // gives it later firings. A past one-off reminder is skipped.
            if (reminderTime && (*reminderTime > now || task->intValue(TaskKey::reminderrepeat).value_or(0) != 0))
                scheduleNotificationWithReminder(task, *reminderTime);
        }
    }
}
