/*
 * Drives the main screen's two task columns, today and unsolved, each a table view fed by its own
 * fetched-results controller. makeController builds both controllers lazily from the current task
 * list or search keyword, and updateList throws both away and rebuilds them whenever the list
 * changes. Table callbacks find a table's controller through controllerForTable, and store-change
 * callbacks find the way back through tableForController. Each batch of row changes is wrapped in
 * beginUpdates and endUpdates. Taps, long presses and drags all start by closing any open swipe
 * panels in both columns.
 */
#include "Classes/Core/FetchedResultsTable.h"
#include "Classes/Core/Util.h"
#include "Classes/Core/ZUMIModel.h"
#include "Classes/MainScreen/ContentScrollView.h"
#include "Classes/MainScreen/TaskTableViewCell.h"
#include "Classes/MainScreen/ZUMIViewController.h"

namespace {

// One reuse identifier serves both dequeueing and creating cells, so cells made in
// tableViewCellForRowAtIndexPath are the ones the table hands back later.
constexpr const char* kTaskCellIdentifier = "TaskTableViewCell";

} // namespace

// Rows are sorted by priority, then by time, both descending. With no current list, or a list of
// Search type, the fetch covers every list. In that case it filters on content (ignoring case and
// diacritics) only when a keyword is set. Otherwise it keeps only tasks whose list field equals
// the current list's guid. The controller reports changes to this screen through a weak delegate.
std::shared_ptr<NSFetchedResultsController> ZUMIViewController::makeController(const std::string& entityName)
{
    auto request = NSFetchRequest::fetchRequestWithEntityName(entityName);
    request.setSortDescriptors({ NSSortDescriptor::sortDescriptorWithKey(TaskKey::priority, false),
        NSSortDescriptor::sortDescriptorWithKey(TaskKey::time, false) });
    const bool allLists = !_currentTaskList || _currentTaskList->stringValue(TaskListKey::type) == ListType::Search;
    if (allLists) {
        if (_searchKeyword && !_searchKeyword->empty())
            request.setPredicate(
                NSPredicate::predicateWithFormat("%K contains[cd] %@", TaskKey::content, *_searchKeyword));
    } else {
        request.setPredicate(NSPredicate::predicateWithFormat(
            "%K = %@", TaskKey::list, _currentTaskList->stringValue(TaskListKey::guid).value_or("")));
    }
    auto controller = NSFetchedResultsController::make(std::move(request), _managedObjectContext);
    controller->setDelegate(weakSelf<ZUMIViewController>());
    return controller;
}

// Only creates the controller. The fetch itself runs in updateList.
std::shared_ptr<NSFetchedResultsController> ZUMIViewController::fetchedResultsController()
{
    if (!_fetchedResultsController)
        _fetchedResultsController = makeController(Entity::TodayTask);
    return _fetchedResultsController;
}

std::shared_ptr<NSFetchedResultsController> ZUMIViewController::unsolvedFetchedResultsController()
{
    if (!_unsolvedFetchedResultsController)
        _unsolvedFetchedResultsController = makeController(Entity::UnsolvedTask);
    return _unsolvedFetchedResultsController;
}

// Both old controllers lose their delegate before release, so they stop sending change callbacks
// to the tables. The getters then rebuild them with the new predicate and fetch them, today first.
// Because of the ||, a failed today fetch skips the unsolved fetch and goes straight to
// fatalStoreError. A null list leaves everything as it was.
void ZUMIViewController::updateList(const std::shared_ptr<NSManagedObject>& taskList)
{
    if (!taskList)
        return;
    _currentTaskList = taskList;
    if (_fetchedResultsController)
        _fetchedResultsController->setDelegate({});
    if (_unsolvedFetchedResultsController)
        _unsolvedFetchedResultsController->setDelegate({});
    _fetchedResultsController.reset();
    _unsolvedFetchedResultsController.reset();
    NSError error;
    if (!fetchedResultsController()->performFetch(&error) || !unsolvedFetchedResultsController()->performFetch(&error))
        fatalStoreError("the task columns cannot be fetched: " + error.localizedDescription());
    // Only the today table is checked, and its presence is taken to mean the unsolved table exists
    // too.
    if (_tableViewToday) {
        _tableViewToday->reloadSections({ 0 }, UITableViewRowAnimation::Fade);
        _tableViewUnsolved->reloadSections({ 0 }, UITableViewRowAnimation::Fade);
    }
    if (_historyController)
        _historyController->update(taskList);
}

// Sets a list only on first use; once a list is current, later calls change nothing.
void ZUMIViewController::updateListIfNone(const std::shared_ptr<NSManagedObject>& taskList)
{
    if (!_currentTaskList)
        updateList(taskList);
}

void ZUMIViewController::updateCurrentTaskList()
{
    if (_listController)
        _listController->updateWithTaskList(_currentTaskList);
}

// The raw pointer belongs to the member shared_ptr and lasts until updateList resets it. Asking
// for a column creates its controller if needed.
NSFetchedResultsController* ZUMIViewController::controllerForTable(UITableView* tableView)
{
    if (tableView && tableView == _tableViewToday.get())
        return fetchedResultsController().get();
    if (tableView && tableView == _tableViewUnsolved.get())
        return unsolvedFetchedResultsController().get();
    return nullptr;
}

// Unlike controllerForTable, this compares against the members without creating them. A controller
// that updateList has discarded maps to no table, so its late callbacks do nothing.
UITableView* ZUMIViewController::tableForController(NSFetchedResultsController& controller)
{
    if (&controller == _fetchedResultsController.get())
        return _tableViewToday.get();
    if (&controller == _unsolvedFetchedResultsController.get())
        return _tableViewUnsolved.get();
    return nullptr;
}

std::shared_ptr<NSManagedObject> ZUMIViewController::taskAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    auto* controller = controllerForTable(tableView);
    return controller ? controller->objectAtIndexPath(indexPath) : nullptr;
}

long ZUMIViewController::numberOfSectionsInTableView(UITableView* tableView)
{
    auto* controller = controllerForTable(tableView);
    return controller ? long(controller->sections().size()) : 0;
}

long ZUMIViewController::tableViewNumberOfRowsInSection(UITableView* tableView, long section)
{
    auto* controller = controllerForTable(tableView);
    if (!controller)
        return 0;
    auto sections = controller->sections();
    // A negative or out-of-range section gives 0 rows and never indexes past the sections vector.
    // With one section, asking for section 1 gives 0.
    return section >= 0 && size_t(section) < sections.size() ? long(sections[size_t(section)].numberOfObjects) : 0;
}

// Only makes or reuses a cell. Its content is filled in later by tableViewWillDisplayCell through
// configureCell. A new cell gets this screen as its weak delegate.
std::shared_ptr<UITableViewCell> ZUMIViewController::tableViewCellForRowAtIndexPath(
    UITableView* tableView, NSIndexPath)
{
    auto cell = tableView->dequeueReusableCellWithIdentifier(kTaskCellIdentifier);
    if (!cell) {
        auto taskCell = TaskTableViewCell::initWithStyle(UITableViewCellStyle::Default, std::string(kTaskCellIdentifier));
        taskCell->setDelegate(weakSelf<ZUMIViewController>());
        cell = taskCell;
    }
    return cell;
}

void ZUMIViewController::tableViewWillDisplayCell(UITableView* tableView, UITableViewCell* cell, NSIndexPath indexPath)
{
    configureCell(tableView, cell, indexPath);
}

double ZUMIViewController::tableViewHeightForRowAtIndexPath(UITableView* tableView, NSIndexPath indexPath)
{
    // The row's record is read in place: this runs for every row of a
    // column after each change to it.
    auto* controller = controllerForTable(tableView);
    const std::shared_ptr<NSManagedObject>* task
        = controller ? controller->objectInPlaceAtIndexPath(indexPath) : nullptr;
    // A row with no record is measured as a null record. The static lets the call take a reference
    // without building a fresh pointer on every call.
    static const std::shared_ptr<NSManagedObject> none;
    return _rowHeights.heightForTask(task ? *task : none);
}

// Sets the cell frame to the same height the table asked for, then loads the task. A cell that is
// not a TaskTableViewCell, or a row with no record, is left as it is.
void ZUMIViewController::configureCell(UITableView* tableView, UITableViewCell* cell, NSIndexPath indexPath)
{
    auto* row = dynamic_cast<TaskTableViewCell*>(cell);
    auto task = taskAtIndexPath(tableView, indexPath);
    if (!row || !task)
        return;
    CGRect frame = row->frame();
    frame.size.height = _rowHeights.heightForTask(task);
    row->setFrame(frame);
    row->update(task);
}

// Asks every visible task cell in both columns to close its left and right swipe panels. Returns
// true if any cell closed one.
bool ZUMIViewController::closeAllPanels()
{
    bool closed = false;
    for (auto* table : { _tableViewToday.get(), _tableViewUnsolved.get() }) {
        if (!table)
            continue;
        for (const auto& cell : table->visibleCells()) {
            if (auto* row = dynamic_cast<TaskTableViewCell*>(cell.get())) {
                // The awake call sits before || closed, so it runs on every cell even after an
                // earlier cell has made the result true.
                closed = row->awakeLeftSwipeGesture() || closed;
                closed = row->awakeRightSwipeGesture() || closed;
            }
        }
    }
    return closed;
}

bool ZUMIViewController::awakeGesture(NSObject*)
{
    return closeAllPanels();
}

// Panels are closed first. If the content sits at x 0 (the list drawer), the tap only scrolls to
// the task page. A tap that closed a panel is used up and toggles nothing. Otherwise the tap flips
// the row's expanded flag between 0 and 1.
void ZUMIViewController::tableViewDidSelectRowAtIndexPath(UITableView* tableView, std::optional<NSIndexPath> indexPath)
{
    const bool closed = awakeGesture(nullptr);
    if (_historyController)
        _historyController->awakeGesture();
    CGPoint offset = _viewContent->contentOffset();
    if (offset.x == 0) {
        _viewContent->setContentOffset(CGPoint { kPageWidth, offset.y }, true);
        return;
    }
    if (!indexPath || closed)
        return;
    auto task = taskAtIndexPath(tableView, *indexPath);
    if (!task)
        return;
    const bool expanded = task->intValue(TaskKey::expanded).value_or(0) != 0;
    task->setValueForKey(TaskKey::expanded, std::int64_t(expanded ? 0 : 1));
    // An empty update block makes the table ask again for row heights, so the toggled row animates
    // to its new height from tableViewHeightForRowAtIndexPath.
    tableView->beginUpdates();
    tableView->endUpdates();
}

void ZUMIViewController::tableViewDidDelaySelectRowAtIndexPath(UITableView* tableView, std::optional<NSIndexPath> indexPath)
{
    if (indexPath) {
        auto task = taskAtIndexPath(tableView, *indexPath);
        // The guid is read now, while the index path still points at the pressed row.
        std::string guid = task ? task->stringValue(TaskKey::guid).value_or("") : std::string();
        std::weak_ptr<ZUMIViewController> weak = weakSelf<ZUMIViewController>();
        // The menu names the task by guid: the expiry pass may replace the
        // record in the tenth of a second before it opens.
        performSelectorAfterDelay("editTextTODOViewController:", 0.1, [weak, guid] {
            if (auto strong = weak.lock())
                strong->editTextTODOViewController(strong->taskWithGuid(guid));
        });
    }
    // The edit animation, search-bar dismissal and panel closing run at once; only the menu waits.
    resignSearchBar();
    if (indexPath && tableView) {
        if (auto* row = dynamic_cast<TaskTableViewCell*>(tableView->cellForRowAtIndexPath(*indexPath).get()))
            row->setEditAnimation();
    }
    awakeGesture(nullptr);
    if (_historyController)
        _historyController->awakeGesture();
}

void ZUMIViewController::scrollViewWillBeginDragging(UIScrollView*)
{
    awakeGesture(nullptr);
    if (_historyController)
        _historyController->awakeGesture();
}

// Looks for the task in the today column first, then in unsolved. It scrolls to the row, and after
// `after` seconds plays the update animation on whichever cell sits at that path by then. For
// example, after = 0.3 gives a delay of 300,000,000 ns. A task in neither column is ignored.
void ZUMIViewController::updateAnimationWithTask(const std::shared_ptr<NSManagedObject>& task, double after)
{
    if (!task)
        return;
    UITableView* table = nullptr;
    std::optional<NSIndexPath> indexPath;
    // Both getters create their controller if it is missing.
    if ((indexPath = fetchedResultsController()->indexPathForObject(*task)))
        table = _tableViewToday.get();
    else if ((indexPath = unsolvedFetchedResultsController()->indexPathForObject(*task)))
        table = _tableViewUnsolved.get();
    if (!table)
        return;
    table->scrollToRowAtIndexPath(*indexPath, UITableViewScrollPosition::None, true);
    // The table is held weakly, so a table released during the delay is skipped.
    std::weak_ptr<UIView> weakTable = std::static_pointer_cast<UIView>(table->self<UITableView>());
    NSIndexPath path = *indexPath;
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, std::int64_t(after * NSEC_PER_SEC)), dispatch_get_main_queue(),
        [weakTable, path] {
            auto strong = std::static_pointer_cast<UITableView>(weakTable.lock());
            if (!strong)
                return;
            auto cell = strong->cellForRowAtIndexPath(path);
            if (auto* row = dynamic_cast<TaskTableViewCell*>(cell.get()))
                row->setUpdateAnimation();
        });
}

// Finds the one task list whose guid matches the task's list field. Returns null for a null task,
// when there is no context, or when nothing matches.
std::shared_ptr<NSManagedObject> ZUMIViewController::taskListFromTask(const std::shared_ptr<NSManagedObject>& task)
{
    if (!task || !_managedObjectContext)
        return nullptr;
    auto request = NSFetchRequest::fetchRequestWithEntityName(Entity::TaskList);
    request.setPredicate(
        NSPredicate::predicateWithFormat("%K = %@", TaskListKey::guid, task->stringValue(TaskKey::list).value_or("")));
    request.setFetchLimit(1);
    auto found = _managedObjectContext->executeFetchRequest(request);
    return found && !found->empty() ? found->front() : nullptr;
}

// ---- Store changes --------------------------------------------------------------

void ZUMIViewController::controllerWillChangeContent(NSFetchedResultsController& controller)
{
    // Opens the batch that controllerDidChangeContent closes on the same table. A controller that
    // maps to no table opens nothing, and so closes nothing.
    if (auto* table = tableForController(controller))
        table->beginUpdates();
}

void ZUMIViewController::controllerDidChangeObject(NSFetchedResultsController& controller,
    const std::shared_ptr<NSManagedObject>&, std::optional<NSIndexPath> indexPath, NSFetchedResultsChangeType type,
    std::optional<NSIndexPath> newIndexPath)
{
    auto* table = tableForController(controller);
    if (!table)
        return;
    // FetchedResultsTable turns the change into row edits. The lambda lets it refill an existing
    // cell through configureCell with the same table.
    FetchedResultsTable::applyObjectChange(*table, type, indexPath, newIndexPath,
        [this, table](UITableViewCell& cell, NSIndexPath at) { configureCell(table, &cell, at); });
}

void ZUMIViewController::controllerDidChangeSection(NSFetchedResultsController& controller, std::size_t sectionIndex,
    NSFetchedResultsChangeType type)
{
    if (auto* table = tableForController(controller))
        FetchedResultsTable::applySectionChange(*table, sectionIndex, type);
}

void ZUMIViewController::controllerDidChangeContent(NSFetchedResultsController& controller)
{
    if (auto* table = tableForController(controller))
        table->endUpdates();
}
