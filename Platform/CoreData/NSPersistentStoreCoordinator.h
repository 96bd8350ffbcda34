#pragma once

#include "Platform/CoreData/NSManagedObjectModel.h"
#include "Platform/CoreData/NSStoreFileCheck.h"
#include "Platform/Foundation/NSError.h"
#include "Platform/Foundation/NSObject.h"

#include <map>
#include <memory>
#include <set>
#include <string>

class SQLiteStore;

inline constexpr const char* NSSQLiteStoreType = "SQLite";
inline constexpr const char* NSMigratePersistentStoresAutomaticallyOption = "NSMigratePersistentStoresAutomaticallyOption";
inline constexpr const char* NSInferMappingModelAutomaticallyOption = "NSInferMappingModelAutomaticallyOption";
// Opens an existing store file from outside (a downloaded backup) for
// reading only; saves into it fail. The file must hold no more than a store
// of the model lays out, and the work it may ask for is bounded by its size.
inline constexpr const char* NSReadOnlyPersistentStoreOption = "NSReadOnlyPersistentStoreOption";

// Error codes of the Core Data domain (NSCocoaErrorDomain) that the store
// reports.
enum : long {
    NSManagedObjectMergeError = 133020,
    NSPersistentStoreInvalidTypeError = 134000,
    NSPersistentStoreIncompatibleSchemaError = 134020,
    NSPersistentStoreSaveError = 134030,
    NSPersistentStoreOperationError = 134070,
    NSPersistentStoreOpenError = 134080,
    NSPersistentStoreIncompatibleVersionHashError = 134100,
    NSSQLiteError = 134180,
    NSFileReadNoPermissionError = 257,
};

using NSPersistentStoreOptions = std::map<std::string, bool>;

// Joins a model to one SQLite store file. Contexts made on one coordinator
// share its store and see each other's saves.
class NSPersistentStoreCoordinator : public NSObject {
public:
    explicit NSPersistentStoreCoordinator(std::shared_ptr<NSManagedObjectModel> model);
    ~NSPersistentStoreCoordinator() override;
    static std::shared_ptr<NSPersistentStoreCoordinator> make(std::shared_ptr<NSManagedObjectModel> model)
    {
        return std::make_shared<NSPersistentStoreCoordinator>(std::move(model));
    }

    const std::shared_ptr<NSManagedObjectModel>& managedObjectModel() const { return _model; }

    // Opens the store file at `path`, creating it when it does not exist.
    // A store written by an older model is brought up to this one only when
    // both migration options are set. Fails (false, error) on another store
    // type, a file that is not a store of this kind, an unreadable file or a
    // store of a model this one cannot be inferred from. One store per
    // coordinator.
    bool addPersistentStoreWithType(const std::string& storeType, const std::string& path,
        const NSPersistentStoreOptions& options, NSError* error);
    const std::string& storePath() const { return _path; }

    SQLiteStore* store() const { return _store.get(); }

    // SQLite's whole check of the open store's file (every page, index and
    // constraint); false, with the reason, when it finds damage.
    bool checkIntegrity(NSError* error);
    using StoreFileCheck = NSStoreFileCheck;
    // The tables a store of the model holds, for checkStoreFile.
    static std::set<std::string> storeTableNames(const NSManagedObjectModel& model);
    // The whole check of a store file from outside, on a connection of its
    // own and so on any thread: it holds only the tables named and indexes
    // on them, and passes SQLite's integrity check. False, with the reason,
    // otherwise or once `check` is cancelled.
    static bool checkStoreFile(const std::string& path, const std::set<std::string>& tables, StoreFileCheck& check,
        NSError* error);
    // A consistent copy of the store file at `storePath` in one file at
    // `copyPath`, taken through a connection of its own, so it may run on
    // another thread while the store's owner goes on reading and saving.
    static bool copyStoreFile(const std::string& storePath, const std::string& copyPath, NSError* error);

private:
    friend class NSPersistentStoreCoordinatorTestAccess;
    bool hasPersistentStore() const { return _store != nullptr; }

    std::shared_ptr<NSManagedObjectModel> _model;
    std::unique_ptr<SQLiteStore> _store;
    std::string _path;
};
