#pragma once

#include "Classes/Core/CoreObjectMgr.h"
#include "Classes/Core/EffectSoundPlayer.h"
#include "Classes/Core/TaskBook.h"
#include "Classes/Editors/AddMoreViewController.h"
#include "Classes/Editors/AddNoteViewController.h"
#include "Classes/Editors/AddReminderViewController.h"
#include "Classes/Editors/ImagePlayerViewController.h"
#include "Classes/Editors/TaskDelegate.h"
#include "Classes/Lists/ListTableViewController.h"
#include "Classes/MainScreen/HistoryTableViewController.h"
#include "Classes/MainScreen/ReminderAlertViewController.h"
#include "Classes/MainScreen/TaskLongHoldViewController.h"
#include "Classes/MainScreen/TaskRowHeights.h"
#include "Classes/MainScreen/TaskTableView.h"
#include "Classes/MainScreen/TaskTableViewCell.h"
#include "Platform/CoreData/NSFetchedResultsController.h"
#include "Platform/Foundation/NSDate.h"
#include "Platform/Foundation/NSNotificationCenter.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/MessageUI/MFMailComposeViewController.h"
#include "Platform/MessageUI/MFMessageComposeViewController.h"
#include "Platform/UIKit/UIImagePickerController.h"
#include "Platform/UIKit/UILocalNotification.h"
#include "Platform/UIKit/UITableView.h"
#include "Platform/UIKit/UITextField.h"
#include "Platform/UIKit/UIViewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class AddImageViewController;
class ContentScrollView;
class UIButton;
class UIImageView;
class UIScrollView;
class UIView;
class TaskReminders;

class ZUMIViewController;

// Screens the main screen opens that are built outside it (the settings);
// each route, when installed, presents its screen. Without one the entry
// point only closes the open row panels.
struct ZUMIScreenRoutes {
    std::function<void(ZUMIViewController&)> settings;
    // Where the effect sounds go: the speakers when unset.
    std::function<std::shared_ptr<EffectSoundPlayer>()> effectSounds;
};

// The one main screen: the lists drawer, the Today and Unsolved columns and
// the history drawer side by side in a horizontal pager. What happens to the
// tasks is the task book's (TaskBook), their reminders, counts and badge
// TaskReminders', the store's upkeep StoreUpkeep's: the screen routes the
// rows and editors to them and shows what the store holds.
class ZUMIViewController : public UIViewController,
                           public UITableViewDataSource,
                           public UITableViewDelegate,
                           public NSFetchedResultsControllerDelegate,
                           public UITextFieldDelegate,
                           public TaskTableViewCellDelegate,
                           public TaskTableViewDelaySelectDelegate,
                           public ReminderAlertViewControllerDelegate,
                           public TaskDelegate,
                           public AddNoteViewControllerDelegate,
                           public AddReminderViewControllerDelegate,
                           public AddMoreViewControllerDelegate,
                           public ImagePlayerViewControllerDelegate,
                           public TaskLongHoldViewControllerDelegate,
                           public ListTableViewControllerDelegate,
                           public HistoryMainScreen,
                           public MFMessageComposeViewControllerDelegate,
                           public MFMailComposeViewControllerDelegate,
                           public EffectSoundPlayer {
public:
    // Registers the settings and keyboard observers.
    static std::shared_ptr<ZUMIViewController> make();
    ZUMIViewController();
    ~ZUMIViewController() override;

    // Scroll offsets of the pager: lists drawer open, the columns, history open.
    static constexpr double kPageWidth = 160;

    // ---- Store --------------------------------------------------------------
    void setCoreObjectMgr(std::shared_ptr<CoreObjectMgr> mgr) { _coreObjectMgr = std::move(mgr); }
    const std::shared_ptr<CoreObjectMgr>& coreObjectMgr() const override { return _coreObjectMgr; }
    const std::shared_ptr<NSManagedObjectContext>& managedObjectContext() const { return _managedObjectContext; }

    // ---- Views (built in loadView) -----------------------------------------
    const std::shared_ptr<ContentScrollView>& viewContent() const { return _viewContent; }
    const std::shared_ptr<UITableView>& tableViewToday() const { return _tableViewToday; }
    const std::shared_ptr<UITableView>& tableViewUnsolved() const { return _tableViewUnsolved; }
    const std::shared_ptr<UIScrollView>& viewTab() const { return _viewTab; }
    const std::shared_ptr<UIImageView>& ivTabbar() const { return _ivTabbar; }
    const std::shared_ptr<UIButton>& btnTop() const { return _btnTop; }
    const std::shared_ptr<UIImageView>& viewBg() const { return _viewBg; }
    const std::shared_ptr<UIButton>& btn_firstPopup1() const { return _btn_firstPopup1; }
    const std::shared_ptr<UIButton>& btn_firstPopup2() const { return _btn_firstPopup2; }
    const std::shared_ptr<UIView>& viewSearchBar() const { return _viewSearchBar; }
    const std::shared_ptr<UIButton>& btnSearch() const { return _btnSearch; }
    const std::shared_ptr<UITextField>& tfSearch() const { return _tfSearch; }
    const std::shared_ptr<ListTableViewController>& listController() const { return _listController; }
    const std::shared_ptr<HistoryTableViewController>& historyController() const { return _historyController; }
    const std::shared_ptr<NSTimer>& timerUpdate() const { return _timerUpdate; }

    // The routes above; install them before the view loads.
    static ZUMIScreenRoutes& routes();

    // ---- View life ----------------------------------------------------------
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void viewDidUnload() override;
    bool canBecomeFirstResponder() const override { return true; }

    // ---- Settings notifications -------------------------------------------
    void onStatusBarChangedNotification(const NSNotification& notification);
    void onUpdateNavBarChangedNotification(const NSNotification& notification);
    void updateUI(const NSNotification& notification);
    void keyboardDidShow(const NSNotification& notification);

    // ---- Search -----------------------------------------------------------
    void onTapToSearch(NSObject* sender);
    void resignSearchBar() override;
    void onSearchResign(NSObject* sender);
    void UITextFieldTextDidChange(const NSNotification& notification);
    bool textFieldShouldReturn(UITextField* textField) override;
    const std::optional<std::string>& searchKeyword() const override { return _searchKeyword; }

    // ---- Paging and guides -------------------------------------------------
    void scrollViewWillBeginDragging(UIScrollView* scrollView) override;
    void scrollViewWillEndDragging(UIScrollView* scrollView, CGPoint velocity, CGPoint* targetContentOffset) override;
    void scrollViewDidScroll(UIScrollView* scrollView) override;
    void updateGuideWithAnimated(bool animated);
    void onTouchSwipeGuide(NSObject* sender);
    void onTouchTaskGuide(NSObject* sender);

    // ---- Lists ---------------------------------------------------------------
    void onListTableViewControllerSelectTaskList(
        ListTableViewController* controller, const std::shared_ptr<NSManagedObject>& taskList, bool scroll) override;
    // Deletes the list's tasks with their attachments and notifications; the
    // column saves them with the list.
    void onListTableViewControllerDelTaskList(
        ListTableViewController* controller, const std::shared_ptr<NSManagedObject>& taskList) override;
    // The badge and the counts without the deleted list's tasks.
    void onListTableViewControllerDidDeleteTaskList(ListTableViewController* controller) override;
    // The columns, counts and notifications again from what the store holds.
    void listStoreDidRollBack() override;

    // ---- Entry points (buttons of the screen) --------------------------------
    void onTouchTop(NSObject* sender);
    void onTextTODO(NSObject* sender);
    void onRecordTODO(NSObject* sender);
    void onImageTODO(NSObject* sender);
    void onSetting(NSObject* sender);
    // The long-hold menu for the task (0.1 s after a hold).
    void editTextTODOViewController(const std::shared_ptr<NSManagedObject>& task);

    // ---- New tasks and the editors (ZUMIViewControllerEditors.cpp) ----------
    // The tasks of the store the screen shows: every change to a task goes
    // through it.
    const std::shared_ptr<TaskBook>& taskBook() override;
    // The scratch context of the task being made, or nullptr.
    const std::shared_ptr<NSManagedObjectContext>& addingManagedObjectContext();
    void addControllerContextDidSave(const NSNotification& notification);

    void cancelTaskWithController(UIViewController* controller, const std::shared_ptr<NSManagedObject>& task) override;
    // A commit or edit that cannot be stored (a full disk, a store that
    // cannot be written) is said in an alert and answered false: the editor
    // stays open, its changes stay unsaved, and nothing reaches the store.
    bool finishTaskWithController(UIViewController* controller, const std::shared_ptr<NSManagedObject>& task) override;
    bool updateTaskWithController(UIViewController* controller, const std::shared_ptr<NSManagedObject>& task) override;

    void onNoteViewControllerCloseWithError(AddNoteViewController* controller, const NSError* error) override;
    bool onNoteViewControllerTask(AddNoteViewController* controller, const std::shared_ptr<NSManagedObject>& task,
        const std::string& note) override;

    void updateReminder(AddReminderViewController* controller, const std::shared_ptr<NSManagedObject>& task,
        bool save, long repeatTime) override;
    void closeReminder(AddReminderViewController* controller) override;

    // The attachment picker's choice; the photo picker for a new photo task.
    void onAddMoreViewController(AddMoreViewController* controller, AddMoreType moreType) override;
    void doImagePickerWithController(const std::shared_ptr<AddImageViewController>& picker,
        UIImagePickerControllerSourceType sourceType);
    // The photo popup's photo tapped: the full-screen view.
    void onImagePlayerViewControllerSelectWithImage(ImagePlayerViewController* controller,
        const std::shared_ptr<UIImage>& image) override;

    void onTaskLongHoldViewControllerClose(TaskLongHoldViewController* controller, bool close) override;
    void onTaskLongHoldViewControllerType(TaskLongHoldViewController* controller, LongHoldType type) override;
    void onTaskLongHoldViewControllerMoveWithTaskList(TaskLongHoldViewController* controller,
        const std::shared_ptr<NSManagedObject>& taskList) override;

    // Runs the handler on the main thread with the microphone permission;
    // a refusal also shows an alert.
    void checkMicPermisssion(std::function<void(bool granted)> handler);
    // Whether the location may be used; when not, an alert says why.
    bool checkLocationPermisssion();

    // ---- Export, SMS and mail (ZUMIViewControllerExport.cpp) ---------------
    // Every list's tasks as plain text, in list order.
    std::string getExportData();
    void messageComposeViewControllerDidFinishWithResult(
        MFMessageComposeViewController* controller, MessageComposeResult result) override;
    void mailComposeControllerDidFinishWithResult(
        MFMailComposeViewController* controller, MFMailComposeResult result, const NSError* error) override;

    // ---- Task columns -------------------------------------------------------
    std::shared_ptr<NSFetchedResultsController> fetchedResultsController();
    std::shared_ptr<NSFetchedResultsController> unsolvedFetchedResultsController();
    const std::shared_ptr<NSManagedObject>& currentTaskList() const { return _currentTaskList; }
    void setCurrentTaskList(std::shared_ptr<NSManagedObject> list) { _currentTaskList = std::move(list); }
    void updateList(const std::shared_ptr<NSManagedObject>& taskList);
    // The columns on the list while they show none.
    void updateListIfNone(const std::shared_ptr<NSManagedObject>& taskList);
    void updateCurrentTaskList() override;
    void updateAnimationWithTask(const std::shared_ptr<NSManagedObject>& task, double after);
    bool awakeGesture(NSObject* sender) override;
    std::shared_ptr<NSManagedObject> taskListFromTask(const std::shared_ptr<NSManagedObject>& task);

    long numberOfSectionsInTableView(UITableView* tableView) override;
    long tableViewNumberOfRowsInSection(UITableView* tableView, long section) override;
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView* tableView, NSIndexPath indexPath) override;
    void tableViewWillDisplayCell(UITableView* tableView, UITableViewCell* cell, NSIndexPath indexPath) override;
    double tableViewHeightForRowAtIndexPath(UITableView* tableView, NSIndexPath indexPath) override;
    void tableViewDidSelectRowAtIndexPath(UITableView* tableView, std::optional<NSIndexPath> indexPath) override;
    // A hold of 0.3 s on a row, reported by TaskTableView.
    void tableViewDidDelaySelectRowAtIndexPath(UITableView* tableView, std::optional<NSIndexPath> indexPath) override;
    void configureCell(UITableView* tableView, UITableViewCell* cell, NSIndexPath indexPath);

    void controllerWillChangeContent(NSFetchedResultsController& controller) override;
    void controllerDidChangeObject(NSFetchedResultsController& controller, const std::shared_ptr<NSManagedObject>& object,
        std::optional<NSIndexPath> indexPath, NSFetchedResultsChangeType type,
        std::optional<NSIndexPath> newIndexPath) override;
    void controllerDidChangeSection(NSFetchedResultsController& controller, std::size_t sectionIndex,
        NSFetchedResultsChangeType type) override;
    void controllerDidChangeContent(NSFetchedResultsController& controller) override;

    // ---- Task life cycle ----------------------------------------------------
    // The expiry pass; the timer may be nullptr.
    void updateTimerFireMethod(NSTimer* timer);
    void updateTaskCell(TaskTableViewCell* cell) override;
    void deleteTaskCell(TaskTableViewCell* cell, const std::shared_ptr<NSManagedObject>& task) override;
    void doneTaskCell(TaskTableViewCell* cell, const std::shared_ptr<NSManagedObject>& task) override;
    void backToTodayTaskCell(TaskTableViewCell* cell, const std::shared_ptr<NSManagedObject>& task) override;
    void taskLockTaskCell(TaskTableViewCell* cell, const std::shared_ptr<NSManagedObject>& task, bool lock) override;
    void reminderTaskCell(TaskTableViewCell* cell, const std::shared_ptr<NSManagedObject>& task) override;
    void selectedImageWithTaskCell(TaskTableViewCell* cell, const std::shared_ptr<NSManagedObject>& task) override;
    void selectedRecordWithTaskCell(TaskTableViewCell* cell, const std::shared_ptr<NSManagedObject>& task) override;
    void selectedLocationWithTaskCell(TaskTableViewCell* cell, const std::shared_ptr<NSManagedObject>& task) override;
    void selectedDrawingWithTaskCell(TaskTableViewCell* cell, const std::shared_ptr<NSManagedObject>& task) override;
    // Rows open their panels only while the lists drawer is closed.
    bool shouldOpenPanelTaskCell(TaskTableViewCell* cell) override;
    // Deletes the task, its attachment record and its notification; no save.
    void deleteWithTask(const std::shared_ptr<NSManagedObject>& task);
    // Every list, task, attachment and place is deleted and the store saved;
    // no list is current.
    void resetZUMI();
    void resetCompletedZUMI();
    void processPastReminder();

    // ---- Fired-reminder alert answers (the task by guid) ---------------------
    void onReminderAlertViewControllerCategoryWithTask(UIViewController* controller,
        const std::string& taskGuid, const std::shared_ptr<NSManagedObject>& taskList) override;
    void onReminderAlertViewControllerDoneWithTask(UIViewController* controller,
        const std::string& taskGuid) override;
    void onReminderAlertViewControllerStopWithTask(UIViewController* controller,
        const std::string& taskGuid) override;
    void onReminderAlertViewControllerKeepWithTask(UIViewController* controller,
        const std::string& taskGuid) override;

    // ---- Counts, badge, notifications (ZUMIViewControllerReminders.cpp) -------
    // The reminders and counts of the store the screen shows.
    const std::shared_ptr<TaskReminders>& reminders();
    long todayTaskCountWithList(const std::shared_ptr<NSManagedObject>& taskList) override;
    long unsolvedTaskCountWithList(const std::shared_ptr<NSManagedObject>& taskList) override;
    void updateTodayBadge() override;
    void scheduleNotificationWithReminder(const std::shared_ptr<NSManagedObject>& task, const NSDate& date);
    void _scheduleNotificationWithToday(const std::shared_ptr<NSManagedObject>& task, NSTimeInterval interval);
    std::shared_ptr<UILocalNotification> notificationWithKey(const std::string& guid);
    void cancelNotificationWithTask(const std::shared_ptr<NSManagedObject>& task);
    void resetNotification();
    void scheduleNotificationAll(bool withToday);

    // ---- Effect sounds ---------------------------------------------------------
    // Each sound asked for while sound effects are on goes to the effect
    // sounds' output (the speakers, unless the routes name another), made
    // when the first one plays.
    void playEffectSound(const std::string& name, double volume) override;
    EffectSoundPlayer* effectSoundPlayer() override { return this; }

    // ---- Default lists and data upkeep (StoreUpkeep) -------------------------
    // The default lists, then the columns on the list a start opens on.
    void initTaskList();
    // The upkeep of what older versions left, then the columns on the
    // default list when none is shown.
    void processDataCompatibility();
    void processUnusedData(const std::vector<std::string>& guidsInUse);

private:
    friend class ZUMIViewControllerTestAccess;
    // A fresh scratch context (replacing any other) holding a new task of the
    // kind in the current list.
    NewTask startNewTask(NewTaskKind kind);
    // The attachment picker's place kind: with the location permitted, a new
    // place task in the place picker.
    void startPlaceTask();

    // The pager's snap: the offset over 160 rounded up for a positive
    // velocity, down for a negative one, to the nearest for none, times 160.
    static double pagingTarget(double offsetX, double velocityX);
    // The guides' alpha at a horizontal offset of the pager.
    static double guideAlpha(double offsetX);
    // The place picker for the task and its MapData record; `player` shows a
    // stored place, otherwise one is picked for a new task.
    void presentPlacePicker(const std::shared_ptr<NSManagedObject>& task, const std::shared_ptr<NSManagedObject>& mapData,
        bool player);

    // Whether both task columns hold the results of a fetch.
    bool columnsFetched() const;

    std::shared_ptr<UITableView> makeTaskTable(CGRect frame);
    std::shared_ptr<NSFetchedResultsController> makeController(const std::string& entityName);
    NSFetchedResultsController* controllerForTable(UITableView* tableView);
    UITableView* tableForController(NSFetchedResultsController& controller);
    std::shared_ptr<NSManagedObject> taskAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath);
    // A task record of any kind by guid, or nullptr when it is gone.
    std::shared_ptr<NSManagedObject> taskWithGuid(const std::string& guid);
    // Looks the task up by guid once the delay is over and flashes its row.
    void flashTaskWithGuid(const std::string& guid, double after);
    // Back from the lists drawer to the columns, animated.
    void closeListDrawer();
    // Dismisses the screen this one presents, animated; the completion runs
    // once it has gone (at once when none is presented).
    void dismissPresentedAnimated(std::function<void()> completion);
    void presentTextEditor(const std::shared_ptr<NSManagedObject>& task, bool editmode);
    void composeMessageWithTask(const std::shared_ptr<NSManagedObject>& task);
    void composeMailWithTask(const std::shared_ptr<NSManagedObject>& task);
    // The body and attachment of a task's mail.
    void fillMail(MFMailComposeViewController& composer, const NSManagedObject& task);
    // An alert of the title and message with one "OK" that does nothing.
    static void showOKAlert(const std::string& title, const std::string& message);
    // The alert for a save that failed, naming what could not be saved.
    static void showSaveFailedAlert(const std::string& what, const NSError& error);
    bool closeAllPanels();

    std::shared_ptr<CoreObjectMgr> _coreObjectMgr;
    std::shared_ptr<NSManagedObjectContext> _managedObjectContext;
    std::shared_ptr<TaskReminders> _reminders;
    std::shared_ptr<TaskBook> _taskBook;
    // The store the reminders and the task book were made for: a new store
    // makes them anew.
    std::shared_ptr<CoreObjectMgr> _domainStore;

    std::shared_ptr<ContentScrollView> _viewContent;
    std::shared_ptr<UITableView> _tableViewToday;
    std::shared_ptr<UITableView> _tableViewUnsolved;
    std::shared_ptr<UIScrollView> _viewTab;
    std::shared_ptr<UIImageView> _ivTabbar;
    std::shared_ptr<UIButton> _btnTop;
    std::shared_ptr<UIImageView> _viewBg;
    std::shared_ptr<UIButton> _btn_firstPopup1;
    std::shared_ptr<UIButton> _btn_firstPopup2;
    std::shared_ptr<UIView> _viewSearchBar;
    std::shared_ptr<UIButton> _btnSearch;
    std::shared_ptr<UITextField> _tfSearchDummy;
    std::shared_ptr<UITextField> _tfSearch;
    std::shared_ptr<ListTableViewController> _listController;
    std::shared_ptr<HistoryTableViewController> _historyController;
    std::shared_ptr<NSTimer> _timerUpdate;

    std::shared_ptr<NSFetchedResultsController> _fetchedResultsController;
    std::shared_ptr<NSFetchedResultsController> _unsolvedFetchedResultsController;
    std::shared_ptr<NSManagedObject> _currentTaskList;
    std::optional<std::string> _searchKeyword;
    TaskRowHeights _rowHeights;

    // Registered with the search field's text-change notification.
    bool _observingSearchField = false;
    std::shared_ptr<EffectSoundPlayer> _effectSounds;
};
