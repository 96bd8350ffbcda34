// The store under a crash and beside a live copy: saves made by a process
// that is killed at random points, and copies taken while saves run.

#include "CoreDataTestSupport.h"
#include "Platform/CoreData/SQLiteStore.h"
#include "support/CoreDataTestAccess.h"
#include "support/DiskFullVFS.h"
#include "support/TemporaryHome.h"

#include <csignal>
#include <random>
#include <set>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// A child process that saves one new item at a time into the store and
// writes each item's number to `out` once its save has returned.
pid_t startCommitting(const std::string& path, int firstNumber, int out)
{
    pid_t child = ::fork();
    if (child != 0)
        return child;
    auto coordinator = NSPersistentStoreCoordinator::make(makeTestModel());
    if (!coordinator->addPersistentStoreWithType(NSSQLiteStoreType, path, kMigrationOptions, nullptr))
        ::_exit(3);
    for (int n = firstNumber;; ++n) {
        // A fresh context for each save, as the editors' scratch contexts.
        auto context = NSManagedObjectContext::make();
        context->setPersistentStoreCoordinator(coordinator);
        auto item = context->insertNewObjectForEntityForName("OpenItem");
        item->setValue("guid", "item-" + std::to_string(n));
        item->setValue("content", std::string(static_cast<size_t>(200 + n % 3000), 'x'));
        if (!context->save())
            ::_exit(4);
        if (::write(out, &n, sizeof n) != sizeof n)
            ::_exit(5);
    }
}

// Reads numbers from the pipe until `count` have come or it closes.
void readAcknowledged(int in, int count, std::set<int>& acknowledged)
{
    int n = 0;
    for (int got = 0; (count < 0 || got < count) && ::read(in, &n, sizeof n) == sizeof n; ++got)
        acknowledged.insert(n);
}

void stop(pid_t child)
{
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status)) << "the committing process ended by itself with " << WEXITSTATUS(status);
}

std::set<std::string> storedGuids(const std::string& path)
{
    std::set<std::string> guids;
    for (auto& row : rawQuery(path, "SELECT ZGUID FROM ZITEM"))
        guids.insert(row[0]);
    return guids;
}

class DurabilityTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The store exists before the first child opens it.
        openStack(path);
    }

    TemporaryHome home;
    std::string path = home.path() + "/Store.sqlite";
};

TEST_F(DurabilityTest, KilledInTheMiddleOfSavesTheStoreKeepsEverySaveItAcknowledged)
{
    std::mt19937 random(1402);
    std::set<int> acknowledged;
    for (int round = 0; round < 20; ++round) {
        int pipe[2];
        ASSERT_EQ(::pipe(pipe), 0);
        pid_t child = startCommitting(path, round * 100000, pipe[1]);
        ::close(pipe[1]);
        readAcknowledged(pipe[0], 1 + static_cast<int>(random() % 6), acknowledged);
        stop(child);
        // What the child wrote between its last save and the kill.
        readAcknowledged(pipe[0], -1, acknowledged);
        ::close(pipe[0]);

        EXPECT_EQ(rawQuery(path, "PRAGMA integrity_check"), (std::vector<std::vector<std::string>> { { "ok" } }))
            << "round " << round;
        const std::set<std::string> stored = storedGuids(path);
        for (int n : acknowledged)
            ASSERT_TRUE(stored.count("item-" + std::to_string(n))) << "item " << n << " lost in round " << round;
        // The next round's process opens what this one left.
    }
    EXPECT_GE(acknowledged.size(), 20u);
    // The store opens as this model's store, with what was saved.
    auto stack = openStack(path);
    auto all = stack.context->executeFetchRequest(NSFetchRequest("Item"));
    ASSERT_TRUE(all);
    EXPECT_GE(all->size(), acknowledged.size());
}

TEST_F(DurabilityTest, ACopyTakenWhileSavesRunIsAConsistentStoreOfItsOwn)
{
    auto stack = openStack(path);
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    pid_t child = startCommitting(path, 0, pipe[1]);
    ::close(pipe[1]);
    std::set<int> acknowledged;
    for (int copy = 0; copy < 4; ++copy) {
        readAcknowledged(pipe[0], 3, acknowledged);
        const size_t saved = acknowledged.size();
        const std::string copyPath = home.path() + "/Copy" + std::to_string(copy) + ".sqlite";
        NSError error;
        ASSERT_TRUE(stack.coordinator->store()->backupTo(copyPath, &error)) << error.localizedDescription();
        // One file, no log beside it, whole.
        EXPECT_FALSE(std::filesystem::exists(copyPath + "-wal"));
        EXPECT_EQ(rawQuery(copyPath, "PRAGMA integrity_check"), (std::vector<std::vector<std::string>> { { "ok" } }));
        auto copied = openStack(copyPath);
        auto items = copied.context->executeFetchRequest(NSFetchRequest("Item"));
        ASSERT_TRUE(items);
        // Everything acknowledged before the copy began is in it.
        EXPECT_GE(items->size(), saved);
    }
    stop(child);
    ::close(pipe[0]);
}

TEST_F(DurabilityTest, ACopyThatCannotBeWrittenFailsAndLeavesNothing)
{
    auto stack = openStack(path);
    NSError error;
    EXPECT_FALSE(stack.coordinator->store()->backupTo(home.path() + "/missing/Copy.sqlite", &error));
    EXPECT_FALSE(error.localizedDescription().empty());
    EXPECT_FALSE(std::filesystem::exists(home.path() + "/missing"));
}

TEST_F(DurabilityTest, ALogPastItsLimitIsFoldedIntoTheFileOffTheSavingThreadAndThenTrimmed)
{
    auto stack = openStack(path);
    SQLiteCheckpointer* checkpointer = stack.coordinator->store()->checkpointer();
    ASSERT_NE(checkpointer, nullptr);
    auto insertItem = [&](const std::string& guid, size_t length) {
        auto item = stack.context->insertNewObjectForEntityForName("OpenItem");
        item->setValue("guid", guid);
        item->setValue("content", std::string(length, 'y'));
    };
    auto fileSize = [](const std::string& file) {
        std::error_code ignored;
        auto size = std::filesystem::file_size(file, ignored);
        return ignored ? std::uintmax_t(0) : size;
    };
    // Small saves stay in the log.
    insertItem("small", 10);
    ASSERT_TRUE(stack.context->save());
    checkpointer->waitUntilIdle();
    EXPECT_EQ(SQLiteCheckpointerTestAccess::foldsRun(*checkpointer), 0u);
    const auto smallFile = fileSize(path);

    // One save of about 1,300 pages: its commit asks for a fold, which
    // copies the pages into the store file.
    for (int n = 0; n < 1300; ++n)
        insertItem("big-" + std::to_string(n), 3900);
    ASSERT_TRUE(stack.context->save());
    checkpointer->waitUntilIdle();
    EXPECT_EQ(SQLiteCheckpointerTestAccess::foldsRun(*checkpointer), 1u);
    EXPECT_GT(fileSize(path), smallFile + 1000u * 4096u);

    // The next save starts the log over and trims it to its limit.
    EXPECT_GT(fileSize(path + "-wal"), 4194304u);
    insertItem("after", 10);
    ASSERT_TRUE(stack.context->save());
    EXPECT_LE(fileSize(path + "-wal"), 4194304u);

    stack = {};
    EXPECT_FALSE(std::filesystem::exists(path + "-wal"));
    EXPECT_EQ(rawQuery(path, "PRAGMA integrity_check"), (std::vector<std::vector<std::string>> { { "ok" } }));
    EXPECT_EQ(rawQuery(path, "SELECT COUNT(*) FROM ZITEM"), (std::vector<std::vector<std::string>> { { "1302" } }));
}

// The store's log is written in large pieces rather than two writes a page,
// and what a failed write-out held never reaches the store.
TEST_F(DurabilityTest, ASaveReachesTheLogInLargeWritesAndAFailedOneLeavesTheStoreAsItWas)
{
    DiskFullVFS::use();
    struct Restore {
        ~Restore() { DiskFullVFS::stopUsing(); }
    } restore;
    auto stack = openStack(path);
    auto insertItems = [&](const std::string& prefix, int count) {
        for (int n = 0; n < count; ++n) {
            auto item = stack.context->insertNewObjectForEntityForName("OpenItem");
            item->setValue("guid", prefix + std::to_string(n));
            item->setValue("content", std::string(3900, static_cast<char>('a' + n % 26)));
        }
    };
    // About 800 pages, short of a fold.
    insertItems("first-", 800);
    const long before = DiskFullVFS::writes();
    ASSERT_TRUE(stack.context->save());
    EXPECT_LT(DiskFullVFS::writes() - before, 100) << "800 pages, each a frame header and a page";

    DiskFullVFS::full() = true;
    insertItems("second-", 100);
    EXPECT_FALSE(stack.context->save());
    DiskFullVFS::full() = false;
    EXPECT_EQ(rawQuery(path, "SELECT COUNT(*) FROM ZITEM"), (std::vector<std::vector<std::string>> { { "800" } }));
    ASSERT_TRUE(stack.context->save());

    stack = {};
    EXPECT_EQ(rawQuery(path, "PRAGMA integrity_check"), (std::vector<std::vector<std::string>> { { "ok" } }));
    EXPECT_EQ(rawQuery(path, "SELECT COUNT(*), SUM(LENGTH(ZCONTENT)), COUNT(DISTINCT ZCONTENT) FROM ZITEM"),
        (std::vector<std::vector<std::string>> { { "900", std::to_string(900 * 3900), "26" } }));
    EXPECT_EQ(rawQuery(path, "SELECT SUBSTR(ZCONTENT, 1, 2) FROM ZITEM WHERE ZGUID = 'second-27'"),
        (std::vector<std::vector<std::string>> { { "bb" } }));
}

// Opening on a full disk says so, with the store's path, and leaves the
// store as it was: a new store cannot be laid out, and an existing one
// cannot grow its log's index before its first read.
TEST_F(DurabilityTest, AStoreOpenedOnAFullDiskSaysTheDiskIsFullAndStaysAsItWas)
{
    {
        auto stack = openStack(path);
        stack.context->insertNewObjectForEntityForName("OpenItem")->setValue("guid", "kept");
        ASSERT_TRUE(stack.context->save());
    }
    DiskFullVFS::use();
    struct Restore {
        ~Restore() { DiskFullVFS::stopUsing(); }
    } restore;
    DiskFullVFS::full() = true;
    const std::string fresh = home.path() + "/Fresh.sqlite";
    for (const std::string& file : { fresh, path }) {
        SCOPED_TRACE(file);
        const bool existed = std::filesystem::exists(file);
        const std::string before = existed ? fileContents(file) : "";
        auto coordinator = NSPersistentStoreCoordinator::make(makeTestModel());
        NSError error;
        EXPECT_FALSE(coordinator->addPersistentStoreWithType(NSSQLiteStoreType, file, kMigrationOptions, &error));
        EXPECT_EQ(error.code, NSFileWriteOutOfSpaceError) << error.localizedDescription();
        EXPECT_EQ(error.localizedDescription().rfind("The disk is full: the store " + file, 0), 0u)
            << error.localizedDescription();
        if (existed) {
            EXPECT_EQ(fileContents(file), before);
        }
    }
    DiskFullVFS::full() = false;
    EXPECT_EQ(rawQuery(path, "SELECT ZGUID FROM ZITEM"), (std::vector<std::vector<std::string>> { { "kept" } }));
}

} // namespace
