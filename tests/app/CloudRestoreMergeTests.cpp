/*
 * Tests for the backup page and its mergeRestore, which replaces the live store's content with a
 * downloaded store file. Each test builds the download with the CloudBackupTest helpers and calls
 * mergeRestore on the page reached through the settings. It then checks the live records by guid,
 * the raw rows of the live file, scheduled notifications and the badge. A good restore copies only
 * the restored kinds and runs the follow-up work. Bad downloads and a failing save must return
 * false and leave both the file and the live context untouched.
 */
#include "CloudBackupTestSupport.h"

#include "Platform/CoreData/NSManagedObjectModel.h"
#include "support/AppTestAccess.h"
#include "support/DiskFullVFS.h"

namespace {

class CloudRestoreMergeTest : public CloudBackupTest {
protected:
    // Stopping the full-disk file system before the base teardown means a test that fails between
    // use and stopUsing does not leave later tests writing through it.
    void TearDown() override
    {
        DiskFullVFS::stopUsing();
        CloudBackupTest::TearDown();
    }
};

TEST_F(CloudRestoreMergeTest, PageOpensFromTheSettingsRowWithItsTwoRowsAndTheUnlinkButtonHidden)
{
    auto page = openBackupPage();
    ASSERT_TRUE(page) << driver.dumpViewTree();
    auto table = page->tableView();
    ASSERT_EQ(table->numberOfRowsInSection(0), 2);
    struct Row {
        const char* title;
        const char* icon;
    };
    // Each of the two rows must show exactly one label, its own icon and no accessory.
    for (auto [row, expected] : { std::pair { 0L, Row { "Backup", "setting_icon_dropbox_backup" } },
             std::pair { 1L, Row { "Restore", "setting_icon_dropbox_restore" } } }) {
        auto cell = visibleCell(table, 0, row);
        ASSERT_TRUE(cell);
        EXPECT_EQ(labelTexts(*cell), std::vector<std::string> { expected.title });
        EXPECT_EQ(iconName(*cell), expected.icon);
        EXPECT_EQ(cell->accessoryType(), UITableViewCellAccessoryType::None);
    }
    // The item and its custom view must exist before the hidden state is read, so the ASSERT stops
    // the test instead of dereferencing null.
    ASSERT_TRUE(DropboxBackupViewControllerTestAccess::unlinkItem(*page) && DropboxBackupViewControllerTestAccess::unlinkItem(*page)->customView());
    EXPECT_TRUE(DropboxBackupViewControllerTestAccess::unlinkItem(*page)->customView()->isHidden()) << "no account is linked in a fresh home";
    EXPECT_FALSE(showsLabel("Error Configuring Session")) << "the bundle's service settings are complete";
}

TEST_F(CloudRestoreMergeTest, ConfigurationProblemsAreFoundInTheirOrder)
{
    struct Case {
        const char* key;
        const char* secret;
        const char* root;
        const char* scheme;
        const char* mentions; // nullptr: no problem
    };
    // The first case is complete and must give no problem. Each later case breaks several settings
    // at once, and the message must name the first broken one in checking order: key, then secret,
    // then root, then URL scheme. For example, the fourth case has a secret with a space, an empty
    // root and the placeholder scheme, yet must mention the app secret.
    const Case cases[] = {
        { "abc123def456ghi", "zyx987wvu654tsr", "sandbox", "db-abc123def456ghi", nullptr },
        { "abc-123", "zyx987", "", "db-APP_KEY", "app key" },
        { "", "zyx987", "sandbox", "db-x", "app key" },
        { "abc123", "zyx 987", "", "db-APP_KEY", "app secret" },
        { "abc123", "zyx987", "", "db-APP_KEY", "Set your root to use either App Folder of full Dropbox" },
        { "abc123", "zyx987", "sandbox", "db-APP_KEY", "URL scheme" },
    };
    for (const auto& c : cases) {
        auto problem = DropboxBackupViewControllerTestAccess::configurationProblem(c.key, c.secret, c.root, c.scheme);
        if (!c.mentions) {
            // The streamed *problem is evaluated only when the expectation fails, which is only
            // when problem holds a value.
            EXPECT_FALSE(problem) << *problem;
            continue;
        }
        ASSERT_TRUE(problem) << c.key << " " << c.secret << " " << c.root << " " << c.scheme;
        EXPECT_NE(problem->find(c.mentions), std::string::npos) << *problem;
    }
}

TEST_F(CloudRestoreMergeTest, RestoreReplacesEverythingAndRunsTheUpkeep)
{
    addLiveData();
    // The badge is enabled and saved before the page opens, so the restore's upkeep has a badge
    // number to set.
    settings()->setEnableBadge(true);
    settings()->save();
    auto page = openBackupPage();
    ASSERT_TRUE(page);
    std::string download = DropboxBackupViewController::restoreFilePath();
    writeBackup(download);
    const std::string downloadBytes = readBytes(download);

    // One driver step after a successful restore lets queued follow-up work run before the checks.
    ASSERT_TRUE(page->mergeRestore(download));
    driver.advance(1);

    EXPECT_EQ(readBytes(download), downloadBytes) << "the download is only read";
    // The download's records with their guids, and none of what was there.
    auto lists = guids(Entity::TaskList);
    EXPECT_EQ(std::count(lists.begin(), lists.end(), "L-zumi"), 1);
    EXPECT_EQ(std::count(lists.begin(), lists.end(), "L-work"), 1);
    // Two lists come from the download, so the third must be the search list the restore adds.
    EXPECT_EQ(lists.size(), 3u) << "the missing search list is made";
    NSFetchRequest search(Entity::TaskList);
    search.setPredicate(NSPredicate::predicateWithFormat("type == %@", ListType::Search));
    EXPECT_EQ(liveContext()->countForFetchRequest(search), 1u);
    // The expiry pass waits while the settings are up; the expired task
    // is still in Today until they close.
    EXPECT_EQ(guids(Entity::TodayTask), (std::vector<std::string> { "T-expired", "T-reminder" }));
    EXPECT_EQ(guids(Entity::UnsolvedTask), std::vector<std::string> { "U-memo" });
    EXPECT_EQ(guids(Entity::DoneTask), std::vector<std::string> { "D-place" });
    EXPECT_EQ(guids(Entity::TaskData), std::vector<std::string> { "D-memo" });
    EXPECT_EQ(guids(Entity::MapData), std::vector<std::string> { "M-place" });
    auto memo = CoreObjectMgr::shareCoreObjectMgr()->entityWithGuid("D-memo", Entity::TaskData);
    ASSERT_TRUE(memo);
    EXPECT_EQ(memo->dataValue("data"), (NSData { 1, 2, 3, 4 }));
    auto place = CoreObjectMgr::shareCoreObjectMgr()->entityWithGuid("M-place", Entity::MapData);
    ASSERT_TRUE(place);
    EXPECT_EQ(place->stringValue("address"), "Seoul");
    // The backup never set maptype, so "apple" can only come from the migration checks run over
    // the restored records.
    EXPECT_EQ(place->stringValue("maptype"), "apple") << "the migration's checks ran over the restored records";

    // The reminders only, scheduled anew; the badge counts Today.
    auto scheduled = UIApplication::sharedApplication()->scheduledLocalNotifications();
    // Only T-reminder has its reminder flag on, so exactly one notification is expected; the badge
    // of 2 counts both Today tasks.
    ASSERT_EQ(scheduled.size(), 1u);
    EXPECT_EQ(scheduled.front()->userInfoValue("taskguid"), "T-reminder");
    EXPECT_EQ(scheduled.front()->userInfoValue("type"), "Reminder");
    EXPECT_EQ(UIApplication::sharedApplication()->applicationIconBadgeNumber(), 2);

    // The main screen shows the restored reminder list.
    ASSERT_TRUE(mainScreen()->currentTaskList());
    EXPECT_EQ(mainScreen()->currentTaskList()->stringValue("guid"), "L-zumi");

    page->onBack(nullptr);
    driver.advance(1);
    settingsScreen()->onBack(nullptr);
    // Closing the backup page, then the settings, and moving the clock on lets the expiry pass
    // run: T-expired, 25 hours old, moves to Unsolved and the badge drops from 2 to 1.
    driver.advance(61);
    ASSERT_FALSE(presented());
    EXPECT_EQ(guids(Entity::TodayTask), std::vector<std::string> { "T-reminder" });
    EXPECT_EQ(guids(Entity::UnsolvedTask), (std::vector<std::string> { "T-expired", "U-memo" }));
    EXPECT_EQ(UIApplication::sharedApplication()->applicationIconBadgeNumber(), 1);
}

TEST_F(CloudRestoreMergeTest, OnlyTheSixRestoredKindsAreCopied)
{
    auto page = openBackupPage();
    ASSERT_TRUE(page);
    auto context = liveContext();
    // The count before the restore is kept, or 99 if counting fails, so the later check shows the
    // backup's HistoryTask record was not added.
    const size_t before = context->countForFetchRequest(NSFetchRequest(Entity::HistoryTask)).value_or(99);
    std::string download = DropboxBackupViewController::restoreFilePath();
    writeStore(download, [](NSManagedObjectContext& c) {
        insertList(c, "L-zumi", ListType::Reminder, "ZUMI");
        auto history = c.insertNewObjectForEntityForName(Entity::HistoryTask);
        history->setValue("content", "from the backup");
    });
    ASSERT_TRUE(page->mergeRestore(download));
    EXPECT_EQ(context->countForFetchRequest(NSFetchRequest(Entity::HistoryTask)), before);
}

// Each bad download leaves every row of the live store as it was and the
// live context without changes.
TEST_F(CloudRestoreMergeTest, BadDownloadsLeaveTheLiveDataAsItWas)
{
    addLiveData();
    auto page = openBackupPage();
    ASSERT_TRUE(page);
    const std::string download = DropboxBackupViewController::restoreFilePath();
    const std::string good = NSTemporaryDirectory() + "/good.sqlite";
    writeBackup(good);
    const std::string goodBytes = readBytes(good);

    struct Case {
        const char* name;
        std::function<void()> make;
    };
    const Case cases[] = {
        { "missing", [&] { std::filesystem::remove(download); } },
        { "empty", [&] { writeBytes(download, ""); } },
        { "not SQLite", [&] { writeBytes(download, "<html>Not found</html>"); } },
        { "truncated", [&] { writeBytes(download, goodBytes.substr(0, goodBytes.size() / 2)); } },
        { "damaged pages",
            [&] {
                // Every page after the first loses its kind.
                std::string bytes = goodBytes;
                // A SQLite file keeps its page size as a big-endian two-byte number at offset 16,
                // so bytes 0x10 and 0x00 give (16 << 8) | 0 = 4096. The loop then overwrites the
                // first byte at offsets 4096, 8192 and so on, leaving the header on page one
                // intact.
                const size_t pageSize = (size_t(std::uint8_t(bytes[16])) << 8) | std::uint8_t(bytes[17]);
                for (size_t page = pageSize; page < bytes.size(); page += pageSize)
                    bytes[page] = char(0x5a);
                writeBytes(download, bytes);
            } },
        { "SQLite without a store",
            [&] {
                std::filesystem::remove(download);
                sqlite3* db = nullptr;
                sqlite3_open(download.c_str(), &db);
                // A plain SQLite database with a ZTASK table but none of the store's metadata: the
                // file opens, yet it is not a store of the application.
                sqlite3_exec(db, "CREATE TABLE ZTASK (Z_PK INTEGER PRIMARY KEY, ZCONTENT VARCHAR);"
                                 "INSERT INTO ZTASK VALUES (1, 'x');",
                    nullptr, nullptr, nullptr);
                sqlite3_close(db);
            } },
        { "another application's store",
            [&] {
                std::filesystem::remove(download);
                // A valid store file built with a one-entity model, so its model does not match
                // the application's.
                auto model = NSManagedObjectModel::make();
                model->addEntity("Note", { { "text", NSAttributeType::String } });
                auto coordinator = NSPersistentStoreCoordinator::make(model);
                ASSERT_TRUE(coordinator->addPersistentStoreWithType(NSSQLiteStoreType, download, {}, nullptr));
            } },
        { "an endless view for a table", [&] { writeBytes(download, craftedBackup(kEndlessView)); } },
        { "a trigger", [&] { writeBytes(download, craftedBackup(kTrigger)); } },
        { "a virtual table", [&] { writeBytes(download, craftedBackup(kVirtualTable)); } },
        { "a folder", [&] {
             std::filesystem::remove(download);
             // A directory at the download path; remove_all at the end of each case clears it,
             // which remove could not do for a non-empty tree.
             std::filesystem::create_directory(download);
         } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The live file is dumped before each case and must contain live-today. This shows the
        // live data reached disk, so an unchanged dump afterwards means something.
        const std::string before = dumpStore(liveStorePath());
        ASSERT_NE(before.find("live-today"), std::string::npos);
        c.make();
        EXPECT_FALSE(page->mergeRestore(download));
        driver.advance(1);
        EXPECT_EQ(dumpStore(liveStorePath()), before);
        // The context must also hold no unsaved changes, which the file dump alone could not show.
        EXPECT_FALSE(liveContext()->hasChanges());
        EXPECT_EQ(guids(Entity::TodayTask), std::vector<std::string> { "live-today" });
        std::filesystem::remove_all(download);
    }
}

TEST_F(CloudRestoreMergeTest, ASaveThatFailsLeavesTheLiveDataAsItWas)
{
    // The live store opens over a file system whose disk can be made full.
    DiskFullVFS::use();
    addLiveData();
    auto page = openBackupPage();
    ASSERT_TRUE(page);
    const std::string download = DropboxBackupViewController::restoreFilePath();
    // The full-disk file system is off while the download is written, so only the restore's save
    // can meet the full disk.
    DiskFullVFS::stopUsing();
    writeBackup(download);
    const std::string before = dumpStore(liveStorePath());
    const auto scheduledBefore = UIApplication::sharedApplication()->scheduledLocalNotifications().size();

    DiskFullVFS::use();
    DiskFullVFS::full() = true;
    EXPECT_FALSE(page->mergeRestore(download));
    DiskFullVFS::full() = false;
    driver.advance(1);

    EXPECT_EQ(dumpStore(liveStorePath()), before);
    EXPECT_FALSE(liveContext()->hasChanges());
    EXPECT_EQ(guids(Entity::TodayTask), std::vector<std::string> { "live-today" });
    EXPECT_EQ(guids(Entity::DoneTask), std::vector<std::string> { "live-done" });
    // The failed restore must not have changed the scheduled notifications either.
    EXPECT_EQ(UIApplication::sharedApplication()->scheduledLocalNotifications().size(), scheduledBefore);

    // The same download restores once there is room again.
    EXPECT_TRUE(page->mergeRestore(download));
    EXPECT_EQ(guids(Entity::DoneTask), std::vector<std::string> { "D-place" });
}

} // namespace
