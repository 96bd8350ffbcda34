#pragma once

#include "Classes/MainScreen/HistoryTableView.h"
#include "Classes/MainScreen/HistoryTableViewCell.h"
#include "Platform/CoreData/NSFetchedResultsController.h"
#include "Platform/CoreData/NSManagedObjectContext.h"
#include "Platform/Foundation/NSDate.h"
#include "Platform/UIKit/UITableView.h"
#include "Platform/UIKit/UIViewController.h"

#include <memory>
#include <optional>
#include <string>

class CoreObjectMgr;
class EffectSoundPlayer;
class NSObject;
class TaskBook;

// What the history drawer asks of the main screen it lies in.
class HistoryMainScreen {
public:
    virtual ~HistoryMainScreen() = default;
    // Closes the task rows' open panels.
    virtual bool awakeGesture(NSObject* sender) = 0;
    virtual EffectSoundPlayer* effectSoundPlayer() = 0;
    // The tasks the drawer's rows come back from or are deleted through.
    virtual const std::shared_ptr<TaskBook>& taskBook() = 0;
    virtual void updateTodayBadge() = 0;
    // Redraws the current list's row of the lists column (its count).
    virtual void updateCurrentTaskList() = 0;
    virtual const std::shared_ptr<CoreObjectMgr>& coreObjectMgr() const = 0;
    virtual const std::optional<std::string>& searchKeyword() const = 0;
};

// The right drawer of the main screen, 160 points wide: the done tasks of
// the current list (of every list, filtered by the search keyword, for the
// all-tasks list), newest first. A row's restore button brings its task back
// to Today; its delete button removes it with its attachment.
class HistoryTableViewController : public UIViewController,
                                   public UITableViewDataSource,
                                   public UITableViewDelegate,
                                   public NSFetchedResultsControllerDelegate,
                                   public HistoryTableViewDelegate,
                                   public HistoryTableViewCellDelegate {
public:
    HistoryTableViewController();
    ~HistoryTableViewController() override;

    void setMainScreen(std::weak_ptr<HistoryMainScreen> mainScreen) { _mainScreen = std::move(mainScreen); }
    const std::shared_ptr<NSManagedObjectContext>& managedObjectContext() const { return _managedObjectContext; }
    void setManagedObjectContext(std::shared_ptr<NSManagedObjectContext> context)
    {
        _managedObjectContext = std::move(context);
    }
    const std::shared_ptr<NSManagedObject>& taskList() const { return _taskList; }

    void loadView() override;
    void viewDidLoad() override;

    // ---- Called by the main screen ------------------------------------------
    // Shows the done tasks of the list (refetched).
    void update(const std::shared_ptr<NSManagedObject>& taskList);
    // Reloads the rows (after a change of fonts or sizes).
    void update();
    // Deletes every done task of every list with its attachment.
    void reset();
    // Covers every shown button of the rows in view.
    void awakeGesture();

    const std::shared_ptr<HistoryTableView>& tableView() const { return _tableView; }
    std::shared_ptr<NSFetchedResultsController> fetchedResultsController();
    // A row's height for the done task: its text at the text width, plus
    // the date line and margins.
    static double heightTask(const std::shared_ptr<NSManagedObject>& task);

    // ---- Table ------------------------------------------------------------------
    long numberOfSectionsInTableView(UITableView* tableView) override;
    long tableViewNumberOfRowsInSection(UITableView* tableView, long section) override;
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView* tableView, NSIndexPath indexPath) override;
    double tableViewHeightForRowAtIndexPath(UITableView* tableView, NSIndexPath indexPath) override;
    bool tableViewShouldHighlightRowAtIndexPath(UITableView*, NSIndexPath) override { return false; }
    void configureCell(UITableViewCell* cell, NSIndexPath indexPath);
    void scrollViewWillBeginDragging(UIScrollView* scrollView) override;

    void controllerWillChangeContent(NSFetchedResultsController& controller) override;
    void controllerDidChangeObject(NSFetchedResultsController& controller, const std::shared_ptr<NSManagedObject>& object,
        std::optional<NSIndexPath> indexPath, NSFetchedResultsChangeType type,
        std::optional<NSIndexPath> newIndexPath) override;
    void controllerDidChangeSection(NSFetchedResultsController& controller, std::size_t sectionIndex,
        NSFetchedResultsChangeType type) override;
    void controllerDidChangeContent(NSFetchedResultsController& controller) override;

    // ---- Rows and touches -------------------------------------------------------
    void historyTableView(HistoryTableView* tableView, UIEvent* event) override;
    void historyTableViewCellDidRestoreTask(HistoryTableViewCell* cell, const std::shared_ptr<NSManagedObject>& task) override;
    void historyTableViewCellDidDeleteTask(HistoryTableViewCell* cell, const std::shared_ptr<NSManagedObject>& task) override;

private:
    static constexpr double kWidth = 160;

    std::shared_ptr<HistoryMainScreen> mainScreen() const { return _mainScreen.lock(); }
    void performFetch();
    // Closes the rows' buttons and the task rows' panels.
    void closeEverything();

    std::weak_ptr<HistoryMainScreen> _mainScreen;
    std::shared_ptr<NSManagedObjectContext> _managedObjectContext;
    std::shared_ptr<NSFetchedResultsController> _fetchedResultsController;
    std::shared_ptr<NSManagedObject> _taskList;
    std::shared_ptr<HistoryTableView> _tableView;
};
