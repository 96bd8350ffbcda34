/*
 * Maps a managed object model onto SQLite tables and runs the store's reads and saves over one
 * connection. Each root entity gets one table holding the columns of itself and all its
 * subentities, led by Z_PK (the key), Z_ENT (the entity's number) and Z_OPT (the record's
 * version). open checks the file's header and then either opens it immutable for reading or
 * read-write in write-ahead mode through the log writer; prepareSchema then creates, checks or
 * migrates the layout, and loadKeys seeds the per-table key counters from the stored maxima.
 * Fetches build their WHERE clause from entity numbers and a translated predicate, run prepared
 * statements cached by their SQL text, and read columns at the positions the constructor computed.
 * save runs deletes, version-checked updates, inserts and the new key maxima in one immediate
 * transaction, while openOutsideFile and checkFile examine files of unknown origin under a work
 * budget and a list of allowed schema entries.
 */
#include "Platform/CoreData/SQLiteStore.h"

#include "Platform/CoreData/NSPersistentStoreCoordinator.h"
#include "Platform/CoreData/SQLiteLogWriter.h"
#include "Platform/Foundation/NSProcessInfo.h"
#include "Platform/Foundation/PropertyListDictionary.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <stdexcept>
#include <utility>

namespace {

// The name of the SQL function registered on every connection this file opens; whereClause wraps a
// string column in it when a comparison carries folding options.
constexpr const char* kFoldFunction = "zumi_fold";
// The key, in the metadata property list, of the dictionary of per-entity version hashes:
// writeMetadata writes it and readStoredLayout reads it back to decide on migration.
constexpr const char* kVersionHashesKey = "NSStoreModelVersionHashes";

// A file URI for SQLite that opens `path` immutable, with the characters
// that mean something in a URI escaped.
std::string immutableURI(const std::string& path)
{
    std::string uri = "file:";
    static const char* hex = "0123456789ABCDEF";
    for (unsigned char c : path) {
        // The three URI delimiters, control bytes, DEL and every byte of a multi-byte UTF-8
        // character become %XX, while slashes and spaces pass unchanged: "a#b" becomes
        // "file:a%23b?immutable=1", since '#' is 0x23, giving hex[2] and hex[3].
        if (c == '%' || c == '?' || c == '#' || c < 0x20 || c >= 0x7f) {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        } else {
            uri += static_cast<char>(c);
        }
    }
    return uri + "?immutable=1";
}

std::string sqlName(const std::string& identifier)
{
    // Double quotes make SQLite read the text as a name, so a column such as ZORDER cannot be
    // taken for a keyword.
    return "\"" + identifier + "\"";
}

std::string upper(std::string text)
{
    // Each byte goes through unsigned char so bytes above 0x7f never reach toupper as negative
    // values; multi-byte characters are handled one byte at a time.
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string columnName(const NSAttributeDescription& attribute)
{
    // An attribute "title" maps to the column ZTITLE. Subentities share their root's table, so
    // each attribute name maps to one column across the whole hierarchy.
    return "Z" + upper(attribute.name);
}

// The declared type written for each attribute type. Booleans and both integer widths share
// INTEGER, and dates are stored as seconds in a TIMESTAMP column, which affinity() below files as
// Numeric.
const char* declaredType(NSAttributeType type)
{
    switch (type) {
    case NSAttributeType::String:
        return "VARCHAR";
    case NSAttributeType::Date:
        return "TIMESTAMP";
    case NSAttributeType::Integer32:
    case NSAttributeType::Integer64:
    case NSAttributeType::Boolean:
        return "INTEGER";
    case NSAttributeType::Float:
    case NSAttributeType::Double:
        return "FLOAT";
    case NSAttributeType::Binary:
        return "BLOB";
    }
    // Reached only for a value outside the enumerators above.
    return "BLOB";
}

// SQLite's column affinity rules, so a column written by another version of
// the model is judged by what SQLite makes of its declared type.
enum class ColumnAffinity { Integer, Text, Blob, Real, Numeric };

// The order of the tests is SQLite's own: "INT" is looked for first, so "FLOATING POINT" counts as
// Integer, "VARCHAR(255)" as Text, "TIMESTAMP" falls through to Numeric, and an empty declaration
// is Blob.
ColumnAffinity affinity(std::string declared)
{
    declared = upper(std::move(declared));
    if (declared.find("INT") != std::string::npos)
        return ColumnAffinity::Integer;
    if (declared.find("CHAR") != std::string::npos || declared.find("CLOB") != std::string::npos
        || declared.find("TEXT") != std::string::npos)
        return ColumnAffinity::Text;
    // A column declared with no type at all gets Blob affinity.
    if (declared.empty() || declared.find("BLOB") != std::string::npos)
        return ColumnAffinity::Blob;
    if (declared.find("REAL") != std::string::npos || declared.find("FLOA") != std::string::npos
        || declared.find("DOUB") != std::string::npos)
        return ColumnAffinity::Real;
    return ColumnAffinity::Numeric;
}

// How long a bound string or blob stays valid: past the statement's next
// reset (the bytes are left in place), or only during the call (copied).
enum class Binding { Stable, Transient };

// Fills one parameter from an attribute value's variant: nil binds NULL, a bool binds 0 or 1, and
// strings and data bind with an explicit length, so embedded zero bytes survive.
void bindValue(sqlite3_stmt* stmt, int index, const NSAttributeValue& value, Binding binding = Binding::Transient)
{
    // With Stable, SQLite keeps only a pointer, so the value must outlive the statement's next
    // reset or clear; save relies on this for the records it binds, and StatementUse clears those
    // bindings.
    auto lifetime = binding == Binding::Stable ? SQLITE_STATIC : SQLITE_TRANSIENT;
    const auto& storage = value.storage();
    if (std::holds_alternative<std::monostate>(storage)) {
        sqlite3_bind_null(stmt, index);
    } else if (auto b = std::get_if<bool>(&storage)) {
        sqlite3_bind_int64(stmt, index, *b ? 1 : 0);
    } else if (auto i = std::get_if<std::int64_t>(&storage)) {
        sqlite3_bind_int64(stmt, index, *i);
    } else if (auto d = std::get_if<double>(&storage)) {
        sqlite3_bind_double(stmt, index, *d);
    } else if (auto s = std::get_if<std::string>(&storage)) {
        // The size is passed rather than -1, so a string holding a zero byte is stored whole
        // instead of being cut short.
        sqlite3_bind_text64(stmt, index, s->data(), s->size(), lifetime, SQLITE_UTF8);
    } else if (auto data = std::get_if<NSData>(&storage)) {
        // A bound empty buffer would read back as NULL; empty data is a value.
        if (data->empty())
            sqlite3_bind_zeroblob(stmt, index, 0);
        else
            sqlite3_bind_blob64(stmt, index, data->data(), data->size(), lifetime);
    }
}

// Reads a column as the attribute's type; SQLite converts whatever the file
// holds, so a value of an unexpected storage class never breaks a read.
NSAttributeValue readValue(sqlite3_stmt* stmt, int column, NSAttributeType type)
{
    // A NULL column reads as a nil value whatever the attribute's type, so only non-NULL values
    // are converted below.
    if (sqlite3_column_type(stmt, column) == SQLITE_NULL)
        return {};
    switch (type) {
    case NSAttributeType::String: {
        // The text is fetched before its byte count, so the count is that of the UTF-8 form SQLite
        // just produced; the pointer is null for an out-of-memory conversion, read as an empty
        // string.
        auto text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
        int bytes = sqlite3_column_bytes(stmt, column);
        return NSAttributeValue(std::string(text ? text : "", static_cast<size_t>(bytes)));
    }
    case NSAttributeType::Date:
    case NSAttributeType::Float:
    case NSAttributeType::Double:
        // Dates come back as doubles, the same form bindValue stored them in.
        return NSAttributeValue(sqlite3_column_double(stmt, column));
    case NSAttributeType::Integer32:
        // A stored 64-bit value is cut down to 32 bits for an Integer32 attribute.
        return NSAttributeValue(static_cast<std::int32_t>(sqlite3_column_int64(stmt, column)));
    case NSAttributeType::Integer64:
        return NSAttributeValue(static_cast<std::int64_t>(sqlite3_column_int64(stmt, column)));
    case NSAttributeType::Boolean:
        return NSAttributeValue(sqlite3_column_int64(stmt, column) != 0);
    case NSAttributeType::Binary: {
        auto bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt, column));
        int length = sqlite3_column_bytes(stmt, column);
        // A zero-length blob has a null pointer but is not NULL, so empty data written through
        // bindValue's zeroblob reads back as empty data rather than nil.
        return NSAttributeValue(bytes ? NSData(bytes, bytes + length) : NSData());
    }
    }
    return {};
}

// The SQL side of folded comparisons, called as zumi_fold(text, options): it folds the column with
// the same NSPredicateFoldString call whereClause applies to the constant, so both sides meet in
// one form. A NULL argument gives NULL, which keeps a NULL column out of every comparison.
void foldFunction(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    if (argc != 2 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    auto text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    int bytes = sqlite3_value_bytes(argv[0]);
    // The options arrive as the integer literal whereClause wrote into the SQL.
    auto options = static_cast<unsigned>(sqlite3_value_int(argv[1]));
    std::string folded = NSPredicateFoldString(std::string_view(text ? text : "", static_cast<size_t>(bytes)), options);
    // TRANSIENT makes SQLite copy the result, since folded is destroyed when the function returns.
    sqlite3_result_text64(context, folded.data(), folded.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

// Resets a cached statement when the scope that used it ends.
struct StatementUse {
    // The statement may be null, as when preparing failed; then nothing is reset. Clearing the
    // bindings as well drops any Stable pointers into caller-owned values.
    sqlite3_stmt* stmt = nullptr;
    ~StatementUse()
    {
        if (stmt) {
            sqlite3_reset(stmt);
            sqlite3_clear_bindings(stmt);
        }
    }
};

// Only String attributes accept string constants in a predicate.
bool isStringType(NSAttributeType type)
{
    return type == NSAttributeType::String;
}

// Every type but String and Binary counts as a number here, so dates and booleans compare against
// numeric constants.
bool isNumberType(NSAttributeType type)
{
    return type != NSAttributeType::String && type != NSAttributeType::Binary;
}

} // namespace

// Builds one Table per root entity; open runs this before the file is touched, so the layout comes
// from the model alone.
SQLiteStore::SQLiteStore(std::string path, const NSManagedObjectModel& model)
    : _path(std::move(path))
    , _model(model)
{
    for (const NSEntityDescription* root : model.rootEntities()) {
        Table table;
        table.name = "Z" + upper(root->name());
        // Columns are laid out in selfAndSubentities order, each entity adding its own attributes;
        // columnIndex maps a column's name to its place in columns.
        for (const NSEntityDescription* entity : root->selfAndSubentities()) {
            for (auto& attribute : entity->ownAttributes()) {
                std::string column = columnName(attribute);
                table.columnIndex[column] = static_cast<int>(table.columns.size());
                table.columns.emplace_back(column, attribute);
            }
        }
        // Result positions follow the select list: Z_PK, Z_ENT and Z_OPT take 0 to 2, then each
        // non-binary column in table order from 3. With columns ZTITLE (String), ZDATA (Binary)
        // and ZDUE (Date), ZTITLE is read at 3, ZDUE at 4, and ZDATA is not selected.
        std::map<std::string, int> position;
        int next = 3;
        for (auto& [column, attribute] : table.columns) {
            if (attribute.attributeType != NSAttributeType::Binary)
                position[column] = next++;
        }
        // For every entity, one entry per property in that entity's own property order: the
        // column's result position, or -1 for a binary attribute, which readRow leaves unloaded
        // and loadAttribute reads on demand.
        for (const NSEntityDescription* entity : root->selfAndSubentities()) {
            auto& positions = table.resultPosition[entity];
            for (auto& attribute : entity->properties()) {
                positions.push_back(attribute.attributeType == NSAttributeType::Binary ? -1
                                                                                       : position.at(columnName(attribute)));
            }
        }
        // Built in the same order as the positions above, so the two must change together.
        table.selectColumns = "Z_PK, Z_ENT, Z_OPT";
        for (auto& [column, attribute] : table.columns) {
            if (attribute.attributeType != NSAttributeType::Binary)
                table.selectColumns += ", " + sqlName(column);
        }
        for (const NSEntityDescription* entity : root->selfAndSubentities()) {
            for (auto& index : entity->indexes()) {
                // Every fetch names the entities it wants, so Z_ENT leads.
                std::string columns = "Z_ENT";
                for (auto& element : index.elements)
                    columns += ", " + sqlName(columnName(*entity->attributeNamed(element.property)))
                        + (element.ascending ? " ASC" : " DESC");
                // For entity Task and index byDue the name is "ZTASK_BYDUE_INDEX"; IF NOT EXISTS
                // lets createFetchIndexes run these on every open.
                table.fetchIndexes.push_back("CREATE INDEX IF NOT EXISTS "
                    + sqlName("Z" + upper(entity->name()) + "_" + upper(index.name) + "_INDEX") + " ON "
                    + sqlName(table.name) + " (" + columns + ")");
            }
        }
        _tables.emplace(root, std::move(table));
    }
}

// The order of teardown matters: the memory release captures the raw connection, so it goes before
// the connection closes.
SQLiteStore::~SQLiteStore()
{
    _memoryRelease.reset();
    // Its connection closes first, so this one is the last and folds the rest.
    _checkpointer.reset();
    // Every cached statement is finalized before the close, so sqlite3_close_v2 closes the
    // connection at once instead of leaving it open until they are.
    for (auto& [sql, stmt] : _statements)
        sqlite3_finalize(stmt);
    if (_db)
        sqlite3_close_v2(_db);
}

// Returns false so callers can write "return fail(...)"; the message joins what with SQLite's
// current error message on this connection, when there is one.
bool SQLiteStore::fail(NSError* error, long code, const std::string& what)
{
    std::string detail = _db ? sqlite3_errmsg(_db) : "";
    // A full disk is told apart, so the person can be told to make room.
    if (_db && (sqlite3_extended_errcode(_db) & 0xff) == SQLITE_FULL)
        code = NSFileWriteOutOfSpaceError;
    setError(error, NSCocoaErrorDomain, code, detail.empty() ? what : what + ": " + detail);
    return false;
}

// Reports an error only for the primary codes that mean the file or its disk cannot be written,
// and returns whether it did; for any other code it returns false, leaving the caller's own error
// in place.
bool SQLiteStore::failedWriting(NSError* error)
{
    const int code = sqlite3_extended_errcode(_db);
    const int primary = code & 0xff;
    if (primary != SQLITE_FULL && primary != SQLITE_IOERR && primary != SQLITE_CANTOPEN && primary != SQLITE_READONLY
        && primary != SQLITE_PERM)
        return false;
    const std::string detail = sqlite3_errmsg(_db);
    // SQLite reports a disk that fills while it grows the log's index file
    // as an I/O error: the disk itself says whether it has room.
    bool full = primary == SQLITE_FULL;
    if (primary == SQLITE_IOERR) {
        std::error_code ec;
        auto folder = std::filesystem::absolute(_path, ec).parent_path();
        auto space = std::filesystem::space(folder, ec);
        // A failed shared-memory resize always counts as a full disk; any other I/O error does
        // only when the free-space query succeeded and found less than kRoomToOpen.
        full = code == SQLITE_IOERR_SHMSIZE || (!ec && space.available < kRoomToOpen);
    }
    if (full)
        setError(error, NSCocoaErrorDomain, NSFileWriteOutOfSpaceError,
            "The disk is full: the store " + _path + " cannot be written (" + detail + ")");
    else
        setError(error, NSCocoaErrorDomain, NSFileWriteNoPermissionError,
            "The store " + _path + " cannot be written (" + detail + ")");
    return true;
}

std::unique_ptr<SQLiteStore> SQLiteStore::open(const std::string& path, const NSManagedObjectModel& model,
    bool mayMigrate, NSError* error, Access access)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const bool readOnly = access == Access::ReadOnly;
    // A read-only open needs an existing regular file; a read-write open may create one.
    if (readOnly && !fs::is_regular_file(path, ec)) {
        setError(error, NSCocoaErrorDomain, NSFileNoSuchFileError, "There is no store file " + path);
        return nullptr;
    }
    if (fs::exists(path, ec)) {
        if (fs::is_directory(path, ec)) {
            setError(error, NSCocoaErrorDomain, NSPersistentStoreOpenError, "The store path is a folder: " + path);
            return nullptr;
        }
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            setError(error, NSCocoaErrorDomain, NSFileReadNoPermissionError, "The store file cannot be read: " + path);
            return nullptr;
        }
        char header[16] = {};
        in.read(header, sizeof header);
        auto got = in.gcount();
        // An existing file must start with SQLite's sixteen-byte header, the fifteen characters of
        // the literal plus its terminating zero. An empty file (nothing read) passes, since SQLite
        // treats an empty file as a new database.
        if (got > 0 && (got < 16 || std::memcmp(header, "SQLite format 3", 16) != 0)) {
            setError(error, NSCocoaErrorDomain, NSFileReadCorruptFileError, "The file is not an SQLite store: " + path);
            return nullptr;
        }
    }

    // SQLite otherwise counts every allocation under a lock of its own for
    // statistics nothing here reads. It takes this only before its first use.
    static const bool uncounted = [] { return sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK; }();
    (void)uncounted;
    std::unique_ptr<SQLiteStore> store(new SQLiteStore(path, model));
    // One thread uses the connection (the main one), so SQLite's own locking
    // around every call is only overhead. Its log's writes are gathered (the
    // connection syncs the log at each commit, which the gathering needs).
    // A read-only file is opened immutable: SQLite then takes no locks and
    // reads no log, which a copy nobody writes needs neither of.
    if (readOnly) {
        // The budget lives on the heap, owned by the store, because the progress handler keeps a
        // pointer to it for the whole life of the connection.
        store->_budget = std::make_unique<WorkBudget>();
        store->_db = openOutsideFile(path, tableNames(model), *store->_budget, error);
        if (!store->_db)
            return nullptr;
        // Set before prepareSchema, which then reports an empty file as holding no store instead
        // of creating tables in it.
        store->_readOnly = true;
        sqlite3_create_function(store->_db, kFoldFunction, 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
            foldFunction, nullptr, nullptr);
        // A read-only store is never migrated: a file whose layout differs from the model fails as
        // incompatible.
        if (!store->prepareSchema(false, error))
            return nullptr;
        return store;
    }
    // The connection goes through the log-gathering file system layered over the current default.
    int rc = sqlite3_open_v2(path.c_str(), &store->_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
        SQLiteLogWriter::over(sqlite3_vfs_find(nullptr)).c_str());
    if (rc != SQLITE_OK) {
        store->fail(error, NSPersistentStoreOpenError, "Cannot open the store " + path);
        return nullptr;
    }
    // Extended codes are needed by failedWriting, which tells SQLITE_IOERR_SHMSIZE apart from
    // other I/O errors.
    sqlite3_extended_result_codes(store->_db, 1);
    sqlite3_create_function(store->_db, kFoldFunction, 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, foldFunction,
        nullptr, nullptr);
    // A commit appends its pages to the write-ahead log and syncs that once;
    // full synchronous commits make every acknowledged save survive a crash
    // or power loss. The log is folded back into the file on the
    // checkpointer's thread once it reaches a thousand pages, and on this
    // one when the store closes; the next save after a fold starts the log
    // over and trims it, so it stays small. A consistent copy of a live
    // store is taken with backupTo, never by copying the file.
    if (!store->exec("PRAGMA journal_mode=WAL", nullptr)) {
        if (!store->failedWriting(error))
            store->fail(error, NSFileReadCorruptFileError, "The file is not an SQLite store: " + path);
        return nullptr;
    }
    store->exec("PRAGMA synchronous=FULL", nullptr);
    // 4194304 bytes is 4 MiB, the size the log is cut back to when SQLite resets it.
    store->exec("PRAGMA journal_size_limit=4194304", nullptr);
    // A save that touches most of the store (the expiry pass moving
    // thousands of tasks) keeps its pages in memory until it commits
    // rather than spilling them into the log halfway. The cache grows only
    // as far as a transaction needs.
    store->exec("PRAGMA cache_size=-32768", nullptr);
    // Reads of the file map it rather than copy each page into the cache:
    // a launch walks thousands of index pages (a column's count, the
    // badge's), which a copy each costs three times as much. Writes still
    // go through the log as above; nothing else changes the file (copies
    // and restores go through SQLite), so no page shrinks under the map.
    store->exec("PRAGMA mmap_size=268435456", nullptr);
    if (!store->prepareSchema(mayMigrate, error)) {
        // A failure to write replaces prepareSchema's error with a disk-full or no-permission one;
        // any other failure keeps the error prepareSchema set.
        store->failedWriting(error);
        return nullptr;
    }
    // Only after the schema is ready, so the tables the indexes name exist.
    store->createFetchIndexes();
    // The checkpointer is started only once the schema is ready; save tells it of each commit.
    store->_checkpointer = std::make_unique<SQLiteCheckpointer>(path);
    store->_checkpointer->watch(store->_db, kCheckpointPages);
    // The cache a save of the whole store filled is let go when asked.
    store->_memoryRelease = std::make_unique<MemoryRelease>([db = store->_db] { sqlite3_db_release_memory(db); });
    return store;
}

// Copies through this store's own connection, so the copy holds what it has committed, including
// frames still in the log.
bool SQLiteStore::backupTo(const std::string& path, NSError* error)
{
    return copyDatabase(_db, path, error);
}

// Opens its own connection with the default file system, so a store that another connection is
// using can be copied.
bool SQLiteStore::backupFile(const std::string& storePath, const std::string& path, NSError* error)
{
    sqlite3* source = nullptr;
    // Read and write, though only read: a reader of a store in write-ahead
    // mode takes part in its shared-memory index. No CREATE: a missing
    // store is an error, not an empty copy.
    if (sqlite3_open_v2(storePath.c_str(), &source, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        // On a failed open SQLite may still hand back a connection holding the error message; it
        // is null only when allocation failed, hence the fallback text. Closing a null handle does
        // nothing.
        setError(error, NSCocoaErrorDomain, NSFileNoSuchFileError,
            "Cannot open the store " + storePath + ": " + (source ? sqlite3_errmsg(source) : "out of memory"));
        sqlite3_close(source);
        return false;
    }
    // Waits up to 5000 ms for locks held by a writer instead of failing at once.
    sqlite3_busy_timeout(source, 5000);
    bool copied = copyDatabase(source, path, error);
    sqlite3_close(source);
    return copied;
}

// integrity_check(1) stops after the first problem it finds, so the one row read is either "ok" or
// a description of that problem.
bool SQLiteStore::checkIntegrity(NSError* error)
{
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(_db, "PRAGMA integrity_check(1)", -1, &stmt, nullptr) != SQLITE_OK)
        return fail(error, NSFileReadCorruptFileError, "The store cannot be checked");
    std::string verdict;
    int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
        auto text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        verdict = text ? text : "";
    }
    sqlite3_finalize(stmt);
    // No row at all means the check itself failed, which is reported with SQLite's message.
    if (rc != SQLITE_ROW)
        return fail(error, NSFileReadCorruptFileError, "The store cannot be checked");
    if (verdict != "ok") {
        setError(error, NSCocoaErrorDomain, NSFileReadCorruptFileError, "The store is damaged: " + verdict);
        return false;
    }
    return true;
}


// The tables a store of this model may hold: the two bookkeeping tables and one "Z" + upper-cased
// name per root entity, used as the allow-list for files of unknown origin.
std::set<std::string> SQLiteStore::tableNames(const NSManagedObjectModel& model)
{
    std::set<std::string> names { "Z_PRIMARYKEY", "Z_METADATA" };
    for (const NSEntityDescription* root : model.rootEntities())
        names.insert("Z" + upper(root->name()));
    return names;
}

namespace {

// How many of SQLite's instructions run between two looks at the budget.
constexpr int kWorkStep = 1000;

std::string lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// rfind from position 0 can match only at the start, so this tests for a prefix without searching
// the rest.
bool startsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

// Every entry of the schema, checked before anything reads a table: a view
// or a trigger runs whatever query its maker wrote (a recursive one never
// ends), and a virtual table runs a module's code on the file's words.
std::optional<std::string> unexpectedSchemaEntry(sqlite3* db, const std::set<std::string>& tables)
{
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT type, name, tbl_name, sql FROM sqlite_master", -1, &stmt, nullptr) != SQLITE_OK)
        return std::string("an unreadable schema (") + sqlite3_errmsg(db) + ")";
    auto text = [&](int column) {
        auto value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
        return std::string(value ? value : "");
    };
    auto known = [&](const std::string& table) {
        // Besides the model's tables, Z_MODELCACHE and SQLite's own sequence and statistics tables
        // may appear.
        return tables.count(table) || table == "Z_MODELCACHE" || table == "sqlite_sequence" || table == "sqlite_stat1";
    };
    std::optional<std::string> problem;
    int rc;
    while (!problem && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        const std::string type = text(0), name = text(1), table = text(2);
        const bool hasSQL = sqlite3_column_type(stmt, 3) != SQLITE_NULL;
        std::string sql = lower(text(3));
        // The SQL is lower-cased and its leading whitespace dropped before the prefix tests; with
        // nothing but whitespace, npos is clamped to the length and everything is erased. "
        // CREATE TABLE x" becomes "create table x".
        sql.erase(0, std::min(sql.size(), sql.find_first_not_of(" \t\r\n")));
        if (type == "table") {
            // A table must be known, be its own tbl_name and be made by a plain CREATE TABLE;
            // "create virtual table" does not start with "create table", so a virtual table is
            // refused.
            if (!known(name) || name != table || !startsWith(sql, "create table"))
                problem = "the table " + name;
        } else if (type == "index") {
            // Indexes SQLite makes for a key or a unique column have no SQL.
            if (!known(table) || table == "sqlite_sequence" || table == "sqlite_stat1"
                || (hasSQL && !startsWith(sql, "create index") && !startsWith(sql, "create unique index")))
                problem = "the index " + name;
        } else {
            // Every other entry type, such as a view or a trigger, is refused.
            problem = "the " + type + " " + name;
        }
    }
    // The loop stops either on a problem or on the first step that is not a row; a step that ended
    // in an error, including an interrupt from the budget, counts as an unreadable schema.
    if (!problem && rc != SQLITE_DONE)
        problem = std::string("an unreadable schema (") + sqlite3_errmsg(db) + ")";
    sqlite3_finalize(stmt);
    return problem;
}

} // namespace

// Opens a file of unknown origin read-only and immutable, with SQLite's hardening switches on, a
// work budget enforced by a progress handler, and its schema checked against the allowed tables
// before the connection is returned.
sqlite3* SQLiteStore::openOutsideFile(const std::string& path, const std::set<std::string>& tables,
    WorkBudget& budget, NSError* error)
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    // The budget grows with the file: kWorkFloor plus kWorkPerByte for each byte. If the size
    // cannot be read, only the floor is allowed.
    budget.left = kWorkFloor + (ec ? 0 : std::uint64_t(size) * kWorkPerByte);
    sqlite3* db = nullptr;
    // Immutable: SQLite then takes no locks and reads no log, which a copy
    // nobody writes needs neither of.
    if (sqlite3_open_v2(immutableURI(path).c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
            nullptr)
        != SQLITE_OK) {
        setError(error, NSCocoaErrorDomain, NSPersistentStoreOpenError,
            "Cannot open the store " + path + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_extended_result_codes(db, 1);
    // Before the schema is first read: what it names may call only the
    // functions SQLite marks harmless.
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    // A non-zero return makes SQLite stop the running statement with SQLITE_INTERRUPT. With 2500
    // units left the first two calls leave 500, and the third, finding less than a step,
    // interrupts.
    sqlite3_progress_handler(db, kWorkStep, [](void* context) -> int {
        auto& budget = *static_cast<WorkBudget*>(context);
        // cancelled is set only by checkFile; read-only stores leave it null and are bounded by
        // the budget alone.
        if ((budget.cancelled && budget.cancelled->load()) || budget.left < std::uint64_t(kWorkStep))
            return 1;
        budget.left -= kWorkStep;
        return 0;
    }, &budget);
    // The schema check is itself a query, so it too runs under the budget.
    if (auto problem = unexpectedSchemaEntry(db, tables)) {
        setError(error, NSCocoaErrorDomain, NSPersistentStoreIncompatibleVersionHashError,
            "The file is not a store of this application: it holds " + *problem);
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

// The flag is set before the lock is taken, so a checkFile that has not yet published its
// connection sees it afterwards; the interrupt runs under the lock, so the connection cannot be
// closed between the test and the call.
void NSStoreFileCheck::cancel()
{
    _cancelled = true;
    std::lock_guard<std::mutex> hold(_lock);
    if (_db)
        sqlite3_interrupt(_db);
}

// Runs a full integrity check on a file of unknown origin on a connection of its own, which
// another thread may cancel through check while the check runs.
bool SQLiteStore::checkFile(const std::string& path, const std::set<std::string>& tables, NSStoreFileCheck& check,
    NSError* error)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        setError(error, NSCocoaErrorDomain, NSFileNoSuchFileError, "There is no store file " + path);
        return false;
    }
    WorkBudget budget;
    // The budget is a local that outlives every use of the connection, which is closed below.
    budget.cancelled = &check._cancelled;
    sqlite3* db = openOutsideFile(path, tables, budget, error);
    if (!db)
        return false;
    {
        std::lock_guard<std::mutex> hold(check._lock);
        // Published under the lock so cancel can interrupt the running check; it is withdrawn
        // under the same lock before the close.
        check._db = db;
    }
    // Cancelled before the connection was known: interrupted all the same.
    if (check.isCancelled())
        sqlite3_interrupt(db);
    sqlite3_stmt* stmt = nullptr;
    std::string verdict;
    // A failed prepare keeps its code in rc, so the test below reports it the same way as a failed
    // step.
    int rc = sqlite3_prepare_v2(db, "PRAGMA integrity_check(1)", -1, &stmt, nullptr);
    if (rc == SQLITE_OK && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        auto text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        verdict = text ? text : "";
    }
    // The message is captured before finalize and close, which would otherwise take it with them.
    std::string detail = sqlite3_errmsg(db);
    sqlite3_finalize(stmt);
    {
        std::lock_guard<std::mutex> hold(check._lock);
        check._db = nullptr;
    }
    sqlite3_close(db);
    // Cancellation is tested first: an interrupted check also ends without a row, and it is
    // reported as cancelled rather than as a failure.
    if (check.isCancelled()) {
        setError(error, NSCocoaErrorDomain, NSUserCancelledError, "The check of " + path + " was cancelled");
        return false;
    }
    if (rc != SQLITE_ROW) {
        setError(error, NSCocoaErrorDomain, NSFileReadCorruptFileError, "The store cannot be checked: " + detail);
        return false;
    }
    if (verdict != "ok") {
        setError(error, NSCocoaErrorDomain, NSFileReadCorruptFileError, "The store is damaged: " + verdict);
        return false;
    }
    return true;
}

// Writes a whole copy of source's main database to path with the online backup API; on any failure
// the partly written file is removed.
bool SQLiteStore::copyDatabase(sqlite3* source, const std::string& path, NSError* error)
{
    sqlite3* copy = nullptr;
    // The copy uses the default file system, not the log-gathering one.
    if (sqlite3_open_v2(path.c_str(), &copy, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        setError(error, NSCocoaErrorDomain, NSFileWriteUnknownError,
            "Cannot create the copy " + path + ": " + (copy ? sqlite3_errmsg(copy) : "out of memory"));
        sqlite3_close(copy);
        return false;
    }
    // The copy is one file that stands on its own, with no log beside it.
    sqlite3_exec(copy, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
    sqlite3_backup* backup = sqlite3_backup_init(copy, "main", source, "main");
    // A step of -1 copies every page in one go; anything but SQLITE_DONE counts as failure.
    bool copied = backup && sqlite3_backup_step(backup, -1) == SQLITE_DONE;
    if (backup && sqlite3_backup_finish(backup) != SQLITE_OK)
        copied = false;
    // Backup errors are reported on the destination connection, so the copy's message is the one
    // to show.
    std::string detail = copied ? "" : sqlite3_errmsg(copy);
    // A failed close matters only when the copy otherwise succeeded; an earlier failure's message
    // is kept.
    if (sqlite3_close(copy) != SQLITE_OK && copied) {
        copied = false;
        detail = "the copy cannot be closed";
    }
    if (!copied) {
        setError(error, NSCocoaErrorDomain, NSFileWriteUnknownError, "Cannot copy the store to " + path + ": " + detail);
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }
    return copied;
}

// Runs one or more statements with no results; on failure the error gives SQLite's message, or the
// code's generic text when there is none, followed by the SQL.
bool SQLiteStore::exec(const std::string& sql, NSError* error)
{
    char* message = nullptr;
    int rc = sqlite3_exec(_db, sql.c_str(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        std::string detail = message ? message : sqlite3_errstr(rc);
        sqlite3_free(message);
        setError(error, NSCocoaErrorDomain, NSSQLiteError, detail + " (" + sql + ")");
        return false;
    }
    return true;
}

// Prepared statements are cached by their exact SQL text for the store's life and finalized in the
// destructor. Text that differs only in inlined literals, such as an entity list, a limit or the
// number of keys in an IN list, gets an entry of its own. A statement that fails to prepare is not
// cached, so the next call tries again.
sqlite3_stmt* SQLiteStore::statement(const std::string& sql, NSError* error)
{
    auto it = _statements.find(sql);
    if (it != _statements.end())
        return it->second;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(_db, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr)
        != SQLITE_OK) {
        fail(error, NSSQLiteError, "Cannot prepare " + sql);
        return nullptr;
    }
    _statements.emplace(sql, stmt);
    return stmt;
}

// The result may hold two statements, the table and its entity index, which exec runs in turn.
// Z_PK INTEGER PRIMARY KEY makes the key the rowid.
std::string SQLiteStore::createTableSQL(const Table& table)
{
    std::string create = "CREATE TABLE " + sqlName(table.name) + " (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER";
    for (auto& [column, attribute] : table.columns)
        create += ", " + sqlName(column) + " " + declaredType(attribute.attributeType);
    create += ");";
    // Fetches name the entities they want. Every fetch index leads with
    // Z_ENT and serves that as well; an index on Z_ENT alone is only for a
    // table without one, as it would otherwise cost every insert and
    // deletion a fourth b-tree for nothing.
    if (table.fetchIndexes.empty())
        create += "CREATE INDEX " + entityIndexName(table) + " ON " + sqlName(table.name) + " (Z_ENT);";
    return create;
}

// For table ZTASK this is "ZTASK_Z_ENT_INDEX" in quotes.
std::string SQLiteStore::entityIndexName(const Table& table)
{
    return sqlName(table.name + "_Z_ENT_INDEX");
}

// Run on every read-write open; errors are ignored, since nullptr is passed for the error.
void SQLiteStore::createFetchIndexes()
{
    // An index only speeds fetches up: one that cannot be built now (a full
    // disk) leaves the store as usable as before, and the next open tries
    // again. Stores written before an index was declared gain it here.
    for (auto& [root, table] : _tables) {
        for (auto& sql : table.fetchIndexes)
            exec(sql, nullptr);
        // Stores written before the fetch indexes took its place still
        // keep an index on Z_ENT alone.
        if (!table.fetchIndexes.empty())
            exec("DROP INDEX IF EXISTS " + entityIndexName(table), nullptr);
    }
}

const SQLiteStore::Table& SQLiteStore::tableFor(const NSEntityDescription& entity) const
{
    // Every entity shares its root entity's table; at() throws for an entity whose root is not in
    // this store's model.
    return _tables.at(&entity.rootEntity());
}

// Decides from the file's table names whether to create the layout, refuse the file or check and
// migrate it; in every successful case the key counters are then loaded.
bool SQLiteStore::prepareSchema(bool mayMigrate, NSError* error)
{
    std::set<std::string> tables;
    {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(_db, "SELECT name FROM sqlite_master WHERE type = 'table'", -1, &stmt, nullptr)
            != SQLITE_OK)
            return fail(error, NSFileReadCorruptFileError, "The file is not a readable SQLite store");
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
            tables.insert(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        sqlite3_finalize(stmt);
        if (rc != SQLITE_DONE)
            return fail(error, NSFileReadCorruptFileError, "The file is not a readable SQLite store");
    }
    // An empty file cannot be given tables when it is opened read-only.
    if (tables.empty() && _readOnly) {
        setError(error, NSCocoaErrorDomain, NSPersistentStoreIncompatibleVersionHashError,
            "The file holds no object store: " + _path);
        return false;
    }
    if (tables.empty())
        return createSchema(error) && loadKeys(error);
    // Tables without both bookkeeping tables belong to some other SQLite database.
    if (!tables.count("Z_METADATA") || !tables.count("Z_PRIMARYKEY")) {
        setError(error, NSCocoaErrorDomain, NSPersistentStoreIncompatibleVersionHashError,
            "The SQLite file is not an object store: " + _path);
        return false;
    }

    return migrateSchema(mayMigrate, error) && loadKeys(error);
}

// Creates the whole layout in one immediate transaction, which takes the write lock at once, so on
// failure nothing partial is left.
bool SQLiteStore::createSchema(NSError* error)
{
    if (!exec("BEGIN IMMEDIATE", error))
        return false;
    auto rollback = [&] {
        exec("ROLLBACK", nullptr);
        return false;
    };
    std::string sql = "CREATE TABLE Z_PRIMARYKEY (Z_ENT INTEGER PRIMARY KEY, Z_NAME VARCHAR, Z_SUPER INTEGER, Z_MAX INTEGER);"
                      "CREATE TABLE Z_METADATA (Z_VERSION INTEGER PRIMARY KEY, Z_UUID VARCHAR(255), Z_PLIST BLOB);";
    if (!exec(sql, error))
        return rollback();
    // Entities are numbered from 1 in the model's order, all of them before any row is written, so
    // Z_SUPER can name a parent listed after its child. With Item and its subentity Task, Item is
    // 1, Task is 2 and Task's Z_SUPER is 1; roots get 0.
    std::int64_t number = 0;
    for (const NSEntityDescription* entity : _model.entities()) {
        _entityNumber[entity] = ++number;
        _entityForNumber[number] = entity;
    }
    for (const NSEntityDescription* entity : _model.entities()) {
        sqlite3_stmt* stmt = statement("INSERT INTO Z_PRIMARYKEY (Z_ENT, Z_NAME, Z_SUPER, Z_MAX) VALUES (?, ?, ?, 0)", error);
        if (!stmt)
            return rollback();
        StatementUse use { stmt };
        sqlite3_bind_int64(stmt, 1, _entityNumber[entity]);
        sqlite3_bind_text(stmt, 2, entity->name().c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(stmt, 3, entity->superentity() ? _entityNumber[entity->superentity()] : 0);
        if (sqlite3_step(stmt) != SQLITE_DONE)
            return fail(error, NSSQLiteError, "Cannot number the entities") || rollback();
    }
    for (auto& [root, table] : _tables) {
        if (!exec(createTableSQL(table), error))
            return rollback();
    }
    // A new store gets a new UUID, which writeMetadata stores with the version hashes.
    _uuid = NSProcessInfo::processInfo().globallyUniqueString();
    if (!writeMetadata(true, error))
        return rollback();
    if (!exec("COMMIT", error))
        return rollback();
    return true;
}

// Encodes the model's per-entity version hashes into a binary property list and inserts or updates
// metadata row 1; insert is true only when the schema is first created.
bool SQLiteStore::writeMetadata(bool insert, NSError* error)
{
    PropertyListDictionary hashes;
    for (const NSEntityDescription* entity : _model.entities()) {
        std::string hash = _model.versionHashForEntity(*entity);
        hashes.setData(entity->name(), NSData(hash.begin(), hash.end()));
    }
    PropertyListDictionary root;
    root.setString("NSStoreType", NSSQLiteStoreType);
    root.setString("NSStoreUUID", _uuid);
    root.setInteger("NSPersistenceFrameworkVersion", 1);
    root.setInteger("NSStoreModelVersionHashesVersion", 3);
    // One identifier, the empty string.
    root.setStrings("NSStoreModelVersionIdentifiers", { "" });
    root.setDictionary(kVersionHashesKey, std::move(hashes));
    std::optional<NSData> bytes = root.data(NSPropertyListBinaryFormat_v1_0);
    if (!bytes) {
        setError(error, NSCocoaErrorDomain, NSPersistentStoreSaveError, "Cannot encode the store metadata");
        return false;
    }

    sqlite3_stmt* stmt = statement(insert ? "INSERT INTO Z_METADATA (Z_VERSION, Z_UUID, Z_PLIST) VALUES (1, ?, ?)"
                                          : "UPDATE Z_METADATA SET Z_UUID = ?, Z_PLIST = ? WHERE Z_VERSION = 1",
        error);
    if (!stmt)
        return false;
    StatementUse use { stmt };
    sqlite3_bind_text(stmt, 1, _uuid.c_str(), -1, SQLITE_TRANSIENT);
    // The encoded bytes are local, so they are bound as a copy.
    sqlite3_bind_blob(stmt, 2, bytes->data(), static_cast<int>(bytes->size()), SQLITE_TRANSIENT);
    return sqlite3_step(stmt) == SQLITE_DONE || fail(error, NSSQLiteError, "Cannot write the store metadata");
}

namespace {

bool incompatible(NSError* error, const std::string& why)
{
    setError(error, NSCocoaErrorDomain, NSPersistentStoreIncompatibleVersionHashError,
        "The model used to open the store is incompatible with the one used to create it: " + why);
    return false;
}

} // namespace

// Reads what the file holds, decides whether it differs from the model, and adopts the stored
// entity numbers before anything else runs; when migration is needed it is done only if allowed.
bool SQLiteStore::migrateSchema(bool mayMigrate, NSError* error)
{
    StoredLayout stored;
    if (!readStoredLayout(stored, error))
        return false;
    std::optional<bool> needsMigration = storeNeedsMigration(stored, error);
    if (!needsMigration)
        return false;
    // Only entities the model still names get a mapping; rows of a stored entity the model no
    // longer has then have no entity, and readRow and the fetches skip them.
    for (auto& [name, numbers] : stored.entities) {
        if (auto entity = _model.entityNamed(name)) {
            _entityNumber[entity] = numbers.number;
            _entityForNumber[numbers.number] = entity;
        }
    }
    if (!*needsMigration)
        return true;
    if (!mayMigrate)
        return incompatible(error, "the store needs migrating and migration was not allowed");
    return migrateStoredLayout(stored, error);
}

// Collects the stored entity numbers and parents, the version hashes from the metadata, and the
// columns of each of the model's tables as the file declares them.
bool SQLiteStore::readStoredLayout(StoredLayout& stored, NSError* error)
{
    {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(_db, "SELECT Z_ENT, Z_NAME, Z_SUPER FROM Z_PRIMARYKEY", -1, &stmt, nullptr) != SQLITE_OK)
            return fail(error, NSPersistentStoreIncompatibleVersionHashError, "The store has no entity table");
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            auto name = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
            if (name)
                stored.entities[name] = { sqlite3_column_int64(stmt, 0), sqlite3_column_int64(stmt, 2) };
        }
        sqlite3_finalize(stmt);
    }
    {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(_db, "SELECT Z_UUID, Z_PLIST FROM Z_METADATA ORDER BY Z_VERSION LIMIT 1", -1, &stmt,
                nullptr)
            != SQLITE_OK)
            return incompatible(error, "no metadata");
        std::optional<PropertyListDictionary> root;
        if (sqlite3_step(stmt) == SQLITE_ROW) {
            auto uuid = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            _uuid = uuid ? uuid : "";
            auto bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt, 1));
            int length = sqlite3_column_bytes(stmt, 1);
            // An empty or missing property list leaves root empty, which is reported as unreadable
            // metadata.
            if (bytes && length > 0)
                root = PropertyListDictionary::fromData(NSData(bytes, bytes + length), nullptr);
        }
        sqlite3_finalize(stmt);
        auto hashes = root ? root->dictionaryForKey(kVersionHashesKey) : std::nullopt;
        if (!hashes)
            return incompatible(error, "unreadable metadata");
        for (auto& [name, hash] : hashes->dataEntries())
            stored.hashes[name] = std::string(hash.begin(), hash.end());
    }
    for (auto& [root, table] : _tables) {
        sqlite3_stmt* stmt = nullptr;
        std::string sql = "PRAGMA table_info(" + sqlName(table.name) + ")";
        if (sqlite3_prepare_v2(_db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
            return fail(error, NSSQLiteError, "Cannot read the store layout");
        // An entry is made for every model table even when the file lacks it, so the column map is
        // empty; storeNeedsMigration and migrateStoredLayout look it up with at() and treat empty
        // as a table to create.
        auto& columns = stored.columns[table.name];
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            auto name = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
            auto type = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 2));
            if (name)
                columns[upper(name)] = type ? type : "";
        }
        sqlite3_finalize(stmt);
    }
    return true;
}

// Returns nothing, with the error set, when the store cannot be reconciled with the model;
// otherwise whether a migration is needed.
std::optional<bool> SQLiteStore::storeNeedsMigration(const StoredLayout& stored, NSError* error) const
{
    // Stored numbers back to names, so each stored parent can be compared by name with the
    // model's.
    std::map<std::int64_t, std::string> storedNames;
    for (auto& [name, numbers] : stored.entities)
        storedNames[numbers.number] = name;
    bool common = false;
    bool needsMigration = false;
    for (const NSEntityDescription* entity : _model.entities()) {
        auto it = stored.entities.find(entity->name());
        // An entity the model has and the store lacks is added by migration.
        if (it == stored.entities.end()) {
            needsMigration = true;
            continue;
        }
        common = true;
        // A stored Z_SUPER of 0 means no parent, matching a model entity without a superentity;
        // the entity is incompatible only when the two names differ.
        std::string storedParent = it->second.parent ? storedNames[it->second.parent] : "";
        std::string parent = entity->superentity() ? entity->superentity()->name() : "";
        if (storedParent != parent)
            return incompatible(error, entity->name() + " has another parent entity"), std::nullopt;
        auto hash = stored.hashes.find(entity->name());
        // A missing or different hash means the entity changed and the metadata must be rewritten.
        if (hash == stored.hashes.end() || hash->second != _model.versionHashForEntity(*entity))
            needsMigration = true;
    }
    // At least one model entity must already be in the store.
    if (!common)
        return incompatible(error, "no entity in common"), std::nullopt;

    for (auto& [root, table] : _tables) {
        const auto& columns = stored.columns.at(table.name);
        if (columns.empty()) {
            needsMigration = true;
            continue;
        }
        for (auto& [column, attribute] : table.columns) {
            auto found = columns.find(column);
            if (found == columns.end())
                needsMigration = true;
            else if (affinity(found->second) != affinity(declaredType(attribute.attributeType)))
                return incompatible(error, table.name + "." + column + " holds another type"), std::nullopt;
        }
    }
    return needsMigration;
}

// Migrates by adding only: missing tables are created and missing columns added, and rows already
// there read NULL in those columns. Nothing stored is dropped, and the metadata is rewritten with
// the model's hashes, all in one immediate transaction.
bool SQLiteStore::migrateStoredLayout(const StoredLayout& stored, NSError* error)
{
    if (!exec("BEGIN IMMEDIATE", error))
        return false;
    auto rollback = [&] {
        exec("ROLLBACK", nullptr);
        return false;
    };
    for (auto& [root, table] : _tables) {
        const auto& columns = stored.columns.at(table.name);
        if (columns.empty()) {
            if (!exec(createTableSQL(table), error))
                return rollback();
            continue;
        }
        for (auto& [column, attribute] : table.columns) {
            if (!columns.count(column)) {
                std::string alter = "ALTER TABLE " + sqlName(table.name) + " ADD COLUMN " + sqlName(column) + " "
                    + declaredType(attribute.attributeType);
                if (!exec(alter, error))
                    return rollback();
            }
        }
    }
    // New entities get numbers after the stored ones; parents before their
    // children so Z_SUPER can name them.
    std::int64_t next = 0;
    // New numbers continue from the highest stored one: with 1 to 3 stored, two new entities
    // become 4 and 5.
    for (auto& [name, numbers] : stored.entities)
        next = std::max(next, numbers.number);
    std::vector<const NSEntityDescription*> pending;
    for (const NSEntityDescription* root : _model.rootEntities()) {
        for (const NSEntityDescription* entity : root->selfAndSubentities()) {
            // Entities without a number here are those migrateSchema found no stored row for.
            if (!_entityNumber.count(entity))
                pending.push_back(entity);
        }
    }
    for (const NSEntityDescription* entity : pending) {
        _entityNumber[entity] = ++next;
        _entityForNumber[next] = entity;
        sqlite3_stmt* stmt = statement("INSERT INTO Z_PRIMARYKEY (Z_ENT, Z_NAME, Z_SUPER, Z_MAX) VALUES (?, ?, ?, 0)", error);
        if (!stmt)
            return rollback();
        StatementUse use { stmt };
        sqlite3_bind_int64(stmt, 1, next);
        sqlite3_bind_text(stmt, 2, entity->name().c_str(), -1, SQLITE_TRANSIENT);
        // A new parent was numbered earlier in pending, so its number is already in the map.
        sqlite3_bind_int64(stmt, 3, entity->superentity() ? _entityNumber[entity->superentity()] : 0);
        if (sqlite3_step(stmt) != SQLITE_DONE)
            return fail(error, NSSQLiteError, "Cannot number the new entities") || rollback();
    }
    // A store whose metadata carried a UUID keeps it.
    if (_uuid.empty())
        _uuid = NSProcessInfo::processInfo().globallyUniqueString();
    // Rewriting the hashes makes the next open see no migration needed.
    if (!writeMetadata(false, error) || !exec("COMMIT", error))
        return rollback();
    return true;
}

// Seeds each root table's key counter with the larger of its highest stored key and the Z_MAX
// recorded for its entities. Z_MAX keeps the key of a deleted last row from coming back: keys 1 to
// 10 saved and row 10 deleted leave MAX(Z_PK) at 9 but Z_MAX at 10, so the next key is 11.
bool SQLiteStore::loadKeys(NSError* error)
{
    for (auto& [root, table] : _tables) {
        std::int64_t maxKey = 0;
        std::string sql = "SELECT MAX(Z_PK) FROM " + sqlName(table.name);
        sqlite3_stmt* stmt = statement(sql, error);
        if (!stmt)
            return false;
        {
            StatementUse use { stmt };
            // MAX over an empty table gives one row holding NULL, which reads as 0.
            if (sqlite3_step(stmt) == SQLITE_ROW)
                maxKey = sqlite3_column_int64(stmt, 0);
        }
        stmt = statement("SELECT MAX(Z_MAX) FROM Z_PRIMARYKEY WHERE Z_ENT = ?", error);
        if (!stmt)
            return false;
        for (const NSEntityDescription* entity : root->selfAndSubentities()) {
            StatementUse use { stmt };
            // at() requires every entity of the hierarchy to be numbered, which createSchema or
            // migration did first.
            sqlite3_bind_int64(stmt, 1, _entityNumber.at(entity));
            if (sqlite3_step(stmt) == SQLITE_ROW)
                maxKey = std::max<std::int64_t>(maxKey, sqlite3_column_int64(stmt, 0));
        }
        _maxKey[root] = maxKey;
    }
    return true;
}

// One counter per root table, shared by its subentities, so keys stay unique within the table. The
// counter is only in memory until a save records the highest key as Z_MAX.
std::int64_t SQLiteStore::allocatePrimaryKey(const NSEntityDescription& entity)
{
    return ++_maxKey[&entity.rootEntity()];
}

// Columns 0 to 2 of every select list are Z_PK, Z_ENT and Z_OPT; the rest are read at the table's
// result positions for the row's entity.
SQLiteStore::Row SQLiteStore::readRow(sqlite3_stmt* stmt, const Table& table, const KnownRecord& known)
{
    Row row;
    row.primaryKey = sqlite3_column_int64(stmt, 0);
    auto found = _entityForNumber.find(sqlite3_column_int64(stmt, 1));
    // An entity number the model does not know leaves entity null, and callers drop such rows.
    row.entity = found == _entityForNumber.end() ? nullptr : found->second;
    row.version = sqlite3_column_int64(stmt, 2);
    if (!row.entity)
        return row;
    // When known reports the record already in memory, the row keeps only its key and the record
    // found, and no values are read.
    if (known && (row.known = known(*row.entity, row.primaryKey))) {
        row.keyOnly = true;
        return row;
    }
    auto& properties = row.entity->properties();
    row.values.resize(properties.size());
    // Every property starts as loaded, and each binary one is then marked as not loaded.
    row.loaded.assign(properties.size(), true);
    auto& positions = table.resultPosition.at(row.entity);
    for (size_t i = 0; i < properties.size(); ++i) {
        if (positions[i] < 0) {
            row.loaded.set(i, false);
            continue;
        }
        row.values[i] = readValue(stmt, positions[i], properties[i].attributeType);
    }
    return row;
}

// Limits the query to the entity's numbers, inlined as literals, and appends the request's
// predicate translated to SQL. Constants become ? parameters appended to binds in the order they
// appear in the text. Item (1) with subentity Task (2) gives "Z_ENT IN (1, 2)".
std::string SQLiteStore::whereClause(const NSFetchRequest& request, const NSEntityDescription& entity,
    std::vector<NSAttributeValue>& binds) const
{
    std::string entities;
    auto kinds = request.includesSubentities() ? entity.selfAndSubentities()
                                               : std::vector<const NSEntityDescription*> { &entity };
    for (const NSEntityDescription* kind : kinds) {
        if (!entities.empty())
            entities += ", ";
        entities += std::to_string(_entityNumber.at(kind));
    }
    std::string where = "Z_ENT IN (" + entities + ")";
    if (!request.predicate())
        return where;

    using Kind = NSPredicate::Kind;
    using Op = NSPredicateOperatorType;
    // Recursive, since And, Or and Not nest other predicates.
    std::function<std::string(const NSPredicate::Node&)> translate = [&](const NSPredicate::Node& node) -> std::string {
        switch (node.kind) {
        case Kind::True:
            return "1";
        case Kind::False:
            return "0";
        case Kind::Not:
            return "NOT (" + translate(*node.subpredicates.at(0)) + ")";
        case Kind::And:
        case Kind::Or: {
            std::string text;
            for (auto& sub : node.subpredicates) {
                if (!text.empty())
                    text += node.kind == Kind::And ? " AND " : " OR ";
                text += "(" + translate(*sub) + ")";
            }
            // An empty And is true and an empty Or is false, the identity of each.
            return text.empty() ? (node.kind == Kind::And ? "1" : "0") : text;
        }
        case Kind::Comparison:
            break;
        }
        // Keys are resolved on the fetched entity; an unknown one throws, and query turns that
        // into an operation error.
        const NSAttributeDescription* attribute = entity.attributeNamed(node.key);
        if (!attribute)
            throw std::invalid_argument("keypath " + node.key + " not found in entity " + entity.name());
        std::string column = sqlName(columnName(*attribute));
        const NSAttributeValue& constant = node.value;
        // Against nil, only equality and inequality can hold; ordering against nil matches no row.
        if (constant.isNil()) {
            if (node.op == Op::EqualTo)
                return column + " IS NULL";
            if (node.op == Op::NotEqualTo)
                return column + " IS NOT NULL";
            return "0";
        }
        bool kindsMatch = (isStringType(attribute->attributeType) && constant.isString())
            || (isNumberType(attribute->attributeType) && constant.isNumber())
            || (attribute->attributeType == NSAttributeType::Binary && constant.isData());
        // A constant of the wrong kind can never equal the column, so "not equal" holds for every
        // row and every other operator for none; Contains also needs a string.
        if (!kindsMatch || (node.op == Op::Contains && !constant.isString()))
            return node.op == Op::NotEqualTo ? "1" : "0";
        std::string expression = column;
        NSAttributeValue bound = constant;
        // With options, the column is wrapped in the fold function and the constant folded here
        // the same way; the options go into the SQL as an integer literal.
        if (constant.isString() && node.options) {
            expression = std::string(kFoldFunction) + "(" + column + ", " + std::to_string(node.options) + ")";
            bound = NSAttributeValue(NSPredicateFoldString(*constant.string(), node.options));
        }
        if (node.op == Op::Contains) {
            // An empty string is treated as contained in no value.
            if (bound.string()->empty())
                return "0";
            binds.push_back(bound);
            return "instr(" + expression + ", ?) > 0";
        }
        binds.push_back(bound);
        switch (node.op) {
        case Op::EqualTo:
            return expression + " = ?";
        case Op::NotEqualTo:
            // A plain != is NULL for a NULL column and would drop the row, so NULL columns are
            // matched explicitly.
            return "(" + expression + " != ? OR " + column + " IS NULL)";
        case Op::LessThan:
            return expression + " < ?";
        case Op::LessThanOrEqualTo:
            return expression + " <= ?";
        case Op::GreaterThan:
            return expression + " > ?";
        case Op::GreaterThanOrEqualTo:
            return expression + " >= ?";
        case Op::Contains:
            break;
        }
        return "0";
    };
    return where + " AND (" + translate(request.predicate()->root()) + ")";
}

// Assembles a SELECT of the given columns from the entity's table, returning a cached statement
// with the predicate's values bound. The caller must reset it, which the call sites do through
// StatementUse.
sqlite3_stmt* SQLiteStore::query(const std::string& columns, const NSFetchRequest& request,
    const NSEntityDescription& entity, bool ordered, bool applyLimit, NSError* error, std::optional<Window> window)
{
    const Table& table = tableFor(entity);
    std::vector<NSAttributeValue> binds;
    std::string sql;
    try {
        sql = "SELECT " + columns + " FROM " + sqlName(table.name) + " WHERE " + whereClause(request, entity, binds);
        if (ordered) {
            std::string order;
            for (auto& descriptor : request.sortDescriptors()) {
                const NSAttributeDescription* attribute = entity.attributeNamed(descriptor.key);
                if (!attribute)
                    throw std::invalid_argument("sort key " + descriptor.key + " not found in entity " + entity.name());
                order += sqlName(columnName(*attribute)) + (descriptor.ascending ? " ASC, " : " DESC, ");
            }
            // Z_PK ends every ordering, so rows that tie on the sort keys always come in the same
            // order and windows over them do not overlap.
            sql += " ORDER BY " + order + "Z_PK ASC";
        }
        if (window) {
            // A limit of -1 means no limit in SQLite, so an offset can stand alone: limit 0 with
            // offset 40 gives "LIMIT -1 OFFSET 40".
            sql += " LIMIT " + (window->limit > 0 ? std::to_string(window->limit) : std::string("-1"));
            if (window->offset > 0)
                sql += " OFFSET " + std::to_string(window->offset);
        } else if (applyLimit && request.fetchLimit() > 0) {
            // The request's own limit applies only without a window and when the caller asks for
            // it.
            sql += " LIMIT " + std::to_string(request.fetchLimit());
        }
    } catch (const std::invalid_argument& e) {
        setError(error, NSCocoaErrorDomain, NSPersistentStoreOperationError, e.what());
        return nullptr;
    }
    sqlite3_stmt* stmt = statement(sql, error);
    if (!stmt)
        return nullptr;
    for (size_t i = 0; i < binds.size(); ++i)
        bindValue(stmt, static_cast<int>(i + 1), binds[i]);
    return stmt;
}

namespace {

// The entity of each fetched row by its number: rows of one entity come in
// long runs, so the number is looked up once a run.
template <class Numbers>
class EntityRuns {
public:
    // Keeps a reference to the map, so it must not outlive it.
    explicit EntityRuns(const Numbers& numbers) : _numbers(numbers) { }
    const NSEntityDescription* operator()(std::int64_t number)
    {
        // The optional number makes the first call always look up; an unknown number caches null
        // for its run.
        if (_number != number) {
            auto found = _numbers.find(number);
            _entity = found == _numbers.end() ? nullptr : found->second;
            _number = number;
        }
        return _entity;
    }

private:
    const Numbers& _numbers;
    std::optional<std::int64_t> _number;
    const NSEntityDescription* _entity = nullptr;
};

} // namespace

// Returns the keys of the matching records, each with its in-memory object when known has one. It
// returns nothing in two cases, told apart by failed: an error (failed true), or too many records
// not in memory (failed false), when reading whole rows is the better way.
std::optional<std::vector<SQLiteStore::Key>> SQLiteStore::fetchKeys(const NSFetchRequest& request,
    const NSEntityDescription& entity, bool applyLimit, NSError* error, bool& failed, const KnownRecord& known)
{
    failed = false;
    StatementUse use { query("Z_PK, Z_ENT", request, entity, true, applyLimit, error) };
    if (!use.stmt) {
        failed = true;
        return std::nullopt;
    }
    std::vector<Key> keys;
    size_t fresh = 0;
    EntityRuns entities(_entityForNumber);
    int rc;
    while ((rc = sqlite3_step(use.stmt)) == SQLITE_ROW) {
        std::int64_t primaryKey = sqlite3_column_int64(use.stmt, 0);
        const NSEntityDescription* runEntity = entities(sqlite3_column_int64(use.stmt, 1));
        if (!runEntity)
            continue;
        NSManagedObject* object = known(*runEntity, primaryKey);
        // Reading new records one by one pays off only while they are few;
        // a first fetch gives up after a handful of rows.
        if (!object && ++fresh > 16 + keys.size() / 8)
            return std::nullopt;
        keys.push_back({ runEntity, primaryKey, object });
    }
    if (rc != SQLITE_DONE) {
        fail(error, NSSQLiteError, "The fetch failed");
        failed = true;
        return std::nullopt;
    }
    return keys;
}

// Reads whole rows; readRow reads them by the table's result positions, so the select list must be
// the one those positions were computed for.
std::optional<std::vector<SQLiteStore::Row>> SQLiteStore::fetch(const NSFetchRequest& request,
    const NSEntityDescription& entity, bool applyLimit, NSError* error, const KnownRecord& known)
{
    const Table& table = tableFor(entity);
    StatementUse use { query(selectClause(table), request, entity, true, applyLimit, error) };
    if (!use.stmt)
        return std::nullopt;
    std::vector<Row> rows;
    int rc;
    while ((rc = sqlite3_step(use.stmt)) == SQLITE_ROW) {
        Row row = readRow(use.stmt, table, known);
        if (row.entity)
            rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) {
        fail(error, NSSQLiteError, "The fetch failed");
        return std::nullopt;
    }
    return rows;
}

// Streams each matching record's key and sort values to sink as SQLite steps, within the optional
// window. The sort columns follow Z_PK and Z_ENT, so descriptor i is read at column i + 2.
bool SQLiteStore::fetchSortedKeys(const NSFetchRequest& request, const NSEntityDescription& entity, NSError* error,
    const std::function<void(SortedKey&&)>& sink, std::optional<Window> window)
{
    std::string columns = "Z_PK, Z_ENT";
    std::vector<NSAttributeType> types;
    for (auto& descriptor : request.sortDescriptors()) {
        const NSAttributeDescription* attribute = entity.attributeNamed(descriptor.key);
        if (!attribute) {
            setError(error, NSCocoaErrorDomain, NSPersistentStoreOperationError,
                "sort key " + descriptor.key + " not found in entity " + entity.name());
            return false;
        }
        columns += ", " + sqlName(columnName(*attribute));
        types.push_back(attribute->attributeType);
    }
    StatementUse use { query(columns, request, entity, true, true, error, window) };
    if (!use.stmt)
        return false;
    EntityRuns entities(_entityForNumber);
    int rc;
    while ((rc = sqlite3_step(use.stmt)) == SQLITE_ROW) {
        const NSEntityDescription* runEntity = entities(sqlite3_column_int64(use.stmt, 1));
        if (!runEntity)
            continue;
        SortedKey key { runEntity, sqlite3_column_int64(use.stmt, 0), {} };
        key.sortValues.reserve(types.size());
        for (size_t i = 0; i < types.size(); ++i)
            key.sortValues.push_back(readValue(use.stmt, static_cast<int>(i + 2), types[i]));
        sink(std::move(key));
    }
    if (rc != SQLITE_DONE)
        return fail(error, NSSQLiteError, "The fetch failed");
    return true;
}

// Counts without ordering or a SQL limit, then clamps to the fetch limit: 120 matches with a limit
// of 50 give 50.
std::optional<std::size_t> SQLiteStore::count(const NSFetchRequest& request, const NSEntityDescription& entity,
    NSError* error)
{
    StatementUse use { query("COUNT(*)", request, entity, false, false, error) };
    if (!use.stmt)
        return std::nullopt;
    if (sqlite3_step(use.stmt) != SQLITE_ROW) {
        fail(error, NSSQLiteError, "The count failed");
        return std::nullopt;
    }
    auto total = static_cast<std::size_t>(sqlite3_column_int64(use.stmt, 0));
    if (request.fetchLimit() > 0)
        total = std::min(total, request.fetchLimit());
    return total;
}

// Errors are not reported (null error), so callers see only a null statement; the caller resets
// it.
sqlite3_stmt* SQLiteStore::recordQuery(const std::string& columns, const Table& table, std::int64_t primaryKey)
{
    sqlite3_stmt* stmt = statement("SELECT " + columns + " FROM " + sqlName(table.name) + " WHERE Z_PK = ?", nullptr);
    if (stmt)
        sqlite3_bind_int64(stmt, 1, primaryKey);
    return stmt;
}

// No known callback is passed, so the row is always read whole; a missing record and a failed read
// both give nothing.
std::optional<SQLiteStore::Row> SQLiteStore::fetchRow(const NSEntityDescription& entity, std::int64_t primaryKey)
{
    const Table& table = tableFor(entity);
    StatementUse use { recordQuery(selectClause(table), table, primaryKey) };
    if (!use.stmt || sqlite3_step(use.stmt) != SQLITE_ROW)
        return std::nullopt;
    Row row = readRow(use.stmt, table);
    if (!row.entity)
        return std::nullopt;
    return row;
}

// One placeholder per key, so each number of keys is its own cached statement. The query sets no
// order, and keys without a record, or of an unknown entity, are simply absent.
std::optional<std::vector<SQLiteStore::Row>> SQLiteStore::fetchRows(const NSEntityDescription& entity,
    const std::vector<std::int64_t>& primaryKeys)
{
    std::vector<Row> rows;
    if (primaryKeys.empty())
        return rows;
    const Table& table = tableFor(entity);
    std::string sql = "SELECT " + selectClause(table) + " FROM " + sqlName(table.name) + " WHERE Z_PK IN (?";
    for (size_t i = 1; i < primaryKeys.size(); ++i)
        sql += ", ?";
    sql += ")";
    StatementUse use { statement(sql, nullptr) };
    if (!use.stmt)
        return std::nullopt;
    for (size_t i = 0; i < primaryKeys.size(); ++i)
        sqlite3_bind_int64(use.stmt, static_cast<int>(i + 1), primaryKeys[i]);
    int rc;
    while ((rc = sqlite3_step(use.stmt)) == SQLITE_ROW) {
        Row row = readRow(use.stmt, table);
        if (row.entity)
            rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE)
        return std::nullopt;
    return rows;
}

// Reads one attribute's column for one record, as used for the binary attributes readRow leaves
// unloaded; at() throws for an index outside the entity's properties.
std::optional<NSAttributeValue> SQLiteStore::loadAttribute(const NSEntityDescription& entity,
    std::int64_t primaryKey, int attributeIndex)
{
    const NSAttributeDescription& attribute = entity.properties().at(static_cast<size_t>(attributeIndex));
    StatementUse use { recordQuery(sqlName(columnName(attribute)), tableFor(entity), primaryKey) };
    if (!use.stmt || sqlite3_step(use.stmt) != SQLITE_ROW)
        return std::nullopt;
    return readValue(use.stmt, 0, attribute.attributeType);
}

// Weak pointers let a caller cancel its request by dropping the function; expired ones are skipped
// when the save runs.
void SQLiteStore::callBeforeNextSave(std::weak_ptr<const std::function<void()>> call)
{
    // Those gone meanwhile (a column read whole, or refetched) go first, so
    // a session that refetches often and saves seldom keeps few.
    std::erase_if(_beforeNextSave, [](const auto& each) { return each.expired(); });
    _beforeNextSave.push_back(std::move(call));
}

// Deletes, then updates, then inserts, then the new key maxima, all in one immediate transaction;
// any failure rolls everything back and returns false with the error set.
bool SQLiteStore::save(const std::vector<Insert>& inserts, const std::vector<Update>& updates,
    const std::vector<Delete>& deletes, NSError* error)
{
    // Taken out first: a call may read through this connection, and ask
    // again for the save after this one.
    for (auto& each : std::exchange(_beforeNextSave, {})) {
        if (auto call = each.lock())
            (*call)();
    }
    if (!exec("BEGIN IMMEDIATE", error))
        return false;
    // The error is taken from SQLite before the rollback, which would replace its message.
    auto abort = [&](long code, const std::string& what) {
        fail(error, code, what);
        exec("ROLLBACK", nullptr);
        return false;
    };

    // Statements are looked up once per run of records of one table or
    // entity (the records come sorted by them), not once per record. Each
    // is reset after every record; its bindings, some of which point into
    // the records, are cleared once the save is done with it.
    std::map<const void*, StatementUse> batches;
    auto batch = [&](const void* key, const std::function<sqlite3_stmt*()>& prepare) {
        StatementUse& use = batches[key];
        if (!use.stmt)
            use.stmt = prepare();
        return use.stmt;
    };
    const NSEntityDescription* runEntity = nullptr;
    sqlite3_stmt* stmt = nullptr;
    for (auto& item : deletes) {
        if (item.entity != runEntity) {
            const Table& table = tableFor(*item.entity);
            stmt = batch(&table,
                [&] { return statement("DELETE FROM " + sqlName(table.name) + " WHERE Z_PK = ?", error); });
            runEntity = item.entity;
        }
        if (!stmt)
            return abort(NSPersistentStoreSaveError, "Cannot delete");
        sqlite3_bind_int64(stmt, 1, item.primaryKey);
        // A failed step is reported before the reset, which would replace its error.
        if (sqlite3_step(stmt) != SQLITE_DONE)
            return abort(NSPersistentStoreSaveError, "Cannot delete a record");
        // Reset so the statement can run for the next record; its one binding is overwritten then.
        sqlite3_reset(stmt);
    }

    for (auto& item : updates) {
        const Table& table = tableFor(*item.entity);
        // Built per record, as the changed columns vary; Z_OPT goes up by one, and the WHERE
        // matches only the version the record was read at.
        std::string sql = "UPDATE " + sqlName(table.name) + " SET Z_OPT = Z_OPT + 1";
        for (auto& [index, value] : item.changes)
            sql += ", " + sqlName(columnName(item.entity->properties().at(static_cast<size_t>(index)))) + " = ?";
        sql += " WHERE Z_PK = ? AND Z_OPT = ?";
        sqlite3_stmt* stmt = statement(sql, error);
        if (!stmt)
            return abort(NSPersistentStoreSaveError, "Cannot update");
        // Each update's statement is reset and cleared at the end of its own iteration, since the
        // next record may use other SQL.
        StatementUse use { stmt };
        int bind = 1;
        for (auto& [index, value] : item.changes)
            bindValue(stmt, bind++, *value, Binding::Stable);
        sqlite3_bind_int64(stmt, bind++, item.primaryKey);
        sqlite3_bind_int64(stmt, bind, item.expectedVersion);
        if (sqlite3_step(stmt) != SQLITE_DONE)
            return abort(NSPersistentStoreSaveError, "Cannot update a record");
        // No changed row means the record moved past the version it was read at, or is gone: read
        // at version 3 but saved elsewhere as 4, "Z_OPT = 3" matches nothing. The rollback also
        // undoes the deletes and updates done so far.
        if (sqlite3_changes(_db) != 1) {
            exec("ROLLBACK", nullptr);
            setError(error, NSCocoaErrorDomain, NSManagedObjectMergeError,
                "A record was changed or deleted by someone else since it was read (" + item.entity->name() + " "
                    + std::to_string(item.primaryKey) + ")");
            return false;
        }
    }

    std::map<const NSEntityDescription*, std::int64_t> highest;
    runEntity = nullptr;
    std::int64_t entityNumber = 0;
    std::int64_t* top = nullptr;
    for (auto& item : inserts) {
        auto& properties = item.entity->properties();
        if (item.entity != runEntity) {
            stmt = batch(item.entity, [&] {
                // The INSERT text is kept per entity across saves; its columns are the entity's
                // properties in order, and every new record starts at version 1.
                std::string& sql = _insertSQL[item.entity];
                if (sql.empty()) {
                    sql = "INSERT INTO " + sqlName(tableFor(*item.entity).name) + " (Z_PK, Z_ENT, Z_OPT";
                    std::string marks = "?, ?, 1";
                    for (auto& attribute : properties) {
                        sql += ", " + sqlName(columnName(attribute));
                        marks += ", ?";
                    }
                    sql += ") VALUES (" + marks + ")";
                }
                return statement(sql, error);
            });
            entityNumber = _entityNumber.at(item.entity);
            // Points into the map of highest keys, whose entries stay put as other roots are
            // added.
            top = &highest[&item.entity->rootEntity()];
            runEntity = item.entity;
        }
        if (!stmt)
            return abort(NSPersistentStoreSaveError, "Cannot insert");
        sqlite3_bind_int64(stmt, 1, item.primaryKey);
        sqlite3_bind_int64(stmt, 2, entityNumber);
        for (size_t i = 0; i < properties.size(); ++i)
            bindValue(stmt, static_cast<int>(i + 3), (*item.values)[i], Binding::Stable);
        if (sqlite3_step(stmt) != SQLITE_DONE)
            return abort(NSPersistentStoreSaveError, "Cannot insert a record");
        sqlite3_reset(stmt);
        *top = std::max(*top, item.primaryKey);
    }
    for (auto& [root, key] : highest) {
        // Z_MAX only ever grows, on the root entity's row, which loadKeys reads back.
        sqlite3_stmt* stmt = statement("UPDATE Z_PRIMARYKEY SET Z_MAX = MAX(IFNULL(Z_MAX, 0), ?) WHERE Z_ENT = ?", error);
        if (!stmt)
            return abort(NSPersistentStoreSaveError, "Cannot record the keys");
        StatementUse use { stmt };
        sqlite3_bind_int64(stmt, 1, key);
        sqlite3_bind_int64(stmt, 2, _entityNumber.at(root));
        if (sqlite3_step(stmt) != SQLITE_DONE)
            return abort(NSPersistentStoreSaveError, "Cannot record the keys");
    }
    // A failed commit is reported with SQLite's message and rolled back like any other failure.
    if (!exec("COMMIT", nullptr))
        return abort(NSPersistentStoreSaveError, "Cannot commit the save");
    // Called only after a commit succeeds, so the checkpointer can fold the log once it has grown.
    if (_checkpointer)
        _checkpointer->commitEnded();
    return true;
}
