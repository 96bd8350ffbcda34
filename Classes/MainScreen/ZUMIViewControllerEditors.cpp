/*
 * Runs task creation and editing from the main screen. Each entry point asks the task book for a
 * new scratch task, then presents the matching editor with this screen as a weak delegate. The
 * editor's callbacks commit, save or cancel through the task book. After a successful save the
 * task is found again by guid and flashed in its column after kFlashDelay, and the list drawer is
 * closed. Deferred work captures a weak pointer and a guid rather than the record itself.
 * Microphone and location checks gate the voice and place editors.
 */
#include "Classes/Core/BlockAlertView.h"
#include "Classes/Core/ConfigureInfo.h"
#include "Classes/Core/ScreenKit.h"
#include "Classes/Core/UIViewControllerPopup.h"
#include "Classes/Core/Util.h"
#include "Classes/Core/ZUMIModel.h"
#include "Classes/Editors/AddDrawingViewController.h"
#include "Classes/Editors/AddImageViewController.h"
#include "Classes/Editors/AddLocationViewController.h"
#include "Classes/Editors/AddNoteViewController.h"
#include "Classes/Editors/AddReminderViewController.h"
#include "Classes/Editors/AddTextViewController.h"
#include "Classes/Editors/AddVoiceViewController.h"
#include "Classes/MainScreen/ContentScrollView.h"
#include "Classes/MainScreen/FirstGuideViewController.h"
#include "Classes/MainScreen/TaskLongHoldViewController.h"
#include "Classes/MainScreen/ZUMIViewController.h"
#include "Platform/AVFoundation/AVAudioSession.h"
#include "Platform/CoreLocation/CLLocationManager.h"
#include "Platform/UIKit/CALayer.h"

#include <cstdint>

namespace {

// Editors whose animations run this much faster than the platform's.
constexpr double kFastEditorSpeed = 2.5;
// Seconds between a save and the flash animation on the task's row.
constexpr double kFlashDelay = 0.3;
// Ceiling for the stored task counter; once it is reached, finishTaskWithController stops
// incrementing.
constexpr std::int32_t kTaskCountLimit = 0x3FFFFFFF;

// Returns the record's guid, or an empty string for a null record or a missing guid.
std::string guidOf(const std::shared_ptr<NSManagedObject>& record)
{
    return record ? record->stringValue(kGuidKey).value_or("") : std::string();
}

} // namespace

// ---- New tasks --------------------------------------------------------------

const std::shared_ptr<NSManagedObjectContext>& ZUMIViewController::addingManagedObjectContext()
{
    return taskBook()->addingManagedObjectContext();
}

NewTask ZUMIViewController::startNewTask(NewTaskKind kind) { return taskBook()->startNewTask(kind, _currentTaskList); }

// Merges the scratch context's saved changes into the today controller's context, so the columns
// pick up the new task.
void ZUMIViewController::addControllerContextDidSave(const NSNotification& notification)
{
    if (auto context = fetchedResultsController()->managedObjectContext())
        context->mergeChangesFromContextDidSaveNotification(notification);
}

// Returns true without doing anything if the task is null or is not the one the book is making. If
// the commit fails, an alert is shown and false is returned, leaving the editor with its task. On
// success it updates the badge and the counter, and shows the first-task guide once. It then
// releases the scratch task and flashes the main context's copy.
bool ZUMIViewController::finishTaskWithController(UIViewController*, const std::shared_ptr<NSManagedObject>& task)
{
    auto& book = taskBook();
    if (!task || !book->isBeingMade(*task))
        return true;
    std::weak_ptr<ZUMIViewController> weak = weakSelf<ZUMIViewController>();
    NSError error;
    const bool saved = book->commitNewTask(task,
        [weak](const NSNotification& notification) {
            if (auto strong = weak.lock())
                strong->addControllerContextDidSave(notification);
        },
        &error);
    if (!saved) {
        // The scratch context keeps the task for another try.
        showSaveFailedAlert("The task", error);
        return false;
    }
    updateTodayBadge();

    auto info = ConfigureInfo::shareAppConfigureInfo();
    // Saves only when the counter actually changes.
    if (info->taskCount() < kTaskCountLimit) {
        info->setTaskCount(info->taskCount() + 1);
        info->save();
    }

    // The guide appears only when, across all lists, the new task is the single today task and
    // there are no unsolved ones. It then scrolls to the task page and sets the flag, so it never
    // shows again.
    if (!info->isFirstTaskGuide() && todayTaskCountWithList(nullptr) == 1 && unsolvedTaskCountWithList(nullptr) == 0) {
        _viewContent->setContentOffset(CGPoint { kPageWidth, 0 }, true);
        auto guide = std::make_shared<FirstGuideViewController>();
        setAnimationDuration(*guide, 0.5);
        guide->setSetCloseHandler([](FirstGuideViewController* shown) {
            if (shown)
                hideViewControllerAnimated(*shown, true, nullptr);
        });
        showViewController(*this, guide, true, nullptr);
        info->setIsFirstTaskGuide(true);
        info->save();
    }

    // The scratch record goes with its context; from here on the task is
    // the main context's record of the same guid.
    const std::string guid = guidOf(task);
    book->finishNewTask();
    updateCurrentTaskList();
    flashTaskWithGuid(guid, kFlashDelay);
    closeListDrawer();
    return true;
}

// saveEdit runs even for a null task, and its result alone decides whether the alert appears. The
// flash and drawer close need a task.
bool ZUMIViewController::updateTaskWithController(UIViewController*, const std::shared_ptr<NSManagedObject>& task)
{
    NSError error;
    if (!taskBook()->saveEdit(task, &error)) {
        showSaveFailedAlert("The change", error);
        return false;
    }
    if (!task)
        return true;
    flashTaskWithGuid(guidOf(task), kFlashDelay);
    closeListDrawer();
    return true;
}

void ZUMIViewController::cancelTaskWithController(UIViewController*, const std::shared_ptr<NSManagedObject>&)
{
    taskBook()->cancelNewTask();
}

void ZUMIViewController::flashTaskWithGuid(const std::string& guid, double after)
{
    if (auto task = taskWithGuid(guid))
        updateAnimationWithTask(task, after);
}

// Scrolls to the task page only when the drawer page (x 0) is showing.
void ZUMIViewController::closeListDrawer()
{
    if (!_viewContent)
        return;
    CGPoint offset = _viewContent->contentOffset();
    if (offset.x == 0)
        _viewContent->setContentOffset(CGPoint { kPageWidth, offset.y }, true);
}

// ---- Note and reminder editors ----------------------------------------------

void ZUMIViewController::onNoteViewControllerCloseWithError(AddNoteViewController*, const NSError*)
{
    taskBook()->cancelNewTask();
}

bool ZUMIViewController::onNoteViewControllerTask(AddNoteViewController*, const std::shared_ptr<NSManagedObject>& task,
    const std::string& note)
{
    NSError error;
    if (!taskBook()->saveNote(task, note, &error)) {
        showSaveFailedAlert("The note", error);
        return false;
    }
    flashTaskWithGuid(guidOf(task), kFlashDelay);
    return true;
}

// Stores the reminder settings, then flashes the task once the editor is dismissed. Only the guid
// is captured, so the lookup happens after dismissal.
void ZUMIViewController::updateReminder(AddReminderViewController*, const std::shared_ptr<NSManagedObject>& task,
    bool save, long repeatTime)
{
    taskBook()->setReminder(task, save, repeatTime);
    std::weak_ptr<ZUMIViewController> weak = weakSelf<ZUMIViewController>();
    dismissPresentedAnimated([weak, guid = guidOf(task)] {
        if (auto strong = weak.lock())
            strong->flashTaskWithGuid(guid, kFlashDelay);
    });
}

void ZUMIViewController::closeReminder(AddReminderViewController*)
{
    dismissPresentedAnimated(nullptr);
}

void ZUMIViewController::dismissPresentedAnimated(std::function<void()> completion)
{
    // With nothing presented the platform's call would dismiss this screen
    // itself from whatever presented it.
    if (presentedViewController())
        dismissViewControllerAnimated(true, std::move(completion));
    else if (completion)
        completion();
}

// ---- Entry points -----------------------------------------------------------

void ZUMIViewController::presentTextEditor(const std::shared_ptr<NSManagedObject>& task, bool editmode)
{
    // editmode is false for a new task and true when the long-hold menu opens an existing one.
    auto editor = std::make_shared<AddTextViewController>();
    editor->setDelegate(weakSelf<ZUMIViewController>());
    editor->setEditmode(editmode);
    editor->setSoundPlayer(weakSelf<ZUMIViewController>());
    editor->setTask(task);
    editor->view()->layer()->setSpeed(kFastEditorSpeed);
    presentViewController(editor, true, nullptr);
}

void ZUMIViewController::onTextTODO(NSObject* sender)
{
    onTouchTop(sender);
    auto made = startNewTask(NewTaskKind::Text);
    if (made.task)
        presentTextEditor(made.task, false);
}

// The voice task is made only after permission arrives. The callback runs on the main queue and
// bails out if the screen is gone or access was refused.
void ZUMIViewController::onRecordTODO(NSObject* sender)
{
    onTouchTop(sender);
    std::weak_ptr<ZUMIViewController> weak = weakSelf<ZUMIViewController>();
    checkMicPermisssion([weak](bool granted) {
        auto strong = weak.lock();
        if (!strong || !granted)
            return;
        auto made = strong->startNewTask(NewTaskKind::Voice);
        if (!made.task)
            return;
        auto voice = std::make_shared<AddVoiceViewController>();
        voice->setDelegate(weak);
        voice->setTask(made.task);
        voice->setTaskData(made.attachment);
        voice->view()->layer()->setSpeed(kFastEditorSpeed);
        strong->presentViewController(voice, true, nullptr);
    });
}

// Hides the add-more popup, then picks the editor. The photo choices return silently when their
// source is unavailable, before any task is made.
void ZUMIViewController::onAddMoreViewController(AddMoreViewController* controller, AddMoreType moreType)
{
    if (controller)
        hideViewControllerAnimated(*controller, true, nullptr);
    if (moreType == kAddMoreTypeTakePhoto) {
        if (!UIImagePickerController::isSourceTypeAvailable(UIImagePickerControllerSourceTypeCamera))
            return;
        doImagePickerWithController(std::make_shared<AddImageViewController>(), UIImagePickerControllerSourceTypeCamera);
    } else if (moreType == kAddMoreTypeCameraRoll) {
        // The album is asked about; the whole library opens.
        if (!UIImagePickerController::isSourceTypeAvailable(UIImagePickerControllerSourceTypeSavedPhotosAlbum))
            return;
        doImagePickerWithController(
            std::make_shared<AddImageViewController>(), UIImagePickerControllerSourceTypePhotoLibrary);
    } else if (moreType == kAddMoreTypeDrawing) {
        auto made = startNewTask(NewTaskKind::Drawing);
        if (!made.task)
            return;
        auto editor = std::make_shared<AddDrawingViewController>();
        editor->setTask(made.task);
        editor->setTaskData(made.attachment);
        editor->setDelegate(weakSelf<ZUMIViewController>());
        presentViewController(editor, true, nullptr);
    } else if (moreType == kAddMoreTypeLocation) {
        startPlaceTask();
    }
}

// The picker is its own picker and navigation delegate, while this screen gets the task callbacks.
// It offers still images only, with editing off. No task is made for a null picker.
void ZUMIViewController::doImagePickerWithController(const std::shared_ptr<AddImageViewController>& picker,
    UIImagePickerControllerSourceType sourceType)
{
    if (!picker)
        return;
    auto made = startNewTask(NewTaskKind::Photo);
    if (!made.task)
        return;
    picker->setDelegate(picker);
    picker->setNavigationDelegate(picker);
    picker->setTaskDelegate(weakSelf<ZUMIViewController>());
    picker->setTask(made.task);
    picker->setTaskData(made.attachment);
    picker->setSourceType(sourceType);
    picker->setMediaTypes({ kUTTypeImage });
    picker->setAllowsEditing(false);
    picker->view()->layer()->setSpeed(kFastEditorSpeed);
    presentViewController(picker, true, nullptr);
}

// Hides the player, then shows the image full screen. Selecting the full-screen view hides it
// again.
void ZUMIViewController::onImagePlayerViewControllerSelectWithImage(ImagePlayerViewController* controller,
    const std::shared_ptr<UIImage>& image)
{
    if (controller)
        hideViewControllerAnimated(*controller, true, nullptr);
    auto viewer = std::make_shared<ImageFullViewController>();
    viewer->setImage(image);
    setAnimationDuration(*viewer, 0.25);
    viewer->setSelect([](ImageFullViewController* shown) {
        if (shown)
            hideViewControllerAnimated(*shown, true, nullptr);
    });
    showViewController(*this, viewer, true, nullptr);
}

// Makes no task when location access fails; checkLocationPermisssion has already shown the alert.
void ZUMIViewController::startPlaceTask()
{
    if (!checkLocationPermisssion())
        return;
    auto made = startNewTask(NewTaskKind::Place);
    if (made.task)
        presentPlacePicker(made.task, made.attachment, false);
}

void ZUMIViewController::presentPlacePicker(const std::shared_ptr<NSManagedObject>& task,
    const std::shared_ptr<NSManagedObject>& mapData, bool player)
{
    auto picker = std::make_shared<AddLocationViewController>();
    picker->setTask(task);
    picker->setMapData(mapData);
    picker->setDelegate(weakSelf<ZUMIViewController>());
    picker->setPlayer(player);
    presentViewController(picker, true, nullptr);
}

// Opens the reminder editor for an existing task from its cell. A null task opens nothing.
void ZUMIViewController::reminderTaskCell(TaskTableViewCell*, const std::shared_ptr<NSManagedObject>& task)
{
    if (!task)
        return;
    auto editor = std::make_shared<AddReminderViewController>();
    editor->setTask(task);
    editor->setDelegate(weakSelf<ZUMIViewController>());
    editor->setSoundPlayer(weakSelf<ZUMIViewController>());
    editor->view()->layer()->setSpeed(kFastEditorSpeed);
    presentViewController(editor, true, nullptr);
}

// ---- Long-hold menu -------------------------------------------------------------

void ZUMIViewController::editTextTODOViewController(const std::shared_ptr<NSManagedObject>& task)
{
    // Runs from the long-press timer. A guid with no task gives null here, and no menu opens.
    if (!task)
        return;
    auto menu = std::make_shared<TaskLongHoldViewController>();
    menu->setDelegate(weakSelf<ZUMIViewController>());
    setActionPopup(*menu, true);
    setAnimationDuration(*menu, 0.25);
    menu->setTask(task);
    menu->setManagedObjectContext(_managedObjectContext);
    showViewController(*this, menu, true, nullptr);
}

void ZUMIViewController::onTaskLongHoldViewControllerClose(TaskLongHoldViewController* controller, bool)
{
    if (controller)
        hideViewControllerAnimated(*controller, true, nullptr);
}

// Every choice first hides the menu. Edit, note, SMS and email then act on the task found again by
// guid, and do nothing if that task is gone.
void ZUMIViewController::onTaskLongHoldViewControllerType(TaskLongHoldViewController* controller, LongHoldType type)
{
    if (!controller)
        return;
    hideViewControllerAnimated(*controller, true, nullptr);
    // Popups do not hold up the expiry pass: the held record may have been
    // replaced by an Unsolved one while the menu was open.
    auto task = taskWithGuid(guidOf(controller->task()));
    if (!task)
        return;
    if (type == kLongHoldTypeEdit) {
        presentTextEditor(task, true);
    } else if (type == kLongHoldTypeNote) {
        auto editor = std::make_shared<AddNoteViewController>();
        editor->setDelegate(weakSelf<ZUMIViewController>());
        editor->setNote(task->stringValue(TaskKey::note));
        editor->setTask(task);
        presentViewController(editor, true, nullptr);
    } else if (type == kLongHoldTypeSms) {
        composeMessageWithTask(task);
    } else if (type == kLongHoldTypeEmail) {
        composeMailWithTask(task);
    }
}

// Moves the task found again by guid to the chosen list, then refreshes the list controller with
// null.
void ZUMIViewController::onTaskLongHoldViewControllerMoveWithTaskList(TaskLongHoldViewController* controller,
    const std::shared_ptr<NSManagedObject>& taskList)
{
    if (!controller)
        return;
    hideViewControllerAnimated(*controller, true, nullptr);
    auto task = taskWithGuid(guidOf(controller->task()));
    if (!task || !taskList || !_coreObjectMgr)
        return;
    taskBook()->moveToList(task, taskList);
    if (_listController)
        _listController->updateWithTaskList(nullptr);
}

// ---- Permissions ------------------------------------------------------------------

void ZUMIViewController::showOKAlert(const std::string& title, const std::string& message)
{
    auto alert = BlockAlertView::alertWithTitle(title, message);
    alert->addButtonWithTitle("OK", nullptr);
    alert->show();
}

// A disk-full error gets its own message; any other error quotes the platform's description. Both
// end in one OK alert that starts with `what`.
void ZUMIViewController::showSaveFailedAlert(const std::string& what, const NSError& error)
{
    const std::string reason = error.code == NSFileWriteOutOfSpaceError
        ? "There is no space left on the disk. Free some space, then try again or cancel."
        : "The task store cannot be written (" + error.localizedDescription() + "). Try again or cancel.";
    showOKAlert("NOT SAVED", what + " could not be saved. " + reason);
}

// Before iOS 7 no permission is asked, and the handler gets true at once, synchronously. Otherwise
// the handler runs later on the main queue, and not at all if the screen has been released. A
// refusal also shows a settings hint.
void ZUMIViewController::checkMicPermisssion(std::function<void(bool granted)> handler)
{
    if (!ScreenKit::isIOS7OrLater()) {
        if (handler)
            handler(true);
        return;
    }
    std::weak_ptr<ZUMIViewController> weak = weakSelf<ZUMIViewController>();
    // The answer comes on a thread of the audio session's; everything it
    // leads to runs on the main thread.
    AVAudioSession::sharedInstance()->requestRecordPermission([weak, handler](bool granted) {
        dispatch_async(dispatch_get_main_queue(), [weak, handler, granted] {
            auto strong = weak.lock();
            if (!strong)
                return;
            if (handler)
                handler(granted);
            if (!granted)
                showOKAlert("PERMISSION DENIED", "Settings > Privacy > Microphone");
        });
    });
}

// Returns true when location services are on and the status is neither restricted nor denied, so a
// status not yet decided also passes. Otherwise it shows an alert whose title depends on whether
// services are off, and returns false.
bool ZUMIViewController::checkLocationPermisssion()
{
    const bool enabled = CLLocationManager::locationServicesEnabled();
    const CLAuthorizationStatus status = CLLocationManager::authorizationStatus();
    if (enabled && status != kCLAuthorizationStatusRestricted && status != kCLAuthorizationStatusDenied)
        return true;
    showOKAlert(enabled ? "PERMISSION DENIED" : "LOCATION SERVICES DISABLED", "Settings > Privacy > Location Services");
    return false;
}
