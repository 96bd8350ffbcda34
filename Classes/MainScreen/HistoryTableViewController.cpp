/*
 * Shows the done tasks as a table in the main screen's right drawer, newest first, through a
 * fetched results controller that is built on first use and kept until update(taskList) drops it.
 * When there is no current list or the list is a search list, every done task is fetched, narrowed
 * by the main screen's search keyword if one is set; any other list fetches only its own done
 * tasks. Store changes come back through the controller's delegate calls, which wrap the row edits
 * in one begin/end update pair on the table. A row's restore and delete buttons act through the
 * main screen's TaskBook and then refresh the main screen.
 */
#include "Classes/MainScreen/HistoryTableViewController.h"

#include "Classes/Core/CoreObjectMgr.h"
#include "Classes/Core/EffectSoundPlayer.h"
#include "Classes/Core/FetchedResultsTable.h"
#include "Classes/Core/TaskBook.h"
#include "Classes/Core/Util.h"
#include "Classes/Core/ZUMIModel.h"
#include "Platform/CoreData/NSFetchRequest.h"
#include "Platform/CoreData/NSPredicate.h"
#include "Platform/CoreData/NSSortDescriptor.h"

namespace {

// The drawer's height before the main screen sizes it.
constexpr double kInitialHeight = 373;

// A null list counts as not a search list, so the caller's own null check decides that case.
bool isSearchList(const std::shared_ptr<NSManagedObject>& list)
{
    return list && list->stringValue(TaskListKey::type) == ListType::Search;
}

} // namespace

HistoryTableViewController::HistoryTableViewController() = default;

HistoryTableViewController::~HistoryTableViewController()
{
    // Clears the controller's delegate so change notifications that arrive after this object is
    // gone reach no one.
    if (_fetchedResultsController)
        _fetchedResultsController->setDelegate({});
}

void HistoryTableViewController::loadView()
{
    // The drawer is kWidth wide and starts kInitialHeight tall; the flexible-height mask lets the
    // main screen stretch it afterwards.
    _tableView = std::make_shared<HistoryTableView>(CGRectMake(0, 0, kWidth, kInitialHeight), UITableViewStyle::Plain);
    _tableView->setBackgroundColor(UIColor::clearColor());
    _tableView->setSeparatorStyle(UITableViewCellSeparatorStyle::None);
    _tableView->setShowsVerticalScrollIndicator(false);
    _tableView->setAutoresizingMask(UIViewAutoresizingFlexibleHeight);
    // The table's data source, delegate and touch delegate are weak, so the table does not keep
    // this controller alive.
    auto me = self<HistoryTableViewController>();
    _tableView->setDataSource(std::weak_ptr<UITableViewDataSource>(me));
    _tableView->setDelegate(std::weak_ptr<UITableViewDelegate>(me));
    _tableView->setTouchDelegate(std::weak_ptr<HistoryTableViewDelegate>(me));
    setView(_tableView);
}

void HistoryTableViewController::viewDidLoad()
{
    UIViewController::viewDidLoad();
    // Fetching here means the table's first questions about sections and rows are answered from
    // loaded results.
    performFetch();
}

// Returns the cached controller; a new one is built only after update(taskList) has reset it, so
// the predicate below reflects the list and keyword at build time.
std::shared_ptr<NSFetchedResultsController> HistoryTableViewController::fetchedResultsController()
{
    if (_fetchedResultsController)
        return _fetchedResultsController;
    NSFetchRequest request(Entity::DoneTask);
    // Descending time puts the most recent done task first.
    request.setSortDescriptors({ NSSortDescriptor::sortDescriptorWithKey(TaskKey::time, false) });
    // With no list or a search list, no predicate is set when there is no main screen or the
    // keyword is missing or empty, so every done task shows.
    if (!_taskList || isSearchList(_taskList)) {
        // The keyword is passed as a value, never as part of the format.
        auto screen = mainScreen();
        const std::optional<std::string> keyword = screen ? screen->searchKeyword() : std::nullopt;
        if (keyword && !keyword->empty())
            request.setPredicate(NSPredicate::predicateWithFormat("%K contains[cd] %@", TaskKey::content, *keyword));
    } else {
        // Matches each done task's list field against the list's guid; a list without a guid is
        // compared against an empty string.
        request.setPredicate(NSPredicate::predicateWithFormat(
            "%K = %@", TaskKey::list, _taskList->stringValue(TaskListKey::guid).value_or("")));
    }
    _fetchedResultsController = NSFetchedResultsController::make(std::move(request), _managedObjectContext);
    // The controller holds this object weakly, so the two do not keep each other alive.
    _fetchedResultsController->setDelegate(weakSelf<HistoryTableViewController>());
    return _fetchedResultsController;
}

void HistoryTableViewController::performFetch()
{
    NSError error;
    // A failed fetch is treated as fatal for the store rather than showing an empty drawer.
    if (!fetchedResultsController()->performFetch(&error))
        fatalStoreError("the history cannot be fetched: " + error.localizedDescription());
}

// ---- Called by the main screen ---------------------------------------------------------

void HistoryTableViewController::update(const std::shared_ptr<NSManagedObject>& taskList)
{
    // Order matters: the old controller is detached before it is released, then performFetch
    // builds a new one that uses the new list, and only then is section 0 reloaded with a fade.
    _taskList = taskList;
    if (_fetchedResultsController)
        _fetchedResultsController->setDelegate({});
    _fetchedResultsController.reset();
    performFetch();
    if (_tableView)
        _tableView->reloadSections({ 0 }, UITableViewRowAnimation::Fade);
}

void HistoryTableViewController::update()
{
    // Only reloads; the fetch is kept, so row heights and cells are recomputed from the same
    // results.
    if (_tableView)
        _tableView->reloadData();
}

void HistoryTableViewController::reset()
{
    auto screen = mainScreen();
    // Nothing is reset unless the main screen, the context and the screen's CoreObjectMgr are all
    // present.
    if (!screen || !_managedObjectContext || !screen->coreObjectMgr())
        return;
    screen->taskBook()->resetHistory();
}

void HistoryTableViewController::awakeGesture()
{
    if (!_tableView)
        return;
    // Only cells in view are told; a cell that is not a HistoryTableViewCell is skipped.
    for (const auto& cell : _tableView->visibleCells())
        if (auto* row = dynamic_cast<HistoryTableViewCell*>(cell.get()))
            row->awakeGesture();
}

// ---- Table ----------------------------------------------------------------------------------

long HistoryTableViewController::numberOfSectionsInTableView(UITableView*)
{
    return long(fetchedResultsController()->sections().size());
}

long HistoryTableViewController::tableViewNumberOfRowsInSection(UITableView*, long section)
{
    auto sections = fetchedResultsController()->sections();
    // A section outside the fetched sections reports 0 rows rather than indexing past the end.
    return section >= 0 && size_t(section) < sections.size() ? long(sections[size_t(section)].numberOfObjects) : 0;
}

std::shared_ptr<UITableViewCell> HistoryTableViewController::tableViewCellForRowAtIndexPath(
    UITableView* tableView, NSIndexPath indexPath)
{
    // Reuses a queued cell when there is one and builds a new one otherwise; both paths are
    // configured the same way.
    auto cell = tableView->dequeueReusableCellWithIdentifier(HistoryTableViewCell::kReuseIdentifier);
    if (!cell)
        cell = HistoryTableViewCell::initWithStyle(
            UITableViewCellStyle::Default, std::string(HistoryTableViewCell::kReuseIdentifier));
    configureCell(cell.get(), indexPath);
    return cell;
}

void HistoryTableViewController::configureCell(UITableViewCell* cell, NSIndexPath indexPath)
{
    auto* row = dynamic_cast<HistoryTableViewCell*>(cell);
    if (!row)
        return;
    // The delegate is set on every configure so that a reused cell reports its buttons to this
    // controller.
    row->setDelegate(weakSelf<HistoryTableViewController>());
    row->update(fetchedResultsController()->objectAtIndexPath(indexPath));
}

double HistoryTableViewController::heightTask(const std::shared_ptr<NSManagedObject>& task)
{
    // A null task or one without content is measured with no text, leaving the height as mostly
    // the padding.
    auto text = task ? task->stringValue(TaskKey::content) : std::nullopt;
    // The height is the measured text height at the cell's text width plus kRowPadding; a text
    // measuring 30 high gives 30 + kRowPadding.
    return Util::sizeTextCell(text, Util::fontForTaskCompletedWithSize(0), unsigned(HistoryTableViewCell::kTextWidth))
               .height
        + HistoryTableViewCell::kRowPadding;
}

double HistoryTableViewController::tableViewHeightForRowAtIndexPath(UITableView*, NSIndexPath indexPath)
{
    // Read in place: this runs for every row after each change.
    const std::shared_ptr<NSManagedObject>* task = fetchedResultsController()->objectInPlaceAtIndexPath(indexPath);
    // A missing object at the index path is measured as a null task.
    return heightTask(task ? *task : nullptr);
}

// ---- Store changes ----------------------------------------------------------------------------

void HistoryTableViewController::controllerWillChangeContent(NSFetchedResultsController&)
{
    // Together with endUpdates in controllerDidChangeContent this applies all rows and sections
    // changed by one store change as a single animated batch.
    if (_tableView)
        _tableView->beginUpdates();
}

void HistoryTableViewController::controllerDidChangeObject(NSFetchedResultsController&,
    const std::shared_ptr<NSManagedObject>&, std::optional<NSIndexPath> indexPath, NSFetchedResultsChangeType type,
    std::optional<NSIndexPath> newIndexPath)
{
    if (!_tableView)
        return;
    // Updated rows are redrawn in place through configureCell instead of being reloaded.
    FetchedResultsTable::applyObjectChange(*_tableView, type, indexPath, newIndexPath,
        [this](UITableViewCell& cell, NSIndexPath at) { configureCell(&cell, at); });
}

void HistoryTableViewController::controllerDidChangeSection(
    NSFetchedResultsController&, std::size_t sectionIndex, NSFetchedResultsChangeType type)
{
    if (_tableView)
        FetchedResultsTable::applySectionChange(*_tableView, sectionIndex, type);
}

void HistoryTableViewController::controllerDidChangeContent(NSFetchedResultsController&)
{
    if (_tableView)
        _tableView->endUpdates();
}

// ---- Rows and touches ---------------------------------------------------------------------------

void HistoryTableViewController::closeEverything()
{
    // Closes the row buttons in this drawer first, then the main screen's task panels.
    awakeGesture();
    if (auto screen = mainScreen())
        screen->awakeGesture(nullptr);
}

// A touch on the table and the start of a drag both close every open button and panel.
void HistoryTableViewController::historyTableView(HistoryTableView*, UIEvent*) { closeEverything(); }

void HistoryTableViewController::scrollViewWillBeginDragging(UIScrollView*) { closeEverything(); }

void HistoryTableViewController::historyTableViewCellDidRestoreTask(
    HistoryTableViewCell* cell, const std::shared_ptr<NSManagedObject>& task)
{
    auto screen = mainScreen();
    // A restore needs the task, a live main screen and a context; otherwise the tap does nothing.
    if (!task || !screen || !_managedObjectContext)
        return;
    // Holds a strong reference for the rest of the method, so the controller survives even if a
    // call below drops the others.
    auto keepAlive = self<HistoryTableViewController>();
    if (cell)
        cell->awakeGesture();
    // When the TaskBook reports failure the badge, panels and list counts are left as they are.
    if (!screen->taskBook()->restoreFromHistory(task))
        return;
    // After a restore the Today badge, open panels and the current list's count are all refreshed.
    screen->updateTodayBadge();
    screen->awakeGesture(nullptr);
    screen->updateCurrentTaskList();
}

void HistoryTableViewController::historyTableViewCellDidDeleteTask(
    HistoryTableViewCell*, const std::shared_ptr<NSManagedObject>& task)
{
    auto screen = mainScreen();
    if (!task || !screen || !_managedObjectContext)
        return;
    auto keepAlive = self<HistoryTableViewController>();
    // The trash sound plays before the delete is tried, so it plays even when the delete then
    // fails.
    if (auto* sounds = screen->effectSoundPlayer())
        sounds->trashSound();
    if (!screen->taskBook()->deleteFromHistory(task))
        return;
    // Panels are closed only after a successful delete.
    screen->awakeGesture(nullptr);
}
