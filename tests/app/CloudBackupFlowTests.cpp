#include "CloudBackupTestSupport.h"

#include "Classes/Core/PasscodeStore.h"
#include "Platform/Analytics/ServiceKeys.h"
#include "Platform/Foundation/BackgroundTasks.h"
#include "Platform/Foundation/HTTPClient.h"
#include "Platform/Foundation/OwnerOnly.h"
#include "Platform/UIKit/UIProgressView.h"
#include "support/AppTestAccess.h"
#include "support/DiskFullVFS.h"
#include "support/FoundationTestAccess.h"
#include "support/HostTestAccess.h"
#include "support/LocalCloudService.h"
#include "Platform/Host/SingleInstance.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Fault = LocalCloudService::Fault;
// The path the page backs up to and restores from; every case below checks the service's files at
// this path.
constexpr const char* kBackupPath = DropboxBackupViewController::kBackupPath;

// Keeps the notifications presented at once.
class RecordingPresenter : public UILocalNotificationPresenter {
public:
    // Notifications without a body are recorded as "", so a test can still count them.
    void presentLocalNotification(const std::shared_ptr<UILocalNotification>& notification) override
    {
        bodies.push_back(notification->alertBody().value_or(""));
    }
    // Alert bodies, in the order they were presented.
    std::vector<std::string> bodies;
};

class CloudBackupFlowTest : public CloudBackupTest {
protected:
    LocalCloudService cloud;
    std::shared_ptr<RecordingPresenter> presenter = std::make_shared<RecordingPresenter>();
    std::shared_ptr<DropboxBackupViewController> page;

    void TearDown() override
    {
        // The page is released first, then the full-disk file system is switched off, and only
        // then does the base fixture tear the app down.
        page.reset();
        DiskFullVFS::stopUsing();
        CloudBackupTest::TearDown();
    }

    // The page of a launched application whose cloud client talks to the
    // local service; signed in unless told.
    void open(bool linked = true)
    {
        // The service is installed after the launch, so it uses the hosts the launch set up.
        launchApplication();
        // The launch points the client at the service settings' hosts; the
        // page's session is made when it loads.
        cloud.install();
        UIApplication::sharedApplication()->setLocalNotificationPresenter(presenter);
        if (linked) {
            // Signed in on an earlier visit: the account's tokens are kept.
            auto keys = ServiceKeys::mainBundleKeys();
            ASSERT_TRUE(keys);
            // A separate session built from the bundle's cloud keys stands for the earlier visit.
            // linkFromController(nullptr) opens the login URL, and approve turns that URL into the
            // redirect that handleOpenURL accepts.
            auto earlier = std::make_shared<DBSession>(
                *keys->value("cloud", "appKey"), *keys->value("cloud", "appSecret"), "sandbox");
            earlier->linkFromController(nullptr);
            ASSERT_TRUE(earlier->handleOpenURL(
                cloud.approve(driver.host().openedURLs().back())));
            // The code is exchanged for the tokens, which are kept.
            for (int i = 0; i < 100 && earlier->userIds().empty() && LocalCloudService::settle(); ++i)
                NSRunLoop::mainRunLoop().drain();
            // Fails the setup if the code exchange produced no account within its hundred rounds.
            ASSERT_FALSE(earlier->userIds().empty());
            // Dropping the sign-in requests leaves only those made by the page's own operation for
            // the checks.
            cloud.clearRequests();
        }
        openSettings();
        // Row 1 of section 4 in the settings table opens the backup page; the cast below fails the
        // setup if something else came up.
        tapRow(settingsScreen()->tableView(), 4, 1);
        driver.advance(1);
        page = std::dynamic_pointer_cast<DropboxBackupViewController>(topPage());
        ASSERT_TRUE(page) << driver.dumpViewTree();
        // The page's shared session must report the link state the test asked for.
        ASSERT_EQ(DBSession::sharedSession()->isLinked(), linked);
    }

    // Taps the row and answers "YES"; the operation starts at that moment
    // of the application's clock.
    void start(long row)
    {
        // Row 0 is backup and row 1 is restore; the confirmation label shows which one was asked
        // for.
        tapRow(page->tableView(), 0, row);
        ASSERT_TRUE(showsLabel(row == 0 ? "BACKUP" : "RESTORE")) << driver.dumpViewTree();
        auto yes = buttonTitled("YES");
        ASSERT_TRUE(yes);
        // The one-second advance lets the confirmation alert finish arriving, so the YES tap is
        // not ignored.
        driver.advance(1);
        driver.tap(yes);
    }

    // Lets every transfer and snapshot under way finish and report before
    // any time passes on the application's clock.
    void finish()
    {
        // Up to twenty rounds; each asserts that the service and the background tasks settle, then
        // drains the main queue. It stops early once no HTTP transfer is pending and the page
        // reports no transfer.
        for (int round = 0; round < 20; ++round) {
            ASSERT_TRUE(LocalCloudService::settle());
            ASSERT_TRUE(BackgroundTasks::drain(30));
            NSRunLoop::mainRunLoop().drain();
            if (HTTPClientTestAccess::pendingCount(HTTPClient::shared()) == 0 && !page->isTransferring())
                break;
        }
        // Then the alerts finish coming and going.
        driver.advance(1);
    }

    // The result alert's message, or "" when none is up.
    std::string result()
    {
        // The first of the four result messages that a visible label shows wins.
        for (const char* message : { "Backup Completed", "Backup Failed", "Restore Completed", "Restore Failed" })
            if (showsLabel(message))
                return message;
        return "";
    }

    // `zumi --home HOME url`, as the desktop's URL handler starts it; its
    // exit status.
    static int runSecondInstance(const std::string& url)
    {
        // Passing this test's home lets the child find the same single-instance socket as the
        // running process.
        std::vector<std::string> arguments { ZUMI_PROGRAM, "--home", NSHomeDirectory(), url };
        std::vector<char*> argv;
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        // execv needs a null-terminated argument array.
        argv.push_back(nullptr);
        pid_t pid = fork();
        if (pid == 0) {
            // A second instance hands over before it needs a display.
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            execv(argv[0], argv.data());
            // If execv fails, the child leaves at once with 127 instead of running the test
            // framework's copy inherited through fork.
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        // A child killed by a signal reports -1, which never equals a real exit status.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // No copy of the store stays in tmp/ once a transfer has ended.
    static void expectNoCopyOfTheStore()
    {
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(NSTemporaryDirectory())) {
            std::string name = entry.path().filename().string();
            // Prefix matching also catches the journal, wal and partial-download files beside each
            // copy.
            if (name.starts_with("RestoreTmp.sqlite") || name.starts_with("BackupSnapshot.sqlite"))
                left.push_back(name);
        }
        EXPECT_EQ(left, std::vector<std::string> {});
    }

    bool showsProgress()
    {
        // The progress popup is found by its accessibility label.
        return driver.find([](UIView& view) { return view.accessibilityLabel() == "ProgressViewController"; })
            != nullptr;
    }
};

// ---- Backup ---------------------------------------------------------------------------

struct BackupCase {
    const char* name;
    // Runs after open and before start, so it shapes what the service holds or how it answers.
    std::function<void(LocalCloudService&)> before; // what the service holds or meets
    const char* expected;
    // Gets the service and the backup's revision as it was before the operation ("" if there was
    // no file).
    std::function<void(LocalCloudService&, const std::string& before)> check;
};

std::string uploadMode(LocalCloudService& cloud)
{
    auto upload = cloud.requestsTo("/2/files/upload");
    // When exactly one upload was made, returns that upload's mode argument as JSON text.
    // Otherwise it returns the count, so a failing expectation shows how many uploads there were.
    return upload.size() == 1 ? upload[0].argument["mode"].dump() : "uploads: " + std::to_string(upload.size());
}

const BackupCase kBackupCases[] = {
    { "FirstBackup", [](LocalCloudService&) {}, "Backup Completed",
        [](LocalCloudService& cloud, const std::string&) {
            // With no earlier file, the upload's mode names no parent revision, and the backup is
            // the only file afterwards.
            EXPECT_EQ(uploadMode(cloud).find("update"), std::string::npos) << "no parent: " << uploadMode(cloud);
            EXPECT_EQ(cloud.paths(), std::vector<std::string> { kBackupPath });
        } },
    { "SecondBackupReplacesTheFileInPlace",
        [](LocalCloudService& cloud) { cloud.putFile(kBackupPath, "an earlier backup"); }, "Backup Completed",
        [](LocalCloudService& cloud, const std::string& revision) {
            // The upload names the earlier revision as its parent, so the file is replaced where
            // it stands: the revision and the contents change, and no second file appears.
            EXPECT_NE(uploadMode(cloud).find(revision), std::string::npos) << uploadMode(cloud);
            EXPECT_NE(cloud.revision(kBackupPath), revision);
            EXPECT_NE(cloud.contents(kBackupPath), "an earlier backup");
            EXPECT_EQ(cloud.paths(), std::vector<std::string> { kBackupPath });
        } },
    { "MetadataErrorOtherThanNotFound",
        [](LocalCloudService& cloud) { cloud.failNext("/2/files/get_metadata", Fault::withStatus(500)); },
        "Backup Failed",
        [](LocalCloudService& cloud, const std::string&) {
            // A metadata error other than not-found stops the backup before anything is uploaded.
            EXPECT_TRUE(cloud.requestsTo("/2/files/upload").empty());
            EXPECT_TRUE(cloud.paths().empty());
        } },
    { "UploadError", [](LocalCloudService& cloud) { cloud.failNext("/2/files/upload", Fault::withStatus(500)); },
        "Backup Failed", [](LocalCloudService& cloud, const std::string&) { EXPECT_TRUE(cloud.paths().empty()); } },
    { "UploadCut", [](LocalCloudService& cloud) { cloud.failNext("/2/files/upload", Fault::cut()); }, "Backup Failed",
        [](LocalCloudService& cloud, const std::string&) { EXPECT_TRUE(cloud.paths().empty()); } },
};

class BackupCaseTest : public CloudBackupFlowTest, public testing::WithParamInterface<BackupCase> { };

TEST_P(BackupCaseTest, ReportsItsResultInAnAlert)
{
    const BackupCase& c = GetParam();
    open();
    c.before(cloud);
    // Read after before(), so the second case sees the revision of the file it just stored.
    const std::string revision = cloud.revision(kBackupPath).value_or("");
    start(0);
    finish();
    EXPECT_EQ(result(), c.expected);
    c.check(cloud, revision);
    expectNoCopyOfTheStore();
    // The app stays active here, so a result must come only as an alert.
    EXPECT_TRUE(presenter->bodies.empty()) << "no notification while active";
    tapButton("OK");
    // Tapping OK dismisses the alert, and no result remains shown.
    EXPECT_EQ(result(), "");
}

// Each instance is named after its case's name field.
INSTANTIATE_TEST_SUITE_P(, BackupCaseTest, testing::ValuesIn(kBackupCases),
    [](const testing::TestParamInfo<BackupCase>& info) { return std::string(info.param.name); });

TEST_F(CloudBackupFlowTest, BackupUploadsAConsistentStoreHoldingATaskSavedAMomentBefore)
{
    open();
    addTask("TodayTask", "saved-just-now");
    start(0);
    finish();
    ASSERT_EQ(result(), "Backup Completed");
    auto uploaded = cloud.localFile(kBackupPath);
    ASSERT_TRUE(uploaded);
    // A store on its own (no log beside it), sound, of this application.
    auto copy = CoreObjectMgr::initWithPath(*uploaded, nullptr, CoreObjectMgr::Access::ReadOnlyChecked);
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->entityWithGuid("saved-just-now", Entity::TodayTask));
}

TEST_F(CloudBackupFlowTest, AnUploadStoredUnderAnotherNameIsDeletedAndFails)
{
    open();
    cloud.putFile(kBackupPath, "an earlier backup");
    start(0);
    // The metadata is read; meanwhile another device backs up.
    ASSERT_TRUE(LocalCloudService::settle());
    ASSERT_EQ(cloud.requestsTo("/2/files/get_metadata").size(), 1u);
    cloud.putFile(kBackupPath, "another device's backup");
    finish();
    EXPECT_EQ(result(), "Backup Failed");
    // Exactly one delete removes the upload the service stored under another name, and the other
    // device's file stays as it was.
    ASSERT_EQ(cloud.requestsTo("/2/files/delete_v2").size(), 1u);
    EXPECT_EQ(cloud.paths(), std::vector<std::string> { kBackupPath }) << "the renamed copy is gone";
    EXPECT_EQ(cloud.contents(kBackupPath), "another device's backup");
}

// The service compares paths without regard to case and answers with the
// spelling the file was first given: that answer names the backup itself.
TEST_F(CloudBackupFlowTest, AnUploadAnsweredInOtherCasingIsTheBackupAndStays)
{
    open();
    // The earlier file differs from kBackupPath only in letter case, so the upload lands on it and
    // must not be deleted.
    cloud.putFile("/backup/zumi.sqlite", "an earlier backup");
    start(0);
    finish();
    EXPECT_EQ(result(), "Backup Completed");
    EXPECT_TRUE(cloud.requestsTo("/2/files/delete_v2").empty());
    EXPECT_EQ(cloud.paths(), std::vector<std::string> { "/backup/zumi.sqlite" });
    EXPECT_NE(cloud.contents(kBackupPath), "an earlier backup");
}

TEST_F(CloudBackupFlowTest, AResultInsideHalfASecondLeavesNoPopupBehind)
{
    // A backup that finishes at once ends before the half-second mark: no popup, no progress
    // controller and no network indicator may remain.
    open();
    start(0);
    finish();
    ASSERT_EQ(result(), "Backup Completed");
    driver.advance(2);
    EXPECT_FALSE(showsProgress());
    EXPECT_FALSE(page->progressController());
    EXPECT_FALSE(UIApplication::sharedApplication()->isNetworkActivityIndicatorVisible());
}

TEST_F(CloudBackupFlowTest, ASlowTransferShowsTheProgressPopupAfterHalfASecond)
{
    open();
    const std::string backup = NSTemporaryDirectory() + "/backup.sqlite";
    // Forty tasks with 4000-character notes make a store big enough that the slowed download is
    // still running well past half a second.
    writeStore(backup, [](NSManagedObjectContext& c) {
        insertList(c, "L-zumi", ListType::Reminder, "ZUMI");
        for (int i = 0; i < 40; ++i)
            insertTask(c, Entity::TodayTask, "T-" + std::to_string(i), "L-zumi", 60)
                ->setValue("note", std::string(4000, 'x'));
    });
    cloud.putFile(kBackupPath, readBytes(backup));
    cloud.failNext("/2/files/download", Fault::slow(8 * 1024, 40));
    start(1);
    // At 0.4 s the popup must still be hidden; 0.2 s later, past the half-second mark, it must be
    // showing.
    driver.advance(0.4);
    EXPECT_FALSE(showsProgress());
    driver.advance(0.2);
    ASSERT_TRUE(showsProgress()) << driver.dumpViewTree();
    auto app = UIApplication::sharedApplication();
    EXPECT_TRUE(app->isNetworkActivityIndicatorVisible());
    // While the transfer runs, the network indicator is on and the idle timer is off; both must be
    // back to their defaults after the result.
    EXPECT_TRUE(app->isIdleTimerDisabled());
    driver.advance(1.2); // the popup has faded in

    // Reports reach the bar while the download runs.
    auto popup = page->progressController();
    ASSERT_TRUE(popup);
    // Steps transfers forward in 0.01 increments, for at most 2000 steps, until the bar reaches
    // 0.3 or the transfer ends.
    for (int i = 0; i < 2000 && popup->progressView()->progress() < 0.3f && page->isTransferring(); ++i) {
        HTTPClient::shared().finishPendingTransfers(0.01);
        NSRunLoop::mainRunLoop().drain();
    }
    EXPECT_GE(popup->progressView()->progress(), 0.3f);
    // A value at least 0.3 but below 1 shows that progress reports arrived mid-download, not only
    // at the end.
    EXPECT_LT(popup->progressView()->progress(), 1.0f);
    driver.settle();
    driver.saveScreenshot("backup-progress");

    finish();
    EXPECT_EQ(result(), "Restore Completed");
    driver.advance(1);
    EXPECT_FALSE(showsProgress());
    EXPECT_FALSE(app->isNetworkActivityIndicatorVisible());
    EXPECT_FALSE(app->isIdleTimerDisabled());
}

TEST_F(CloudBackupFlowTest, AResultWhileInTheBackgroundIsAlsoPresentedAsANotification)
{
    open();
    start(0);
    // The state turns to background before the result arrives, so the result also goes out as a
    // notification.
    UIApplication::sharedApplication()->setApplicationState(UIApplicationState::Background);
    finish();
    EXPECT_EQ(presenter->bodies, std::vector<std::string> { "Dropbox Backup Completed" });
    UIApplication::sharedApplication()->setApplicationState(UIApplicationState::Active);
    // Once the app is active again, the alert that was held back is shown.
    EXPECT_EQ(result(), "Backup Completed") << "the alert waits for the return";
}

// ---- Restore --------------------------------------------------------------------------

TEST_F(CloudBackupFlowTest, RestoreBringsBackTheBackupsData)
{
    // The live data exists before the launch, so the restore has something to replace; the
    // backup's DoneTask and MapData guids must be all that remain.
    addLiveData();
    open();
    const std::string backup = NSTemporaryDirectory() + "/backup.sqlite";
    writeBackup(backup);
    cloud.putFile(kBackupPath, readBytes(backup));
    start(1);
    finish();
    EXPECT_EQ(result(), "Restore Completed");
    EXPECT_EQ(guids(Entity::DoneTask), std::vector<std::string> { "D-place" });
    EXPECT_EQ(guids(Entity::MapData), std::vector<std::string> { "M-place" });
    expectNoCopyOfTheStore();
}

struct BadDownload {
    const char* name;
    std::function<void(LocalCloudService&, const std::string& goodBytes)> make;
};

// Each entry prepares a restore that must fail. It receives the bytes of a valid backup, and may
// store them, damage them or ignore them.
const BadDownload kBadDownloads[] = {
    { "NoBackupYet", [](LocalCloudService&, const std::string&) {} },
    { "CutTransfer",
        [](LocalCloudService& cloud, const std::string& good) {
            cloud.putFile(kBackupPath, good);
            // The download breaks off after half of the good bytes.
            cloud.failNext("/2/files/download", Fault::cut(good.size() / 2));
        } },
    { "ServerError",
        [](LocalCloudService& cloud, const std::string& good) {
            cloud.putFile(kBackupPath, good);
            cloud.failNext("/2/files/download", Fault::withStatus(500));
        } },
    { "NotSQLite", [](LocalCloudService& cloud, const std::string&) { cloud.putFile(kBackupPath, "hello"); } },
    { "Truncated",
        [](LocalCloudService& cloud, const std::string& good) { cloud.putFile(kBackupPath, good.substr(0, good.size() / 2)); } },
    { "AnotherApplicationsStore",
        [](LocalCloudService& cloud, const std::string&) {
            const std::string path = NSTemporaryDirectory() + "/foreign.sqlite";
            {
                // The inner scope releases the coordinator before the file is read, so the bytes
                // hold a whole store of a model with only a Note entity.
                auto model = NSManagedObjectModel::make();
                model->addEntity("Note", { { "text", NSAttributeType::String } });
                auto coordinator = NSPersistentStoreCoordinator::make(model);
                ASSERT_TRUE(coordinator->addPersistentStoreWithType(NSSQLiteStoreType, path, {}, nullptr));
            }
            cloud.putFile(kBackupPath, CloudBackupTest::readBytes(path));
        } },
    // Crafted stores: nothing of them is queried before their schema is
    // found to hold more than the application's tables and indexes.
    { "EndlessViewForATable",
        [](LocalCloudService& cloud, const std::string&) {
            cloud.putFile(kBackupPath, CloudBackupTest::craftedBackup(CloudBackupTest::kEndlessView));
        } },
    { "Trigger",
        [](LocalCloudService& cloud, const std::string&) {
            cloud.putFile(kBackupPath, CloudBackupTest::craftedBackup(CloudBackupTest::kTrigger));
        } },
    { "VirtualTable",
        [](LocalCloudService& cloud, const std::string&) {
            cloud.putFile(kBackupPath, CloudBackupTest::craftedBackup(CloudBackupTest::kVirtualTable));
        } },
    { "SaveFails",
        [](LocalCloudService& cloud, const std::string& good) {
            cloud.putFile(kBackupPath, good);
            // Makes the disk report full, so the restore's save into the live store fails after a
            // valid download.
            DiskFullVFS::full() = true;
        } },
};

class BadDownloadTest : public CloudBackupFlowTest, public testing::WithParamInterface<BadDownload> { };

TEST_P(BadDownloadTest, LeavesTheLiveDataAsItWasAndFails)
{
    // The live store opens over a file system whose disk can be made full.
    DiskFullVFS::use();
    // The live data is written while the full-disk file system is in use.
    addLiveData();
    open();
    const std::string backup = NSTemporaryDirectory() + "/backup.sqlite";
    // The backup file is written with the full-disk file system switched off, and it is switched
    // back on for the restore.
    DiskFullVFS::stopUsing();
    writeBackup(backup);
    DiskFullVFS::use();
    // A dump of the live store and the count of scheduled notifications, both taken before the
    // restore; neither may change.
    const std::string before = dumpStore(liveStorePath());
    const auto scheduled = UIApplication::sharedApplication()->scheduledLocalNotifications().size();

    GetParam().make(cloud, readBytes(backup));
    start(1);
    finish();
    // The disk is cleared before the checks, so reading the store back is not blocked.
    DiskFullVFS::full() = false;

    EXPECT_EQ(result(), "Restore Failed");
    EXPECT_EQ(dumpStore(liveStorePath()), before);
    // The live context must hold no unsaved changes left by the failed restore.
    EXPECT_FALSE(liveContext()->hasChanges());
    EXPECT_EQ(guids(Entity::TodayTask), std::vector<std::string> { "live-today" });
    EXPECT_EQ(UIApplication::sharedApplication()->scheduledLocalNotifications().size(), scheduled);
    expectNoCopyOfTheStore();
}

INSTANTIATE_TEST_SUITE_P(, BadDownloadTest, testing::ValuesIn(kBadDownloads),
    [](const testing::TestParamInfo<BadDownload>& info) { return std::string(info.param.name); });

class LeavingThePageTest : public CloudBackupFlowTest, public testing::WithParamInterface<long> { };

TEST_P(LeavingThePageTest, CancelsTheTransferReportsNothingAndLeavesNoCopy)
{
    const long row = GetParam();
    addLiveData();
    open();
    const std::string backup = NSTemporaryDirectory() + "/backup.sqlite";
    writeBackup(backup);
    cloud.putFile(kBackupPath, readBytes(backup));
    const std::string before = dumpStore(liveStorePath());
    // A slowed transfer on the operation being run keeps it going long enough for the page to be
    // left in the middle of it.
    cloud.failNext(row == 0 ? "/2/files/upload" : "/2/files/download", Fault::slow(4096, 30));
    start(row);
    driver.advance(0.6);
    ASSERT_TRUE(showsProgress());
    if (row == 0) {
        // Left once the snapshot is taken and its upload under way.
        const auto snapshot = DropboxBackupViewControllerTestAccess::snapshotFilePath();
        // For a backup, waits at most 500 steps until the snapshot file exists, a transfer is
        // pending and exactly one metadata request has been made. The page is then left
        // mid-upload, not before the snapshot.
        for (int i = 0; i < 500 && !(std::filesystem::exists(snapshot) && HTTPClientTestAccess::pendingCount(HTTPClient::shared()) > 0
                                        && cloud.requestsTo("/2/files/get_metadata").size() == 1);
             ++i) {
            HTTPClient::shared().finishPendingTransfers(0.01);
            ASSERT_TRUE(BackgroundTasks::drain(30));
            NSRunLoop::mainRunLoop().drain();
        }
        ASSERT_TRUE(std::filesystem::exists(snapshot));
        ASSERT_TRUE(page->isTransferring());
    }

    // Leaves the page as its back action does; it must no longer be on top afterwards.
    page->onBack(nullptr);
    driver.advance(1);
    ASSERT_NE(topPage(), page);
    // Settling lets any answer from the service arrive, and the two seconds give a late alert or
    // popup time to show before the checks.
    LocalCloudService::settle();
    driver.advance(2);
    EXPECT_EQ(result(), "");
    EXPECT_FALSE(showsProgress());
    EXPECT_EQ(dumpStore(liveStorePath()), before);
    EXPECT_FALSE(UIApplication::sharedApplication()->isNetworkActivityIndicatorVisible());
    expectNoCopyOfTheStore();
}

INSTANTIATE_TEST_SUITE_P(, LeavingThePageTest, testing::Values(0L, 1L),
    [](const testing::TestParamInfo<long>& info) { return info.param == 0 ? "Backup" : "Restore"; });

TEST_F(CloudBackupFlowTest, CopiesOfTheStoreThatAKilledRunLeftAreRemovedAtLaunch)
{
    const std::string tmp = NSTemporaryDirectory();
    // The names cover each copy together with its wal, journal and partial-download companions.
    const std::vector<std::string> leftovers { "RestoreTmp.sqlite", "RestoreTmp.sqlite-wal",
        "RestoreTmp.sqlite.part-Ab12Cd", "BackupSnapshot.sqlite", "BackupSnapshot.sqlite-journal" };
    for (const auto& name : leftovers)
        std::ofstream(tmp + name) << "a copy of the store";
    // A file that matches neither prefix must survive the launch's cleanup.
    std::ofstream(tmp + "recordedFile.caf") << "not a copy of the store";
    launchApplication();
    expectNoCopyOfTheStore();
    EXPECT_TRUE(std::filesystem::exists(tmp + "recordedFile.caf")) << "nothing else goes";
}

// With the creation mask the program sets first thing: a task with its
// attachment, a backup and a restore through the service leave nothing in
// the home that another local user could read, and no copy of the store.
TEST_F(CloudBackupFlowTest, ABackupAndARestoreLeaveEverythingInTheHomeOwnerOnly)
{
    // The looser mask 022 is set first, so only restrictNewFilesToOwner can keep new files
    // private.
    const mode_t umaskBefore = ::umask(022);
    restrictNewFilesToOwner();
    // The task's sound names the memo's guid, and the TaskData record with that guid carries its
    // bytes through the backup and back.
    addTask("TodayTask", "with-memo", [](NSManagedObject& t) { t.setValue("sound", "with-memo"); });
    {
        auto context = CoreObjectMgr::shareCoreObjectMgr()->managedObjectContext();
        auto memo = context->insertNewObjectForEntityForName(Entity::TaskData);
        memo->setValue("guid", "with-memo");
        memo->setValue("data", NSData { 1, 2, 3, 4 });
        ASSERT_TRUE(context->save());
    }
    open();
    start(0);
    finish();
    EXPECT_EQ(result(), "Backup Completed");
    tapButton("OK");
    start(1);
    finish();
    EXPECT_EQ(result(), "Restore Completed");
    EXPECT_EQ(guids(Entity::TaskData), std::vector<std::string> { "with-memo" });
    ::umask(umaskBefore);

    std::vector<std::string> openToOthers;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(NSHomeDirectory())) {
        struct stat info {};
        // lstat checks a link's own mode without following it; any group or other permission bit
        // (077) counts as open to others.
        if (::lstat(entry.path().c_str(), &info) == 0 && (info.st_mode & 077) != 0)
            openToOthers.push_back(entry.path().string());
    }
    EXPECT_EQ(openToOthers, std::vector<std::string> {});
    expectNoCopyOfTheStore();
}

// ---- Signing in, unlinking and the application delegate ----------------------------------

TEST_F(CloudBackupFlowTest, YesWhileNotLinkedOpensTheLoginAndItsReturnRunsTheBackup)
{
    open(false);
    // The login is counted as one more URL opened by the host.
    const size_t opened = driver.host().openedURLs().size();
    start(0);
    ASSERT_EQ(driver.host().openedURLs().size(), opened + 1);
    const std::string login = driver.host().openedURLs().back();
    // rfind with position 0 is a prefix test: the opened URL must begin with the service's
    // authorize address.
    EXPECT_EQ(login.rfind(cloud.url("/oauth2/authorize"), 0), 0u) << login;
    EXPECT_TRUE(cloud.requests().empty()) << "nothing goes to the service before the login";

    // The browser sends the answer to a second zumi, which hands it to the
    // running window (this process listens as the running one does).
    SingleInstance::Listener::Options options;
    // Only application URLs are accepted, and each one is handed to the host as if the desktop had
    // opened it.
    options.acceptsURL = ApplicationHost::isApplicationURL;
    options.onMessage = [this](const std::vector<std::string>& urls) {
        for (const auto& url : urls)
            driver.host().openApplicationURL(url);
    };
    NSError reason;
    auto folder = SingleInstance::socketFolder(&reason);
    ASSERT_TRUE(folder) << reason.description;
    // This process claims the socket for this home, as the running instance would; anything other
    // than Listening fails the test.
    auto claim = SingleInstance::claim(SingleInstance::socketPath(*folder, NSHomeDirectory()), {}, options);
    ASSERT_EQ(claim.outcome, SingleInstance::Claim::Outcome::Listening) << claim.error;
    // The second instance must exit with 0, and the listener must have taken exactly one message.
    EXPECT_EQ(runSecondInstance(cloud.approve(login)), 0);
    EXPECT_EQ(SingleInstance::ListenerTestAccess::taken(*claim.listener), 1u);
    // The hand-off waits on the main queue; the backup starts from it.
    NSRunLoop::mainRunLoop().drain();
    // Draining the main queue runs the hand-off, which completes the sign-in and starts the backup
    // the YES asked for.
    EXPECT_TRUE(page->isTransferring());
    finish();
    EXPECT_EQ(result(), "Backup Completed");
    EXPECT_TRUE(cloud.exists(kBackupPath));
    // Once signed in, the unlink button is visible again.
    EXPECT_FALSE(DropboxBackupViewControllerTestAccess::unlinkItem(*page)->customView()->isHidden());
}

TEST_F(CloudBackupFlowTest, ACancelledLoginRunsNothing)
{
    open(false);
    start(1);
    const std::string login = driver.host().openedURLs().back();
    // refuse builds the redirect for a cancelled login, and the host must accept it.
    EXPECT_TRUE(driver.host().openApplicationURL(LocalCloudService::refuse(login)));
    finish();
    driver.advance(2);
    EXPECT_EQ(result(), "");
    EXPECT_FALSE(showsProgress());
    // After the refusal the session stays unlinked, and no download was requested.
    EXPECT_FALSE(DBSession::sharedSession()->isLinked());
    EXPECT_TRUE(cloud.requestsTo("/2/files/download").empty());
}

TEST_F(CloudBackupFlowTest, UnlinkHidesTheButtonAndTheNextOperationSignsInAgain)
{
    open();
    auto button = DropboxBackupViewControllerTestAccess::unlinkItem(*page)->customView();
    ASSERT_FALSE(button->isHidden());
    // The first confirmation is answered NO, which must keep the session linked; the second is
    // answered YES.
    driver.tap(button);
    driver.advance(1);
    ASSERT_TRUE(showsLabel("UNLINK"));
    tapButton("NO");
    EXPECT_TRUE(DBSession::sharedSession()->isLinked());

    driver.tap(button);
    driver.advance(1);
    tapButton("YES");
    EXPECT_TRUE(button->isHidden());
    EXPECT_FALSE(DBSession::sharedSession()->isLinked());

    const size_t opened = driver.host().openedURLs().size();
    // Without a link, the next operation opens the login again and sends nothing to the service.
    start(0);
    driver.advance(1);
    EXPECT_EQ(driver.host().openedURLs().size(), opened + 1)
        << "the login opens again";
    EXPECT_TRUE(cloud.requests().empty());
    EXPECT_FALSE(showsProgress());
}

TEST_F(CloudBackupFlowTest, WhileThePageIsOpenTheApplicationKeepsRunningAndShowsNoLock)
{
    open();
    // With a stored passcode, the return to the foreground could bring up the lock screen; the
    // page must prevent that.
    ASSERT_TRUE(PasscodeStore::store("1234"));
    auto app = UIApplication::sharedApplication();
    driver.host().resignActive();
    driver.host().enterBackground();
    // Going to the background starts a background task, and becoming active again ends it.
    EXPECT_NE(delegate->bgTask(), UIBackgroundTaskInvalid);
    driver.host().enterForeground();
    driver.host().becomeActive();
    driver.advance(1);
    EXPECT_EQ(delegate->bgTask(), UIBackgroundTaskInvalid);
    EXPECT_EQ(topPage(), page);
    EXPECT_FALSE(ZUMIAppDelegateTestAccess::lockScreen(*delegate)) << "no lock screen over the backup page";
    // Nothing is presented over the navigation stack, so the page is still what the user sees.
    EXPECT_EQ(navigation()->presentedViewController(), nullptr);
    (void)app;
}

} // namespace
