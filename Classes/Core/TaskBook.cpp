/*
 * Carries out the changes a task goes through on the store. New tasks are built in a separate
 * scratch context on the same coordinator, then saved with commitNewTask or dropped with
 * cancelNewTask. Edits, moves between Today, Unsolved and Done, deletions and resets work on the
 * main context. Moving a task inserts a copy as the target entity and deletes the source record,
 * and reminder changes go through TaskReminders. expire builds its candidate queries from the due
 * index and moves Today tasks whose time lies past their horizon into Unsolved.
 */
#include "Classes/Core/TaskBook.h"

#include "Classes/Core/CoreObjectMgr.h"
#include "Classes/Core/TaskReminders.h"
#include "Classes/Core/Util.h"
#include "Classes/Core/ZUMIModel.h"
#include "Platform/CoreData/NSManagedObjectContext.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace {

std::string attributeOrEmpty(const NSManagedObject& task, const char* key)
{
    return task.stringValue(key).value_or("");
}

} // namespace

TaskBook::TaskBook(std::shared_ptr<CoreObjectMgr> store, std::shared_ptr<TaskReminders> reminders)
    : _store(std::move(store))
    , _reminders(std::move(reminders))
{
}

bool TaskBook::isOfKind(const std::shared_ptr<NSManagedObject>& task, const char* entity)
{
    return task && task->isEntity(entity);
}

bool TaskBook::isLive(const std::shared_ptr<NSManagedObject>& task)
{
    return task && !task->isDeleted() && task->managedObjectContext();
}

std::shared_ptr<NSManagedObjectContext> TaskBook::context() const
{
    return _store ? _store->managedObjectContext() : nullptr;
}

std::shared_ptr<NSManagedObject> TaskBook::taskWithGuid(const std::string& guid) const
{
    if (guid.empty() || !_store)
        return nullptr;
    auto task = _store->entityWithGuid(guid, Entity::Task);
    // A deleted or detached task reads as not found.
    return isLive(task) ? task : nullptr;
}

// ---- Making and editing ---------------------------------------------------------

NewTask TaskBook::startNewTask(NewTaskKind kind, const std::shared_ptr<NSManagedObject>& taskList)
{
    auto main = context();
    if (!main)
        return {};
    // A fresh context on the main store's coordinator, so the new task stays out of the main
    // context until commitNewTask saves it.
    auto scratch = NSManagedObjectContext::make();
    scratch->setPersistentStoreCoordinator(main->persistentStoreCoordinator());
    // Replacing the scratch context lets go of a task that was never
    // committed or cancelled, with everything made for it.
    _adding = scratch;

    NewTask made;
    made.task = Util::initTodayTask(scratch->insertNewObjectForEntityForName(Entity::TodayTask), taskList);
    // The new task's guid is also the guid of its attachment record, and the attachment field
    // stores it.
    const std::string guid = attributeOrEmpty(*made.task, kGuidKey);
    struct Attachment {
        const char* entity;
        const char* field;
    };
    Attachment attachment {};
    // Text returns the bare task; every other kind adds one record, TaskData for voice, photo and
    // drawing and MapData for a place.
    switch (kind) {
    case NewTaskKind::Text:
        return made;
    case NewTaskKind::Voice:
        attachment = { Entity::TaskData, TaskKey::sound };
        break;
    case NewTaskKind::Photo:
        attachment = { Entity::TaskData, TaskKey::image };
        break;
    case NewTaskKind::Drawing:
        attachment = { Entity::TaskData, TaskKey::drawing };
        break;
    case NewTaskKind::Place:
        attachment = { Entity::MapData, TaskKey::map };
        break;
    }
    auto record = scratch->insertNewObjectForEntityForName(attachment.entity);
    made.attachment = kind == NewTaskKind::Place ? Util::initMapData(record, guid) : Util::initTaskData(record, guid);
    made.task->setValue(attachment.field, guid);
    return made;
}

bool TaskBook::isBeingMade(const NSManagedObject& task) const
{
    // True only for a task inserted in the current scratch context; after cancelNewTask or a later
    // startNewTask it is false.
    return _adding && task.managedObjectContext() == _adding.get();
}

bool TaskBook::commitNewTask(const std::shared_ptr<NSManagedObject>& task,
    const std::function<void(const NSNotification&)>& didSave, NSError* error)
{
    auto scratch = _adding;
    // Nothing to commit reads as success, so a task outside the scratch context is left alone.
    if (!task || !scratch || !isBeingMade(*task))
        return true;
    // Reminders are rescheduled only after the save succeeds; on failure the scratch context
    // stays, so the commit can be tried again.
    if (!Util::saveObservingDidSave(*scratch, this, didSave, error))
        return false;
    rescheduleReminder(task);
    return true;
}

void TaskBook::cancelNewTask()
{
    _adding.reset();
    // Every change of the main context is saved as it is made, so what is
    // left unsaved is an edit whose save failed and that the person gave up.
    if (auto main = context(); main && main->hasChanges())
        main->rollback();
}

bool TaskBook::saveEdit(const std::shared_ptr<NSManagedObject>& task, NSError* error)
{
    auto main = context();
    if (!task || !main)
        return true;
    // A failed save returns false before any reminder is touched.
    if (!main->save(error))
        return false;
    rescheduleReminder(task);
    return true;
}

bool TaskBook::saveNote(const std::shared_ptr<NSManagedObject>& task, const std::string& note, NSError* error)
{
    auto main = context();
    if (!task || !main)
        return true;
    // The note is written only when it differs, so an unchanged note leaves the task unchanged;
    // the context is saved either way.
    if (task->stringValue(TaskKey::note).value_or("") != note)
        task->setValue(TaskKey::note, note);
    return main->save(error);
}

void TaskBook::setReminder(const std::shared_ptr<NSManagedObject>& task, bool on, long repeatSeconds)
{
    if (!task || !_store)
        return;
    if (task->boolValue(TaskKey::reminder).value_or(false) != on)
        task->setValue(TaskKey::reminder, on);
    // The values are compared as 64-bit integers; an unset repeat differs from every value, so it
    // is always written.
    if (task->intValue(TaskKey::reminderrepeat) != std::int64_t(repeatSeconds))
        task->setValue(TaskKey::reminderrepeat, std::int64_t(repeatSeconds));
    _store->save();
    rescheduleReminder(task);
}

void TaskBook::rescheduleReminder(const std::shared_ptr<NSManagedObject>& task)
{
    // Always cancels first, so an old schedule cannot fire after the reminder was turned off or
    // moved; a reminder with no time is scheduled from now.
    _reminders->cancelNotificationWithTask(task);
    if (task->boolValue(TaskKey::reminder).value_or(false))
        _reminders->scheduleNotificationWithReminder(
            task, task->dateValue(TaskKey::remindertime).value_or(NSDate::date()));
}

// ---- A task's life ------------------------------------------------------------------

std::shared_ptr<NSManagedObject> TaskBook::moveTask(const std::shared_ptr<NSManagedObject>& task, const std::string& entity)
{
    // The copy routine depends on the target: UnsolvedTask and DoneTask each have their own, and
    // any other target uses the Today copy.
    auto moved = context()->insertNewObjectForEntityForName(entity);
    if (entity == Entity::UnsolvedTask)
        Util::copyWithTodayTask(task, moved);
    else if (entity == Entity::DoneTask)
        Util::copyWithTaskDoneTask(task, moved);
    else
        Util::copyWithTaskTodayTask(task, moved);
    return moved;
}

bool TaskBook::done(const std::shared_ptr<NSManagedObject>& task)
{
    // Only a live task that is not already in the history is moved; the copy is inserted before
    // the source is deleted, and both go out in one save.
    if (!isLive(task) || !_store || isOfKind(task, Entity::DoneTask))
        return false;
    moveTask(task, Entity::DoneTask);
    _reminders->cancelNotificationWithTask(task);
    _store->deleteObject(task);
    _store->save();
    return true;
}

bool TaskBook::backToToday(const std::shared_ptr<NSManagedObject>& task)
{
    // Only Unsolved tasks go back to Today.
    if (!isLive(task) || !_store || !isOfKind(task, Entity::UnsolvedTask))
        return false;
    moveTask(task, Entity::TodayTask);
    _store->deleteObject(task);
    _store->save();
    return true;
}

void TaskBook::setLocked(const std::shared_ptr<NSManagedObject>& task, bool locked)
{
    if (!isLive(task) || !_store)
        return;
    if (locked) {
        // A due of 0 locks the task, so expire skips it; unlocking gives 24 hours again, counted
        // from now.
        task->setValueForKey(TaskKey::due, std::int64_t(0));
    } else {
        task->setValueForKey(TaskKey::due, std::int64_t(24));
        task->setValueForKey(TaskKey::time, NSDate::date());
    }
    _store->save();
}

void TaskBook::moveToList(const std::shared_ptr<NSManagedObject>& task, const std::shared_ptr<NSManagedObject>& taskList)
{
    if (!task || !taskList || !_store)
        return;
    // The task stores the list's guid rather than a reference to the list.
    task->setValue(TaskKey::list, taskList->valueForKey(TaskListKey::guid));
    _store->save();
}

void TaskBook::deleteTask(const std::shared_ptr<NSManagedObject>& task)
{
    if (!_store)
        return;
    // deleteWithTask leaves saving to its callers, so batch deletes save only once.
    deleteWithTask(task);
    _store->save();
}

void TaskBook::deleteWithTask(const std::shared_ptr<NSManagedObject>& task)
{
    if (!task || !_store)
        return;
    // At most one attachment: the first field that names one decides. An
    // unset field counts as empty, so it never hides the one after it.
    struct Field {
        const char* key;
        const char* entity;
    };
    static constexpr Field fields[] = { { TaskKey::sound, Entity::TaskData }, { TaskKey::image, Entity::TaskData },
        { TaskKey::map, Entity::MapData }, { TaskKey::drawing, Entity::TaskData } };
    for (const auto& field : fields) {
        std::string guid = attributeOrEmpty(*task, field.key);
        if (guid.empty())
            continue;
        if (auto record = _store->entityWithGuid(guid, field.entity))
            _store->deleteObject(record);
        // Stops at the first named field even when that field's record cannot be found.
        break;
    }
    _reminders->cancelNotificationWithTask(task);
    _store->deleteObject(task);
}

void TaskBook::deleteTasksOfList(const std::shared_ptr<NSManagedObject>& taskList)
{
    auto main = context();
    if (!taskList || !main)
        return;
    auto request = NSFetchRequest::fetchRequestWithEntityName(Entity::Task);
    request.setPredicate(
        NSPredicate::predicateWithFormat("%K = %@", TaskKey::list, attributeOrEmpty(*taskList, TaskListKey::guid)));
    // A failed fetch leaves the list's tasks in place; the deletions are not saved here.
    auto tasks = main->executeFetchRequest(request);
    if (!tasks)
        return;
    for (const auto& task : *tasks)
        deleteWithTask(task);
}

bool TaskBook::restoreFromHistory(const std::shared_ptr<NSManagedObject>& doneTask)
{
    auto main = context();
    if (!doneTask || !main)
        return false;
    auto today = main->insertNewObjectForEntityForName(Entity::TodayTask);
    Util::copyWithDoneTask(doneTask, today);
    // The copy's insertion and the done task's deletion go out in the same save.
    main->deleteObject(doneTask);

    // The reminder comes back only where it can still fire: a time still to
    // come, or a repeat that goes on from a past one.
    std::optional<NSDate> reminderDate;
    if (today->boolValue(TaskKey::reminder).value_or(false)) {
        auto time = today->dateValue(TaskKey::remindertime);
        const bool repeats = today->intValue(TaskKey::reminderrepeat).value_or(0) != 0;
        // E.g. a one-shot reminder from yesterday is switched off, and a daily one from yesterday
        // is scheduled again from its stored time; when the time is unset, a repeating reminder
        // keeps its flag but schedules nothing.
        if (time && (*time > NSDate::date() || repeats))
            reminderDate = time;
        else if (!repeats)
            today->setValue(TaskKey::reminder, false);
    }

    NSError error;
    if (!main->save(&error)) {
        fatalStoreError("the restored task cannot be saved: " + error.localizedDescription());
        return false;
    }
    // Scheduled once the store holds the task, so that no reminder can
    // fire for a task the store still keeps in the history.
    if (reminderDate)
        _reminders->scheduleNotificationWithReminder(today, *reminderDate);
    return true;
}

bool TaskBook::deleteFromHistory(const std::shared_ptr<NSManagedObject>& doneTask)
{
    auto main = context();
    if (!doneTask || !main)
        return false;
    // deleteWithTask also removes the task's attachment record and cancels its reminder, and the
    // save below makes this final.
    deleteWithTask(doneTask);
    NSError error;
    if (!main->save(&error)) {
        fatalStoreError("the deleted task cannot be saved: " + error.localizedDescription());
        return false;
    }
    return true;
}

void TaskBook::resetHistory()
{
    auto main = context();
    if (!main)
        return;
    // A failed fetch deletes nothing, yet the store is still saved.
    auto done = main->executeFetchRequest(NSFetchRequest::fetchRequestWithEntityName(Entity::DoneTask));
    if (done)
        for (const auto& task : *done)
            deleteWithTask(task);
    _store->save();
}

bool TaskBook::doneFromReminder(const std::shared_ptr<NSManagedObject>& task)
{
    // A task that went to the history meanwhile is done already.
    if (!task || !_store || isOfKind(task, Entity::DoneTask))
        return false;
    // The reminder flag is cleared on the task before copying, so the Done copy is made from a
    // task with its reminder off.
    auto done = context()->insertNewObjectForEntityForName(Entity::DoneTask);
    task->setValueForKey(TaskKey::reminder, false);
    Util::copyWithTaskDoneTask(task, done);
    _reminders->cancelNotificationWithTask(task);
    _store->deleteObject(task);
    _store->save();
    return true;
}

void TaskBook::switchOffReminder(const std::shared_ptr<NSManagedObject>& task)
{
    task->setValueForKey(TaskKey::reminder, false);
    _store->save();
    _reminders->cancelNotificationWithTask(task);
}

// ---- The expiry pass ------------------------------------------------------------

std::vector<NSFetchRequest> TaskBook::expiryCandidates(NSDate now) const
{
    auto main = context();
    // Dues up to this many hours make a horizon that fits the 32 bits it is
    // formed in; larger or negative ones wrap, and those tasks are always
    // looked at.
    constexpr std::int64_t kLargestPlainDue = 596523;
    // Horizons past this many are looked at together, by the shortest of
    // them, rather than one query each.
    constexpr int kHorizonsOneByOne = 32;
    auto todayTasks = [](NSPredicate predicate) {
        NSFetchRequest request(Entity::TodayTask);
        request.setPredicate(std::move(predicate));
        return request;
    };
    // Two ranges of the index, where one query for either would read every task.
    std::vector<NSFetchRequest> requests { todayTasks(NSPredicate::predicateWithFormat("%K < 0", TaskKey::due)),
        todayTasks(NSPredicate::predicateWithFormat("%K > %@", TaskKey::due, kLargestPlainDue)) };
    // Each horizon the tasks have, shortest first, and of its tasks those
    // older than it: both read from the index on due and time, so the
    // tasks that have not run out are not read at all.
    std::int64_t shorter = 0;
    // Each pass finds the smallest due above `shorter`, adds a query for that due's expired tasks
    // and moves `shorter` up to it; e.g. dues 24 and 48 give passes that find 24, then 48, then
    // nothing.
    for (int horizons = 0;; ++horizons) {
        // Only dues up to kLargestPlainDue are read: 596523 × 3600 = 2147482800 fits below 2^31 −
        // 1 = 2147483647, while 596524 × 3600 = 2147486400 would not.
        NSFetchRequest next = todayTasks(NSPredicate::predicateWithFormat(
            "%K > %@ AND %K <= %@", TaskKey::due, shorter, TaskKey::due, kLargestPlainDue));
        // In the index's own order, so the first is read straight from it.
        next.setSortDescriptors({ NSSortDescriptor::sortDescriptorWithKey(TaskKey::due, true),
            NSSortDescriptor::sortDescriptorWithKey(TaskKey::time, true),
            NSSortDescriptor::sortDescriptorWithKey(TaskKey::reminder, true),
            NSSortDescriptor::sortDescriptorWithKey(TaskKey::remindertime, true) });
        // One record is enough to learn the next due value.
        next.setFetchLimit(1);
        auto first = main->executeFetchRequest(next);
        // Unreadable: every Today task is looked at.
        if (!first)
            return { NSFetchRequest(Entity::TodayTask) };
        if (first->empty())
            break;
        // The first row has the smallest due left, because the request sorts by due in ascending
        // order.
        const std::int64_t due = first->front()->primitiveValueForKey(TaskKey::due).integer().value_or(0);
        // The cut-off for this due: with due 24 a task has expired when its time is before now
        // minus 86400 seconds.
        const NSDate oldest = now.dateByAddingTimeInterval(-3600.0 * static_cast<double>(due));
        // After 32 distinct dues, one query takes every remaining due at or above this one, using
        // this due's later cut-off; expire then checks each task again against its own horizon.
        if (horizons == kHorizonsOneByOne) {
            requests.push_back(todayTasks(NSPredicate::predicateWithFormat("%K >= %@ AND %K <= %@ AND %K < %@",
                TaskKey::due, due, TaskKey::due, kLargestPlainDue, TaskKey::time, oldest)));
            break;
        }
        requests.push_back(todayTasks(
            NSPredicate::predicateWithFormat("%K == %@ AND %K < %@", TaskKey::due, due, TaskKey::time, oldest)));
        shorter = due;
    }
    return requests;
}

bool TaskBook::expire(NSDate now)
{
    auto main = context();
    if (!main)
        return false;
    NSManagedObjectArray tasks;
    // Any failed fetch abandons the pass with nothing moved.
    for (const NSFetchRequest& request : expiryCandidates(now)) {
        auto found = main->executeFetchRequest(request);
        if (!found)
            return false;
        tasks.insert(tasks.end(), found->begin(), found->end());
    }
    // In the order of their records, as the tasks were always moved.
    std::sort(tasks.begin(), tasks.end(), [](const auto& a, const auto& b) {
        return a->objectID().primaryKey() < b->objectID().primaryKey();
    });
    bool changed = false;
    for (const auto& task : tasks) {
        const std::int64_t due = task->primitiveValueForKey(TaskKey::due).integer().value_or(0);
        // A due of 0 means locked, and such a task never expires; a task without a time is kept
        // too.
        if (due == 0)
            continue;
        auto seconds = task->primitiveValueForKey(TaskKey::time).real();
        if (!seconds)
            continue;
        const NSDate time(*seconds);
        // The horizon is formed in 32 bits, as the stored hours always were.
        const auto horizon = static_cast<std::int32_t>(static_cast<std::uint32_t>(due * -3600));
        if (time < now.dateByAddingTimeInterval(horizon)) {
            moveTask(task, Entity::UnsolvedTask);
            _store->deleteObject(task);
            changed = true;
        }
    }
    if (changed)
        _store->save();
    return changed;
}

// ---- Everything at once -----------------------------------------------------------

void TaskBook::deleteAllRecords()
{
    auto main = context();
    if (!main)
        return;
    // Deletes the records of each entity and skips any entity whose fetch fails; saving is left to
    // the caller, as resetAll does.
    for (const char* entity : { Entity::TaskList, Entity::TodayTask, Entity::UnsolvedTask, Entity::DoneTask,
             Entity::TaskData, Entity::MapData }) {
        auto records = main->executeFetchRequest(NSFetchRequest::fetchRequestWithEntityName(entity));
        if (!records)
            continue;
        for (const auto& record : *records)
            _store->deleteObject(record);
    }
}

void TaskBook::resetAll()
{
    auto main = context();
    if (!main)
        return;
    deleteAllRecords();
    NSError error;
    if (!main->save(&error))
        fatalStoreError("the reset cannot be saved: " + error.localizedDescription());
}

std::string TaskBook::exportText() const
{
    std::string text;
    text.reserve(512);
    auto main = context();
    if (!main)
        return text;
    auto listRequest = NSFetchRequest::fetchRequestWithEntityName(Entity::TaskList);
    listRequest.setSortDescriptors({ NSSortDescriptor::sortDescriptorWithKey(TaskListKey::order, true) });
    auto lists = main->executeFetchRequest(listRequest);
    if (!lists)
        return text;
    struct Kind {
        const char* entity;
        const char* head;
    };
    static constexpr Kind kinds[] = { { Entity::TodayTask, "<Today>\n\n" }, { Entity::UnsolvedTask, "<Unsolved>\n\n" },
        { Entity::DoneTask, "<Done>\n\n" } };
    // Each list gives "- NAME", a blank line, then for each of Today, Unsolved and Done that has
    // tasks its heading, one line per task and a blank line; e.g. a list WORK with one Today task
    // "Call" gives "- WORK\n\n<Today>\n\nCall\n\n".
    for (const auto& list : *lists) {
        if (list->stringValue(TaskListKey::type) == ListType::Search)
            continue;
        text += "- " + list->stringValue(TaskListKey::name).value_or("") + "\n\n";
        for (const Kind& kind : kinds) {
            auto request = NSFetchRequest::fetchRequestWithEntityName(kind.entity);
            request.setPredicate(NSPredicate::predicateWithFormat(
                "%K = %@", TaskKey::list, list->stringValue(TaskListKey::guid).value_or("")));
            auto tasks = main->executeFetchRequest(request);
            if (!tasks || tasks->empty())
                continue;
            text += kind.head;
            for (const auto& task : *tasks) {
                const std::string content = task->stringValue(TaskKey::content).value_or("");
                text += content;
                // A task text that already ends in a newline gets no second one, and an empty task
                // still takes one line.
                if (content.empty() || content.back() != '\n')
                    text += '\n';
            }
            text += '\n';
        }
    }
    return text;
}
