/*
 * Exercises the SQLite-backed persistent store end to end. Each test opens a stack on a file
 * inside a fresh temporary home and works on it through managed objects and contexts. It then
 * reads the file with raw SQL, so the assertions see what was really written rather than what a
 * context holds in memory. Helpers insert and fetch objects by their guid attribute, which every
 * test uses as its lookup key. The cases cover the table layout, value round trips, binary data
 * loaded on demand, subentity lookup, Z_OPT counting, failed and migrated saves, and refusal of
 * files that are not stores of the test model.
 */
#include "CoreDataTestSupport.h"
#include "support/CoreDataTestAccess.h"
#include "support/TemporaryHome.h"

#include <filesystem>
#include <functional>

namespace {

// Members initialise in declaration order, so home must stay above path: path is built from
// home.path().
class StoreTest : public testing::Test {
protected:
    TemporaryHome home;
    std::string path = home.path() + "/Store.sqlite";
};

// Adds a new object of the named entity to the context and sets its guid, the key fetchOne
// searches by. Nothing reaches the file until the caller saves the context.
std::shared_ptr<NSManagedObject> insertItem(NSManagedObjectContext& context, const std::string& entity,
    const std::string& guid)
{
    auto item = context.insertNewObjectForEntityForName(entity);
    item->setValue("guid", guid);
    return item;
}

// Fetches by guid and returns the first match, or null when none match. A fetch that yields no
// result at all is recorded as a test failure and also returns null. Callers that need the object
// assert on it before use.
std::shared_ptr<NSManagedObject> fetchOne(NSManagedObjectContext& context, const std::string& entity,
    const std::string& guid)
{
    NSFetchRequest request(entity);
    request.setPredicate(NSPredicate::predicateWithFormat("guid == %@", guid));
    auto found = context.executeFetchRequest(request);
    EXPECT_TRUE(found);
    return found && !found->empty() ? found->front() : nullptr;
}

// The saving block closes the stack at its brace before any raw query, so the queries read the
// finished file.
TEST_F(StoreTest, MissingFileIsCreatedWithThePlatformLayout)
{
    {
        auto stack = openStack(path);
        insertItem(*stack.context, "OpenItem", "a");
        insertItem(*stack.context, "ClosedItem", "b");
        insertItem(*stack.context, "Blob", "a");
        ASSERT_TRUE(stack.context->save());
    }
    auto tables = rawQuery(path, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
    std::vector<std::string> names;
    for (auto& row : tables)
        names.push_back(row[0]);
    // OpenItem and ClosedItem have no tables of their own, and ZTAG exists though no Tag was
    // inserted. The expected list therefore follows the model, not the saved data.
    EXPECT_EQ(names, (std::vector<std::string> { "ZBLOB", "ZITEM", "ZTAG", "Z_METADATA", "Z_PRIMARYKEY" }));

    auto columns = rawQuery(path, "SELECT name, type FROM pragma_table_info('ZITEM')");
    std::vector<std::string> columnNames;
    for (auto& row : columns)
        columnNames.push_back(row[0] + " " + row[1]);
    // The order is exact: Z_PK, Z_ENT and Z_OPT come first, then one upper-cased, Z-prefixed
    // column per attribute.
    EXPECT_EQ(columnNames,
        (std::vector<std::string> { "Z_PK INTEGER", "Z_ENT INTEGER", "Z_OPT INTEGER", "ZGUID VARCHAR",
            "ZCONTENT VARCHAR", "ZPRIORITY INTEGER", "ZTIME TIMESTAMP", "ZDONE INTEGER", "ZSCORE FLOAT",
            "ZCOUNT INTEGER", "ZRATIO FLOAT", "ZCREATED TIMESTAMP", "ZLOCK INTEGER" }));

    // Kinds share the root's table, told apart by Z_ENT as numbered in
    // Z_PRIMARYKEY; keys come from the root's counter.
    auto kinds = rawQuery(path,
        "SELECT p.Z_NAME, i.Z_PK, i.Z_OPT, s.Z_NAME FROM ZITEM i JOIN Z_PRIMARYKEY p ON p.Z_ENT = i.Z_ENT "
        "JOIN Z_PRIMARYKEY s ON s.Z_ENT = p.Z_SUPER ORDER BY i.Z_PK");
    // Only two rows, because the Blob was written to ZBLOB.
    ASSERT_EQ(kinds.size(), 2u);
    // OpenItem was inserted first and took key 1 from Item's counter, and ClosedItem took key 2.
    // After its first save each row has Z_OPT 1.
    EXPECT_EQ(kinds[0], (std::vector<std::string> { "OpenItem", "1", "1", "Item" }));
    EXPECT_EQ(kinds[1], (std::vector<std::string> { "ClosedItem", "2", "1", "Item" }));
    // Item's Z_MAX is 2 because both subentities drew keys from it. Blob keeps its own counter at
    // 1 even though its guid "a" repeats an item's guid.
    EXPECT_EQ(rawQuery(path, "SELECT Z_MAX FROM Z_PRIMARYKEY WHERE Z_NAME = 'Item'")[0][0], "2");
    EXPECT_EQ(rawQuery(path, "SELECT Z_MAX FROM Z_PRIMARYKEY WHERE Z_NAME = 'Blob'")[0][0], "1");
    // Exactly one metadata row is expected: version 1, a non-empty UUID, and a plist column that
    // begins with the bplist marker.
    auto metadata = rawQuery(path, "SELECT Z_VERSION, length(Z_UUID) > 0, substr(Z_PLIST, 1, 6) FROM Z_METADATA");
    ASSERT_EQ(metadata.size(), 1u);
    EXPECT_EQ(metadata[0], (std::vector<std::string> { "1", "1", "bplist" }));
    // Saves go through the write-ahead log (one sync each); the copy for a
    // backup is taken through SQLite's online backup.
    EXPECT_EQ(rawQuery(path, "PRAGMA journal_mode")[0][0], "wal");
}

// One object gets a value for every attribute type while another leaves them all unset, so nil can
// be told apart from zero or empty after a reopen.
TEST_F(StoreTest, EveryTypeAndUnsetVersusEmptySurviveAReopen)
{
    // The bytes include both 0 and 255, so neither extreme byte value may be lost or cut off.
    NSData bytes { 0, 1, 2, 255 };
    {
        auto stack = openStack(path);
        auto full = insertItem(*stack.context, "OpenItem", "full");
        // An empty string is a set value: it must come back as "" and not as nil.
        full->setValue("content", "");
        full->setValue("priority", 2);
        full->setValue("time", 770515200.5);
        full->setValue("done", true);
        full->setValue("score", 0.25);
        full->setValue("count", std::int64_t(1) << 40);
        // An integer is stored in the float attribute ratio and is expected back as 14.0.
        full->setValue("ratio", 14);
        full->setValue("lock", false);
        insertItem(*stack.context, "OpenItem", "empty");
        insertItem(*stack.context, "Blob", "bytes")->setValue("data", bytes);
        insertItem(*stack.context, "Blob", "nothing")->setValue("data", NSData());
        insertItem(*stack.context, "Blob", "unset");
        ASSERT_TRUE(stack.context->save());
    }
    // In the file the empty string is '' rather than NULL, true is stored as 1, and the date is
    // stored as its seconds with the half second kept.
    EXPECT_EQ(rawQuery(path, "SELECT ZCONTENT IS NULL, ZCONTENT, ZDONE, ZTIME FROM ZITEM WHERE ZGUID = 'full'")[0],
        (std::vector<std::string> { "0", "", "1", "770515200.5" }));

    auto stack = openStack(path);
    // A fetch under the parent entity Item returns the object as its concrete OpenItem.
    auto full = fetchOne(*stack.context, "Item", "full");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->entityName(), "OpenItem");
    EXPECT_EQ(full->stringValue("content"), "");
    EXPECT_EQ(full->intValue("priority"), 2);
    EXPECT_EQ(full->dateValue("time"), NSDate(770515200.5));
    EXPECT_EQ(full->boolValue("done"), true);
    EXPECT_EQ(full->doubleValue("score"), 0.25);
    EXPECT_EQ(full->intValue("count"), std::int64_t(1) << 40);
    EXPECT_EQ(full->doubleValue("ratio"), 14.0);
    EXPECT_EQ(full->boolValue("lock"), false);

    auto empty = fetchOne(*stack.context, "Item", "empty");
    ASSERT_TRUE(empty);
    // Every attribute left unset must read as nil, not as a default. The key is streamed so a
    // failure names the attribute.
    for (const char* key : { "content", "priority", "time", "done", "score", "count", "ratio", "lock" })
        EXPECT_TRUE(empty->valueForKey(key).isNil()) << key;
    // The three blobs separate set bytes from set-but-empty data. Data that was never set reads as
    // no value at all.
    EXPECT_EQ(fetchOne(*stack.context, "Blob", "bytes")->dataValue("data"), bytes);
    EXPECT_EQ(fetchOne(*stack.context, "Blob", "nothing")->dataValue("data"), NSData());
    EXPECT_EQ(fetchOne(*stack.context, "Blob", "unset")->dataValue("data"), std::nullopt);
}

TEST_F(StoreTest, LargeBinaryValuesLoadOnlyWhenRead)
{
    {
        auto stack = openStack(path);
        // 100000 bytes, each with the value 7.
        insertItem(*stack.context, "Blob", "photo")->setValue("data", NSData(100000, 7));
        ASSERT_TRUE(stack.context->save());
    }
    // Reopening means the object comes from a fetch and not from the context that inserted it.
    auto stack = openStack(path);
    auto blob = fetchOne(*stack.context, "Blob", "photo");
    ASSERT_TRUE(blob);
    // Changed behind the fetched object's back: only a read after the fetch
    // can see the new bytes.
    rawExec(path, "UPDATE ZBLOB SET ZDATA = x'0102' WHERE ZGUID = 'photo'");
    // The fetch happened before the raw update, so getting the new two bytes proves the data was
    // read only at this call.
    EXPECT_EQ(blob->dataValue("data"), (NSData { 1, 2 }));
}

// A saved object lets its bytes go back to the store, as a fetched one
// starts: reads, changes and rollbacks still see the saved value.
TEST_F(StoreTest, SavedBinaryValuesReadBackFromTheStore)
{
    auto stack = openStack(path);
    auto blob = insertItem(*stack.context, "Blob", "photo");
    blob->setValue("data", NSData(100000, 7));
    ASSERT_TRUE(stack.context->save());
    rawExec(path, "UPDATE ZBLOB SET ZDATA = x'0102' WHERE ZGUID = 'photo'");
    // The inserting context has just saved, and the read still returns the bytes written behind
    // its back.
    EXPECT_EQ(blob->dataValue("data"), (NSData { 1, 2 })) << "read from the store, not kept in memory";

    // The value 9 is saved, then 8 is set and rolled back. Both this object and a fresh context
    // reading the file must give the saved 9.
    blob->setValue("data", NSData { 9 });
    ASSERT_TRUE(stack.context->save());
    blob->setValue("data", NSData { 8 });
    stack.context->rollback();
    EXPECT_EQ(blob->dataValue("data"), (NSData { 9 }));
    EXPECT_EQ(fetchOne(*stack.newContext(), "Blob", "photo")->dataValue("data"), (NSData { 9 }));
}

TEST_F(StoreTest, LookupUnderTheParentFindsEveryKind)
{
    auto stack = openStack(path);
    insertItem(*stack.context, "OpenItem", "open");
    insertItem(*stack.context, "ClosedItem", "closed");
    insertItem(*stack.context, "Blob", "open");
    ASSERT_TRUE(stack.context->save());

    auto fresh = stack.newContext();
    EXPECT_EQ(fetchOne(*fresh, "Item", "open")->entityName(), "OpenItem");
    EXPECT_EQ(fetchOne(*fresh, "Item", "closed")->entityName(), "ClosedItem");
    EXPECT_EQ(fetchOne(*fresh, "Blob", "open")->entityName(), "Blob");
    // An OpenItem fetch skips a ClosedItem even when the guid matches.
    EXPECT_EQ(fetchOne(*fresh, "OpenItem", "closed"), nullptr);
    NSFetchRequest onlyParent("Item");
    // With subentities excluded, Item matches nothing, because every inserted item is an OpenItem
    // or a ClosedItem. The default request includes them and counts 2.
    onlyParent.setIncludesSubentities(false);
    EXPECT_EQ(fresh->countForFetchRequest(onlyParent), 0u);
    EXPECT_EQ(fresh->countForFetchRequest(NSFetchRequest("Item")), 2u);
}

TEST_F(StoreTest, DeleteWithoutSaveLeavesTheFileUnchanged)
{
    auto stack = openStack(path);
    insertItem(*stack.context, "OpenItem", "a");
    ASSERT_TRUE(stack.context->save());
    // The store and its write-ahead log.
    auto storeFiles = [&] { return fileContents(path) + fileContents(path + "-wal"); };
    std::string before = storeFiles();

    stack.context->deleteObject(fetchOne(*stack.context, "Item", "a"));
    insertItem(*stack.context, "OpenItem", "b");
    // processPendingChanges settles the pending delete and insert in memory but must not write.
    // The byte comparison right after checks exactly that.
    stack.context->processPendingChanges();
    EXPECT_TRUE(storeFiles() == before);
    // This context counts 1 because "a" is deleted and "b" is inserted. A new context reads the
    // file and also counts 1: the saved "a".
    EXPECT_EQ(stack.context->countForFetchRequest(NSFetchRequest("Item")), 1u);
    EXPECT_EQ(stack.newContext()->countForFetchRequest(NSFetchRequest("Item")), 1u);

    ASSERT_TRUE(stack.context->save());
    // Only the save changes the files, and after it "b" is the only row.
    EXPECT_TRUE(storeFiles() != before);
    EXPECT_EQ(rawQuery(path, "SELECT ZGUID FROM ZITEM")[0][0], "b");
}

TEST_F(StoreTest, EachSavedChangeCountsInZOpt)
{
    auto stack = openStack(path);
    auto item = insertItem(*stack.context, "OpenItem", "a");
    ASSERT_TRUE(stack.context->save());
    EXPECT_EQ(NSManagedObjectTestAccess::storeVersion(*item), 1);
    item->setValue("priority", 1);
    ASSERT_TRUE(stack.context->save());
    item->setValue("priority", 1); // the same value is no change
    EXPECT_FALSE(stack.context->hasChanges());
    item->setValue("content", "x");
    ASSERT_TRUE(stack.context->save());
    // The trace runs: the insert save gives 1, the priority change gives 2, and the content change
    // gives 3. Setting priority to the value it already had left hasChanges false, so it added
    // nothing.
    EXPECT_EQ(rawQuery(path, "SELECT Z_OPT FROM ZITEM")[0][0], "3");
    EXPECT_EQ(NSManagedObjectTestAccess::storeVersion(*item), 3);
}

TEST_F(StoreTest, FailedSaveLeavesTheStoreUntouchedAndKeepsTheChanges)
{
    auto stack = openStack(path);
    auto kept = insertItem(*stack.context, "OpenItem", "kept");
    auto doomed = insertItem(*stack.context, "OpenItem", "doomed");
    ASSERT_TRUE(stack.context->save());
    // The store refuses one of the inserts, after the others went through
    // inside the transaction.
    rawExec(path, "CREATE TRIGGER refuse BEFORE INSERT ON ZITEM WHEN NEW.ZGUID = 'boom' "
                  "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // A snapshot of store plus log, to show the failed save writes no byte.
    std::string before = fileContents(path) + fileContents(path + "-wal");

    // The failing save mixes an update, a delete and two inserts, and the trigger refuses only
    // "boom".
    kept->setValue("content", "changed");
    stack.context->deleteObject(doomed);
    insertItem(*stack.context, "ClosedItem", "fine");
    insertItem(*stack.context, "ClosedItem", "boom");
    NSError error;
    EXPECT_FALSE(stack.context->save(&error));
    // The trigger's RAISE message must reach the NSError text.
    EXPECT_NE(error.localizedDescription().find("refused"), std::string::npos) << error.localizedDescription();
    EXPECT_TRUE(fileContents(path) + fileContents(path + "-wal") == before);
    // Rows unchanged, ZCONTENT still NULL and Z_OPT still 1: the whole transaction was undone,
    // including the insert of "fine".
    EXPECT_EQ(rawQuery(path, "SELECT ZGUID, ZCONTENT, Z_OPT FROM ZITEM ORDER BY Z_PK"),
        (std::vector<std::vector<std::string>> { { "kept", "NULL", "1" }, { "doomed", "NULL", "1" } }));
    // The context keeps every pending change, so the same save can be tried again.
    EXPECT_TRUE(stack.context->hasChanges());
    EXPECT_TRUE(kept->isUpdated());
    EXPECT_TRUE(doomed->isDeleted());
    EXPECT_EQ(stack.context->insertedObjects().size(), 2u);

    rawExec(path, "DROP TRIGGER refuse");
    // On the retry "doomed" is removed, and "fine" and "boom" follow "kept" in key order.
    ASSERT_TRUE(stack.context->save());
    EXPECT_EQ(rawQuery(path, "SELECT ZGUID FROM ZITEM ORDER BY Z_PK"),
        (std::vector<std::vector<std::string>> { { "kept" }, { "fine" }, { "boom" } }));
}

TEST_F(StoreTest, OlderModelStoreGainsTheNewTablesAndColumns)
{
    {
        // makeTestModel(true) gives the older model. The later checks expect ZRATIO, ZCREATED and
        // ZTAG to be there only after the file is reopened with the current model.
        auto stack = openStack(path, makeTestModel(true));
        insertItem(*stack.context, "ClosedItem", "old")->setValue("content", "kept");
        ASSERT_TRUE(stack.context->save());
    }
    // Without the migration options the store is refused, untouched.
    {
        auto coordinator = NSPersistentStoreCoordinator::make(makeTestModel());
        NSError error;
        // With empty options the version mismatch is reported as an error and the store is not
        // added.
        EXPECT_FALSE(coordinator->addPersistentStoreWithType(NSSQLiteStoreType, path, {}, &error));
        EXPECT_EQ(error.code, NSPersistentStoreIncompatibleVersionHashError);
    }
    auto stack = openStack(path);
    auto columns = rawQuery(path, "SELECT name FROM pragma_table_info('ZITEM') WHERE name IN ('ZRATIO', 'ZCREATED')");
    // Both new columns now exist in ZITEM, and the next line finds the new ZTAG table.
    EXPECT_EQ(columns.size(), 2u);
    EXPECT_EQ(rawQuery(path, "SELECT count(*) FROM sqlite_master WHERE name = 'ZTAG'")[0][0], "1");
    auto old = fetchOne(*stack.context, "Item", "old");
    ASSERT_TRUE(old);
    EXPECT_EQ(old->entityName(), "ClosedItem");
    EXPECT_EQ(old->stringValue("content"), "kept");
    // A column added by migration reads nil for a row saved before it existed.
    EXPECT_TRUE(old->valueForKey("ratio").isNil());
    // The new entity is usable and the old keys are not handed out again.
    stack.context->insertNewObjectForEntityForName("Tag")->setValue("name", "new");
    auto second = insertItem(*stack.context, "OpenItem", "second");
    ASSERT_TRUE(stack.context->save());
    // The old row already holds key 1 under Item's counter, so the first new item gets key 2.
    EXPECT_EQ(second->objectID().primaryKey(), 2);
    EXPECT_EQ(rawQuery(path, "SELECT ZNAME FROM ZTAG")[0][0], "new");
}

TEST_F(StoreTest, FilesThatAreNotStoresOfThisModelAreRefused)
{
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        // The error code that opening the file made by make must report.
        long code;
    };
    const std::vector<Case> cases {
        { "garbage", [](const std::string& p) { writeFile(p, std::string(4096, 'x')); }, NSFileReadCorruptFileError },
        { "truncated header", [](const std::string& p) { writeFile(p, "SQLite"); }, NSFileReadCorruptFileError },
        { "damaged SQLite",
            [](const std::string& p) {
                {
                    auto stack = openStack(p);
                    ASSERT_TRUE(stack.context->save());
                }
                std::string bytes = fileContents(p);
                // Keeps the first 100 bytes, the size of an SQLite file header, and overwrites
                // every later byte with 0xff.
                std::fill(bytes.begin() + 100, bytes.end(), '\xff');
                writeFile(p, bytes);
            },
            NSFileReadCorruptFileError },
        { "plain SQLite database",
            [](const std::string& p) {
                // A valid SQLite file without the store's tables is reported as an incompatible
                // version, not as corruption.
                sqlite3* db = nullptr;
                sqlite3_open(p.c_str(), &db);
                sqlite3_exec(db, "CREATE TABLE notes (text)", nullptr, nullptr, nullptr);
                sqlite3_close(db);
            },
            NSPersistentStoreIncompatibleVersionHashError },
        { "store of a foreign model",
            [](const std::string& p) {
                auto model = NSManagedObjectModel::make();
                model->addEntity("Invoice", { { "amount", NSAttributeType::Double } });
                openStack(p, model);
            },
            NSPersistentStoreIncompatibleVersionHashError },
        { "store where a column changed type",
            [](const std::string& p) {
                auto model = NSManagedObjectModel::make();
                // Blob's guid is declared as an integer here, so the resulting ZBLOB no longer
                // matches the test model's column types.
                model->addEntity("Blob", { { "guid", NSAttributeType::Integer64 } });
                openStack(p, model);
            },
            NSPersistentStoreIncompatibleVersionHashError },
        { "store with damaged metadata",
            [](const std::string& p) {
                openStack(p);
                // Replaces the metadata plist with a short value that cannot be read as a plist.
                rawExec(p, "UPDATE Z_METADATA SET Z_PLIST = x'62706c6973743030ffff'");
            },
            NSPersistentStoreIncompatibleVersionHashError },
        { "folder", [](const std::string& p) { std::filesystem::create_directory(p); }, NSPersistentStoreOpenError },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own file, named after the case.
        std::string file = home.path() + "/" + c.name + ".sqlite";
        c.make(file);
        auto coordinator = NSPersistentStoreCoordinator::make(makeTestModel());
        NSError error;
        EXPECT_FALSE(coordinator->addPersistentStoreWithType(NSSQLiteStoreType, file, kMigrationOptions, &error));
        EXPECT_EQ(error.code, c.code) << error.localizedDescription();
        // A refused file must leave the coordinator with no store attached.
        EXPECT_FALSE(NSPersistentStoreCoordinatorTestAccess::hasPersistentStore(*coordinator));
    }
}

// A file from outside is read only as far as its schema holds what a store
// of the model lays out: a view, trigger or virtual table of its maker's
// would run their code on the first query.
TEST_F(StoreTest, AnOutsideFileHoldingMoreThanTheStoreIsRefusedBeforeAnyQuery)
{
    struct Case {
        const char* name;
        const char* sql;
        // Whether the read-only open and checkStoreFile must both reject the file.
        bool refused;
    };
    // The first three cases must be accepted: the unchanged store, one with a Z_MODELCACHE table,
    // and one with an extra index.
    const Case cases[] {
        { "as written", "", false },
        { "the platform's model cache", "CREATE TABLE Z_MODELCACHE (Z_CONTENT BLOB)", false },
        { "an index of one's own", "CREATE INDEX ZITEM_GUID ON ZITEM (ZGUID)", false },
        { "an endless view for a table",
            "ALTER TABLE ZITEM RENAME TO ZITEMROWS; CREATE VIEW ZITEM AS WITH RECURSIVE forever(n) AS "
            "(SELECT 1 UNION ALL SELECT n + 1 FROM forever) SELECT ZITEMROWS.* FROM forever, ZITEMROWS",
            true },
        { "an extra view", "CREATE VIEW ZEXTRA AS SELECT 1", true },
        { "a trigger", "CREATE TRIGGER ZGONE AFTER DELETE ON ZITEM BEGIN DELETE FROM ZBLOB; END", true },
        { "a virtual table", "CREATE VIRTUAL TABLE ZSEARCH USING fts5(text)", true },
        { "an unknown table", "CREATE TABLE ZOTHER (x)", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = home.path() + "/outside.sqlite";
        // The file is removed so that every case starts from a newly created store.
        std::filesystem::remove(file);
        {
            auto stack = openStack(file);
            insertItem(*stack.context, "OpenItem", "kept");
            ASSERT_TRUE(stack.context->save());
        }
        // The "as written" case has an empty statement and makes no change.
        if (*c.sql)
            rawExec(file, c.sql);
        // Kept to show at the end that neither the open nor the check changed the file.
        const std::string bytes = fileContents(file);

        auto coordinator = NSPersistentStoreCoordinator::make(makeTestModel());
        NSError error;
        bool opened = coordinator->addPersistentStoreWithType(NSSQLiteStoreType, file,
            { { NSReadOnlyPersistentStoreOption, true } }, &error);
        EXPECT_EQ(opened, !c.refused) << error.localizedDescription();
        NSPersistentStoreCoordinator::StoreFileCheck check;
        NSError checkError;
        // checkStoreFile tests the file against the model's table names without a coordinator, and
        // it must agree with the open.
        const auto tables = NSPersistentStoreCoordinator::storeTableNames(*makeTestModel());
        EXPECT_EQ(NSPersistentStoreCoordinator::checkStoreFile(file, tables, check, &checkError), !c.refused)
            << checkError.localizedDescription();
        if (opened) {
            auto context = NSManagedObjectContext::make();
            context->setPersistentStoreCoordinator(coordinator);
            EXPECT_TRUE(fetchOne(*context, "Item", "kept"));
        } else {
            EXPECT_EQ(error.code, NSPersistentStoreIncompatibleVersionHashError);
            // The refusal has its own wording, checked through the "holds the" phrase.
            EXPECT_NE(error.localizedDescription().find("holds the"), std::string::npos) << error.localizedDescription();
        }
        EXPECT_EQ(fileContents(file), bytes);
    }
}

TEST_F(StoreTest, TheCheckOfAnOutsideFileStopsOnceCancelled)
{
    {
        auto stack = openStack(path);
        ASSERT_TRUE(stack.context->save());
    }
    const auto tables = NSPersistentStoreCoordinator::storeTableNames(*makeTestModel());
    NSPersistentStoreCoordinator::StoreFileCheck check;
    NSError error;
    // The first call with a fresh check passes.
    EXPECT_TRUE(NSPersistentStoreCoordinator::checkStoreFile(path, tables, check, &error))
        << error.localizedDescription();
    check.cancel();
    // After cancel() the same check object makes the next call fail with NSUserCancelledError.
    EXPECT_FALSE(NSPersistentStoreCoordinator::checkStoreFile(path, tables, check, &error));
    EXPECT_EQ(error.code, NSUserCancelledError) << error.localizedDescription();
}

TEST_F(StoreTest, StoreInAMissingFolderCannotBeCreated)
{
    auto coordinator = NSPersistentStoreCoordinator::make(makeTestModel());
    NSError error;
    // The parent folder is missing, so even with kMigrationOptions the store cannot be created and
    // an open error is expected.
    EXPECT_FALSE(coordinator->addPersistentStoreWithType(NSSQLiteStoreType, home.path() + "/missing/Store.sqlite",
        kMigrationOptions, &error));
    EXPECT_EQ(error.code, NSPersistentStoreOpenError);
}

TEST_F(StoreTest, OnlyTheSQLiteTypeIsKnown)
{
    auto coordinator = NSPersistentStoreCoordinator::make(makeTestModel());
    NSError error;
    // An unknown store type is refused with an invalid-type error before any file is created at
    // the path.
    EXPECT_FALSE(coordinator->addPersistentStoreWithType("Binary", path, {}, &error));
    EXPECT_EQ(error.code, NSPersistentStoreInvalidTypeError);
    EXPECT_FALSE(std::filesystem::exists(path));
}

} // namespace
