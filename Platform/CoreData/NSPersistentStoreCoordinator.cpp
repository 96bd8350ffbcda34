/*
 * Holds a model and at most one SQLite store. addPersistentStoreWithType checks, in order, the
 * store type, that no store is open and that a model is set, then opens the store with migration
 * and access taken from the options. checkIntegrity needs that open store. The file copy,
 * table-name and file-check calls pass straight to SQLiteStore and use no coordinator state.
 */
#include "Platform/CoreData/NSPersistentStoreCoordinator.h"

#include "Platform/CoreData/SQLiteStore.h"

NSPersistentStoreCoordinator::NSPersistentStoreCoordinator(std::shared_ptr<NSManagedObjectModel> model)
    : _model(std::move(model))
{
}

NSPersistentStoreCoordinator::~NSPersistentStoreCoordinator() = default;

bool NSPersistentStoreCoordinator::addPersistentStoreWithType(const std::string& storeType, const std::string& path,
    const NSPersistentStoreOptions& options, NSError* error)
{
    if (storeType != NSSQLiteStoreType) {
        setError(error, NSCocoaErrorDomain, NSPersistentStoreInvalidTypeError, "Unknown store type " + storeType);
        return false;
    }
    if (_store) {
        setError(error, NSCocoaErrorDomain, NSPersistentStoreOpenError, "The coordinator already has a store");
        return false;
    }
    if (!_model) {
        setError(error, NSCocoaErrorDomain, NSPersistentStoreOpenError, "The coordinator has no model");
        return false;
    }
    // A key that is missing counts as false.
    auto option = [&](const char* key) {
        auto it = options.find(key);
        return it != options.end() && it->second;
    };
    // Both options must be true. For example, options with only the migrate key set give false,
    // because the infer key is absent.
    bool mayMigrate = option(NSMigratePersistentStoresAutomaticallyOption) && option(NSInferMappingModelAutomaticallyOption);
    _store = SQLiteStore::open(path, *_model, mayMigrate, error,
        option(NSReadOnlyPersistentStoreOption) ? SQLiteStore::Access::ReadOnly : SQLiteStore::Access::ReadWrite);
    // On failure _store stays null and _path unchanged, so a later call may try again.
    if (!_store)
        return false;
    _path = path;
    return true;
}

bool NSPersistentStoreCoordinator::checkIntegrity(NSError* error)
{
    if (!_store) {
        setError(error, NSCocoaErrorDomain, NSPersistentStoreOperationError, "The coordinator has no store");
        return false;
    }
    return _store->checkIntegrity(error);
}

bool NSPersistentStoreCoordinator::copyStoreFile(const std::string& storePath, const std::string& copyPath, NSError* error)
{
    return SQLiteStore::backupFile(storePath, copyPath, error);
}

std::set<std::string> NSPersistentStoreCoordinator::storeTableNames(const NSManagedObjectModel& model)
{
    return SQLiteStore::tableNames(model);
}

bool NSPersistentStoreCoordinator::checkStoreFile(const std::string& path, const std::set<std::string>& tables,
    StoreFileCheck& check, NSError* error)
{
    return SQLiteStore::checkFile(path, tables, check, error);
}
