#pragma once

#include <functional>
#include <memory>
#include <string>

class NSManagedObject;
class NSManagedObjectContext;
class StoreUpkeep;
class TaskBook;
class UIViewController;

// What the settings work on, handed over by whoever opens them: the task
// book of the store the main screen shows (with its reminders), the store's
// upkeep, and the main screen beneath, which shows again what the store
// holds once a page has changed it. A part left unset (a settings screen
// shown on its own) makes what needs it do nothing.
struct SettingsTasks {
    std::shared_ptr<TaskBook> taskBook;
    std::shared_ptr<StoreUpkeep> upkeep;

    // What the main screen shows of a change.
    struct MainScreen {
        // The icon badge and the swipe guides.
        std::function<void()> updateTodayBadge;
        // The columns on the list.
        std::function<void(const std::shared_ptr<NSManagedObject>& taskList)> updateList;
        // The columns on the list while they show none.
        std::function<void(const std::shared_ptr<NSManagedObject>& taskList)> updateListIfNone;
        // No list is current any more (the store holds none).
        std::function<void()> forgetTaskList;
        // The screen's expiry pass, which waits while the screen presents
        // another.
        std::function<void()> updateTimerFireMethod;
    } mainScreen;

    // A new tutorial screen, which dismisses itself.
    std::function<std::shared_ptr<UIViewController>()> makeTutorial;

    // The main store's context; nullptr without a task book.
    std::shared_ptr<NSManagedObjectContext> managedObjectContext() const;
    // Every list's tasks as plain text, in list order.
    std::string exportText() const;
    void updateTodayBadge() const;

    // "Reset All": every list, task, attachment and place deleted and saved,
    // no list current, every notification cancelled, then the default lists
    // on the main screen.
    void resetAll() const;
    // "Reset Completed": every done task deleted with its attachment.
    void resetCompleted() const;

    // The restore: every record deleted from the main context, not saved,
    // and once the restored records are saved, the upkeep and what the main
    // screen shows of them.
    void deleteAllRecords() const;
    void didRestore() const;

private:
    // The default lists for whatever is missing, then the main screen on the
    // list a start opens on.
    void initTaskList() const;
};
