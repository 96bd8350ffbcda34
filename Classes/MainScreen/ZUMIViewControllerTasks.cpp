/*
 * Handles the main screen's actions on single tasks: row swipes for done, back to today, lock and
 * delete; the periodic expiry pass; list deletion and store rollback; and the buttons of a
 * fired-reminder alert. Each action makes its store change through taskBook(), then refreshes the
 * screen: updateCurrentTaskList for the rows, and updateTodayBadge when a today task was involved.
 * Actions that can outlive their row, such as the delete confirmation, hold only weak references
 * and a guid, and look the task up again when they run.
 */
#include "Classes/Core/BlockAlertView.h"
#include "Classes/Core/UIViewControllerPopup.h"
#include "Classes/Core/Util.h"
#include "Classes/Core/ZUMIModel.h"
#include "Classes/MainScreen/TaskTableViewCell.h"
#include "Classes/MainScreen/ZUMIViewController.h"

#include <algorithm>
#include <cstdint>

std::shared_ptr<NSManagedObject> ZUMIViewController::taskWithGuid(const std::string& guid)
{
    return taskBook()->taskWithGuid(guid);
}

// ---- The expiry pass ------------------------------------------------------------

void ZUMIViewController::updateTimerFireMethod(NSTimer*)
{
    // The pass waits while another controller is presented or the store is not loaded.
    if (presentedViewController() || !_managedObjectContext || !_coreObjectMgr)
        return;
    // The badge is recounted only when expire reports a change.
    if (taskBook()->expire(NSDate::date()))
        updateTodayBadge();
}

// ---- Row actions --------------------------------------------------------------------

void ZUMIViewController::updateTaskCell(TaskTableViewCell* cell)
{
    if (!_coreObjectMgr)
        return;
    // Saves the whole store, not just this row's task, before animating the row's task.
    _coreObjectMgr->save();
    if (cell)
        updateAnimationWithTask(cell->task(), 0.3);
}

void ZUMIViewController::doneTaskCell(TaskTableViewCell*, const std::shared_ptr<NSManagedObject>& task)
{
    // Dead tasks, tasks already done and calls made before the store is set up do nothing.
    if (!TaskBook::isLive(task) || !_coreObjectMgr || TaskBook::isOfKind(task, Entity::DoneTask))
        return;
    doneSound();
    // The kind is read before the task is marked done, so the check sees what it was beforehand.
    const bool wasToday = TaskBook::isOfKind(task, Entity::TodayTask);
    taskBook()->done(task);
    updateCurrentTaskList();
    if (wasToday)
        updateTodayBadge();
}

void ZUMIViewController::backToTodayTaskCell(TaskTableViewCell* cell, const std::shared_ptr<NSManagedObject>& task)
{
    // Only an unsolved task can go back to today.
    if (!TaskBook::isLive(task) || !_coreObjectMgr || !TaskBook::isOfKind(task, Entity::UnsolvedTask))
        return;
    closeTaskSound();
    if (cell)
        cell->awakeGesture();
    taskBook()->backToToday(task);
    updateTodayBadge();
}

void ZUMIViewController::taskLockTaskCell(TaskTableViewCell*, const std::shared_ptr<NSManagedObject>& task, bool lock)
{
    taskBook()->setLocked(task, lock);
}

void ZUMIViewController::deleteTaskCell(TaskTableViewCell* cell, const std::shared_ptr<NSManagedObject>& task)
{
    if (!TaskBook::isLive(task))
        return;
    // The alert may stay up across an expiry pass that replaces the record
    // with one of another kind: keep the guid and look the task up again.
    const std::string guid = task->stringValue(TaskKey::guid).value_or("");
    std::weak_ptr<ZUMIViewController> weak = weakSelf<ZUMIViewController>();
    // The cell is held weakly, so the alert keeps no removed or reused row alive.
    std::weak_ptr<TaskTableViewCell> weakCell;
    if (cell)
        weakCell = std::static_pointer_cast<TaskTableViewCell>(cell->self<UIView>());
    auto alert = BlockAlertView::alertWithTitle(std::string("CONFIRM"), std::string("Delete This Task ?"));
    alert->setCancelButtonWithTitle("CANCEL", nullptr);
    alert->setDestructiveButtonWithTitle("DELETE", [weak, weakCell, guid] {
        auto strong = weak.lock();
        if (!strong)
            return;
        // If the guid no longer resolves, for example because the task was deleted meanwhile, the
        // action ends silently.
        auto current = strong->taskWithGuid(guid);
        if (!current)
            return;
        strong->trashSound();
        // The row may show another task by now; close it only while it
        // still shows this one.
        if (auto row = weakCell.lock(); row && row->task() && row->task()->stringValue(TaskKey::guid).value_or("") == guid)
            row->awakeGesture();
        // Read before the delete, while the record is still there to ask.
        const bool wasToday = TaskBook::isOfKind(current, Entity::TodayTask);
        strong->taskBook()->deleteTask(current);
        strong->updateCurrentTaskList();
        if (wasToday)
            strong->updateTodayBadge();
    });
    alert->show();
}

void ZUMIViewController::deleteWithTask(const std::shared_ptr<NSManagedObject>& task)
{
    taskBook()->deleteWithTask(task);
}

void ZUMIViewController::onListTableViewControllerDelTaskList(
    ListTableViewController*, const std::shared_ptr<NSManagedObject>& taskList)
{
    // Only the list's tasks go here. The badge and rows are refreshed later, in
    // onListTableViewControllerDidDeleteTaskList.
    taskBook()->deleteTasksOfList(taskList);
}

void ZUMIViewController::onListTableViewControllerDidDeleteTaskList(ListTableViewController*)
{
    updateTodayBadge();
    updateCurrentTaskList();
}

void ZUMIViewController::listStoreDidRollBack()
{
    // The current list is redrawn from the rolled-back store before the badge is recounted.
    updateList(_currentTaskList);
    updateTodayBadge();
    // Reminders cancelled for tasks that the store still holds come back
    // with them, as while the application is active.
    scheduleNotificationAll(false);
}

void ZUMIViewController::resetZUMI()
{
    if (!_managedObjectContext || !_coreObjectMgr)
        return;
    // Clears every task, and the current list pointer is dropped so the screen holds no list from
    // before the reset.
    taskBook()->resetAll();
    _currentTaskList.reset();
}

void ZUMIViewController::resetCompletedZUMI()
{
    if (_historyController)
        _historyController->reset();
}

// ---- Fired-reminder alert ---------------------------------------------------------

void ZUMIViewController::onReminderAlertViewControllerCategoryWithTask(UIViewController* controller,
    const std::string& taskGuid, const std::shared_ptr<NSManagedObject>& taskList)
{
    if (controller)
        hideViewControllerAnimated(*controller, true, nullptr);
    auto task = taskWithGuid(taskGuid);
    if (!task)
        return;
    // A one-off reminder is switched off once its task is opened from the alert; a repeating one
    // stays on for its next firing.
    if (task->intValue(TaskKey::reminderrepeat).value_or(0) == 0)
        taskBook()->switchOffReminder(task);
    // The list is selected only while it still exists and a list controller is present. The
    // animation runs regardless.
    if (taskList && TaskBook::isLive(taskList) && _listController)
        _listController->selectWithTaskList(taskList, false);
    updateAnimationWithTask(task, 0.8);
}

void ZUMIViewController::onReminderAlertViewControllerDoneWithTask(UIViewController* controller, const std::string& taskGuid)
{
    if (controller)
        hideViewControllerAnimated(*controller, true, nullptr);
    // The badge is recounted only when the reminder's task was marked done.
    if (taskBook()->doneFromReminder(taskWithGuid(taskGuid)))
        updateTodayBadge();
}

void ZUMIViewController::onReminderAlertViewControllerStopWithTask(UIViewController* controller, const std::string& taskGuid)
{
    if (controller)
        hideViewControllerAnimated(*controller, true, nullptr);
    if (auto task = taskWithGuid(taskGuid))
        taskBook()->switchOffReminder(task);
}

void ZUMIViewController::onReminderAlertViewControllerKeepWithTask(UIViewController* controller, const std::string& taskGuid)
{
    if (controller)
        hideViewControllerAnimated(*controller, true, nullptr);
    auto task = taskWithGuid(taskGuid);
    // Keeping a repeating reminder changes nothing, while a one-off reminder is switched off.
    if (!task || task->intValue(TaskKey::reminderrepeat).value_or(0) != 0)
        return;
    taskBook()->switchOffReminder(task);
}
