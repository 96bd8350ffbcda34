#pragma once

#include "Platform/CoreData/NSFetchRequest.h"
#include "Platform/CoreData/NSManagedObject.h"
#include "Platform/CoreData/NSManagedObjectRegistry.h"
#include "Platform/CoreData/NSPersistentStoreCoordinator.h"
#include "Platform/Foundation/MemoryRelease.h"
#include "Platform/Foundation/NSError.h"
#include "Platform/Foundation/NSNotificationCenter.h"
#include "Platform/Foundation/NSObject.h"
#include "Platform/Foundation/NSRunLoop.h"

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class SQLiteStore;
struct SQLiteStoreRow;

inline constexpr const char* NSManagedObjectContextDidSaveNotification = "NSManagedObjectContextDidSaveNotification";
inline constexpr const char* NSManagedObjectContextObjectsDidChangeNotification
    = "NSManagedObjectContextObjectsDidChangeNotification";
// userInfo keys of both notifications; each holds an NSManagedObjectArray.
inline constexpr const char* NSInsertedObjectsKey = "inserted";
inline constexpr const char* NSUpdatedObjectsKey = "updated";
inline constexpr const char* NSDeletedObjectsKey = "deleted";

using NSManagedObjectArray = std::vector<std::shared_ptr<NSManagedObject>>;

// A record as a key fetch names it: its ID and the values of the request's
// sort keys.
struct NSFetchedRecordKey {
    NSManagedObjectID objectID;
    std::vector<NSAttributeValue> sortValues;
};

// A scratch pad of records over a coordinator, used on the main thread.
// Each stored record has at most one live object per context. Changes stay
// in the context until save() writes them in one transaction; they are
// announced to observers (fetched-results controllers) in batches, by
// processPendingChanges(), which runs by itself at the end of the run-loop
// turn that made them, and before every save.
class NSManagedObjectContext : public NSObject {
public:
    NSManagedObjectContext();
    ~NSManagedObjectContext() override;
    static std::shared_ptr<NSManagedObjectContext> make() { return std::make_shared<NSManagedObjectContext>(); }

    const std::shared_ptr<NSPersistentStoreCoordinator>& persistentStoreCoordinator() const { return _coordinator; }
    void setPersistentStoreCoordinator(std::shared_ptr<NSPersistentStoreCoordinator> coordinator);

    // A new record of the named entity, inserted into this context. An
    // unknown entity or a context without a store throws
    // std::invalid_argument.
    std::shared_ptr<NSManagedObject> insertNewObjectForEntityForName(const std::string& entityName);
    // Marks the record for deletion at the next save; a record inserted and
    // never saved simply goes.
    void deleteObject(const std::shared_ptr<NSManagedObject>& object);

    // Records matching the request, with this context's unsaved changes
    // applied: inserted ones that match are included, deleted ones left out,
    // changed ones judged by their current values. nullopt on failure.
    // Keep the result in a variable before looping over it: a range-for
    // over *executeFetchRequest(...) would outlive the returned value.
    std::optional<NSManagedObjectArray> executeFetchRequest(const NSFetchRequest& request, NSError* error = nullptr);
    // The records matching the request as keys, in its order, read from
    // the store alone (no record is read whole) and handed to `sink` one
    // by one as they are read. False with `failed` false (and nothing
    // handed over) while this context holds unsaved changes of the
    // request's entity (executeFetchRequest applies those); with `failed`
    // true and the error set when the fetch fails, after which what the
    // sink was given is to be thrown away.
    bool executeKeyFetchRequest(const NSFetchRequest& request, NSError* error, bool& failed,
        const std::function<void(NSFetchedRecordKey&&)>& sink);
    // The same for the first `limit` records only (the request's own limit
    // aside), and how many match in all in `total`.
    bool executeKeyFetchRequest(const NSFetchRequest& request, NSError* error, bool& failed,
        const std::function<void(NSFetchedRecordKey&&)>& sink, std::size_t limit, std::size_t& total);
    // The keys of the records from `offset` on, as the store holds them
    // whatever this context holds unsaved: the rest of a result whose
    // first records a key fetch read while the store has not been saved to
    // since (see callBeforeNextSave). False, with the error set, when the
    // query fails.
    bool fetchStoredKeys(const NSFetchRequest& request, std::size_t offset, NSError* error,
        const std::function<void(NSFetchedRecordKey&&)>& sink);
    // Runs `call` once before the next save of any context writes to this
    // context's store; skipped when it is gone by then.
    void callBeforeNextSave(std::weak_ptr<const std::function<void()>> call);
    // The live objects of records of one table, in the order asked; those
    // this context does not hold yet are read in one query. Null for a
    // record that is no longer stored.
    NSManagedObjectArray objectsWithIDs(const std::vector<NSManagedObjectID>& objectIDs);
    std::optional<std::size_t> countForFetchRequest(const NSFetchRequest& request, NSError* error = nullptr);
    // The live object of a record, read from the store when this context
    // has none yet; nullptr when the record does not exist.
    std::shared_ptr<NSManagedObject> existingObjectWithID(const NSManagedObjectID& objectID, NSError* error = nullptr);

    bool hasChanges() const;
    NSManagedObjectArray insertedObjects() const;
    NSManagedObjectArray updatedObjects() const;
    NSManagedObjectArray deletedObjects() const;

    // Writes every change in one transaction. On failure the store is left
    // as it was, the changes stay in the context and the error says why.
    // On success posts NSManagedObjectContextDidSaveNotification with this
    // context as object and the saved records in userInfo.
    bool save(NSError* error = nullptr);
    void processPendingChanges();
    // Brings the records another context saved into this one: inserted and
    // updated ones become or refresh live objects here (unsaved local edits
    // of other attributes are kept), deleted ones go; observers hear of it
    // as one batch.
    void mergeChangesFromContextDidSaveNotification(const NSNotification& notification);
    // Throws away every unsaved change.
    void rollback();

private:
    friend class NSManagedObjectContextTestAccess;
    // How many records the context keeps an entry for: those with a live
    // object, and those whose object has gone and that no sweep forgot yet.
    std::size_t registeredRecordCount() const { return _registered.size(); }

    friend class NSManagedObject;
    const NSEntityDescription* entityForRequest(const NSFetchRequest& request, NSError* error) const;
    // Whether unsaved changes touch records of the entity (or its sub-entities).
    bool hasChangesOfEntity(const NSEntityDescription& entity, bool subentities) const;
    // Both key fetches: the first `limit` keys and the count in `total`
    // when it is given, else all the keys.
    bool keyFetch(const NSFetchRequest& request, NSError* error, bool& failed,
        const std::function<void(NSFetchedRecordKey&&)>& sink, std::size_t limit, std::size_t* total);
    // Hands the stored keys `window` takes to `sink`; false on failure.
    bool readKeys(const NSFetchRequest& request, const NSEntityDescription& entity, NSError* error,
        const std::function<void(NSFetchedRecordKey&&)>& sink, std::optional<std::pair<std::size_t, std::size_t>> window);
    std::shared_ptr<NSManagedObject> registeredObject(const NSManagedObjectID& objectID) const;
    std::shared_ptr<NSManagedObject> objectForRow(SQLiteStoreRow& row);
    std::shared_ptr<NSManagedObject> adopt(const NSManagedObject& saved);
    void refresh(NSManagedObject& object, const NSManagedObject& saved);
    void post(const char* name, NSManagedObjectArray inserted, NSManagedObjectArray updated,
        NSManagedObjectArray deleted);
    void objectDidChange(NSManagedObject& object, int index);
    bool loadValue(const NSManagedObject& object, int index) const;
    void schedulePendingChanges();
    SQLiteStore& store() const;

    std::shared_ptr<NSPersistentStoreCoordinator> _coordinator;
    // Live objects by record; an object without unsaved changes is held
    // only by whoever uses it.
    NSManagedObjectRegistry _registered;
    // Objects with unsaved changes, held until saved or rolled back.
    NSObjectIDTable<std::shared_ptr<NSManagedObject>> _inserted, _updated, _deleted;
    // Changes made since observers last heard, in the order made.
    NSManagedObjectArray _pendingInserted, _pendingUpdated, _pendingDeleted;
    NSRunLoop::Token _pendingCall = 0;
    static constexpr std::size_t kFirstSweep = 4096;
    std::size_t _sweepAt = kFirstSweep;
    // Forgets the records whose objects are gone and sets the next sweep
    // from what is left.
    void sweepRegistered();
    // A record whose object has gone still holds the object's memory until
    // it is forgotten (the object and its count share one block), and the
    // sweeps above wait for the map to double: after a pass over a whole
    // store that is tens of thousands of them. Swept when the process lets
    // go of what it no longer uses.
    std::unique_ptr<MemoryRelease> _memoryRelease;
};
