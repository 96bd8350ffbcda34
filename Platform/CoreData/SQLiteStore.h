#pragma once

#include "Platform/CoreData/NSAttributeMask.h"
#include "Platform/CoreData/NSFetchRequest.h"
#include "Platform/CoreData/NSManagedObjectModel.h"
#include "Platform/CoreData/NSStoreFileCheck.h"
#include "Platform/CoreData/SQLiteCheckpointer.h"
#include "Platform/Foundation/MemoryRelease.h"
#include "Platform/Foundation/NSError.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
class NSManagedObject;

// One record as the store read it.
struct SQLiteStoreRow {
    const NSEntityDescription* entity = nullptr;
    std::int64_t primaryKey = 0;
    std::int64_t version = 0;
    // Indexed like entity->properties(); binary values are not loaded.
    std::vector<NSAttributeValue> values;
    NSAttributeMask loaded;
    // Only the key and entity are known (see fetch and fetchKeys).
    bool keyOnly = false;
    // The caller's object for the record, as `known` answered.
    NSManagedObject* known = nullptr;
};

// The store file behind a coordinator, in the platform's SQLite layout: one
// table per root entity (Z + upper-case name) whose rows carry Z_PK, Z_ENT
// (the concrete entity), Z_OPT (saved changes) and one Z-prefixed column per
// attribute of the whole entity tree; Z_PRIMARYKEY numbers the entities and
// remembers the highest key handed out; Z_METADATA holds the store's UUID
// and the entity version hashes as a binary plist. Values always travel as
// bound parameters; identifiers come only from the model.
//
// Durability, in states a change can be checked against:
// - One connection writes, on the main thread: a save is one transaction
//   (BEGIN IMMEDIATE ... COMMIT) and either all of it is in the store or none.
// - A save is durable when save() returns true: the commit's pages are in
//   the write-ahead log and the log is synced (synchronous FULL). Until then
//   a crash leaves the store as before the save.
// - The checkpointer's thread, on a connection of its own, only folds the
//   synced log into the file; it never writes a change of its own, and
//   SQLite's locks keep it and the saves apart. It ends before the store's
//   connection closes, which folds what is left.
// - A copy (a backup's snapshot, on a background task) reads through a
//   connection of its own with SQLite's online backup, so it holds exactly
//   the saves durable when it began.
class SQLiteStore {
public:
    using Row = SQLiteStoreRow;
    struct Insert {
        const NSEntityDescription* entity;
        std::int64_t primaryKey;
        const std::vector<NSAttributeValue>* values;
    };
    struct Update {
        const NSEntityDescription* entity;
        std::int64_t primaryKey;
        // The Z_OPT the change was made against: a record saved by someone
        // else in the meantime is not overwritten.
        std::int64_t expectedVersion;
        std::vector<std::pair<int, const NSAttributeValue*>> changes;
    };
    struct Delete {
        const NSEntityDescription* entity;
        std::int64_t primaryKey;
    };

    // Read-only opens a file that is only read and never changed (a
    // downloaded copy): nothing is created, migrated or written, and a
    // write-ahead log beside it is ignored.
    enum class Access { ReadWrite, ReadOnly };
    static std::unique_ptr<SQLiteStore> open(const std::string& path, const NSManagedObjectModel& model,
        bool mayMigrate, NSError* error, Access access = Access::ReadWrite);
    ~SQLiteStore();
    SQLiteStore(const SQLiteStore&) = delete;
    SQLiteStore& operator=(const SQLiteStore&) = delete;

    const std::string& path() const { return _path; }
    const std::string& identifier() const { return _uuid; }

    // Rows of `entity` (and its sub-entities when the request says so) that
    // match the request's predicate, in its order, Z_PK breaking ties.
    // Rows for which `known` answers an object come back with their key,
    // entity and that object only: the caller already holds those records.
    using KnownRecord = std::function<NSManagedObject*(const NSEntityDescription& entity, std::int64_t primaryKey)>;
    std::optional<std::vector<Row>> fetch(const NSFetchRequest& request, const NSEntityDescription& entity,
        bool applyLimit, NSError* error, const KnownRecord& known = nullptr);
    // The same rows as keys only, with the caller's object where `known`
    // answers one, for a refetch of records the caller nearly all holds (it
    // reads the others with fetchRow). nullopt with `failed` false when too
    // many are new, for fetch to read them in one pass instead; nullopt with
    // `failed` true (and the error set) when the query fails.
    struct Key {
        const NSEntityDescription* entity;
        std::int64_t primaryKey;
        NSManagedObject* known;
    };
    std::optional<std::vector<Key>> fetchKeys(const NSFetchRequest& request, const NSEntityDescription& entity,
        bool applyLimit, NSError* error, bool& failed, const KnownRecord& known);
    // The same rows as their keys and the values of the request's sort
    // keys, enough to place each among the others without reading it.
    struct SortedKey {
        const NSEntityDescription* entity;
        std::int64_t primaryKey;
        std::vector<NSAttributeValue> sortValues;
    };
    // Each is handed to `sink` as it is read, so a column of 100,000 rows
    // is never held twice; false (and the error set) when the query fails.
    // `window` takes a part of them instead of the request's limit: the
    // rows from `offset` on, at most `limit` of them (0: all).
    struct Window {
        std::size_t offset = 0;
        std::size_t limit = 0;
    };
    bool fetchSortedKeys(const NSFetchRequest& request, const NSEntityDescription& entity, NSError* error,
        const std::function<void(SortedKey&&)>& sink, std::optional<Window> window = std::nullopt);
    std::optional<std::size_t> count(const NSFetchRequest& request, const NSEntityDescription& entity,
        NSError* error);
    // One record by key, or nullopt when there is none (or on error).
    std::optional<Row> fetchRow(const NSEntityDescription& entity, std::int64_t primaryKey);
    // Records of the entity's table read whole in one query, in no order;
    // keys of no record are left out.
    std::optional<std::vector<Row>> fetchRows(const NSEntityDescription& entity,
        const std::vector<std::int64_t>& primaryKeys);
    // Reads one column of one record (the lazily loaded binary values).
    std::optional<NSAttributeValue> loadAttribute(const NSEntityDescription& entity, std::int64_t primaryKey,
        int attributeIndex);

    // A key for a new record of the entity's table. Keys are handed out in
    // memory and written to Z_PRIMARYKEY by the save that stores them.
    std::int64_t allocatePrimaryKey(const NSEntityDescription& entity);

    // Runs `call` once, before the next save writes anything (one gone by
    // then is skipped): a reader that reads the rest of a result later (a
    // column's rows past its first screenful) finishes with the store as
    // it stood when it began.
    void callBeforeNextSave(std::weak_ptr<const std::function<void()>> call);

    // One transaction: all of it or, on any failure, none of it.
    bool save(const std::vector<Insert>& inserts, const std::vector<Update>& updates,
        const std::vector<Delete>& deletes, NSError* error);

    // A consistent copy of the whole store in one file at `path` (made or
    // replaced), taken through SQLite's online backup so saves may run
    // meanwhile. On failure no partial copy is left.
    bool backupTo(const std::string& path, NSError* error);
    // The same copy taken through a connection of its own to the store file
    // at `storePath`, so it may run on another thread while the store's
    // owner goes on reading and saving (the copy is of one moment).
    static bool backupFile(const std::string& storePath, const std::string& path, NSError* error);
    // SQLite's whole check of the file: every page, index and constraint.
    bool checkIntegrity(NSError* error);

    // A file from outside (a downloaded backup) is opened read-only and
    // must hold no more than a store of the model lays out: these tables
    // (and Z_MODELCACHE, which the phone platform's stores carry) and
    // indexes on them; no view, trigger or virtual table. Its schema runs
    // no function it does not trust, and the work asked of it is bounded
    // by kWorkPerByte for each byte of the file (past kWorkFloor), so no
    // file, however made, holds a reader up for long.
    static std::set<std::string> tableNames(const NSManagedObjectModel& model);
    static constexpr std::uint64_t kWorkFloor = 20'000'000;
    static constexpr std::uint64_t kWorkPerByte = 64;
    // The whole check of such a file, on a connection of its own, for any
    // thread: its layout as above, then SQLite's integrity check. Stops,
    // failing, as soon as `check` is cancelled from another thread.
    static bool checkFile(const std::string& path, const std::set<std::string>& tables, NSStoreFileCheck& check,
        NSError* error);

    sqlite3* database() const { return _db; }
    // Folds the write-ahead log back into the file off the saving thread;
    // none for a read-only store.
    SQLiteCheckpointer* checkpointer() const { return _checkpointer.get(); }
    // A log this many pages long or longer is folded after the commit that
    // grew it.
    static constexpr int kCheckpointPages = 1000;

private:
    struct Table {
        std::string name;
        // Every attribute of the entity tree: column name and description.
        std::vector<std::pair<std::string, NSAttributeDescription>> columns;
        std::map<std::string, int> columnIndex;
        // For each entity of the tree, where each of its properties sits in
        // a fetch's result columns (-1 for the lazily loaded ones).
        std::map<const NSEntityDescription*, std::vector<int>> resultPosition;
        // The result columns of a record read whole: Z_PK, Z_ENT, Z_OPT and
        // every attribute but the lazily loaded ones.
        std::string selectColumns;
        // CREATE INDEX IF NOT EXISTS statements for the fetch indexes the
        // model declares on the entities of the tree.
        std::vector<std::string> fetchIndexes;
    };

    SQLiteStore(std::string path, const NSManagedObjectModel& model);
    // What is left of an outside file's work, in SQLite's instructions.
    struct WorkBudget {
        std::uint64_t left = 0;
        const std::atomic<bool>* cancelled = nullptr;
    };
    // Opens the outside file at `path` read-only behind the guards above;
    // nullptr and the reason when it cannot be opened or holds more than a
    // store. `budget` must outlive the connection.
    static sqlite3* openOutsideFile(const std::string& path, const std::set<std::string>& tables, WorkBudget& budget,
        NSError* error);
    static bool copyDatabase(sqlite3* source, const std::string& path, NSError* error);
    bool prepareSchema(bool mayMigrate, NSError* error);
    bool createSchema(NSError* error);
    void createFetchIndexes();
    // What an existing store file holds, as the model that wrote it left it.
    struct StoredLayout {
        struct Entity {
            std::int64_t number; // Z_ENT
            std::int64_t parent; // Z_SUPER, 0 for a root entity
        };
        std::map<std::string, Entity> entities;
        // The version hash of each entity the metadata names.
        std::map<std::string, std::string> hashes;
        // By table the columns present, upper-cased, with their declared
        // types; none for a table the file lacks.
        std::map<std::string, std::map<std::string, std::string>> columns;
    };
    // Opens an existing store: reads its layout, decides whether the model
    // differs from it, and where allowed adds what the model has beyond it.
    bool migrateSchema(bool mayMigrate, NSError* error);
    bool readStoredLayout(StoredLayout& stored, NSError* error);
    // Whether the model adds entities, attributes or hashes the store lacks;
    // nullopt, with the reason, where the two cannot be reconciled.
    std::optional<bool> storeNeedsMigration(const StoredLayout& stored, NSError* error) const;
    // Adds the missing tables, columns and entities in one transaction.
    bool migrateStoredLayout(const StoredLayout& stored, NSError* error);
    bool writeMetadata(bool insert, NSError* error);
    bool loadKeys(NSError* error);
    static std::string createTableSQL(const Table& table);
    static std::string entityIndexName(const Table& table);
    const Table& tableFor(const NSEntityDescription& entity) const;
    sqlite3_stmt* statement(const std::string& sql, NSError* error);
    bool exec(const std::string& sql, NSError* error);
    bool fail(NSError* error, long code, const std::string& what);
    // When the connection's last error is one of writing (a full disk, a
    // file or folder that cannot be written), sets `error` to say so with
    // the store's path and returns true; the store is left as it is.
    bool failedWriting(NSError* error);
    // Less free space than this at open is taken for a full disk: the log
    // and its index need a few pages before the first read.
    static constexpr std::uintmax_t kRoomToOpen = 1024 * 1024;
    const std::string& selectClause(const Table& table) const { return table.selectColumns; }
    // A prepared SELECT of `columns` from one record, ready to step.
    sqlite3_stmt* recordQuery(const std::string& columns, const Table& table, std::int64_t primaryKey);
    // A prepared, bound SELECT of `columns` for the request; nullptr on error.
    sqlite3_stmt* query(const std::string& columns, const NSFetchRequest& request, const NSEntityDescription& entity,
        bool ordered, bool applyLimit, NSError* error, std::optional<Window> window = std::nullopt);
    Row readRow(sqlite3_stmt* stmt, const Table& table, const KnownRecord& known = nullptr);
    std::string whereClause(const NSFetchRequest& request, const NSEntityDescription& entity,
        std::vector<NSAttributeValue>& binds) const;

    std::string _path;
    const NSManagedObjectModel& _model;
    sqlite3* _db = nullptr;
    bool _readOnly = false;
    std::string _uuid;
    std::map<const NSEntityDescription*, Table> _tables;
    std::map<const NSEntityDescription*, std::int64_t> _entityNumber;
    std::map<std::int64_t, const NSEntityDescription*> _entityForNumber;
    std::map<const NSEntityDescription*, std::int64_t> _maxKey;
    std::unordered_map<std::string, sqlite3_stmt*> _statements;
    std::map<const NSEntityDescription*, std::string> _insertSQL;
    std::unique_ptr<SQLiteCheckpointer> _checkpointer;
    std::unique_ptr<MemoryRelease> _memoryRelease;
    std::unique_ptr<WorkBudget> _budget; // a read-only store's
    std::vector<std::weak_ptr<const std::function<void()>>> _beforeNextSave;
};
