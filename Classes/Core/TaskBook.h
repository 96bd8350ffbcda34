#pragma once

#include "Platform/CoreData/NSFetchRequest.h"
#include "Platform/Foundation/NSDate.h"
#include "Platform/Foundation/NSError.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CoreObjectMgr;
class NSManagedObject;
class NSManagedObjectContext;
class NSNotification;
class TaskReminders;

// What a new task is made with (see TaskBook::startNewTask).
enum class NewTaskKind { Text, Voice, Photo, Drawing, Place };

// A task being made, in its scratch context: the TodayTask and, for an
// attachment kind, its TaskData or MapData record under the task's guid.
struct NewTask {
    std::shared_ptr<NSManagedObject> task;
    std::shared_ptr<NSManagedObject> attachment;
};

// The tasks and what happens to them: a new task made in a scratch context
// and committed, edits saved, a task done, back to Today, locked, moved to
// another list or deleted with its attachment and its notification, the
// expiry of Today tasks into Unsolved, the reset of everything and the
// export as text. Every change is saved before the call returns (but for
// what the caller is told saves it); the screens show what the store holds.
class TaskBook {
public:
    TaskBook(std::shared_ptr<CoreObjectMgr> store, std::shared_ptr<TaskReminders> reminders);

    const std::shared_ptr<TaskReminders>& reminders() const { return _reminders; }
    // The store's main context; nullptr without a store.
    std::shared_ptr<NSManagedObjectContext> managedObjectContext() const { return context(); }

    // A record a row or a callback still holds may have been deleted or
    // replaced since; acting on it would resurrect or duplicate the task.
    static bool isLive(const std::shared_ptr<NSManagedObject>& task);
    // Whether the record is of exactly this kind (TodayTask, UnsolvedTask,
    // DoneTask).
    static bool isOfKind(const std::shared_ptr<NSManagedObject>& task, const char* entity);

    // A live task by guid (not deleted, in a context), else nullptr.
    std::shared_ptr<NSManagedObject> taskWithGuid(const std::string& guid) const;

    // ---- Making and editing ---------------------------------------------------
    // A fresh scratch context (replacing any other, which lets go of a task
    // never committed) holding a new Today task of the kind in the list.
    NewTask startNewTask(NewTaskKind kind, const std::shared_ptr<NSManagedObject>& taskList);
    // The scratch context of the task being made, or nullptr.
    const std::shared_ptr<NSManagedObjectContext>& addingManagedObjectContext() const { return _adding; }
    // Whether `task` is the task being made.
    bool isBeingMade(const NSManagedObject& task) const;
    // Saves the task being made; `didSave` is handed the scratch context's
    // save notice (to merge it where it is shown). On failure the scratch
    // context keeps the task for another try and false is returned. Then
    // its reminder is scheduled and the counts on the badge move.
    bool commitNewTask(const std::shared_ptr<NSManagedObject>& task,
        const std::function<void(const NSNotification&)>& didSave, NSError* error);
    // The committed task's scratch context goes; from here on the task is
    // the main context's record of the same guid.
    void finishNewTask() { _adding.reset(); }
    // The task being made is dropped with everything made for it, and an
    // edit whose save failed is given up.
    void cancelNewTask();
    // Saves an edit of a stored task (its text, note or reminder); on
    // failure the edit stays unsaved and false is returned.
    bool saveEdit(const std::shared_ptr<NSManagedObject>& task, NSError* error);
    // Saves the note of a stored task; its reminder stays as it is. On
    // failure the note stays unsaved and false is returned.
    bool saveNote(const std::shared_ptr<NSManagedObject>& task, const std::string& note, NSError* error);
    // The reminder switched on or off and its repeat, saved and scheduled.
    void setReminder(const std::shared_ptr<NSManagedObject>& task, bool on, long repeatSeconds);

    // ---- A task's life ----------------------------------------------------------
    // Each answers false when the task is not live or not of a kind the
    // move starts from.
    bool done(const std::shared_ptr<NSManagedObject>& task);
    bool backToToday(const std::shared_ptr<NSManagedObject>& task);
    void setLocked(const std::shared_ptr<NSManagedObject>& task, bool locked);
    void moveToList(const std::shared_ptr<NSManagedObject>& task, const std::shared_ptr<NSManagedObject>& taskList);
    // Deletes the task with its attachment and notification, and saves.
    void deleteTask(const std::shared_ptr<NSManagedObject>& task);
    // Deletes the task, its attachment record and its notification; no save.
    void deleteWithTask(const std::shared_ptr<NSManagedObject>& task);
    // Deletes the list's tasks as deleteWithTask does; no save.
    void deleteTasksOfList(const std::shared_ptr<NSManagedObject>& taskList);
    // The history's answers: a done task back to Today (its reminder comes
    // back only where it can still fire, scheduled once the store holds the
    // task), deleted with its attachment, or every done task deleted. Each
    // saves; a save that fails ends the program (false).
    bool restoreFromHistory(const std::shared_ptr<NSManagedObject>& doneTask);
    bool deleteFromHistory(const std::shared_ptr<NSManagedObject>& doneTask);
    void resetHistory();
    // The fired reminder's answers: done, or its reminder switched off.
    bool doneFromReminder(const std::shared_ptr<NSManagedObject>& task);
    void switchOffReminder(const std::shared_ptr<NSManagedObject>& task);

    // ---- The expiry pass ------------------------------------------------------
    // Moves each Today task whose horizon has passed at `now` to Unsolved,
    // in the order of their records, and saves; true when any moved.
    bool expire(NSDate now);

    // ---- Everything at once -----------------------------------------------------
    // Every list, task, attachment and place is deleted from the context;
    // resetAll also saves (a save that fails ends the program).
    void deleteAllRecords();
    void resetAll();
    // Every list's tasks as plain text, in list order.
    std::string exportText() const;

private:
    // The notification of the task again, as its reminder now stands.
    void rescheduleReminder(const std::shared_ptr<NSManagedObject>& task);
    // Puts the task in a new record of `entity` (Today, Unsolved or Done),
    // copying what that kind keeps; the old record stays for the caller.
    std::shared_ptr<NSManagedObject> moveTask(const std::shared_ptr<NSManagedObject>& task, const std::string& entity);
    // The requests for the Today tasks the expiry pass must look at: for
    // each horizon the tasks have, its tasks older than it, and the tasks
    // whose horizon wraps.
    std::vector<NSFetchRequest> expiryCandidates(NSDate now) const;

    std::shared_ptr<NSManagedObjectContext> context() const;

    std::shared_ptr<CoreObjectMgr> _store;
    std::shared_ptr<TaskReminders> _reminders;
    std::shared_ptr<NSManagedObjectContext> _adding;
};
