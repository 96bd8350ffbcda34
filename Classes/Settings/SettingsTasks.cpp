/*
 * Runs each settings action on the task book and the store upkeep, then tells the main screen what
 * to show again through its optional hooks. Any of the task book, the upkeep or a hook may be
 * unset, and the part of an action that needs a missing one is skipped. Restore is a two-step
 * sequence: deleteAllRecords first, then didRestore once the restored records are saved.
 */
#include "Classes/Settings/SettingsTasks.h"

#include "Classes/Core/StoreUpkeep.h"
#include "Classes/Core/TaskBook.h"
#include "Classes/Core/TaskReminders.h"

namespace {

template <typename Call, typename... Args>
void callIfSet(const Call& call, const Args&... args)
{
    // An empty std::function throws std::bad_function_call when called, so an unset hook is
    // skipped instead.
    if (call)
        call(args...);
}

} // namespace

std::shared_ptr<NSManagedObjectContext> SettingsTasks::managedObjectContext() const
{
    return taskBook ? taskBook->managedObjectContext() : nullptr;
}

std::string SettingsTasks::exportText() const { return taskBook ? taskBook->exportText() : std::string(); }

void SettingsTasks::updateTodayBadge() const { callIfSet(mainScreen.updateTodayBadge); }

void SettingsTasks::resetAll() const
{
    if (!taskBook)
        return;
    taskBook->resetAll();
    // The main screen drops its current list before initTaskList creates the default lists and
    // moves the screen onto one, so it never keeps a list the reset deleted.
    callIfSet(mainScreen.forgetTaskList);
    taskBook->reminders()->resetNotification();
    initTaskList();
}

void SettingsTasks::resetCompleted() const
{
    if (taskBook)
        taskBook->resetHistory();
}

void SettingsTasks::deleteAllRecords() const
{
    if (taskBook)
        taskBook->deleteAllRecords();
}

void SettingsTasks::didRestore() const
{
    if (!taskBook)
        return;
    const auto& reminders = taskBook->reminders();
    // Pending notifications are cleared first; the scheduleNotificationAll call at the end
    // rebuilds them from the restored tasks.
    reminders->resetNotification();
    initTaskList();
    // processDataCompatibility may return a default list; the main screen only takes it when it
    // shows no list.
    if (upkeep)
        if (auto defaultList = upkeep->processDataCompatibility())
            callIfSet(mainScreen.updateListIfNone, defaultList);
    updateTodayBadge();
    reminders->scheduleNotificationAll(false);
    callIfSet(mainScreen.updateTimerFireMethod);
}

void SettingsTasks::initTaskList() const
{
    if (!upkeep)
        return;
    // The main screen is moved only when the upkeep returns a list; an empty result leaves it as
    // it is.
    if (auto list = upkeep->initTaskList())
        callIfSet(mainScreen.updateList, *list);
}
