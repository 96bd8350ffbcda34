#pragma once

#include "Classes/Core/AppProtocols.h"
#include "Classes/Settings/SettingViewController.h"
#include "Classes/Settings/SettingsPage.h"
#include "Platform/Cloud/DBRestClient.h"
#include "Platform/Cloud/DBSession.h"
#include "Platform/CoreData/NSPersistentStoreCoordinator.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class NSManagedObject;
class NSManagedObjectContext;
class ProgressViewController;
class UIBarButtonItem;

// The cloud backup page of the settings: "Backup" copies the whole store to
// "/Backup/ZUMI.sqlite" in the application's folder of the cloud account,
// "Restore" replaces every list, task, attachment and place with that
// file's. Signing in to the account leaves the application for the browser;
// the application delegate hands the answer back (performBackupRestore).
class DropboxBackupViewController : public SettingsTablePage,
                                    public BackupRestorePerforming,
                                    public DBSessionDelegate,
                                    public DBRestClientDelegate {
public:
    static constexpr const char* kBackupFolder = "/Backup";
    static constexpr const char* kBackupFileName = "ZUMI.sqlite";
    static constexpr const char* kBackupPath = "/Backup/ZUMI.sqlite";
    static constexpr const char* kRestoreFileName = "RestoreTmp.sqlite";
    static constexpr const char* kSessionRoot = "sandbox";
    static constexpr const char* kUnconfiguredScheme = "db-APP_KEY";
    static constexpr double kIndicatorDelay = 0.5;

    enum Status : std::int32_t { None = 0, Backup = 1, Restore = 2 };

    explicit DropboxBackupViewController(SettingsTasks tasks = {});
    ~DropboxBackupViewController() override;

    void viewDidLoad() override;
    void viewDidDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) const override
    {
        return orientation == UIInterfaceOrientation::Portrait;
    }

    long tableViewNumberOfRowsInSection(UITableView* tableView, long section) override;
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView* tableView, NSIndexPath indexPath) override;
    void tableViewDidSelectRowAtIndexPath(UITableView* tableView, std::optional<NSIndexPath> indexPath) override;

    // Ask, then start the operation (signing in first when not linked).
    void backup();
    void restore();
    void performBackupRestore() override;
    // Replaces the live lists, tasks, attachments and places with those of
    // the store file at `path`, which the restore has checked off the main
    // thread (checkRestoreFile). The file is opened read-only, must hold a
    // store of this application and nothing more, and may cost no more
    // reading than its size allows; the whole replacement is one save:
    // false, with the live data as it was, when the file is refused, a read
    // fails or the save fails.
    bool mergeRestore(const std::string& path);
    // The check of a download before the merge, for any thread: a store of
    // this application, nothing more, passing SQLite's integrity check.
    // False, with the reason, otherwise or once `check` is cancelled.
    static bool checkRestoreFile(const std::string& path, NSPersistentStoreCoordinator::StoreFileCheck& check,
        NSError* error = nullptr);
    // Copies one record of a restored kind into `context`; others are left.
    void insertEntityWithObject(const std::shared_ptr<NSManagedObject>& object, NSManagedObjectContext& context);
    // A notification with the text at once, only while not active.
    void postLocalNotiWithText(const std::string& text);
    void showIndicatorViewController();
    void onUnlink(NSObject* sender);
    void onBack(NSObject* sender) override;

    const std::shared_ptr<DBRestClient>& restClient() const { return _restClient; }
    const std::shared_ptr<ProgressViewController>& progressController() const { return _progressController; }
    // Whether a transfer (or the snapshot before an upload) is under way.
    bool isTransferring() const { return _running; }

    // The session's callback, answered with nothing.
    void sessionDidReceiveAuthorizationFailure(DBSession* session, const std::string& userId) override { }

    void restClientLoadedMetadata(DBRestClient* client, const DBMetadata& metadata) override;
    void restClientLoadMetadataFailedWithError(DBRestClient* client, const DBError& error) override;
    void restClientUploadProgress(DBRestClient* client, float progress, const std::string& destPath,
        const std::string& srcPath) override;
    void restClientUploadedFile(DBRestClient* client, const std::string& destPath, const std::string& srcPath,
        const DBMetadata& metadata) override;
    void restClientUploadFileFailedWithError(DBRestClient* client, const DBError& error) override;
    void restClientLoadProgress(DBRestClient* client, float progress, const std::string& destPath) override;
    void restClientLoadedFile(DBRestClient* client, const std::string& destPath) override;
    void restClientLoadFileFailedWithError(DBRestClient* client, const DBError& error) override;

    // Where the restore's download goes, and the backup's snapshot.
    static std::string restoreFilePath();
    // Removes both copies of the store (and what SQLite or a download
    // leaves beside them): when a transfer ends in any way, and at launch
    // for those a run that was killed left behind.
    static void removeTransferFiles();

private:
    friend class DropboxBackupViewControllerTestAccess;
    const std::shared_ptr<UIBarButtonItem>& unlinkItem() const { return _unlinkItem; }
    static std::string snapshotFilePath();

    // The configuration problem shown at load, checked in this order: app
    // key, app secret, root, then the registered URL scheme (the first one
    // of the bundle); nullopt when there is none.
    static std::optional<std::string> configurationProblem(const std::string& appKey, const std::string& appSecret,
        const std::string& root, const std::string& firstURLScheme);

    enum class Result { BackupCompleted, BackupFailed, RestoreCompleted, RestoreFailed };
    void confirm(Status status);
    void updateUnlinkButton();
    // B2: a snapshot of the saved store, then its upload.
    void uploadSnapshot(std::string parentRev);
    // R0 done: the download is checked off the main thread, then merged.
    void checkThenMerge(const std::string& path);
    void report(Result result);
    // Stops what runs without reporting it.
    void cancelTransfer();
    std::shared_ptr<NSManagedObjectContext> mainContext() const;
    bool isCurrent(const DBRestClient* client) const { return client && client == _restClient.get() && _running; }

    SettingsTasks _tasks;
    std::int32_t _status = None;
    std::shared_ptr<DBRestClient> _restClient;
    // The session this page made, to be told when the page goes.
    std::weak_ptr<DBSession> _session;
    std::shared_ptr<ProgressViewController> _progressController;
    std::shared_ptr<UIBarButtonItem> _unlinkItem;
    bool _running = false;
    // Counts the operations started, so that a snapshot finishing after its
    // operation was cancelled is recognised as stale.
    std::uint64_t _operation = 0;
    // The check of the restore's download while it runs.
    std::shared_ptr<NSPersistentStoreCoordinator::StoreFileCheck> _restoreCheck;
};
