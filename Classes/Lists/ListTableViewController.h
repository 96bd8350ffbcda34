#pragma once

#include "Classes/Lists/AddListViewController.h"
#include "Classes/Lists/ListEditViewController.h"
#include "Classes/Lists/ListSlotMove.h"
#include "Classes/Lists/RenameListViewController.h"
#include "Platform/CoreData/NSFetchedResultsController.h"
#include "Platform/CoreData/NSManagedObjectContext.h"
#include "Platform/UIKit/UITableView.h"
#include "Platform/UIKit/UIViewController.h"

#include <memory>
#include <optional>
#include <string>

class ListTableViewController;
class UIGestureRecognizer;
class UIImageView;

// The lists column tells the main screen of the user's choices, and asks it
// for what only it knows (the open task counts) and does (ending a search).
// Every call is optional.
class ListTableViewControllerDelegate {
public:
    virtual ~ListTableViewControllerDelegate() = default;
    // `scroll` is true only for a tap on the list's picture.
    virtual void onListTableViewControllerSelectTaskList(
        ListTableViewController* controller, const std::shared_ptr<NSManagedObject>& taskList, bool scroll) { }
    // The list is about to be deleted: its tasks go first, in the same save
    // as the list.
    virtual void onListTableViewControllerDelTaskList(
        ListTableViewController* controller, const std::shared_ptr<NSManagedObject>& taskList) { }
    // The list and its tasks are gone from the store: the badge and the
    // counts shown may still count those tasks.
    virtual void onListTableViewControllerDidDeleteTaskList(ListTableViewController* controller) { }
    virtual long todayTaskCountWithList(const std::shared_ptr<NSManagedObject>& taskList) { return 0; }
    virtual long unsolvedTaskCountWithList(const std::shared_ptr<NSManagedObject>& taskList) { return 0; }
    virtual void resignSearchBar() { }
    // After a failed save was rolled back: the counts and columns may show
    // what the store no longer holds.
    virtual void listStoreDidRollBack() { }
};

// The left drawer of the main screen: one 102-pt row per list in `order`,
// each a picture of its kind over its name and open-task count, with an
// arrow beside the rows pointing at the current list. Lists are chosen,
// created, renamed, deleted and reordered here. Must be a child of the main
// screen: the edit bar is shown over its parent.
class ListTableViewController : public UIViewController,
                                public UITableViewDataSource,
                                public UITableViewDelegate,
                                public NSFetchedResultsControllerDelegate,
                                public AddListViewControllerDelegate,
                                public RenameListViewControllerDelegate,
                                public ListEditViewControllerDelegate {
public:
    static constexpr double kRowHeight = 102;
    static constexpr double kHeaderHeight = 60;
    static constexpr double kArrowTop = 85;
    static constexpr double kAnimationDuration = 0.25;
    // How long after a new list is saved it is scrolled to and selected.
    static constexpr double kNewListSelectDelay = 0.5;
    static constexpr long kButtonTag = 1234;
    static constexpr long kLabelTag = 1235;
    static constexpr const char* kCellIdentifier = "ListTableViewCellIdentifier";
    static constexpr const char* kListButtonKey = "kListButtonKey";

    ListTableViewController();
    ~ListTableViewController() override;

    void setDelegate(std::weak_ptr<ListTableViewControllerDelegate> delegate) { _delegate = std::move(delegate); }
    void setManagedObjectContext(std::shared_ptr<NSManagedObjectContext> context)
    {
        _managedObjectContext = std::move(context);
    }

    void loadView() override;
    void viewDidLoad() override;

    // ---- Called by the main screen ------------------------------------------
    // Redraws the list's row, or every row for nullptr.
    void updateWithTaskList(const std::shared_ptr<NSManagedObject>& taskList);
    void selectWithTaskList(const std::shared_ptr<NSManagedObject>& taskList, bool scroll);
    // Brings row `index` under the arrow (the table scrolls as far as it can,
    // the arrow walks the rest) and reports its list.
    void selectWithIndex(long index, bool scroll);

    // ---- Actions --------------------------------------------------------------
    void onSelectList(NSObject* sender);
    void onLongPressGesture(UIGestureRecognizer* recognizer);
    void onAddList(NSObject* sender);

    // ---- Reading the column ------------------------------------------------------
    const std::shared_ptr<UITableView>& tableView() const { return _tableView; }
    const std::shared_ptr<UIImageView>& iv_arrow() const { return _iv_arrow; }
    long indexArrow() const { return _indexArrow; }
    const std::shared_ptr<ListEditViewController>& listEditController() const { return _listEditController; }
    const std::shared_ptr<NSManagedObject>& taskList_edit() const { return _taskList_edit; }
    std::shared_ptr<NSFetchedResultsController> fetchedResultsController();

    // ---- Table ------------------------------------------------------------------
    long tableViewNumberOfRowsInSection(UITableView* tableView, long section) override;
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView* tableView, NSIndexPath indexPath) override;
    double tableViewHeightForRowAtIndexPath(UITableView* tableView, NSIndexPath indexPath) override;
    double tableViewHeightForHeaderInSection(UITableView* tableView, long section) override;
    double tableViewHeightForFooterInSection(UITableView* tableView, long section) override;
    std::shared_ptr<UIView> tableViewViewForHeaderInSection(UITableView* tableView, long section) override;
    std::shared_ptr<UIView> tableViewViewForFooterInSection(UITableView* tableView, long section) override;
    bool tableViewShouldHighlightRowAtIndexPath(UITableView*, NSIndexPath) override { return false; }
    void updateCell(UITableViewCell* cell, NSIndexPath indexPath);

    void scrollViewWillEndDragging(UIScrollView* scrollView, CGPoint velocity, CGPoint* targetContentOffset) override;
    void scrollViewDidEndDecelerating(UIScrollView* scrollView) override;
    void scrollViewDidEndScrollingAnimation(UIScrollView* scrollView) override;

    void controllerWillChangeContent(NSFetchedResultsController& controller) override;
    void controllerDidChangeObject(NSFetchedResultsController& controller, const std::shared_ptr<NSManagedObject>& object,
        std::optional<NSIndexPath> indexPath, NSFetchedResultsChangeType type,
        std::optional<NSIndexPath> newIndexPath) override;
    void controllerDidChangeSection(NSFetchedResultsController& controller, std::size_t sectionIndex,
        NSFetchedResultsChangeType type) override;
    void controllerDidChangeContent(NSFetchedResultsController& controller) override;

    // ---- The new-list, rename and edit screens ---------------------------------
    void onAddListViewControllerClose(AddListViewController* controller, bool close) override;
    void onAddListViewControllerName(AddListViewController* controller, const std::string& name,
        const std::string& type) override;
    void addControllerContextDidSave(const NSNotification& notification);
    void onRenameListViewControllerClose(RenameListViewController* controller, bool close) override;
    void onRenameListViewControllerName(RenameListViewController* controller, const std::string& name,
        const std::string& type) override;
    void onListEditViewControllerWillDone(ListEditViewController* controller, bool done) override;
    void onListEditViewControllerDidDone(ListEditViewController* controller, bool done) override;
    void onListEditViewControllerRenameList(ListEditViewController* controller, bool rename) override;
    void onListEditViewControllerDeleteList(ListEditViewController* controller, bool remove) override;
    void onListEditViewControllerMoveUp(ListEditViewController* controller, bool up) override;
    void onListEditViewControllerMoveDown(ListEditViewController* controller, bool down) override;

private:
    friend class ListTableViewControllerTestAccess;
    // The row of the list in the column, if it is one of them.
    std::optional<long> rowOfList(const std::shared_ptr<NSManagedObject>& taskList);
    // The footer's height for a table of that frame height.
    static double footerHeight(double tableHeight);

    // How a selection of row `index` moves the table and the arrow.
    static ListSlotMove selectionMove(
        long index, double offsetY, long indexArrow, double contentHeight, double frameHeight);

    // The caption the list's row shows.
    std::string captionForList(const std::shared_ptr<NSManagedObject>& taskList);

    std::shared_ptr<ListTableViewControllerDelegate> delegate() const { return _delegate.lock(); }
    std::shared_ptr<NSManagedObject> listAtRow(long row);
    void reportList(long row, bool scroll);
    void fadeArrowTo(double alpha);
    // Swaps the order of the edited list with its neighbour `step` rows away.
    void moveEditedList(long step);
    // Saves a rename, delete or move. A failed save is rolled back to what
    // the store holds and reported; false then.
    bool saveEdit(const std::string& what);

    std::weak_ptr<ListTableViewControllerDelegate> _delegate;
    std::shared_ptr<NSManagedObjectContext> _managedObjectContext;
    std::shared_ptr<NSFetchedResultsController> _fetchedResultsController;
    std::shared_ptr<UITableView> _tableView;
    std::shared_ptr<UIImageView> _iv_arrow;
    long _indexArrow = 0;
    std::shared_ptr<ListEditViewController> _listEditController;
    std::shared_ptr<NSManagedObject> _taskList_edit;
};
