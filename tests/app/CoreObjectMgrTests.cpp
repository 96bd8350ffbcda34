/*
 * Tests a store manager that keeps task records in an SQLite file laid out in the platform's
 * Z-prefixed table scheme, and inspects that file from outside through direct sqlite3 queries and
 * the sqlite3 command-line shell. The fixture routes fatal store errors into a vector, so a test
 * can check how many were reported and their wording instead of the process ending. Tests use
 * either the shared manager, whose file sits in the temporary home's documents directory, or
 * separate managers made by initWithPath on other files. Several tests alter the file between
 * opens (garbage bytes, dropped columns and indexes, a refusing trigger, a disk-full VFS) and then
 * check what the manager reports, what it rebuilds and which records survive. The fatal handler
 * itself is run in a child process, to check the exit status and the order of its output.
 */
#include "Classes/Core/CoreObjectMgr.h"
#include "Classes/Core/Util.h"
#include "support/DiskFullVFS.h"
#include "support/TemporaryHome.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Handed to posix_spawnp so the spawned sqlite3 shell inherits this process's environment.
extern char** environ;

namespace {

// Reads the whole file as raw bytes so a test can compare the store before and after an operation;
// a file that cannot be opened yields an empty string, because the failed stream gives an empty
// iterator range.
std::string fileContents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Opens the store on its own connection, read-write but without the create flag, so a missing file
// fails the expectation instead of producing an empty database. The SQL may hold several
// statements; every result row becomes a vector of strings with SQL NULL written as "NULL". Errors
// are only non-fatal expectations, so callers that index [0][0] rely on the query returning at
// least one row.
std::vector<std::vector<std::string>> rawQuery(const std::string& path, const std::string& sql)
{
    std::vector<std::vector<std::string>> rows;
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    char* message = nullptr;
    // sqlite3_exec calls this once per result row with the rows vector passed as out; returning 0
    // lets execution continue.
    auto collect = [](void* out, int columns, char** values, char**) {
        std::vector<std::string> row;
        for (int i = 0; i < columns; ++i)
            row.push_back(values[i] ? values[i] : "NULL");
        static_cast<std::vector<std::vector<std::string>>*>(out)->push_back(row);
        return 0;
    };
    // SQLite allocates message only on error; it is streamed into the failure text and then
    // released with sqlite3_free, which accepts a null pointer.
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), collect, &rows, &message), SQLITE_OK) << (message ? message : "");
    sqlite3_free(message);
    sqlite3_close(db);
    return rows;
}

class CoreObjectMgrTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Installed before each test so fatal store errors are collected rather than fatal; tests
        // assert the collected count to prove a failure is reported exactly once, or not at all.
        setFatalStoreErrorHandler([this](const std::string& reason) { fatalErrors.push_back(reason); });
    }

    // Creates the object in the manager's context and sets its guid; nothing reaches the file
    // until save() is called.
    std::shared_ptr<NSManagedObject> insert(CoreObjectMgr& manager, const std::string& entity, const std::string& guid)
    {
        auto object = manager.managedObjectContext()->insertNewObjectForEntityForName(entity);
        object->setValue("guid", guid);
        return object;
    }

    TemporaryHome home;
    std::vector<std::string> fatalErrors;
};

// The shared manager is a single instance that opens lazily: the file does not exist until the
// context is first requested, and later requests return the same context.
TEST_F(CoreObjectMgrTest, SharedManagerCreatesTheStoreInDocumentsOnFirstUse)
{
    auto shared = CoreObjectMgr::shareCoreObjectMgr();
    EXPECT_EQ(shared, CoreObjectMgr::shareCoreObjectMgr());
    std::string path = home.documents() + "/ZUMI.sqlite";
    EXPECT_EQ(shared->path(), path);
    EXPECT_FALSE(std::filesystem::exists(path));
    ASSERT_TRUE(shared->managedObjectContext());
    EXPECT_EQ(shared->managedObjectContext(), shared->managedObjectContext());
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(shared->managedObjectContext()->countForFetchRequest(NSFetchRequest("TaskList")), 0u);
    EXPECT_TRUE(fatalErrors.empty());
}

// Checks the raw layout: one table per stored entity plus Z_METADATA and Z_PRIMARYKEY, with the
// three task kinds sharing ZTASK and told apart only by distinct Z_ENT values.
TEST_F(CoreObjectMgrTest, StoreFileHasThePlatformLayout)
{
    auto shared = CoreObjectMgr::shareCoreObjectMgr();
    for (const char* kind : { "TodayTask", "UnsolvedTask", "DoneTask" })
        insert(*shared, kind, kind);
    insert(*shared, "TaskList", "list");
    insert(*shared, "TaskData", "data")->setValue("data", NSData { 1, 2, 3 });
    insert(*shared, "MapData", "map");
    ASSERT_TRUE(shared->save());

    std::string path = shared->path();
    auto tables = rawQuery(path, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
    EXPECT_EQ(tables, (std::vector<std::vector<std::string>> { { "ZHISTORYTASK" }, { "ZMAPDATA" }, { "ZTASK" },
                          { "ZTASKDATA" }, { "ZTASKLIST" }, { "Z_METADATA" }, { "Z_PRIMARYKEY" } }));
    auto kinds = rawQuery(path,
        "SELECT p.Z_NAME, t.Z_ENT FROM ZTASK t JOIN Z_PRIMARYKEY p ON p.Z_ENT = t.Z_ENT ORDER BY t.Z_PK");
    ASSERT_EQ(kinds.size(), 3u);
    EXPECT_EQ(kinds[0][0], "TodayTask");
    EXPECT_EQ(kinds[1][0], "UnsolvedTask");
    EXPECT_EQ(kinds[2][0], "DoneTask");
    EXPECT_NE(kinds[0][1], kinds[1][1]);
    EXPECT_NE(kinds[1][1], kinds[2][1]);
    EXPECT_NE(kinds[0][1], kinds[2][1]);
    auto columns = rawQuery(path, "SELECT name FROM pragma_table_info('ZTASK')");
    // An exact count, so adding or removing a task attribute changes this expected number.
    EXPECT_EQ(columns.size(), 3u + 17u + 1u); // Z_PK, Z_ENT, Z_OPT, the task attributes, ZLOCK
    EXPECT_EQ(rawQuery(path, "SELECT count(*) FROM pragma_table_info('ZTASK') WHERE name IN "
                             "('ZREMINDERTIME', 'ZREMINDERREPEAT', 'ZMODIFIEDTIME', 'ZLOCK', 'ZCONTENT', 'ZDUE')")[0][0],
        "6");
    // The NSData bytes 1, 2, 3 are stored as a blob whose hex form is "010203".
    EXPECT_EQ(rawQuery(path, "SELECT hex(ZDATA) FROM ZTASKDATA")[0][0], "010203");
    EXPECT_EQ(rawQuery(path, "SELECT count(*) FROM pragma_table_info('ZTASKLIST') WHERE name IN "
                             "('ZORDER', 'ZCANDELETE', 'ZTYPE', 'ZNAME', 'ZGUID', 'ZCANRENAME')")[0][0],
        "6");
}

// "Task" finds a record of any task kind, while other entity names match only their own table, so
// the same guid in different entities ("t1" is both a TodayTask and a TaskData) does not collide.
// A sibling kind, an unknown guid or an unknown entity all give null without a fatal error.
TEST_F(CoreObjectMgrTest, EntityWithGuidNamesTheEntityToSearch)
{
    auto shared = CoreObjectMgr::shareCoreObjectMgr();
    auto today = insert(*shared, "TodayTask", "t1");
    auto unsolved = insert(*shared, "UnsolvedTask", "t2");
    auto done = insert(*shared, "DoneTask", "t3");
    auto attachment = insert(*shared, "TaskData", "t1");
    auto place = insert(*shared, "MapData", "t2");
    ASSERT_TRUE(shared->save());

    EXPECT_EQ(shared->entityWithGuid("t1", "Task"), today);
    EXPECT_EQ(shared->entityWithGuid("t2", "Task"), unsolved);
    EXPECT_EQ(shared->entityWithGuid("t3", "Task"), done);
    EXPECT_EQ(shared->entityWithGuid("t1", "TaskData"), attachment);
    EXPECT_EQ(shared->entityWithGuid("t2", "MapData"), place);
    EXPECT_EQ(shared->entityWithGuid("t3", "TaskData"), nullptr);
    EXPECT_EQ(shared->entityWithGuid("t1", "UnsolvedTask"), nullptr);
    EXPECT_EQ(shared->entityWithGuid("nobody", "Task"), nullptr);
    EXPECT_EQ(shared->entityWithGuid("t1", "NoSuchEntity"), nullptr);
    EXPECT_TRUE(fatalErrors.empty());
}

// deleteObject changes only the context: the file stays byte-identical until save, after which
// ZTASK holds no rows.
TEST_F(CoreObjectMgrTest, DeleteWithoutSaveLeavesTheFileUnchanged)
{
    auto shared = CoreObjectMgr::shareCoreObjectMgr();
    insert(*shared, "TodayTask", "t1");
    ASSERT_TRUE(shared->save());
    std::string before = fileContents(shared->path());
    shared->deleteObject(shared->entityWithGuid("t1", "Task"));
    EXPECT_EQ(shared->entityWithGuid("t1", "Task"), nullptr);
    EXPECT_EQ(fileContents(shared->path()), before);
    ASSERT_TRUE(shared->save());
    EXPECT_EQ(rawQuery(shared->path(), "SELECT count(*) FROM ZTASK")[0][0], "0");
}

// A separate manager creates a missing file, but for a file that is not a store it returns null,
// sets NSFileReadCorruptFileError, leaves the bytes untouched and does not call the fatal handler.
TEST_F(CoreObjectMgrTest, SecondManagerOnAnotherFileReportsWhatItCannotOpen)
{
    NSError error;
    std::string fresh = home.path() + "/RestoreTmp.sqlite";
    auto manager = CoreObjectMgr::initWithPath(fresh, &error);
    ASSERT_TRUE(manager);
    EXPECT_TRUE(std::filesystem::exists(fresh));
    EXPECT_EQ(manager->managedObjectContext()->countForFetchRequest(NSFetchRequest("Task")), 0u);

    std::string corrupt = home.path() + "/corrupt.sqlite";
    std::ofstream(corrupt) << "this is not a store at all, just some downloaded text";
    EXPECT_EQ(CoreObjectMgr::initWithPath(corrupt, &error), nullptr);
    EXPECT_EQ(error.code, NSFileReadCorruptFileError);
    EXPECT_EQ(fileContents(corrupt), "this is not a store at all, just some downloaded text");
    EXPECT_TRUE(fatalErrors.empty());
}

// For the shared store the same kind of unreadable file is fatal instead, and the reason names the
// cause.
TEST_F(CoreObjectMgrTest, SharedStoreThatCannotBeOpenedIsFatal)
{
    std::filesystem::create_directories(home.documents());
    std::ofstream(home.documents() + "/ZUMI.sqlite") << "garbage garbage garbage garbage";
    auto shared = CoreObjectMgr::shareCoreObjectMgr();
    EXPECT_EQ(shared->managedObjectContext(), nullptr);
    ASSERT_EQ(fatalErrors.size(), 1u);
    EXPECT_NE(fatalErrors[0].find("not an SQLite store"), std::string::npos) << fatalErrors[0];
    // Asking again neither retries nor reports twice.
    EXPECT_EQ(shared->entityWithGuid("x", "Task"), nullptr);
    EXPECT_EQ(fatalErrors.size(), 1u);
}

// Launched on a full disk: the reason names the disk and the store, and
// the store stays as it was for the next launch.
TEST_F(CoreObjectMgrTest, ASharedStoreOnAFullDiskSaysSoAndIsKept)
{
    {
        // Writes one record, then resetShared drops the shared instance so the next
        // shareCoreObjectMgr opens the file afresh.
        auto shared = CoreObjectMgr::shareCoreObjectMgr();
        insert(*shared, "TodayTask", "kept");
        ASSERT_TRUE(shared->save());
        CoreObjectMgr::resetShared();
    }
    const std::string path = home.documents() + "/ZUMI.sqlite";
    const std::string before = fileContents(path);
    // With the VFS reporting a full disk, opening the shared store must fail; stopUsing comes
    // before the asserts so a failing assert cannot leave the VFS active.
    DiskFullVFS::use();
    DiskFullVFS::full() = true;
    auto shared = CoreObjectMgr::shareCoreObjectMgr();
    EXPECT_EQ(shared->managedObjectContext(), nullptr);
    DiskFullVFS::stopUsing();
    ASSERT_EQ(fatalErrors.size(), 1u);
    // rfind with position 0 returns 0 only when the reason begins with this exact text.
    EXPECT_EQ(fatalErrors[0].rfind("The disk is full: the store " + path + " cannot be written", 0), 0u)
        << fatalErrors[0];
    EXPECT_EQ(fileContents(path), before);
    CoreObjectMgr::resetShared();
    // Once the disk is no longer full, a fresh shared manager finds the record saved before.
    EXPECT_TRUE(CoreObjectMgr::shareCoreObjectMgr()->entityWithGuid("kept", "Task"));
}

TEST_F(CoreObjectMgrTest, FailedSaveIsFatal)
{
    auto shared = CoreObjectMgr::shareCoreObjectMgr();
    insert(*shared, "TodayTask", "t1");
    ASSERT_TRUE(shared->save());
    // A trigger added on a second connection makes every later insert into ZTASK abort with the
    // message "disk full", so the next save fails, returns false and passes that message to the
    // fatal handler.
    rawQuery(shared->path(), "CREATE TRIGGER refuse BEFORE INSERT ON ZTASK BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    insert(*shared, "TodayTask", "t2");
    EXPECT_FALSE(shared->save());
    ASSERT_EQ(fatalErrors.size(), 1u);
    EXPECT_NE(fatalErrors[0].find("disk full"), std::string::npos) << fatalErrors[0];
}

TEST_F(CoreObjectMgrTest, StoreOfAnOlderReleaseGainsTheNewColumnsAndKeepsItsRecords)
{
    std::string path = home.path() + "/Old.sqlite";
    {
        // Writes a store with values in the columns that are dropped below, to show that reopening
        // keeps the other values.
        auto manager = CoreObjectMgr::initWithPath(path);
        ASSERT_TRUE(manager);
        auto list = insert(*manager, "TaskList", "list");
        list->setValue("name", "WORK");
        list->setValue("canrename", true);
        insert(*manager, "MapData", "place")->setValue("address", "Seoul");
        // An empty content string must read back as "" after migration, not as nil.
        insert(*manager, "TodayTask", "task")->setValue("content", "");
        ASSERT_TRUE(manager->save());
    }
    // What an earlier release wrote: no rename flag, no map provider or
    // zoom, no lock, no history table.
    for (const char* sql : { "ALTER TABLE ZTASKLIST DROP COLUMN ZCANRENAME", "ALTER TABLE ZMAPDATA DROP COLUMN ZMAPTYPE",
             "ALTER TABLE ZMAPDATA DROP COLUMN ZZOOM", "ALTER TABLE ZTASK DROP COLUMN ZLOCK", "DROP TABLE ZHISTORYTASK",
             "DELETE FROM Z_PRIMARYKEY WHERE Z_NAME = 'HistoryTask'" })
        rawQuery(path, sql);

    NSError error;
    // Reopening adds the dropped columns and the history table; existing rows then read nil for
    // each new attribute.
    auto manager = CoreObjectMgr::initWithPath(path, &error);
    ASSERT_TRUE(manager) << error.localizedDescription();
    EXPECT_EQ(rawQuery(path, "SELECT count(*) FROM pragma_table_info('ZMAPDATA') WHERE name IN ('ZMAPTYPE', 'ZZOOM')")[0][0], "2");
    EXPECT_EQ(rawQuery(path, "SELECT count(*) FROM pragma_table_info('ZTASKLIST') WHERE name = 'ZCANRENAME'")[0][0], "1");
    EXPECT_EQ(rawQuery(path, "SELECT count(*) FROM sqlite_master WHERE name = 'ZHISTORYTASK'")[0][0], "1");
    auto list = manager->entityWithGuid("list", "TaskList");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->stringValue("name"), "WORK");
    EXPECT_TRUE(list->valueForKey("canrename").isNil());
    auto place = manager->entityWithGuid("place", "MapData");
    EXPECT_EQ(place->stringValue("address"), "Seoul");
    EXPECT_TRUE(place->valueForKey("maptype").isNil());
    EXPECT_TRUE(place->valueForKey("zoom").isNil());
    EXPECT_EQ(manager->entityWithGuid("task", "Task")->stringValue("content"), "");
    // And the migrated store takes new records of every entity.
    manager->managedObjectContext()->insertNewObjectForEntityForName("HistoryTask")->setValue("content", "h");
    insert(*manager, "TodayTask", "second")->setValue("lock", true);
    EXPECT_TRUE(manager->save());
}

TEST_F(CoreObjectMgrTest, ColumnFetchAndShortestDueReadAnIndexNotASortOfTheTable)
{
    std::string path = home.path() + "/Indexed.sqlite";
    {
        auto manager = CoreObjectMgr::initWithPath(path);
        ASSERT_TRUE(manager);
        auto task = insert(*manager, "TodayTask", "task");
        task->setValue("list", "work");
        // The due value 24 is reused by the query plans below.
        task->setValue("due", 24);
        ASSERT_TRUE(manager->save());
    }
    auto indexes = [&] {
        std::vector<std::string> names;
        for (auto& row : rawQuery(path, "SELECT name FROM sqlite_master WHERE type = 'index' AND name LIKE 'Z%' ORDER BY name"))
            names.push_back(row[0]);
        return names;
    };
    // Sorted by name because indexes() orders by name.
    const std::vector<std::string> expected { "ZHISTORYTASK_Z_ENT_INDEX", "ZMAPDATA_Z_ENT_INDEX", "ZTASKDATA_Z_ENT_INDEX",
        "ZTASKLIST_Z_ENT_INDEX", "ZTASK_EXPIRY_INDEX", "ZTASK_LIST_INDEX", "ZTASK_REMINDER_INDEX" };
    EXPECT_EQ(indexes(), expected);
    // A store written before the indexes existed gains them when it opens,
    // and loses the index on Z_ENT alone that it had instead.
    for (const char* sql : { "DROP INDEX ZTASK_LIST_INDEX", "DROP INDEX ZTASK_EXPIRY_INDEX",
             "DROP INDEX ZTASK_REMINDER_INDEX", "CREATE INDEX ZTASK_Z_ENT_INDEX ON ZTASK (Z_ENT)" })
        rawQuery(path, sql);
    // Reopening recreates the three ZTASK indexes and drops ZTASK_Z_ENT_INDEX, so the list matches
    // expected again.
    auto manager = CoreObjectMgr::initWithPath(path);
    ASSERT_TRUE(manager);
    EXPECT_EQ(manager->entityWithGuid("task", "TodayTask")->valueForKey("due").integer(), 24);
    EXPECT_EQ(indexes(), expected);

    // The Z_ENT of TodayTask is read from the file instead of assumed, since the manager assigns
    // it.
    const std::string today = rawQuery(path, "SELECT Z_ENT FROM Z_PRIMARYKEY WHERE Z_NAME = 'TodayTask'")[0][0];
    // The last column of EXPLAIN QUERY PLAN is the detail text; one line per plan step is joined
    // for substring checks.
    auto plan = [&](const std::string& sql) {
        std::string text;
        for (auto& row : rawQuery(path, "EXPLAIN QUERY PLAN " + sql))
            text += row.back() + "\n";
        return text;
    };
    // The column of a list, as the store asks for it.
    std::string columns = plan("SELECT Z_PK, Z_ENT, ZPRIORITY, ZTIME FROM ZTASK WHERE Z_ENT IN (" + today
        + ") AND ZLIST = 'work' ORDER BY ZPRIORITY DESC, ZTIME DESC, Z_PK ASC");
    EXPECT_THAT(columns, testing::HasSubstr("INDEX ZTASK_LIST_INDEX (Z_ENT=? AND ZLIST=?)"));
    // No TEMP B-TREE step means the ORDER BY is served by index order rather than a sort.
    EXPECT_THAT(columns, testing::Not(testing::HasSubstr("TEMP B-TREE")));
    // The expiry pass's next horizon, then the tasks older than it.
    std::string shortest = plan("SELECT Z_PK, Z_ENT FROM ZTASK WHERE Z_ENT IN (" + today
        + ") AND (ZDUE > 24 AND ZDUE <= 596523) ORDER BY ZDUE ASC, ZTIME ASC, ZREMINDER ASC, ZREMINDERTIME ASC, "
          "Z_PK ASC LIMIT 1");
    EXPECT_THAT(shortest, testing::HasSubstr("INDEX ZTASK_EXPIRY_INDEX (Z_ENT=? AND ZDUE>? AND ZDUE<?)"));
    EXPECT_THAT(shortest, testing::Not(testing::HasSubstr("TEMP B-TREE")));
    std::string expired = plan("SELECT Z_PK, Z_ENT FROM ZTASK WHERE Z_ENT IN (" + today
        + ") AND (ZDUE = 24 AND ZTIME < 1000.5) ORDER BY Z_PK ASC");
    EXPECT_THAT(expired, testing::HasSubstr("INDEX ZTASK_EXPIRY_INDEX (Z_ENT=? AND ZDUE=? AND ZTIME<?)"));
    // The reminder passes at launch and exit search the reminder index for
    // the tasks with a reminder time (any, or a past one) of every kind,
    // reading neither the table nor an entry of every task.
    const std::string kinds = rawQuery(path, "SELECT group_concat(Z_ENT) FROM Z_PRIMARYKEY WHERE Z_SUPER = "
                                             "(SELECT Z_ENT FROM Z_PRIMARYKEY WHERE Z_NAME = 'Task') OR Z_NAME = 'Task'")[0][0];
    for (auto [where, uses] :
        { std::pair { "((ZREMINDER != 0 OR ZREMINDER IS NULL) AND ZREMINDERTIME IS NOT NULL)", "(Z_ENT=? AND ZREMINDERTIME>?)" },
            { "((ZREMINDER != 0 OR ZREMINDER IS NULL) AND ZREMINDERTIME < 1000.5)", "(Z_ENT=? AND ZREMINDERTIME<?)" } }) {
        // COVERING means the query reads only the index, never the table rows.
        EXPECT_THAT(plan("SELECT Z_PK, Z_ENT FROM ZTASK WHERE Z_ENT IN (" + kinds + ") AND " + where + " ORDER BY Z_PK ASC"),
            testing::HasSubstr(std::string("COVERING INDEX ZTASK_REMINDER_INDEX ") + uses))
            << where;
    }
    // The badge's count of one kind reads an index, not the table.
    EXPECT_THAT(plan("SELECT COUNT(*) FROM ZTASK WHERE Z_ENT IN (" + today + ")"),
        testing::HasSubstr("COVERING INDEX ZTASK_"));
    // And the dues whose horizon wraps, one range each.
    for (auto [where, uses] : { std::pair { "ZDUE < 0", "(Z_ENT=? AND ZDUE<?)" }, { "ZDUE > 596523", "(Z_ENT=? AND ZDUE>?)" } }) {
        EXPECT_THAT(plan("SELECT Z_PK, Z_ENT FROM ZTASK WHERE Z_ENT IN (" + today + ") AND " + where + " ORDER BY Z_PK ASC"),
            testing::HasSubstr(std::string("INDEX ZTASK_EXPIRY_INDEX ") + uses));
    }
}

TEST(FatalStoreError, ExitsWithStatusMinusOne)
{
    // Runs in a child process; exit(-1) is seen as status 255 because only the low eight bits of
    // the status are kept.
    EXPECT_EXIT(fatalStoreError("test"), testing::ExitedWithCode(255), "test");
}

// The reason goes to the log, then to the person (the desktop's message
// box), and only then does the process end.
TEST(FatalStoreError, TheReasonIsLoggedAndShownBeforeTheExit)
{
    // The regex is matched against the child's stderr, so the two lines appearing in this order
    // shows the log precedes the presenter and both precede the exit.
    EXPECT_EXIT(
        {
            setFatalStoreErrorPresenter([](const std::string& reason) {
                std::fprintf(stderr, "shown: %s\n", reason.c_str());
            });
            fatalStoreError("the disk is gone");
        },
        testing::ExitedWithCode(255), "Unresolved store error: the disk is gone\nshown: the disk is gone");
}

} // namespace

namespace {

// Runs the sqlite3 command-line shell on a file, read-only, and returns what
// it printed (the shell is started with an argument vector, no shell).
std::optional<std::string> sqliteShell(const std::string& file, const std::string& command)
{
    // The child's stdout is duplicated onto the pipe's write end, and the child closes its copy of
    // the read end.
    int out[2];
    if (pipe(out) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // -readonly keeps the shell from changing the store; the command is a single argument, so no
    // shell parses it.
    const char* argv[] = { "sqlite3", "-readonly", file.c_str(), command.c_str(), nullptr };
    pid_t pid = 0;
    int spawned = posix_spawnp(&pid, "sqlite3", &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its write end so read sees end-of-file once the child exits; otherwise the
    // loop would block forever.
    close(out[1]);
    std::string text;
    char buffer[4096];
    ssize_t n;
    while (spawned == 0 && (n = read(out[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, size_t(n));
    close(out[0]);
    int status = 0;
    // Any failure (spawn, wait, a signal or a nonzero exit) gives nullopt, which the test reports
    // as a missing or failing shell.
    if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return text;
}

} // namespace

TEST_F(CoreObjectMgrTest, TheStoreFileOpensInTheSqliteShellWithThePlatformLayout)
{
    auto shared = CoreObjectMgr::shareCoreObjectMgr();
    insert(*shared, "TodayTask", "today-guid");
    insert(*shared, "DoneTask", "done-guid");
    insert(*shared, "TaskList", "list-guid");
    shared->save();

    auto tables = sqliteShell(shared->path(), ".tables");
    ASSERT_TRUE(tables) << "the sqlite3 shell could not read the store (package sqlite3, scripts/deps.sh)";
    for (const char* table : { "ZTASK", "ZTASKLIST", "ZTASKDATA", "ZMAPDATA", "ZHISTORYTASK", "Z_PRIMARYKEY",
             "Z_METADATA" })
        EXPECT_THAT(*tables, testing::HasSubstr(table));
    // Both task kinds share ZTASK, told apart by Z_ENT; Z_PRIMARYKEY names them.
    auto kinds = sqliteShell(shared->path(),
        "SELECT k.Z_NAME || ':' || t.ZGUID FROM ZTASK t JOIN Z_PRIMARYKEY k ON k.Z_ENT = t.Z_ENT ORDER BY t.ZGUID;");
    ASSERT_TRUE(kinds);
    // Ordered by ZGUID, so "done-guid" comes before "today-guid".
    EXPECT_EQ(*kinds, "DoneTask:done-guid\nTodayTask:today-guid\n");
}
