#include "Classes/Core/BlockAlertView.h"
#include "Classes/Core/UIViewControllerPopup.h"
#include "Classes/Core/Util.h"
#include "Classes/Core/ZUMIModel.h"
#include "Classes/MainScreen/TaskTableViewCell.h"
#include "Classes/MainScreen/ZUMIViewController.h"

#include <algorithm>
#include <cstdint>

namespace {

bool isExactly(const std::shared_ptr<NSManagedObject>& task, const char* entity)
{
    return task && task->isEntity(entity);
}

// A record the row or a callback still holds may have been deleted or
// replaced since; acting on it would resurrect or duplicate the task.
bool isLive(const std::shared_ptr<NSManagedObject>& task)
{
    return task && !task->isDeleted() && task->managedObjectContext();
}

std::string attributeOrEmpty(const NSManagedObject& task, const char* key)
{
    return task.stringValue(key).value_or("");
}

} // namespace

std::shared_ptr<NSManagedObject> ZUMIViewController::taskWithGuid(const std::string& guid)
{
    if (guid.empty() || !_coreObjectMgr)
        return nullptr;
    auto task = _coreObjectMgr->entityWithGuid(guid, Entity::Task);
    return isLive(task) ? task : nullptr;
}

std::shared_ptr<NSManagedObject> ZUMIViewController::moveTask(
    const std::shared_ptr<NSManagedObject>& task, const std::string& entity)
{
    auto moved = _managedObjectContext->insertNewObjectForEntityForName(entity);
    if (entity == Entity::UnsolvedTask)
        Util::copyWithTodayTask(task, moved);
    else if (entity == Entity::DoneTask)
        Util::copyWithTaskDoneTask(task, moved);
    else
        Util::copyWithTaskTodayTask(task, moved);
    return moved;
}

// ---- The expiry pass ------------------------------------------------------------

std::vector<NSFetchRequest> ZUMIViewController::expiryCandidates(NSDate now) const
{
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
    for (int horizons = 0;; ++horizons) {
        NSFetchRequest next = todayTasks(NSPredicate::predicateWithFormat(
            "%K > %@ AND %K <= %@", TaskKey::due, shorter, TaskKey::due, kLargestPlainDue));
        // In the index's own order, so the first is read straight from it.
        next.setSortDescriptors({ NSSortDescriptor::sortDescriptorWithKey(TaskKey::due, true),
            NSSortDescriptor::sortDescriptorWithKey(TaskKey::time, true),
            NSSortDescriptor::sortDescriptorWithKey(TaskKey::reminder, true),
            NSSortDescriptor::sortDescriptorWithKey(TaskKey::remindertime, true) });
        next.setFetchLimit(1);
        auto first = _managedObjectContext->executeFetchRequest(next);
        // Unreadable: every Today task is looked at.
        if (!first)
            return { NSFetchRequest(Entity::TodayTask) };
        if (first->empty())
            break;
        const std::int64_t due = first->front()->primitiveValueForKey(TaskKey::due).integer().value_or(0);
        const NSDate oldest = now.dateByAddingTimeInterval(-3600.0 * static_cast<double>(due));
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

void ZUMIViewController::updateTimerFireMethod(NSTimer*)
{
    if (presentedViewController() || !_managedObjectContext || !_coreObjectMgr)
        return;
    const NSDate now = NSDate::date();
    NSManagedObjectArray tasks;
    for (const NSFetchRequest& request : expiryCandidates(now)) {
        auto found = _managedObjectContext->executeFetchRequest(request);
        if (!found)
            return;
        tasks.insert(tasks.end(), found->begin(), found->end());
    }
    // In the order of their records, as the tasks were always moved.
    std::sort(tasks.begin(), tasks.end(), [](const auto& a, const auto& b) {
        return a->objectID().primaryKey() < b->objectID().primaryKey();
    });
    bool changed = false;
    for (const auto& task : tasks) {
        const std::int64_t due = task->primitiveValueForKey(TaskKey::due).integer().value_or(0);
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
            _coreObjectMgr->deleteObject(task);
            changed = true;
        }
    }
    if (changed) {
        _coreObjectMgr->save();
        updateTodayBadge();
    }
}

// ---- Row actions --------------------------------------------------------------------

void ZUMIViewController::updateTaskCell(TaskTableViewCell* cell)
{
    if (!_coreObjectMgr)
        return;
    _coreObjectMgr->save();
    if (cell)
        updateAnimationWithTask(cell->task(), 0.3);
}

void ZUMIViewController::doneTaskCell(TaskTableViewCell*, const std::shared_ptr<NSManagedObject>& task)
{
    if (!isLive(task) || !_coreObjectMgr || isExactly(task, Entity::DoneTask))
        return;
    doneSound();
    moveTask(task, Entity::DoneTask);
    cancelNotificationWithTask(task);
    const bool wasToday = isExactly(task, Entity::TodayTask);
    _coreObjectMgr->deleteObject(task);
    _coreObjectMgr->save();
    updateCurrentTaskList();
    if (wasToday)
        updateTodayBadge();
}

void ZUMIViewController::backToTodayTaskCell(TaskTableViewCell* cell, const std::shared_ptr<NSManagedObject>& task)
{
    if (!isLive(task) || !_coreObjectMgr || !isExactly(task, Entity::UnsolvedTask))
        return;
    closeTaskSound();
    if (cell)
        cell->awakeGesture();
    moveTask(task, Entity::TodayTask);
    _coreObjectMgr->deleteObject(task);
    _coreObjectMgr->save();
    updateTodayBadge();
}

void ZUMIViewController::taskLockTaskCell(TaskTableViewCell*, const std::shared_ptr<NSManagedObject>& task, bool lock)
{
    if (!isLive(task) || !_coreObjectMgr)
        return;
    if (lock) {
        task->setValueForKey(TaskKey::due, std::int64_t(0));
    } else {
        task->setValueForKey(TaskKey::due, std::int64_t(24));
        task->setValueForKey(TaskKey::time, NSDate::date());
    }
    _coreObjectMgr->save();
}

void ZUMIViewController::deleteTaskCell(TaskTableViewCell* cell, const std::shared_ptr<NSManagedObject>& task)
{
    if (!isLive(task))
        return;
    // The alert may stay up across an expiry pass that replaces the record
    // with one of another kind: keep the guid and look the task up again.
    const std::string guid = attributeOrEmpty(*task, TaskKey::guid);
    std::weak_ptr<ZUMIViewController> weak = weakSelf<ZUMIViewController>();
    std::weak_ptr<TaskTableViewCell> weakCell;
    if (cell)
        weakCell = std::static_pointer_cast<TaskTableViewCell>(cell->self<UIView>());
    auto alert = BlockAlertView::alertWithTitle(std::string("CONFIRM"), std::string("Delete This Task ?"));
    alert->setCancelButtonWithTitle("CANCEL", nullptr);
    alert->setDestructiveButtonWithTitle("DELETE", [weak, weakCell, guid] {
        auto strong = weak.lock();
        if (!strong)
            return;
        auto current = strong->taskWithGuid(guid);
        if (!current)
            return;
        strong->trashSound();
        // The row may show another task by now; close it only while it
        // still shows this one.
        if (auto row = weakCell.lock(); row && row->task() && attributeOrEmpty(*row->task(), TaskKey::guid) == guid)
            row->awakeGesture();
        const bool wasToday = isExactly(current, Entity::TodayTask);
        strong->deleteWithTask(current);
        strong->_coreObjectMgr->save();
        strong->updateCurrentTaskList();
        if (wasToday)
            strong->updateTodayBadge();
    });
    alert->show();
}

void ZUMIViewController::deleteWithTask(const std::shared_ptr<NSManagedObject>& task)
{
    if (!task || !_coreObjectMgr)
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
        if (auto record = _coreObjectMgr->entityWithGuid(guid, field.entity))
            _coreObjectMgr->deleteObject(record);
        break;
    }
    cancelNotificationWithTask(task);
    _coreObjectMgr->deleteObject(task);
}

void ZUMIViewController::onListTableViewControllerDelTaskList(
    ListTableViewController*, const std::shared_ptr<NSManagedObject>& taskList)
{
    if (!taskList || !_managedObjectContext)
        return;
    auto request = NSFetchRequest::fetchRequestWithEntityName(Entity::Task);
    request.setPredicate(
        NSPredicate::predicateWithFormat("%K = %@", TaskKey::list, attributeOrEmpty(*taskList, TaskListKey::guid)));
    auto tasks = _managedObjectContext->executeFetchRequest(request);
    if (!tasks)
        return;
    for (const auto& task : *tasks)
        deleteWithTask(task);
}

void ZUMIViewController::onListTableViewControllerDidDeleteTaskList(ListTableViewController*)
{
    updateTodayBadge();
    updateCurrentTaskList();
}

void ZUMIViewController::listStoreDidRollBack()
{
    updateList(_currentTaskList);
    updateTodayBadge();
    // Reminders cancelled for tasks that the store still holds come back
    // with them, as while the application is active.
    scheduleNotificationAll(false);
}

void ZUMIViewController::deleteAllRecords()
{
    if (!_managedObjectContext || !_coreObjectMgr)
        return;
    for (const char* entity : { Entity::TaskList, Entity::TodayTask, Entity::UnsolvedTask, Entity::DoneTask,
             Entity::TaskData, Entity::MapData }) {
        auto records = _managedObjectContext->executeFetchRequest(NSFetchRequest::fetchRequestWithEntityName(entity));
        if (!records)
            continue;
        for (const auto& record : *records)
            _coreObjectMgr->deleteObject(record);
    }
}

void ZUMIViewController::resetZUMI()
{
    if (!_managedObjectContext || !_coreObjectMgr)
        return;
    deleteAllRecords();
    NSError error;
    if (!_managedObjectContext->save(&error)) {
        fatalStoreError("the reset cannot be saved: " + error.localizedDescription());
        return;
    }
    _currentTaskList.reset();
}

void ZUMIViewController::resetCompletedZUMI()
{
    if (_historyController)
        _historyController->reset();
}

void ZUMIViewController::processPastReminder()
{
    if (!_managedObjectContext || !_coreObjectMgr)
        return;
    const NSDate now = NSDate::date();
    // Only tasks with a reminder on that is past can change: the store
    // leaves the others unread.
    auto request = NSFetchRequest::fetchRequestWithEntityName(Entity::Task);
    request.setPredicate(
        NSPredicate::predicateWithFormat("%K != NO AND %K < %@", TaskKey::reminder, TaskKey::remindertime, now));
    auto tasks = _managedObjectContext->executeFetchRequest(request);
    if (!tasks)
        return;
    bool changed = false;
    for (const auto& task : *tasks) {
        if (!isExactly(task, Entity::TodayTask) && !isExactly(task, Entity::UnsolvedTask))
            continue;
        auto time = task->dateValue(TaskKey::remindertime);
        if (task->boolValue(TaskKey::reminder).value_or(false) && time && *time < now
            && task->intValue(TaskKey::reminderrepeat).value_or(0) == 0) {
            task->setValueForKey(TaskKey::reminder, false);
            changed = true;
        }
    }
    if (changed)
        _coreObjectMgr->save();
}

// ---- Fired-reminder alert ---------------------------------------------------------

void ZUMIViewController::switchOffReminder(const std::shared_ptr<NSManagedObject>& task)
{
    task->setValueForKey(TaskKey::reminder, false);
    _coreObjectMgr->save();
    cancelNotificationWithTask(task);
}

void ZUMIViewController::onReminderAlertViewControllerCategoryWithTask(UIViewController* controller,
    const std::string& taskGuid, const std::shared_ptr<NSManagedObject>& taskList)
{
    if (controller)
        hideViewControllerAnimated(*controller, true, nullptr);
    auto task = taskWithGuid(taskGuid);
    if (!task)
        return;
    if (task->intValue(TaskKey::reminderrepeat).value_or(0) == 0)
        switchOffReminder(task);
    if (taskList && isLive(taskList) && _listController)
        _listController->selectWithTaskList(taskList, false);
    updateAnimationWithTask(task, 0.8);
}

void ZUMIViewController::onReminderAlertViewControllerDoneWithTask(UIViewController* controller, const std::string& taskGuid)
{
    if (controller)
        hideViewControllerAnimated(*controller, true, nullptr);
    auto task = taskWithGuid(taskGuid);
    // A task that went to the history meanwhile is done already.
    if (!task || isExactly(task, Entity::DoneTask))
        return;
    auto done = _managedObjectContext->insertNewObjectForEntityForName(Entity::DoneTask);
    task->setValueForKey(TaskKey::reminder, false);
    Util::copyWithTaskDoneTask(task, done);
    cancelNotificationWithTask(task);
    _coreObjectMgr->deleteObject(task);
    _coreObjectMgr->save();
    updateTodayBadge();
}

void ZUMIViewController::onReminderAlertViewControllerStopWithTask(UIViewController* controller, const std::string& taskGuid)
{
    if (controller)
        hideViewControllerAnimated(*controller, true, nullptr);
    if (auto task = taskWithGuid(taskGuid))
        switchOffReminder(task);
}

void ZUMIViewController::onReminderAlertViewControllerKeepWithTask(UIViewController* controller, const std::string& taskGuid)
{
    if (controller)
        hideViewControllerAnimated(*controller, true, nullptr);
    auto task = taskWithGuid(taskGuid);
    if (!task || task->intValue(TaskKey::reminderrepeat).value_or(0) != 0)
        return;
    switchOffReminder(task);
}
