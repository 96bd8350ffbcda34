/*
 * Drives the settings page that backs the task store up to Dropbox and restores it from there.
 * After a confirmation, and a link to the session if needed, performBackupRestore starts one REST
 * client. A backup reads the remote file's revision, copies the store to a temporary snapshot on a
 * worker and uploads it against that revision. A restore downloads the file, checks it on a
 * worker, then replaces every record in one save. _operation and _running let late replies drop
 * out after cancelTransfer or a new operation. Every outcome ends in report.
 */
#include "Classes/Settings/DropboxBackupViewController.h"

#include "Classes/Core/BlockAlertView.h"
#include "Classes/Core/CoreObjectMgr.h"
#include "Classes/Core/UIViewControllerPopup.h"
#include "Classes/Core/Util.h"
#include "Classes/Core/ZUMIModel.h"
#include "Classes/Settings/ProgressViewController.h"
#include "Platform/Analytics/ServiceKeys.h"
#include "Platform/CoreData/NSManagedObjectContext.h"
#include "Platform/CoreData/NSPersistentStoreCoordinator.h"
#include "Platform/Foundation/BackgroundTasks.h"
#include "Platform/Foundation/MemoryRelease.h"
#include "Platform/Foundation/NSBundle.h"
#include "Platform/Foundation/NSPathUtilities.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIBarButtonItem.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UILocalNotification.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UITableViewCell.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <set>

namespace {

// The delayed indicator call is queued under this name, so cancelTransfer and report can withdraw
// it before it runs.
constexpr const char* kShowIndicatorSelector = "showIndicatorViewController";
// Records are fetched and inserted per entity in this order: lists first, then the task kinds,
// then their data.
constexpr std::array<const char*, 6> kRestoredEntities { Entity::TaskList, Entity::TodayTask, Entity::UnsolvedTask,
    Entity::DoneTask, Entity::TaskData, Entity::MapData };

bool isLettersAndDigits(const std::string& value)
{
    // Each byte is cast to unsigned char before isalnum, which needs a value in that range. An
    // empty string passes this test, so callers check for emptiness separately.
    return std::all_of(value.begin(), value.end(), [](unsigned char c) { return std::isalnum(c) != 0; });
}

void removeFile(const std::string& path)
{
    // The error-code overload does not throw, and a missing file is simply left as is.
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

// The tables a store of the application holds.
const std::set<std::string>& storeTables()
{
    // Built once from the application's model on the first call; later calls share the same set.
    static const std::set<std::string> tables = NSPersistentStoreCoordinator::storeTableNames(*ZUMIManagedObjectModel());
    return tables;
}

} // namespace

DropboxBackupViewController::DropboxBackupViewController(SettingsTasks tasks)
    : _tasks(std::move(tasks))
{
}

DropboxBackupViewController::~DropboxBackupViewController()
{
    // Clears the shared session's delegate only while that session is still the one this page
    // created, so a newer page's session keeps its delegate.
    if (auto session = DBSession::sharedSession(); session && session == _session.lock())
        session->setDelegate(nullptr);
    // Detaches the client, so no reply reaches the destroyed page.
    if (_restClient)
        _restClient->setDelegate(nullptr);
    // Only an operation still running leaves temporary files behind; a finished one already
    // removed them in report.
    if (_running)
        removeTransferFiles();
}

std::string DropboxBackupViewController::restoreFilePath() { return NSTemporaryDirectory() + "/" + kRestoreFileName; }

std::string DropboxBackupViewController::snapshotFilePath() { return NSTemporaryDirectory() + "/BackupSnapshot.sqlite"; }

void DropboxBackupViewController::removeTransferFiles()
{
    // Every SQLite side file of both copies goes too, since a store can leave write-ahead,
    // shared-memory or journal files beside it.
    for (const std::string& copy : { restoreFilePath(), snapshotFilePath() })
        for (const char* suffix : { "", "-wal", "-shm", "-journal" })
            removeFile(copy + suffix);
    // A download under way is written beside its destination first.
    const std::string partPrefix = std::string(kRestoreFileName) + ".part-";
    std::error_code ec;
    // The scan stops at the first directory error. Each entry whose name starts with the
    // partial-download prefix is removed.
    for (std::filesystem::directory_iterator it(NSTemporaryDirectory(), ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().starts_with(partPrefix))
            removeFile(it->path().string());
}

std::optional<std::string> DropboxBackupViewController::configurationProblem(const std::string& appKey,
    const std::string& appSecret, const std::string& root, const std::string& firstURLScheme)
{
    // The checks run in this order, and the first problem found is the one returned. nullopt means
    // all four passed.
    if (appKey.empty() || !isLettersAndDigits(appKey))
        return std::string("Set the cloud service's app key (\"appKey\" of \"cloud\" in Resources/services.json) "
                           "to the key of your application, letters and digits only.");
    if (appSecret.empty() || !isLettersAndDigits(appSecret))
        return std::string("Set the cloud service's app secret (\"appSecret\" of \"cloud\" in Resources/services.json) "
                           "to the secret of your application, letters and digits only.");
    if (root.empty())
        return std::string("Set your root to use either App Folder of full Dropbox");
    if (firstURLScheme == kUnconfiguredScheme)
        return std::string("Set the first URL scheme (CFBundleURLTypes, CFBundleURLSchemes in Resources/Info.plist) "
                           "to \"db-\" followed by your app key.");
    return std::nullopt;
}

// ---- The page ---------------------------------------------------------------------

void DropboxBackupViewController::viewDidLoad()
{
    SettingsTablePage::viewDidLoad();
    _status = None;
    _unlinkItem = Util::buttonItemWithTarget(self<DropboxBackupViewController>(), &DropboxBackupViewController::onUnlink,
        UIImage::imageNamed("t1_unlink_btn"), UIImage::imageNamed("t1_unlink_btn_over"));
    navigationItem()->setRightBarButtonItem(_unlinkItem);

    auto keys = ServiceKeys::mainBundleKeys();
    std::string appKey = keys ? keys->value("cloud", "appKey").value_or("") : "";
    std::string appSecret = keys ? keys->value("cloud", "appSecret").value_or("") : "";
    const auto& schemes = NSBundle::mainBundle().urlSchemes();
    auto problem = configurationProblem(appKey, appSecret, kSessionRoot, schemes.empty() ? "" : schemes.front());

    // The session is created and shared whether or not a problem was found; a problem only adds an
    // alert.
    auto session = std::make_shared<DBSession>(appKey, appSecret, kSessionRoot);
    // The delegate is a raw pointer. The destructor clears it while the shared session is still
    // this one.
    session->setDelegate(this);
    DBSession::setSharedSession(session);
    _session = session;

    if (problem) {
        auto alert = BlockAlertView::alertWithTitle("Error Configuring Session", *problem);
        alert->addButtonWithTitle("OK", nullptr);
        alert->show();
    }
    updateUnlinkButton();
}

void DropboxBackupViewController::viewDidDisappear(bool animated)
{
    SettingsTablePage::viewDidDisappear(animated);
    // Leaving the page (not covering it) ends what it started.
    auto navigation = navigationController();
    bool onStack = false;
    // A page covered by a pushed page stays on the stack and keeps its transfer. A popped page, or
    // one with no navigation controller, counts as left.
    if (navigation) {
        const auto& stack = navigation->viewControllers();
        onStack = std::any_of(stack.begin(), stack.end(), [this](const auto& c) { return c.get() == this; });
    }
    if (!onStack)
        cancelTransfer();
}

// One section of two rows: backup, then restore.
long DropboxBackupViewController::tableViewNumberOfRowsInSection(UITableView*, long section) { return section == 0 ? 2 : 0; }

std::shared_ptr<UITableViewCell> DropboxBackupViewController::tableViewCellForRowAtIndexPath(UITableView*, NSIndexPath p)
{
    const bool backupRow = p.row == 0;
    return iconRowCell(std::string(SettingViewController::kCellIdentifier),
        backupRow ? "setting_icon_dropbox_backup" : "setting_icon_dropbox_restore", { 2, 9 },
        backupRow ? "Backup" : "Restore");
}

void DropboxBackupViewController::tableViewDidSelectRowAtIndexPath(UITableView* tableView, std::optional<NSIndexPath> p)
{
    // The result of takeTappedRow is matched against rows 0 and 1; anything else does nothing.
    auto row = takeTappedRow(tableView, p, 2);
    if (row == 0)
        backup();
    else if (row == 1)
        restore();
}

void DropboxBackupViewController::updateUnlinkButton()
{
    auto session = DBSession::sharedSession();
    if (_unlinkItem && _unlinkItem->customView())
        _unlinkItem->customView()->setHidden(!(session && session->isLinked()));
}

void DropboxBackupViewController::onBack(NSObject* sender)
{
    if (auto navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void DropboxBackupViewController::onUnlink(NSObject*)
{
    std::weak_ptr<DropboxBackupViewController> weak = weakSelf<DropboxBackupViewController>();
    auto alert = BlockAlertView::alertWithTitle("UNLINK", "Are you sure want to unlink ?");
    alert->setCancelButtonWithTitle("NO", nullptr);
    alert->addButtonWithTitle("YES", [weak] {
        // Unlinks every account of the shared session even if the page has gone; the button is
        // refreshed only while the page still exists.
        if (auto session = DBSession::sharedSession())
            session->unlinkAll();
        if (auto self = weak.lock())
            self->updateUnlinkButton();
    });
    alert->show();
}

// ---- Starting an operation ---------------------------------------------------------

void DropboxBackupViewController::backup()
{
    std::weak_ptr<DropboxBackupViewController> weak = weakSelf<DropboxBackupViewController>();
    auto alert = BlockAlertView::alertWithTitle("BACKUP", "Do you want to backup the data ?");
    alert->setCancelButtonWithTitle("NO", nullptr);
    // The alert's block holds the page weakly, so a YES tapped after the page is gone does
    // nothing.
    alert->setGreenButtonWithTitle("YES", [weak] {
        if (auto self = weak.lock())
            self->confirm(Backup);
    });
    alert->show();
}

void DropboxBackupViewController::restore()
{
    std::weak_ptr<DropboxBackupViewController> weak = weakSelf<DropboxBackupViewController>();
    auto alert = BlockAlertView::alertWithTitle("RESTORE", "Do you want to restore the data ?");
    alert->setCancelButtonWithTitle("NO", nullptr);
    alert->setYellowButtonWithTitle("YES", [weak] {
        if (auto self = weak.lock())
            self->confirm(Restore);
    });
    alert->show();
}

void DropboxBackupViewController::confirm(Status status)
{
    // Stored before the link check, so performBackupRestore can read it to choose the operation.
    _status = status;
    auto session = DBSession::sharedSession();
    if (!session)
        return;
    if (session->isLinked())
        performBackupRestore();
    else
        session->linkFromController(this);
}

void DropboxBackupViewController::performBackupRestore()
{
    updateUnlinkButton();
    // A new operation replaces one still running, which reports nothing.
    cancelTransfer();
    auto session = DBSession::sharedSession();
    if (!session)
        return;
    // Each operation gets a fresh client; cancelTransfer has already detached the previous one.
    _restClient = std::make_shared<DBRestClient>(session);
    _restClient->setDelegate(this);
    if (_status == Restore) {
        _running = true;
        _restClient->loadFile(kBackupPath, restoreFilePath());
    } else if (_status == Backup) {
        _running = true;
        // A backup starts by reading the remote file's metadata; the upload is then made against
        // its revision.
        _restClient->loadMetadata(kBackupPath);
    } else {
        // With no operation chosen nothing starts, and no indicator is queued.
        return;
    }
    std::weak_ptr<DropboxBackupViewController> weak = weakSelf<DropboxBackupViewController>();
    // The progress popup appears only if the operation is still going after kIndicatorDelay.
    // report and cancelTransfer withdraw this queued call.
    performSelectorAfterDelay(kShowIndicatorSelector, kIndicatorDelay, [weak] {
        if (auto self = weak.lock())
            self->showIndicatorViewController();
    });
}

void DropboxBackupViewController::showIndicatorViewController()
{
    auto navigation = navigationController();
    // At most one popup exists at a time, and none appears without a navigation controller to show
    // it on.
    if (_progressController || !navigation)
        return;
    _progressController = std::make_shared<ProgressViewController>();
    showViewController(*navigation, _progressController, true, nullptr);
}

void DropboxBackupViewController::cancelTransfer()
{
    NSObject::cancelPreviousPerformRequestsWithTarget(this, kShowIndicatorSelector);
    // Raising the counter makes every worker reply already in flight see a different value and
    // drop out.
    ++_operation;
    _running = false;
    if (_restoreCheck) {
        _restoreCheck->cancel();
        _restoreCheck.reset();
    }
    if (_restClient) {
        // The delegate is cleared before cancelling, so callbacks the cancel may raise find no
        // delegate.
        _restClient->setDelegate(nullptr);
        _restClient->cancelAllRequests();
    }
    if (_progressController) {
        hideViewControllerAnimated(*_progressController, false, nullptr);
        _progressController.reset();
    }
    removeTransferFiles();
}

// ---- Backup ------------------------------------------------------------------------

void DropboxBackupViewController::restClientLoadedMetadata(DBRestClient* client, const DBMetadata& metadata)
{
    // Replies from any client other than the current one are ignored throughout. Here the remote
    // revision becomes the upload's parent.
    if (isCurrent(client))
        uploadSnapshot(metadata.rev);
}

void DropboxBackupViewController::restClientLoadMetadataFailedWithError(DBRestClient* client, const DBError& error)
{
    if (!isCurrent(client))
        return;
    // A 404 starts the upload with an empty parent revision; any other error fails the backup.
    if (error.code == 404)
        uploadSnapshot("");
    else
        report(Result::BackupFailed);
}

void DropboxBackupViewController::uploadSnapshot(std::string parentRev)
{
    // The snapshot holds every save up to now, including what the main
    // context has not written yet.
    auto context = mainContext();
    NSError error;
    auto documents = Util::applicationDocumentsDirectory();
    // Missing context or documents directory, or a failed save of pending edits, fails the backup
    // before any copy is made.
    if (!context || !documents || (context->hasChanges() && !context->save(&error))) {
        report(Result::BackupFailed);
        return;
    }
    std::string storePath = *documents + "/" + CoreObjectMgr::kStoreFileName;
    std::string snapshotPath = snapshotFilePath();
    // Captured so the main-queue step can tell whether this backup is still the current one.
    const std::uint64_t operation = _operation;
    std::weak_ptr<DropboxBackupViewController> weak = weakSelf<DropboxBackupViewController>();
    // A copy of a large store takes longer than a frame: it is taken on a
    // thread of its own, through a connection of its own.
    BackgroundTasks::start([storePath, snapshotPath, operation, weak, parentRev = std::move(parentRev)] {
        bool taken = NSPersistentStoreCoordinator::copyStoreFile(storePath, snapshotPath, nullptr);
        dispatch_async(dispatch_get_main_queue(), [taken, snapshotPath, operation, weak, parentRev] {
            auto self = weak.lock();
            // A stale or cancelled backup deletes its own snapshot, since cancelTransfer may have
            // run before the copy created the file.
            if (!self || self->_operation != operation || !self->_running) {
                removeFile(snapshotPath);
                return;
            }
            if (!taken) {
                self->report(Result::BackupFailed);
                return;
            }
            // Uploads the snapshot into the backup folder under the backup's name, against the
            // revision read earlier.
            self->_restClient->uploadFile(kBackupFileName, kBackupFolder, parentRev, snapshotPath);
        });
    });
}

void DropboxBackupViewController::restClientUploadProgress(DBRestClient* client, float progress, const std::string&,
    const std::string&)
{
    if (isCurrent(client) && _progressController)
        _progressController->update(progress);
}

void DropboxBackupViewController::restClientUploadedFile(DBRestClient* client, const std::string& destPath,
    const std::string&, const DBMetadata& metadata)
{
    if (!isCurrent(client))
        return;
    // The service's paths ignore case: an answer that spells the backup's
    // path otherwise names the backup itself, which must never be deleted.
    const std::string stored = metadata.pathLower.empty() ? DBLowercasePath(destPath) : metadata.pathLower;
    if (stored == DBLowercasePath(kBackupPath)) {
        report(Result::BackupCompleted);
        return;
    }
    // The service kept the upload apart (the backup changed since its
    // revision was read): that copy goes again.
    client->deletePath(destPath);
    report(Result::BackupFailed);
}

void DropboxBackupViewController::restClientUploadFileFailedWithError(DBRestClient* client, const DBError&)
{
    if (!isCurrent(client))
        return;
    report(Result::BackupFailed);
}

// ---- Restore -----------------------------------------------------------------------

void DropboxBackupViewController::restClientLoadProgress(DBRestClient* client, float progress, const std::string&)
{
    if (isCurrent(client) && _progressController)
        _progressController->update(progress);
}

void DropboxBackupViewController::restClientLoadedFile(DBRestClient* client, const std::string&)
{
    if (!isCurrent(client))
        return;
    // The file is read from where it was asked to go, never from a path
    // the answer names.
    checkThenMerge(restoreFilePath());
}

bool DropboxBackupViewController::checkRestoreFile(const std::string& path,
    NSPersistentStoreCoordinator::StoreFileCheck& check, NSError* error)
{
    // Checks the file at path against the table names of the application's model. check is shared
    // with the caller, which can cancel it while it runs.
    return NSPersistentStoreCoordinator::checkStoreFile(path, storeTables(), check, error);
}

void DropboxBackupViewController::checkThenMerge(const std::string& path)
{
    // SQLite's check reads the whole file, which takes longer than a frame
    // for a large store; the window stays live meanwhile, and leaving the
    // page stops it.
    storeTables(); // made here, not on the worker
    auto check = std::make_shared<NSPersistentStoreCoordinator::StoreFileCheck>();
    // Kept so cancelTransfer can cancel the check; the worker holds its own shared copy of the
    // same object.
    _restoreCheck = check;
    const std::uint64_t operation = _operation;
    std::weak_ptr<DropboxBackupViewController> weak = weakSelf<DropboxBackupViewController>();
    BackgroundTasks::start([path, check, operation, weak] {
        NSError error;
        bool sound = checkRestoreFile(path, *check, &error);
        dispatch_async(dispatch_get_main_queue(), [sound, path, check, operation, weak] {
            auto self = weak.lock();
            // Any of these means the restore was cancelled, replaced or already ended, and the
            // result is dropped.
            if (!self || self->_operation != operation || !self->_running || check->isCancelled())
                return;
            self->_restoreCheck.reset();
            // The merge runs only for a sound file, and its outcome picks the message.
            self->report(sound && self->mergeRestore(path) ? Result::RestoreCompleted : Result::RestoreFailed);
        });
    });
}

void DropboxBackupViewController::restClientLoadFileFailedWithError(DBRestClient* client, const DBError&)
{
    if (isCurrent(client))
        report(Result::RestoreFailed);
}

std::shared_ptr<NSManagedObjectContext> DropboxBackupViewController::mainContext() const
{
    // Prefers the context the settings tasks provide, and falls back to the shared manager's
    // otherwise.
    if (auto context = _tasks.managedObjectContext())
        return context;
    return CoreObjectMgr::shareCoreObjectMgr()->managedObjectContext();
}

bool DropboxBackupViewController::mergeRestore(const std::string& path)
{
    // Everything that can fail before the live data is touched comes first:
    // the download must be a sound store of this very model, and every
    // record of it must read.
    auto download = CoreObjectMgr::initWithPath(path, nullptr, CoreObjectMgr::Access::ReadOnlyChecked);
    auto source = download ? download->managedObjectContext() : nullptr;
    auto context = mainContext();
    // Without a readable download, a live context or a task book, nothing is changed and the
    // restore fails.
    if (!source || !context || !_tasks.taskBook)
        return false;
    std::vector<NSManagedObjectArray> records;
    for (const char* entity : kRestoredEntities) {
        NSFetchRequest request(entity);
        // Subentities are excluded so each record is fetched once, under its own entity only.
        request.setIncludesSubentities(false);
        auto fetched = source->executeFetchRequest(request);
        // One entity that fails to read fails the whole restore before any live record is touched.
        if (!fetched)
            return false;
        records.push_back(std::move(*fetched));
    }
    // Edits not saved yet are saved first, so that a failed restore rolls
    // back only its own changes.
    if (context->hasChanges() && !context->save())
        return false;

    // One save replaces everything: it all lands, or none of it does.
    _tasks.deleteAllRecords();
    // Each record of the download is let go once copied, so its
    // attachment bytes are not held twice.
    for (auto& list : records)
        for (auto& record : list) {
            insertEntityWithObject(record, *context);
            record.reset();
        }
    records.clear();
    NSError error;
    // A failed save rolls back the deletions and the copies together, leaving the store as it was
    // saved just before the restore.
    if (!context->save(&error)) {
        context->rollback();
        return false;
    }
    // From here on the restore lets go of nearly all it went through: the
    // download, the copies' bytes, the caches the save filled.
    MemoryRelease::ReturnFreedPages returnFreedPages;
    source.reset();
    download.reset();

    // Reached only after the save went through.
    _tasks.didRestore();
    // The restore went through the whole download and the whole store.
    MemoryRelease::releaseUnused();
    return true;
}

void DropboxBackupViewController::insertEntityWithObject(
    const std::shared_ptr<NSManagedObject>& object, NSManagedObjectContext& context)
{
    if (!object)
        return;
    // Dispatches on the entity name to the matching clone; a name outside the six restored
    // entities is skipped.
    const std::string& name = object->entityName();
    if (name == Entity::TaskList)
        Util::cloneWithTaskList(object, context);
    else if (name == Entity::TodayTask)
        Util::cloneWithTodayTask(object, context);
    else if (name == Entity::UnsolvedTask)
        Util::cloneWithUnsolvedTask(object, context);
    else if (name == Entity::DoneTask)
        Util::cloneWithDoneTask(object, context);
    else if (name == Entity::TaskData)
        Util::cloneWithTaskData(object, context);
    else if (name == Entity::MapData)
        Util::cloneWithMapData(object, context);
}

// ---- Reporting -----------------------------------------------------------------------

void DropboxBackupViewController::report(Result result)
{
    static constexpr std::array<const char*, 4> messages { "Backup Completed", "Backup Failed", "Restore Completed",
        "Restore Failed" };
    // Indexed by the value of result, so the array's order must follow Result's enumerators.
    const char* message = messages[static_cast<size_t>(result)];
    // Clearing _running first makes any reply still in flight drop out.
    _running = false;
    removeTransferFiles();
    // A result within the delay leaves no popup to come up afterwards.
    NSObject::cancelPreviousPerformRequestsWithTarget(this, kShowIndicatorSelector);
    if (_progressController) {
        hideViewControllerAnimated(*_progressController, true, nullptr);
        _progressController.reset();
    }
    auto alert = BlockAlertView::alertWithTitle("DROPBOX", std::string(message));
    alert->addButtonWithTitle("OK", nullptr);
    alert->show();
    // The same message also goes out as a local notification when the application is not in the
    // foreground.
    postLocalNotiWithText(std::string("Dropbox ") + message);
}

void DropboxBackupViewController::postLocalNotiWithText(const std::string& text)
{
    auto application = UIApplication::sharedApplication();
    // While the application is active, the alert alone tells the user.
    if (application->applicationState() == UIApplicationState::Active)
        return;
    auto notification = std::make_shared<UILocalNotification>();
    notification->setAlertBody(text);
    notification->setAlertAction(std::string("OK"));
    notification->setSoundName(std::string(UILocalNotificationDefaultSoundName));
    application->presentLocalNotificationNow(notification);
}
