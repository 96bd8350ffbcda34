/*
 * Builds the application's store stack and decides what a store failure does. The shared manager
 * is made lazily by shareCoreObjectMgr and kept in a function-local static. Its model, coordinator
 * and context are each created on first use: managedObjectContext asks persistentStoreCoordinator,
 * which opens the store through openStore. Failures that cannot be recovered go to
 * fatalStoreError, which calls an installed handler, or else logs, shows the reason through the
 * presenter and exits. A ProcessReset clears the shared manager and the handler together.
 */
#include "Classes/Core/CoreObjectMgr.h"

#include "Classes/Core/Util.h"
#include "Classes/Core/ZUMIModel.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/ProcessReset.h"

#include <cstdio>
#include <cstdlib>

namespace {

// On a process reset this forgets the shared manager and removes any installed handler, so the
// next fatal error exits again.
const ProcessReset sharedStore([] {
    CoreObjectMgr::resetShared();
    setFatalStoreErrorHandler(nullptr);
});


// Function-local statics are built on their first call, so they exist whenever they are reached,
// whatever order the file-scope objects here are initialised in.
FatalStoreErrorHandler& fatalHandler()
{
    static FatalStoreErrorHandler handler;
    return handler;
}

FatalStoreErrorHandler& fatalPresenter()
{
    static FatalStoreErrorHandler presenter;
    return presenter;
}

std::shared_ptr<CoreObjectMgr>& sharedManager()
{
    static std::shared_ptr<CoreObjectMgr> manager;
    return manager;
}

} // namespace

void fatalStoreError(const std::string& reason)
{
    // An installed handler replaces logging, the presenter and the exit entirely. When it returns,
    // fatalStoreError returns too and the caller goes on.
    if (auto& handler = fatalHandler()) {
        handler(reason);
        return;
    }
    logMessage(LogLevel::Error, "Unresolved store error: %s", reason.c_str());
    // The message is flushed before the presenter, which may block, and before the exit.
    std::fflush(stderr);
    if (auto& presenter = fatalPresenter())
        presenter(reason);
    // A status of -1 reaches a POSIX parent as 255.
    std::exit(-1);
}

void setFatalStoreErrorHandler(FatalStoreErrorHandler handler)
{
    fatalHandler() = std::move(handler);
}

void setFatalStoreErrorPresenter(FatalStoreErrorHandler presenter)
{
    fatalPresenter() = std::move(presenter);
}

std::shared_ptr<NSManagedObjectModel> ZUMIManagedObjectModel()
{
    using T = NSAttributeType;
    auto model = NSManagedObjectModel::make();
    // Task is the base entity. TodayTask, UnsolvedTask and DoneTask name it as their parent
    // further down and inherit these attributes.
    model->addEntity(Entity::Task,
        {
            { TaskKey::remindertime, T::Date },
            { TaskKey::sound, T::String },
            { TaskKey::note, T::String },
            { TaskKey::map, T::String },
            { TaskKey::userid, T::String },
            { TaskKey::drawing, T::String },
            { TaskKey::time, T::Date },
            { TaskKey::modifiedtime, T::Date },
            { TaskKey::priority, T::Integer32 },
            { TaskKey::reminderrepeat, T::Integer64 },
            { TaskKey::image, T::String },
            { TaskKey::expanded, T::Integer32 },
            { TaskKey::guid, T::String },
            { TaskKey::list, T::String },
            { TaskKey::reminder, T::Boolean },
            { TaskKey::due, T::Integer32 },
            { TaskKey::content, T::String },
        });
    // The columns fetch a list's tasks by priority, then time, newest first;
    // the expiry pass goes through the horizons the tasks have and reads
    // the tasks of each older than it. The reminder passes at launch and
    // exit look for tasks with a reminder time (past ones, or any), which
    // the reminder index finds without reading the tasks that never had
    // one; the reminder rides along in both indexes so neither pass reads
    // a task itself.
    model->addFetchIndex(Entity::Task,
        { "list", { { TaskKey::list, true }, { TaskKey::priority, false }, { TaskKey::time, false } } });
    // The columns are due, then time, so one horizon's older tasks form a contiguous range.
    // Reminder and remindertime come last only to be carried along.
    model->addFetchIndex(Entity::Task,
        { "expiry",
            { { TaskKey::due, true }, { TaskKey::time, true }, { TaskKey::reminder, true },
                { TaskKey::remindertime, true } } });
    model->addFetchIndex(Entity::Task, { "reminder", { { TaskKey::remindertime, true }, { TaskKey::reminder, true } } });
    // TodayTask adds lock. UnsolvedTask and DoneTask add no attributes, only a distinct kind.
    model->addEntity(Entity::TodayTask, { { TodayTaskKey::lock, T::Boolean } }, Entity::Task);
    model->addEntity(Entity::UnsolvedTask, {}, Entity::Task);
    model->addEntity(Entity::DoneTask, {}, Entity::Task);
    model->addEntity(
        Entity::HistoryTask, { { HistoryTaskKey::content, T::String }, { HistoryTaskKey::time, T::Date } });
    model->addEntity(Entity::TaskList,
        {
            { TaskListKey::order, T::Integer32 },
            { TaskListKey::candelete, T::Boolean },
            { TaskListKey::type, T::String },
            { TaskListKey::name, T::String },
            { TaskListKey::guid, T::String },
            { TaskListKey::canrename, T::Boolean },
        });
    model->addEntity(Entity::TaskData,
        { { TaskDataKey::guid, T::String }, { TaskDataKey::data, T::Binary }, { TaskDataKey::hashstring, T::String } });
    model->addEntity(Entity::MapData,
        {
            { MapDataKey::address, T::String },
            { MapDataKey::longitude, T::Double },
            { MapDataKey::zoom, T::Float },
            { MapDataKey::latitude, T::Double },
            { MapDataKey::guid, T::String },
            { MapDataKey::maptype, T::String },
        });
    return model;
}

std::shared_ptr<CoreObjectMgr> CoreObjectMgr::shareCoreObjectMgr()
{
    auto documents = Util::applicationDocumentsDirectory();
    // With no Documents folder the path stays empty, and openStore reports its own error instead
    // of opening a file at "/ZUMI.sqlite". The path is worked out on every call but used only on
    // the first.
    std::string path = documents ? *documents + "/" + kStoreFileName : std::string();
    auto& shared = sharedManager();
    if (!shared) {
        shared = std::make_shared<CoreObjectMgr>(path);
        // This is set before any open, which is safe because the store opens lazily on first use.
        shared->_fatalOnOpenFailure = true;
    }
    return shared;
}

std::shared_ptr<CoreObjectMgr> CoreObjectMgr::initWithPath(const std::string& path, NSError* error, Access access)
{
    auto manager = std::make_shared<CoreObjectMgr>(path);
    // _fatalOnOpenFailure stays false here, so a failure reaches the caller as nullptr plus error.
    manager->_access = access;
    if (!manager->openStore(error))
        return nullptr;
    return manager;
}

void CoreObjectMgr::resetShared()
{
    sharedManager().reset();
}

CoreObjectMgr::CoreObjectMgr(std::string path)
    : _path(std::move(path))
{
}

std::shared_ptr<NSManagedObjectModel> CoreObjectMgr::managedObjectModel()
{
    if (!_managedObjectModel)
        _managedObjectModel = ZUMIManagedObjectModel();
    return _managedObjectModel;
}

bool CoreObjectMgr::openStore(NSError* error)
{
    // Once a store is open, calling this again does nothing.
    if (_persistentStoreCoordinator)
        return true;
    NSError failure;
    auto coordinator = NSPersistentStoreCoordinator::make(managedObjectModel());
    // The checked options carry no migration flags, so a store of another model version fails to
    // open instead of being migrated.
    const bool checked = _access == Access::ReadOnlyChecked;
    NSPersistentStoreOptions options = checked
        ? NSPersistentStoreOptions { { NSReadOnlyPersistentStoreOption, true } }
        : NSPersistentStoreOptions { { NSMigratePersistentStoresAutomaticallyOption, true },
              { NSInferMappingModelAutomaticallyOption, true } };
    // For an empty path the call is short-circuited and never made, so the next line supplies the
    // failure.
    bool opened = !_path.empty() && coordinator->addPersistentStoreWithType(NSSQLiteStoreType, _path, options, &failure);
    if (_path.empty())
        failure = NSError { NSCocoaErrorDomain, NSPersistentStoreOpenError, "There is no Documents folder for the store" };
    if (!opened) {
        // This flag stops persistentStoreCoordinator from trying the open again.
        _openFailed = true;
        if (error)
            *error = failure;
        // For the shared manager this normally exits. If a handler returns, the code falls through
        // to return false.
        if (_fatalOnOpenFailure)
            fatalStoreError(failure.localizedDescription());
        return false;
    }
    // The coordinator is kept only when the open succeeds.
    _persistentStoreCoordinator = coordinator;
    return true;
}

std::shared_ptr<NSPersistentStoreCoordinator> CoreObjectMgr::persistentStoreCoordinator()
{
    // A store that failed once is not retried: the shared manager has ended
    // the process by then, and another manager has told its caller.
    if (!_persistentStoreCoordinator && !_openFailed)
        openStore(nullptr);
    return _persistentStoreCoordinator;
}

std::shared_ptr<NSManagedObjectContext> CoreObjectMgr::managedObjectContext()
{
    if (_managedObjectContext)
        return _managedObjectContext;
    // No coordinator means no context. After a failed open every later call returns nullptr,
    // because the coordinator is never retried.
    if (auto coordinator = persistentStoreCoordinator()) {
        _managedObjectContext = NSManagedObjectContext::make();
        _managedObjectContext->setPersistentStoreCoordinator(coordinator);
    }
    return _managedObjectContext;
}

std::shared_ptr<NSManagedObject> CoreObjectMgr::entityWithGuid(const std::string& guid, const std::string& entityName)
{
    auto context = managedObjectContext();
    if (!context)
        return nullptr;
    NSFetchRequest request(entityName);
    // The match is on the guid key only, so duplicates yield whichever record the fetch returns
    // first.
    request.setPredicate(NSPredicate::predicateWithFormat("%K == %@", kGuidKey, guid));
    auto found = context->executeFetchRequest(request);
    // A failed fetch (null) and an empty result both read as no record.
    if (!found || found->empty())
        return nullptr;
    return found->front();
}

void CoreObjectMgr::deleteObject(const std::shared_ptr<NSManagedObject>& object)
{
    if (auto context = managedObjectContext())
        context->deleteObject(object);
}

bool CoreObjectMgr::save()
{
    auto context = managedObjectContext();
    // Without a context this returns false without calling fatalStoreError.
    if (!context)
        return false;
    NSError error;
    if (context->save(&error))
        return true;
    // The return of false is reached only when an installed handler lets execution continue.
    fatalStoreError("The store could not be saved: " + error.localizedDescription());
    return false;
}
