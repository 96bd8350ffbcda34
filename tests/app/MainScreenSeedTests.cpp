#include "tests/app/MainScreenTestSupport.h"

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
    const SeedTask tasks[] = {
        { .content = "Call the plumber about the kitchen tap", .priority = 2, .age = -600 },
        { .content = "Pay the electricity bill", .priority = 2, .age = -3000 },
        { .content = "Buy milk, eggs and a loaf of bread on the way home", .priority = 1, .age = -900,
            .expanded = true, .note = "oat milk" },
        { .content = "Book dentist appointment", .priority = 1, .due = 0, .age = -7200 },
        { .content = "Reply to Mina's email", .age = -1200, .reminder = true, .reminderIn = 3600 },
        { .content = "Water the plants", .age = -4000 },
        { .content = "Gym at 7", .due = 48, .age = -5000 },
        // Runs out two minutes after the store is opened: watch it move.
        { .content = "Leave for the station", .due = 24, .age = -86400 + 120 },
        { .entity = "UnsolvedTask", .content = "Renew passport", .priority = 2, .age = -90000 },
        { .entity = "UnsolvedTask", .content = "Fix the bike's back light", .priority = 1, .age = -100000 },
        { .entity = "UnsolvedTask", .content = "Return library books", .age = -95000 },
        { .entity = "UnsolvedTask", .content = "Clean the fridge", .age = -210000 },
        { .entity = "DoneTask", .content = "Send the birthday card", .age = -20000 },
    };
    for (const auto& seed : tasks)
        test.addTask(seed);
}

} // namespace

TEST_F(MainScreenTest, SeedStoreOpensWithItsTasks)
{
    if (const char* out = std::getenv("ZUMI_WRITE_SEED_STORE")) {
        launch();
        seedBusyDay(*this);
        std::filesystem::copy_file(mgr->path(), out, std::filesystem::copy_options::overwrite_existing);
        GTEST_SKIP() << "wrote " << out;
    }
    ASSERT_TRUE(std::filesystem::exists(kSeedStore));
    std::filesystem::copy_file(kSeedStore, mgr->path(), std::filesystem::copy_options::overwrite_existing);
    CoreObjectMgr::resetSharedCoreObjectMgrForTesting();
    mgr = CoreObjectMgr::shareCoreObjectMgr();
    context = mgr->managedObjectContext();
    launch();
    EXPECT_EQ(column(*screen->fetchedResultsController()).size(), 8u);
    EXPECT_EQ(column(*screen->unsolvedFetchedResultsController()).size(), 4u);
    EXPECT_EQ(records("DoneTask").size(), 1u);
    driver.advance(180);
    EXPECT_EQ(kindOf("Leave for the station"), "UnsolvedTask");
}
