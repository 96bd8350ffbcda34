#include "tests/app/MainScreenTestSupport.h"

#include "Platform/CoreData/SQLiteStore.h"

#include <cstdlib>
#include <filesystem>

// The store a person can open to try the main screen before the editors
// exist (see the README): the default lists and a dozen tasks, their times
// counted from the tests' start time, which scripts/seed-store moves to the
// present. ZUMI_WRITE_SEED_STORE=<file> writes it anew.
namespace {

const char* const kSeedStore = ZUMI_TEST_FIXTURES "/stores/busy-day.sqlite";

void seedBusyDay(MainScreenTest& test)
{
    for (const auto& seed : busyDayTasks())
        test.addTask(seed);
}

} // namespace

TEST_F(MainScreenTest, SeedStoreOpensWithItsTasks)
{
    if (const char* out = std::getenv("ZUMI_WRITE_SEED_STORE")) {
        launch();
        seedBusyDay(*this);
        // A live store is copied through the online backup: its latest
        // saves may still be in the write-ahead log.
        NSError error;
        ASSERT_TRUE(mgr->persistentStoreCoordinator()->store()->backupTo(out, &error)) << error.localizedDescription();
        GTEST_SKIP() << "wrote " << out;
    }
    ASSERT_TRUE(std::filesystem::exists(kSeedStore));
    // The open store is closed before its file is replaced, so that no log
    // of it is left to be read into the new one.
    const std::string path = mgr->path();
    context.reset();
    mgr.reset();
    CoreObjectMgr::resetShared();
    std::filesystem::copy_file(kSeedStore, path, std::filesystem::copy_options::overwrite_existing);
    mgr = CoreObjectMgr::shareCoreObjectMgr();
    context = mgr->managedObjectContext();
    launch();
    EXPECT_EQ(column(*screen->fetchedResultsController()).size(), 8u);
    EXPECT_EQ(column(*screen->unsolvedFetchedResultsController()).size(), 4u);
    EXPECT_EQ(records("DoneTask").size(), 1u);
    driver.advance(180);
    EXPECT_EQ(kindOf("Leave for the station"), "UnsolvedTask");
}
