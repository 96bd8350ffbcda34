// The main screen's reminders, counts and data upkeep: each a call into the
// task domain (TaskBook, TaskReminders, StoreUpkeep), with what the screen
// shows of it.

#include "Classes/Core/ConfigureInfo.h"
#include "Classes/Core/StoreUpkeep.h"
#include "Classes/Core/TaskBook.h"
#include "Classes/Core/TaskReminders.h"
#include "Classes/MainScreen/ZUMIViewController.h"
#include "Platform/UIKit/UILocalNotification.h"

// Builds TaskReminders and TaskBook on first use, and rebuilds both whenever the store they were
// made for changes, such as going from null to the real manager. The returned reference points at
// the member and stays valid only until the next rebuild.
const std::shared_ptr<TaskReminders>& ZUMIViewController::reminders()
{
    // Until the view has loaded the screen reads no store: no counts yet,
    // no task to change.
    auto store = _managedObjectContext ? _coreObjectMgr : nullptr;
    if (!_reminders || _domainStore != store) {
        _reminders = std::make_shared<TaskReminders>(store);
        // The book is given this same reminders object, so the two share one instance.
        _taskBook = std::make_shared<TaskBook>(store, _reminders);
        _domainStore = store;
    }
    return _reminders;
}

const std::shared_ptr<TaskBook>& ZUMIViewController::taskBook()
{
    // Called for its side effect: it makes sure _taskBook matches the current store before it is
    // returned.
    reminders();
    return _taskBook;
}

long ZUMIViewController::todayTaskCountWithList(const std::shared_ptr<NSManagedObject>& taskList)
{
    return reminders()->todayTaskCountWithList(taskList);
}

long ZUMIViewController::unsolvedTaskCountWithList(const std::shared_ptr<NSManagedObject>& taskList)
{
    return reminders()->unsolvedTaskCountWithList(taskList);
}

void ZUMIViewController::updateTodayBadge()
{
    // Once there are tasks the swipe guides have done their part.
    if (reminders()->updateTodayBadge() > 0) {
        // A positive result from the reminders' badge update sets both swipe guide flags and saves
        // them. The guide view is refreshed either way.
        auto info = ConfigureInfo::shareAppConfigureInfo();
        info->setIsTopSwipeGuide(true);
        info->setIsBotomSwipeGuide(true);
        info->save();
    }
    updateGuideWithAnimated(false);
}

void ZUMIViewController::scheduleNotificationWithReminder(const std::shared_ptr<NSManagedObject>& task, const NSDate& date)
{
    reminders()->scheduleNotificationWithReminder(task, date);
}

void ZUMIViewController::_scheduleNotificationWithToday(const std::shared_ptr<NSManagedObject>& task, NSTimeInterval interval)
{
    reminders()->scheduleNotificationWithToday(task, interval);
}

std::shared_ptr<UILocalNotification> ZUMIViewController::notificationWithKey(const std::string& guid)
{
    return reminders()->notificationWithKey(guid);
}

void ZUMIViewController::cancelNotificationWithTask(const std::shared_ptr<NSManagedObject>& task)
{
    reminders()->cancelNotificationWithTask(task);
}

void ZUMIViewController::resetNotification() { reminders()->resetNotification(); }

void ZUMIViewController::scheduleNotificationAll(bool withToday) { reminders()->scheduleNotificationAll(withToday); }

void ZUMIViewController::processPastReminder() { reminders()->processPastReminder(); }

void ZUMIViewController::initTaskList()
{
    // StoreUpkeep is a temporary over the current manager, and a list is shown only when one comes
    // back.
    if (auto list = StoreUpkeep(_coreObjectMgr).initTaskList())
        updateList(*list);
}

void ZUMIViewController::processDataCompatibility()
{
    // Whatever processDataCompatibility returns is passed to updateListIfNone.
    updateListIfNone(StoreUpkeep(_coreObjectMgr).processDataCompatibility());
}

void ZUMIViewController::processUnusedData(const std::vector<std::string>& guidsInUse)
{
    StoreUpkeep(_coreObjectMgr).processUnusedData(guidsInUse);
}
