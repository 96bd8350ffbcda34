#pragma once

#include "Platform/CoreData/NSManagedObjectContext.h"
#include "Platform/CoreData/NSManagedObjectModel.h"
#include "Platform/CoreData/NSPersistentStoreCoordinator.h"
#include "Platform/Foundation/NSError.h"
#include "Platform/Foundation/NSObject.h"

#include <functional>
#include <memory>
#include <string>

// Ends the process with exit status -1 for a store that cannot be opened,
// saved or fetched from where nothing sensible can go on, after writing the
// reason to the log (standard error) and showing it through the presenter.
// Tests install a handler in place of all that; when it returns, the caller
// carries on with an empty result.
void fatalStoreError(const std::string& reason);
using FatalStoreErrorHandler = std::function<void(const std::string& reason)>;
// An empty handler restores the exit.
void setFatalStoreErrorHandler(FatalStoreErrorHandler handler);
// How the program shows the reason to the person before it ends (the
// desktop's message box, which returns once closed); none by default.
void setFatalStoreErrorPresenter(FatalStoreErrorHandler presenter);

// The application's object model "ZUMI": Task with its kinds TodayTask,
// UnsolvedTask and DoneTask, HistoryTask, TaskList, TaskData and MapData,
// every attribute optional. Each call builds a new model.
std::shared_ptr<NSManagedObjectModel> ZUMIManagedObjectModel();

// Owns one store stack (model, coordinator, main context) on one store file.
class CoreObjectMgr : public NSObject {
public:
    static constexpr const char* kStoreFileName = "ZUMI.sqlite";

    // The manager of the live store, Documents/"ZUMI.sqlite", made on the
    // first call and kept for the life of the process. Its store opens on
    // first use; a store that cannot be opened ends the process.
    static std::shared_ptr<CoreObjectMgr> shareCoreObjectMgr();
    // A manager on another store file (the restore's download), opened at
    // once: nullptr and an error when the file cannot be opened as a store
    // of this model, so the caller can report it instead of the process
    // ending.
    // Checked is for a file from outside (a downloaded backup): it is
    // opened read-only, must be a store of this very model (no migration)
    // holding nothing more, and what it may cost to read is bounded by its
    // size. SQLite's integrity check of it, which takes a while, is left to
    // NSPersistentStoreCoordinator::checkStoreFile, off the main thread.
    enum class Access { ReadWrite, ReadOnlyChecked };
    static std::shared_ptr<CoreObjectMgr> initWithPath(
        const std::string& path, NSError* error = nullptr, Access access = Access::ReadWrite);
    // Starts over: forgets the shared manager, so the next
    // shareCoreObjectMgr() opens the store of the home folder set then, as a
    // new process would.
    static void resetShared();

    explicit CoreObjectMgr(std::string path);

    // Each created on first use; the context and coordinator are nullptr
    // when the store cannot be opened.
    std::shared_ptr<NSManagedObjectContext> managedObjectContext();
    std::shared_ptr<NSManagedObjectModel> managedObjectModel();
    std::shared_ptr<NSPersistentStoreCoordinator> persistentStoreCoordinator();
    const std::string& path() const { return _path; }

    // The first record of the entity (its kinds included) whose guid
    // matches, or nullptr; a failed fetch reads as no record.
    std::shared_ptr<NSManagedObject> entityWithGuid(const std::string& guid, const std::string& entityName);
    // Deletes from the context; nothing is saved.
    void deleteObject(const std::shared_ptr<NSManagedObject>& object);
    // Saves the context; a failure ends the process (fatalStoreError).
    bool save();

private:
    bool openStore(NSError* error);

    std::shared_ptr<NSManagedObjectContext> _managedObjectContext;
    std::shared_ptr<NSManagedObjectModel> _managedObjectModel;
    std::shared_ptr<NSPersistentStoreCoordinator> _persistentStoreCoordinator;
    std::string _path;
    // Whether a failure to open ends the process (the shared manager) or is
    // left to the caller.
    bool _fatalOnOpenFailure = false;
    bool _openFailed = false;
    Access _access = Access::ReadWrite;
};
