#include "Classes/MainScreen/ZUMIViewController.h"

// TODO(H10): first compiling version; bodies follow.

void ZUMIViewController::loadView() { }
void ZUMIViewController::viewDidLoad() { }
void ZUMIViewController::viewWillAppear(bool animated) { }
void ZUMIViewController::viewDidAppear(bool animated) { }
void ZUMIViewController::viewWillDisappear(bool animated) { }
void ZUMIViewController::viewDidLayoutSubviews() { }
void ZUMIViewController::viewDidUnload() { }
void ZUMIViewController::onStatusBarChangedNotification(const NSNotification& notification) { }
void ZUMIViewController::onUpdateNavBarChangedNotification(const NSNotification& notification) { }
void ZUMIViewController::updateUI(const NSNotification& notification) { }
void ZUMIViewController::keyboardDidShow(const NSNotification& notification) { }
void ZUMIViewController::onTapToSearch(NSObject* sender) { }
void ZUMIViewController::resignSearchBar() { }
void ZUMIViewController::onSearchResign(NSObject* sender) { }
void ZUMIViewController::UITextFieldTextDidChange(const NSNotification& notification) { }
bool ZUMIViewController::textFieldShouldReturn(UITextField* textField) { return false; }
void ZUMIViewController::scrollViewWillBeginDragging(UIScrollView* scrollView) { }
void ZUMIViewController::scrollViewWillEndDragging(UIScrollView* scrollView, CGPoint velocity, CGPoint* targetContentOffset) { }
void ZUMIViewController::scrollViewDidScroll(UIScrollView* scrollView) { }
void ZUMIViewController::updateGuideWithAnimated(bool animated) { }
void ZUMIViewController::onTouchSwipeGuide(NSObject* sender) { }
void ZUMIViewController::onTouchTaskGuide(NSObject* sender) { }
void ZUMIViewController::onListTableViewControllerSelectTaskList(const std::shared_ptr<NSManagedObject>& taskList, bool scroll) { }
void ZUMIViewController::onListTableViewControllerDelTaskList(const std::shared_ptr<NSManagedObject>& taskList) { }
void ZUMIViewController::onTouchTop(NSObject* sender) { }
void ZUMIViewController::onTextTODO(NSObject* sender) { }
void ZUMIViewController::onRecordTODO(NSObject* sender) { }
void ZUMIViewController::onImageTODO(NSObject* sender) { }
void ZUMIViewController::onSetting(NSObject* sender) { }
void ZUMIViewController::editTextTODOViewController(const std::shared_ptr<NSManagedObject>& task) { }
std::shared_ptr<NSFetchedResultsController> ZUMIViewController::fetchedResultsController() { return {}; }
std::shared_ptr<NSFetchedResultsController> ZUMIViewController::unsolvedFetchedResultsController() { return {}; }
void ZUMIViewController::updateList(const std::shared_ptr<NSManagedObject>& taskList) { }
void ZUMIViewController::updateCurrentTaskList() { }
void ZUMIViewController::updateAnimationWithTask(const std::shared_ptr<NSManagedObject>& task, double after) { }
bool ZUMIViewController::awakeGesture(NSObject* sender) { return false; }
std::shared_ptr<NSManagedObject> ZUMIViewController::taskListFromTask(const std::shared_ptr<NSManagedObject>& task) { return {}; }
long ZUMIViewController::numberOfSectionsInTableView(UITableView* tableView) { return 0; }
long ZUMIViewController::tableViewNumberOfRowsInSection(UITableView* tableView, long section) { return 0; }
std::shared_ptr<UITableViewCell> ZUMIViewController::tableViewCellForRowAtIndexPath(UITableView* tableView, NSIndexPath indexPath) { return {}; }
void ZUMIViewController::tableViewWillDisplayCell(UITableView* tableView, UITableViewCell* cell, NSIndexPath indexPath) { }
double ZUMIViewController::tableViewHeightForRowAtIndexPath(UITableView* tableView, NSIndexPath indexPath) { return 0; }
void ZUMIViewController::tableViewDidSelectRowAtIndexPath(UITableView* tableView, std::optional<NSIndexPath> indexPath) { }
void ZUMIViewController::tableViewDidDelaySelectRowAtIndexPath(UITableView* tableView, std::optional<NSIndexPath> indexPath) { }
void ZUMIViewController::configureCell(UITableView* tableView, UITableViewCell* cell, NSIndexPath indexPath) { }
void ZUMIViewController::controllerWillChangeContent(NSFetchedResultsController& controller) { }
void ZUMIViewController::controllerDidChangeObject(NSFetchedResultsController& controller, const std::shared_ptr<NSManagedObject>& object,
        std::optional<NSIndexPath> indexPath, NSFetchedResultsChangeType type,
        std::optional<NSIndexPath> newIndexPath) { }
void ZUMIViewController::controllerDidChangeSection(NSFetchedResultsController& controller, std::size_t sectionIndex,
        NSFetchedResultsChangeType type) { }
void ZUMIViewController::controllerDidChangeContent(NSFetchedResultsController& controller) { }
void ZUMIViewController::updateTimerFireMethod(NSTimer* timer) { }
void ZUMIViewController::updateTaskCell(TaskTableViewCell* cell) { }
void ZUMIViewController::deleteTaskCell(TaskTableViewCell* cell, const std::shared_ptr<NSManagedObject>& task) { }
void ZUMIViewController::doneTaskCell(TaskTableViewCell* cell, const std::shared_ptr<NSManagedObject>& task) { }
void ZUMIViewController::backToTodayTaskCell(TaskTableViewCell* cell, const std::shared_ptr<NSManagedObject>& task) { }
void ZUMIViewController::taskLockTaskCell(TaskTableViewCell* cell, const std::shared_ptr<NSManagedObject>& task, bool lock) { }
void ZUMIViewController::reminderTaskCell(TaskTableViewCell* cell, const std::shared_ptr<NSManagedObject>& task) { }
void ZUMIViewController::selectedImageWithTaskCell(TaskTableViewCell* cell, const std::shared_ptr<NSManagedObject>& task) { }
void ZUMIViewController::selectedRecordWithTaskCell(TaskTableViewCell* cell, const std::shared_ptr<NSManagedObject>& task) { }
void ZUMIViewController::selectedLocationWithTaskCell(TaskTableViewCell* cell, const std::shared_ptr<NSManagedObject>& task) { }
void ZUMIViewController::selectedDrawingWithTaskCell(TaskTableViewCell* cell, const std::shared_ptr<NSManagedObject>& task) { }
void ZUMIViewController::deleteWithTask(const std::shared_ptr<NSManagedObject>& task) { }
void ZUMIViewController::resetZUMI() { }
void ZUMIViewController::resetCompletedZUMI() { }
void ZUMIViewController::processPastReminder() { }
void ZUMIViewController::onReminderAlertViewControllerCategoryWithTask(UIViewController* controller,
        const std::string& taskGuid, const std::shared_ptr<NSManagedObject>& taskList) { }
void ZUMIViewController::onReminderAlertViewControllerDoneWithTask(UIViewController* controller,
        const std::string& taskGuid) { }
void ZUMIViewController::onReminderAlertViewControllerStopWithTask(UIViewController* controller,
        const std::string& taskGuid) { }
void ZUMIViewController::onReminderAlertViewControllerKeepWithTask(UIViewController* controller,
        const std::string& taskGuid) { }
long ZUMIViewController::todayTaskCountWithList(const std::shared_ptr<NSManagedObject>& taskList) { return 0; }
long ZUMIViewController::unsolvedTaskCountWithList(const std::shared_ptr<NSManagedObject>& taskList) { return 0; }
void ZUMIViewController::updateTodayBadge() { }
void ZUMIViewController::scheduleNotificationWithReminder(const std::shared_ptr<NSManagedObject>& task, const NSDate& date) { }
void ZUMIViewController::_scheduleNotificationWithToday(const std::shared_ptr<NSManagedObject>& task, NSTimeInterval interval) { }
std::shared_ptr<UILocalNotification> ZUMIViewController::notificationWithKey(const std::string& guid) { return {}; }
void ZUMIViewController::cancelNotificationWithTask(const std::shared_ptr<NSManagedObject>& task) { }
void ZUMIViewController::resetNotification() { }
void ZUMIViewController::scheduleNotificationAll(bool withToday) { }
void ZUMIViewController::playEffectSound(const std::string& name, double volume) { }
std::shared_ptr<ZUMIViewController> ZUMIViewController::make() { return std::make_shared<ZUMIViewController>(); }
ZUMIViewController::ZUMIViewController() = default;
ZUMIViewController::~ZUMIViewController() = default;
ZUMIScreenRoutes& ZUMIViewController::routes() { static ZUMIScreenRoutes r; return r; }
double ZUMIViewController::pagingTarget(double, double) { return 0; }
double ZUMIViewController::guideAlpha(double) { return 0; }
