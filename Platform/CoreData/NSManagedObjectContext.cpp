/*
 * Tracks the objects of one context and moves their changes to and from the SQLite store. Every
 * live object is registered weakly by ID, while unsaved inserts, updates and deletes are held
 * strongly in three maps until save or rollback. Edits set bits in each object's `_pending` and
 * join three queues, which `processPendingChanges` turns into one ObjectsDidChange post per main
 * run loop turn. Fetches reuse registered objects, and when unsaved changes touch the fetched
 * entity they add, filter and re-sort those objects in memory. `save` writes the three maps and
 * posts DidSave, which another context applies through
 * `mergeChangesFromContextDidSaveNotification`; `save`, merge and `rollback` each flush the queued
 * announcements first.
 */
#include "Platform/CoreData/NSManagedObjectContext.h"

#include "Platform/CoreData/SQLiteStore.h"

#include <algorithm>
#include <stdexcept>

NSManagedObjectContext::NSManagedObjectContext()
{
    // The releases run on the main thread: a context of another thread
    // keeps its own sweeps only.
    if (NSRunLoop::mainRunLoop().isMainThread())
        _memoryRelease = std::make_unique<MemoryRelease>([this] { sweepRegistered(); });
}

// Cancelling the scheduled batch spares a run loop call that would find the context gone. Objects
// that outlive the context get a null back reference, so `valueAtIndex` returns whatever `_values`
// holds instead of calling into a destroyed context to load a value.
NSManagedObjectContext::~NSManagedObjectContext()
{
    if (_pendingCall)
        NSRunLoop::mainRunLoop().cancel(_pendingCall);
    _registered.forEach([](const NSManagedObjectID&, const std::weak_ptr<NSManagedObject>& weak) {
        if (auto object = weak.lock())
            object->_context = nullptr;
    });
}

void NSManagedObjectContext::setPersistentStoreCoordinator(std::shared_ptr<NSPersistentStoreCoordinator> coordinator)
{
    _coordinator = std::move(coordinator);
}

// Throws rather than reporting through NSError. The fetch paths call `entityForRequest` first, so
// they report a missing store as an error before they ever get here.
SQLiteStore& NSManagedObjectContext::store() const
{
    if (!_coordinator || !_coordinator->store())
        throw std::invalid_argument("the context has no persistent store");
    return *_coordinator->store();
}

std::shared_ptr<NSManagedObject> NSManagedObjectContext::registeredObject(const NSManagedObjectID& objectID) const
{
    return _registered.lock(objectID);
}

// The primary key is taken from the store at once, so the object's ID is final before any save.
// The context registers the object weakly and holds it strongly in `_inserted` until save,
// rollback or delete. Its insert bit puts it in the next ObjectsDidChange batch.
std::shared_ptr<NSManagedObject> NSManagedObjectContext::insertNewObjectForEntityForName(const std::string& entityName)
{
    SQLiteStore& sqlite = store();
    const NSEntityDescription* entity = _coordinator->managedObjectModel()->entityNamed(entityName);
    if (!entity)
        throw std::invalid_argument("no entity named " + entityName + " in the model");
    NSManagedObjectID objectID(entity, sqlite.allocatePrimaryKey(*entity), &sqlite);
    auto object = std::make_shared<NSManagedObject>(*entity, this, objectID);
    object->_inserted = true;
    object->_pending |= NSManagedObject::PendingInsert;
    _registered.set(objectID, object);
    _inserted[objectID] = object;
    _pendingInserted.push_back(object);
    schedulePendingChanges();
    return object;
}

// Null objects, objects of another context and objects already deleted are ignored. The update bit
// is cleared so one batch never lists an object as both updated and deleted.
void NSManagedObjectContext::deleteObject(const std::shared_ptr<NSManagedObject>& object)
{
    if (!object || object->_context != this || object->_deleted)
        return;
    const NSManagedObjectID& objectID = object->objectID();
    object->_pending &= static_cast<std::uint8_t>(~NSManagedObject::PendingUpdate);
    // An unsaved insert is simply forgotten, since the store never held it. With `_context`
    // cleared, a second delete of it stops at the first check.
    if (object->_inserted) {
        _inserted.erase(objectID);
        _registered.erase(objectID);
        object->_inserted = false;
        object->_context = nullptr;
        // Observers that never heard of the insert will not hear of it now,
        // but they still hear of the delete: a fetch made since (which
        // returns unsaved inserts) may hold the record, and an observer
        // that does not simply has nothing to take out.
        object->_pending &= static_cast<std::uint8_t>(~NSManagedObject::PendingInsert);
    } else {
        // Its `_changes` are kept, so rollback can still restore the values it had before
        // deletion.
        object->_deleted = true;
        _updated.erase(objectID);
        _deleted[objectID] = object;
    }
    // Example: an insert and a delete in the same turn leave only the delete bit, so the batch
    // lists the object under deleted alone.
    object->_pending |= NSManagedObject::PendingDelete;
    _pendingDeleted.push_back(object);
    schedulePendingChanges();
}

// Records an edit so it is saved and announced. A deleted object is neither saved nor announced
// again.
void NSManagedObjectContext::objectDidChange(NSManagedObject& object, int index)
{
    if (object._deleted)
        return;
    // Its insert scheduled the announcement of the batch it is in.
    if (object.awaitsInsertNotice())
        return;
    auto strong = object.self<NSManagedObject>();
    // An inserted object is saved whole; its edits only need announcing.
    if (!object._inserted)
        _updated[object.objectID()] = strong;
    // The bit check queues an object in `_pendingUpdated` at most once per batch, however many
    // attributes change.
    if (!(object._pending & (NSManagedObject::PendingUpdate | NSManagedObject::PendingInsert))) {
        object._pending |= NSManagedObject::PendingUpdate;
        _pendingUpdated.push_back(strong);
    }
    schedulePendingChanges();
}

// Returns false when there is no store, when the object is an unsaved insert (the store has no row
// for it), or when the store returns nothing. On success the value is kept and marked loaded, so
// later reads skip the store.
bool NSManagedObjectContext::loadValue(const NSManagedObject& object, int index) const
{
    if (!_coordinator || !_coordinator->store() || object._inserted)
        return false;
    auto value = _coordinator->store()->loadAttribute(object.entity(), object.objectID().primaryKey(), index);
    if (!value)
        return false;
    auto i = static_cast<size_t>(index);
    object._values[i] = std::move(*value);
    object._loaded.set(i, true);
    return true;
}

// Coalesces: while a call is scheduled, further changes join the same batch. The callback captures
// the context weakly, so a waiting batch does not keep it alive. Zeroing `_pendingCall` before
// processing lets observers' own edits schedule a fresh batch.
void NSManagedObjectContext::schedulePendingChanges()
{
    auto& loop = NSRunLoop::mainRunLoop();
    if (_pendingCall && loop.isScheduled(_pendingCall))
        return;
    std::weak_ptr<NSObject> weak = weak_from_this();
    _pendingCall = loop.scheduleAfter(0, [weak] {
        if (auto strong = std::static_pointer_cast<NSManagedObjectContext>(weak.lock())) {
            strong->_pendingCall = 0;
            strong->processPendingChanges();
        }
    });
}

void NSManagedObjectContext::post(const char* name, NSManagedObjectArray inserted, NSManagedObjectArray updated,
    NSManagedObjectArray deleted)
{
    // A batch whose objects all lost their bits before collection posts nothing.
    if (inserted.empty() && updated.empty() && deleted.empty())
        return;
    // The observers may drop their last reference to this context.
    auto strong = weak_from_this().lock();
    // Emplaced: a braced list would copy each array (and count every
    // reference in it up and down again).
    NSUserInfo info;
    info.emplace(NSInsertedObjectsKey, std::move(inserted));
    info.emplace(NSUpdatedObjectsKey, std::move(updated));
    info.emplace(NSDeletedObjectsKey, std::move(deleted));
    NSNotificationCenter::defaultCenter().postNotificationName(name, strong, std::move(info));
}

// Each queue is filtered by its bit, which is cleared as the object is taken. An object whose bit
// was dropped meanwhile, or that appears twice, is listed at most once. The queues are always
// emptied.
void NSManagedObjectContext::processPendingChanges()
{
    NSManagedObjectArray inserted, updated, deleted;
    auto collect = [](NSManagedObjectArray& pending, NSManagedObjectArray& out, std::uint8_t bit) {
        for (auto& object : pending) {
            if (object->_pending & bit) {
                object->_pending &= static_cast<std::uint8_t>(~bit);
                out.push_back(object);
            }
        }
        pending.clear();
    };
    collect(_pendingInserted, inserted, NSManagedObject::PendingInsert);
    collect(_pendingUpdated, updated, NSManagedObject::PendingUpdate);
    collect(_pendingDeleted, deleted, NSManagedObject::PendingDelete);
    post(NSManagedObjectContextObjectsDidChangeNotification, std::move(inserted), std::move(updated),
        std::move(deleted));
}

// Returns the one object this context keeps for the row's ID, creating it if needed. Returns null
// only when a key-only row's record is no longer in the store.
std::shared_ptr<NSManagedObject> NSManagedObjectContext::objectForRow(SQLiteStore::Row& row)
{
    // The object the store was told of is still held by whoever held it
    // then: nothing runs between the fetch and here that could let it go.
    if (row.known)
        return std::static_pointer_cast<NSManagedObject>(row.known->shared_from_this());
    NSManagedObjectID objectID(row.entity, row.primaryKey, &store());
    if (auto existing = registeredObject(objectID))
        return existing;
    // A row read as key only: a new record among many known ones, or one
    // skipped as known whose object has gone since.
    if (row.keyOnly) {
        auto full = store().fetchRow(*row.entity, row.primaryKey);
        if (!full)
            return nullptr;
        // The full row replaces the key-only one, so the values, mask and version below come from
        // the store.
        row = std::move(*full);
    }
    auto object = std::make_shared<NSManagedObject>(*row.entity, this, objectID);
    object->_values = std::move(row.values);
    object->_loaded = std::move(row.loaded);
    object->_version = row.version;
    _registered.set(objectID, object);
    // Forget records nobody holds any more once the map has doubled since
    // the last sweep: a fetch of many records that are all still held must
    // not walk the whole map again every few thousand.
    if (_registered.size() >= _sweepAt)
        sweepRegistered();
    return object;
}

void NSManagedObjectContext::sweepRegistered()
{
    _registered.eraseExpired();
    _sweepAt = std::max<std::size_t>(kFirstSweep, 2 * _registered.size());
}

namespace {

// With subentities, the object's entity may be the given one or any kind of it. Otherwise it must
// be the very same description, compared by address.
bool entityMatches(const NSManagedObject& object, const NSEntityDescription& entity, bool subentities)
{
    return subentities ? object.entity().isKindOfEntity(entity) : &object.entity() == &entity;
}

} // namespace

// No entity is given, so every comparison looks its keys up by name.
bool NSFetchRequestSortsBefore(const NSManagedObject& a, const NSManagedObject& b,
    const std::vector<NSSortDescriptor>& sort)
{
    return NSFetchRequestOrder(sort, nullptr)(a, b);
}

// Resolves each sort key to an attribute index of `entity` once. The index is -1 when there is no
// entity or the entity lacks the key.
NSFetchRequestOrder::NSFetchRequestOrder(const std::vector<NSSortDescriptor>& sortDescriptors,
    const NSEntityDescription* entity)
    : _sortDescriptors(sortDescriptors)
    , _entity(entity)
{
    _indices.reserve(sortDescriptors.size());
    for (auto& descriptor : sortDescriptors)
        _indices.push_back(entity ? entity->indexOfAttribute(descriptor.key) : -1);
}

// Precomputed indices are used only when both objects are of the order's entity or a kind of it.
// The first descriptor that tells the objects apart decides. Example: for title ascending, "A"
// against "B" compares below 0 and returns true; descending returns false. If every key ties, the
// lower primary key comes first, e.g. 3 before 7.
bool NSFetchRequestOrder::operator()(const NSManagedObject& a, const NSManagedObject& b) const
{
    auto resolved = [this](const NSManagedObject& object) {
        return _entity && (&object.entity() == _entity || object.entity().isKindOfEntity(*_entity));
    };
    const bool fast = resolved(a) && resolved(b);
    for (size_t i = 0; i < _sortDescriptors.size(); ++i) {
        const NSSortDescriptor& descriptor = _sortDescriptors[i];
        // A key the entity lacks goes by name, which throws as the platform
        // raises for an unknown key.
        const int index = fast ? _indices[i] : -1;
        int order = index >= 0
            ? compareAttributeValues(a.primitiveValueAtIndex(index), b.primitiveValueAtIndex(index))
            : compareAttributeValues(a.primitiveValueForKey(descriptor.key), b.primitiveValueForKey(descriptor.key));
        if (order != 0)
            return descriptor.ascending ? order < 0 : order > 0;
    }
    return a.objectID().primaryKey() < b.objectID().primaryKey();
}

// Both failures return null and fill `error`, and neither throws.
const NSEntityDescription* NSManagedObjectContext::entityForRequest(const NSFetchRequest& request, NSError* error) const
{
    if (!_coordinator || !_coordinator->store()) {
        setError(error, NSCocoaErrorDomain, NSPersistentStoreOperationError, "The context has no persistent store");
        return nullptr;
    }
    const NSEntityDescription* entity = _coordinator->managedObjectModel()->entityNamed(request.entityName());
    if (!entity) {
        setError(error, NSCocoaErrorDomain, NSPersistentStoreOperationError,
            "No entity named " + request.entityName() + " in the model");
    }
    return entity;
}

// Tells whether the store alone can answer a fetch of `entity`: any unsaved insert, update or
// delete of a matching object means it cannot.
bool NSManagedObjectContext::hasChangesOfEntity(const NSEntityDescription& entity, bool subentities) const
{
    auto touches = [&](auto& objects) {
        return std::any_of(objects.begin(), objects.end(),
            [&](auto& entry) { return entityMatches(*entry.second, entity, subentities); });
    };
    return touches(_inserted) || touches(_updated) || touches(_deleted);
}

// Reads every key the request matches.
bool NSManagedObjectContext::executeKeyFetchRequest(const NSFetchRequest& request, NSError* error, bool& failed,
    const std::function<void(NSFetchedRecordKey&&)>& sink)
{
    return keyFetch(request, error, failed, sink, 0, nullptr);
}

// Reads only the first `limit` keys, and reports through `total` how many records match.
bool NSManagedObjectContext::executeKeyFetchRequest(const NSFetchRequest& request, NSError* error, bool& failed,
    const std::function<void(NSFetchedRecordKey&&)>& sink, std::size_t limit, std::size_t& total)
{
    return keyFetch(request, error, failed, sink, limit, &total);
}

// There are three outcomes. Returns true once the keys have gone to `sink`. Returns false with
// `failed` set on an error. Returns false with `failed` clear when unsaved changes touch the
// entity, in which case the caller must fetch objects instead.
bool NSManagedObjectContext::keyFetch(const NSFetchRequest& request, NSError* error, bool& failed,
    const std::function<void(NSFetchedRecordKey&&)>& sink, std::size_t limit, std::size_t* total)
{
    failed = false;
    const NSEntityDescription* entity = entityForRequest(request, error);
    if (!entity) {
        failed = true;
        return false;
    }
    if (hasChangesOfEntity(*entity, request.includesSubentities()))
        return false;
    if (!total) {
        failed = !readKeys(request, *entity, error, sink, std::nullopt);
        return !failed;
    }
    // Both on this thread, between saves (only this thread saves): the
    // count and the keys agree.
    auto count = store().count(request, *entity, error);
    // When the count fails, the keys are not read at all. `total` is set only from a successful
    // count.
    failed = !count || !readKeys(request, *entity, error, sink, std::pair<std::size_t, std::size_t>(0, limit));
    if (count)
        *total = *count;
    return !failed;
}

// Unlike `keyFetch`, this path does not look at unsaved changes: it reads only what the store
// holds, starting at `offset`.
bool NSManagedObjectContext::fetchStoredKeys(const NSFetchRequest& request, std::size_t offset, NSError* error,
    const std::function<void(NSFetchedRecordKey&&)>& sink)
{
    const NSEntityDescription* entity = entityForRequest(request, error);
    return entity && readKeys(request, *entity, error, sink, std::pair<std::size_t, std::size_t>(offset, 0));
}

// Without a window the store returns every key. Each sorted key becomes an object ID in this store
// and goes to the sink with its sort values.
bool NSManagedObjectContext::readKeys(const NSFetchRequest& request, const NSEntityDescription& entity,
    NSError* error, const std::function<void(NSFetchedRecordKey&&)>& sink,
    std::optional<std::pair<std::size_t, std::size_t>> window)
{
    SQLiteStore& sqlite = store();
    std::optional<SQLiteStore::Window> part;
    if (window)
        part = SQLiteStore::Window { window->first, window->second };
    return sqlite.fetchSortedKeys(
        request, entity, error,
        [&](SQLiteStore::SortedKey&& key) {
            sink({ NSManagedObjectID(key.entity, key.primaryKey, &sqlite), std::move(key.sortValues) });
        },
        part);
}

// The function travels on as a weak reference, so its lifetime stays with the caller that holds
// it.
void NSManagedObjectContext::callBeforeNextSave(std::weak_ptr<const std::function<void()>> call)
{
    store().callBeforeNextSave(std::move(call));
}

// The result lines up with `objectIDs`, with null for each ID that cannot be found. Registered
// objects are used first. IDs with no entity or from another store stay null, and the rest are
// read in one call to `fetchRows`.
NSManagedObjectArray NSManagedObjectContext::objectsWithIDs(const std::vector<NSManagedObjectID>& objectIDs)
{
    NSManagedObjectArray objects(objectIDs.size());
    std::vector<std::int64_t> missing;
    const NSEntityDescription* table = nullptr;
    for (size_t i = 0; i < objectIDs.size(); ++i) {
        if ((objects[i] = registeredObject(objectIDs[i])))
            continue;
        if (!objectIDs[i].entity() || objectIDs[i].persistentStore() != &store())
            continue;
        table = objectIDs[i].entity();
        missing.push_back(objectIDs[i].primaryKey());
    }
    if (missing.empty())
        return objects;
    auto rows = store().fetchRows(*table, missing);
    // If the read fails, the objects found so far are returned and the others stay null.
    if (!rows)
        return objects;
    std::unordered_map<std::int64_t, SQLiteStore::Row*> byKey;
    for (auto& row : *rows)
        byKey[row.primaryKey] = &row;
    for (size_t i = 0; i < objectIDs.size(); ++i) {
        if (objects[i])
            continue;
        if (auto found = byKey.find(objectIDs[i].primaryKey()); found != byKey.end())
            objects[i] = objectForRow(*found->second);
    }
    return objects;
}

// The store answers first. When unsaved changes touch the entity (`pending`), the store's stale
// rows for records updated or deleted here are dropped, and the unsaved inserts and updates are
// then added back by their current values.
std::optional<NSManagedObjectArray> NSManagedObjectContext::executeFetchRequest(const NSFetchRequest& request,
    NSError* error)
{
    const NSEntityDescription* entity = entityForRequest(request, error);
    if (!entity)
        return std::nullopt;
    bool subentities = request.includesSubentities();
    bool pending = hasChangesOfEntity(*entity, subentities);

    SQLiteStore& sqlite = store();
    // Lets the store recognise records this context already holds, so it can hand back their
    // objects instead of reading them again.
    auto held = [&](const NSEntityDescription& kind, std::int64_t key) {
        return registeredObject(NSManagedObjectID(&kind, key, &sqlite)).get();
    };
    auto changedHere = [&](const NSEntityDescription& kind, std::int64_t key) {
        NSManagedObjectID objectID(&kind, key, &sqlite);
        return pending && (_deleted.count(objectID) || _updated.count(objectID));
    };
    NSManagedObjectArray result;
    // A column fetched again: the store names the records, and only the few
    // this context does not hold yet are read whole.
    bool failed = false;
    // A null result with `failed` clear means the key path does not apply, and the full row fetch
    // below is used instead.
    if (auto keys = sqlite.fetchKeys(request, *entity, !pending, error, failed, held)) {
        result.reserve(keys->size());
        for (auto& key : *keys) {
            if (changedHere(*key.entity, key.primaryKey))
                continue;
            SQLiteStore::Row row;
            row.entity = key.entity;
            row.primaryKey = key.primaryKey;
            row.keyOnly = true;
            row.known = key.known;
            if (auto object = objectForRow(row))
                result.push_back(std::move(object));
        }
    } else if (failed) {
        return std::nullopt;
    } else {
        auto rows = sqlite.fetch(request, *entity, !pending, error, held);
        if (!rows)
            return std::nullopt;
        result.reserve(rows->size());
        for (auto& row : *rows) {
            if (changedHere(*row.entity, row.primaryKey))
                continue;
            if (auto object = objectForRow(row))
                result.push_back(std::move(object));
        }
    }
    if (!pending)
        return result;

    // Unsaved objects are judged by their current values.
    try {
        // An updated object that no longer matches the predicate drops out of the result, because
        // its stored row was skipped above.
        for (auto* changed : { &_inserted, &_updated }) {
            for (auto& [id, object] : *changed) {
                if (entityMatches(*object, *entity, subentities)
                    && (!request.predicate() || request.predicate()->evaluateWithObject(*object)))
                    result.push_back(object);
            }
        }
        NSFetchRequestOrder order(request.sortDescriptors(), entity);
        // A predicate or sort key the entity lacks throws `std::invalid_argument`, which is
        // reported below as a fetch error.
        std::stable_sort(result.begin(), result.end(), [&](auto& a, auto& b) { return order(*a, *b); });
    } catch (const std::invalid_argument& e) {
        setError(error, NSCocoaErrorDomain, NSPersistentStoreOperationError, e.what());
        return std::nullopt;
    }
    // A fetch limit of 0 means no limit. Example: 10 stored rows plus 2 matching inserts with a
    // limit of 10 keep the first 10 after sorting.
    if (request.fetchLimit() > 0 && result.size() > request.fetchLimit())
        result.resize(request.fetchLimit());
    return result;
}

std::optional<std::size_t> NSManagedObjectContext::countForFetchRequest(const NSFetchRequest& request, NSError* error)
{
    const NSEntityDescription* entity = entityForRequest(request, error);
    if (!entity)
        return std::nullopt;
    // Any unsaved change at all, even of another entity, sends the count through a full fetch.
    if (_inserted.empty() && _updated.empty() && _deleted.empty())
        return store().count(request, *entity, error);
    auto objects = executeFetchRequest(request, error);
    if (!objects)
        return std::nullopt;
    return objects->size();
}

// A registered object comes back without a read. Otherwise the ID must belong to this context's
// store and name an entity. The row is then read and made live here.
std::shared_ptr<NSManagedObject> NSManagedObjectContext::existingObjectWithID(const NSManagedObjectID& objectID,
    NSError* error)
{
    if (auto object = registeredObject(objectID))
        return object;
    if (!_coordinator || !_coordinator->store() || objectID.persistentStore() != _coordinator->store()
        || !objectID.entity()) {
        setError(error, NSCocoaErrorDomain, NSPersistentStoreOperationError, "The record is not in this context's store");
        return nullptr;
    }
    auto row = store().fetchRow(*objectID.entity(), objectID.primaryKey());
    if (!row) {
        setError(error, NSCocoaErrorDomain, NSPersistentStoreOperationError, "The record does not exist");
        return nullptr;
    }
    return objectForRow(*row);
}

bool NSManagedObjectContext::hasChanges() const
{
    return !_inserted.empty() || !_updated.empty() || !_deleted.empty();
}

namespace {
// Gives a fixed order: by root entity name, with a missing root first, then by primary key.
// Example: Note 5, Task 2, Note 3 become Note 3, Note 5, Task 2.
NSManagedObjectArray sortedByKey(const NSObjectIDTable<std::shared_ptr<NSManagedObject>>& objects)
{
    // The keys are read out once, from the records' IDs: comparing through
    // the objects would visit each of them again and again while sorting
    // thousands.
    struct Keyed {
        const NSEntityDescription* root;
        std::int64_t primaryKey;
        // Points into `objects`, which stays unchanged while this function runs.
        const std::shared_ptr<NSManagedObject>* object;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(objects.size());
    for (auto& [id, object] : objects)
        keyed.push_back({ id.entity() ? &id.entity()->rootEntity() : nullptr, id.primaryKey(), &object });
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.root != b.root)
            return !a.root || (b.root && a.root->name() < b.root->name());
        return a.primaryKey < b.primaryKey;
    });
    NSManagedObjectArray result;
    result.reserve(keyed.size());
    for (auto& entry : keyed)
        result.push_back(*entry.object);
    return result;
}
} // namespace

NSManagedObjectArray NSManagedObjectContext::insertedObjects() const
{
    return sortedByKey(_inserted);
}

NSManagedObjectArray NSManagedObjectContext::updatedObjects() const
{
    return sortedByKey(_updated);
}

NSManagedObjectArray NSManagedObjectContext::deletedObjects() const
{
    return sortedByKey(_deleted);
}

// Flushing first means observers hear of the last edits in ObjectsDidChange before DidSave. With
// nothing to save, this succeeds even without a store.
bool NSManagedObjectContext::save(NSError* error)
{
    processPendingChanges();
    if (!hasChanges())
        return true;
    if (!_coordinator || !_coordinator->store()) {
        setError(error, NSCocoaErrorDomain, NSPersistentStoreSaveError, "The context has no persistent store");
        return false;
    }
    NSManagedObjectArray inserted = insertedObjects();
    NSManagedObjectArray updated = updatedObjects();
    NSManagedObjectArray deleted = deletedObjects();

    std::vector<SQLiteStore::Insert> inserts;
    // The arrays hold each object strongly, so these pointers into `_values` stay valid through
    // the store's save.
    for (auto& object : inserted)
        inserts.push_back({ &object->entity(), object->objectID().primaryKey(), &object->_values });
    std::vector<SQLiteStore::Update> updates;
    for (auto& object : updated) {
        // Carries the record's version from its last save or fetch, along with only the changed
        // attributes.
        SQLiteStore::Update update { &object->entity(), object->objectID().primaryKey(), object->_version, {} };
        for (auto& change : object->_changes)
            update.changes.emplace_back(change.index, &object->_values[static_cast<size_t>(change.index)]);
        updates.push_back(std::move(update));
    }
    std::vector<SQLiteStore::Delete> deletes;
    for (auto& object : deleted)
        deletes.push_back({ &object->entity(), object->objectID().primaryKey() });

    // On failure nothing is reset: the changes stay, ready for another save or a rollback.
    if (!store().save(inserts, updates, deletes, error))
        return false;

    // Large binary values go back to the store once written, as fetched
    // ones start: they load again when read, and a save of many
    // attachments (a restore) does not keep their bytes twice in memory.
    auto unloadBinaryValues = [](NSManagedObject& object) {
        const auto& properties = object.entity().properties();
        for (size_t i = 0; i < properties.size(); ++i) {
            if (properties[i].attributeType == NSAttributeType::Binary && object._loaded[i]) {
                object._values[i] = NSAttributeValue();
                object._loaded.set(i, false);
            }
        }
    };
    // What each record holds is now what the store holds.
    for (auto& object : inserted) {
        object->_inserted = false;
        unloadBinaryValues(*object);
        // Versions follow the store's change count: 1 for a new record, plus one for each saved
        // update.
        object->_version = 1;
    }
    for (auto& object : updated) {
        object->_changes.clear();
        unloadBinaryValues(*object);
        object->_version += 1;
    }
    // Deleted objects leave the context entirely: they are detached and unregistered.
    for (auto& object : deleted) {
        object->_deleted = false;
        object->_changes.clear();
        object->_context = nullptr;
        _registered.erase(object->objectID());
    }
    _inserted.clear();
    _updated.clear();
    _deleted.clear();
    post(NSManagedObjectContextDidSaveNotification, std::move(inserted), std::move(updated), std::move(deleted));
    return true;
}

// Makes a live copy here of an object another context saved, using its committed values so that
// context's later edits are not taken in.
std::shared_ptr<NSManagedObject> NSManagedObjectContext::adopt(const NSManagedObject& saved)
{
    auto object = std::make_shared<NSManagedObject>(saved.entity(), this, saved.objectID());
    object->_values = saved.committedValues();
    object->_loaded = saved._loaded;
    object->_version = saved._version;
    _registered.set(object->objectID(), object);
    return object;
}

// Each changed attribute gets the saved value as its committed value, read from the store if
// `saved` has not loaded it. Every unchanged attribute takes the saved value and loaded state, and
// the version follows.
void NSManagedObjectContext::refresh(NSManagedObject& object, const NSManagedObject& saved)
{
    // A local change stays, but what it replaced is now the saved value: a
    // rollback goes back to what the store holds, not to what it held
    // before the other context saved.
    for (auto& change : object._changes) {
        const auto i = static_cast<size_t>(change.index);
        if (saved._loaded[i])
            change.committed = saved.committedValueAtIndex(change.index);
        else if (auto value = store().loadAttribute(object.entity(), object.objectID().primaryKey(), change.index))
            change.committed = std::move(*value);
    }
    for (size_t i = 0; i < object._values.size(); ++i) {
        if (object.isChanged(static_cast<int>(i)))
            continue;
        object._values[i] = saved.committedValueAtIndex(static_cast<int>(i));
        object._loaded.set(i, saved._loaded[i]);
    }
    object._version = saved._version;
}

// Objects of other stores are ignored. Flushing first keeps this context's own edits in a batch of
// their own, apart from the merged changes.
void NSManagedObjectContext::mergeChangesFromContextDidSaveNotification(const NSNotification& notification)
{
    if (!_coordinator || !_coordinator->store())
        return;
    processPendingChanges();
    const void* ours = _coordinator->store();
    auto list = [&](const char* key) {
        const NSManagedObjectArray* objects = notification.value<NSManagedObjectArray>(key);
        return objects ? *objects : NSManagedObjectArray();
    };
    NSManagedObjectArray inserted, updated, deleted;
    // A record changed elsewhere becomes live here even when this context
    // had not met it, so observers can see it start matching their filter.
    auto bringIn = [&](const char* key, NSManagedObjectArray& fresh) {
        for (auto& saved : list(key)) {
            if (!saved || saved->objectID().persistentStore() != ours)
                continue;
            // A record this context already holds is refreshed and announced as updated. A record
            // it has not met is adopted and listed under the same key it came in under.
            if (auto existing = registeredObject(saved->objectID())) {
                refresh(*existing, *saved);
                // Deleted here and not yet saved: it stays gone for observers.
                if (!existing->_deleted)
                    updated.push_back(existing);
            } else {
                fresh.push_back(adopt(*saved));
            }
        }
    };
    bringIn(NSInsertedObjectsKey, inserted);
    bringIn(NSUpdatedObjectsKey, updated);
    for (auto& saved : list(NSDeletedObjectsKey)) {
        if (!saved || saved->objectID().persistentStore() != ours)
            continue;
        // The record is gone from the store, so local edits and a pending local delete are
        // dropped. The object is detached and announced as deleted.
        if (auto existing = registeredObject(saved->objectID())) {
            _registered.erase(existing->objectID());
            _updated.erase(existing->objectID());
            _deleted.erase(existing->objectID());
            existing->_deleted = false;
            existing->_changes.clear();
            existing->_pending = 0;
            existing->_context = nullptr;
            deleted.push_back(existing);
        } else {
            // Not live here, but observers may list the record without
            // having read it (a fetched-results row not shown yet): they
            // hear of it through a copy that belongs to no context.
            auto gone = std::make_shared<NSManagedObject>(saved->entity(), nullptr, saved->objectID());
            gone->_values = saved->committedValues();
            gone->_loaded = saved->_loaded;
            deleted.push_back(gone);
        }
    }
    post(NSManagedObjectContextObjectsDidChangeNotification, std::move(inserted), std::move(updated),
        std::move(deleted));
}

// Each unsaved insert is detached and announced as deleted. Updated objects get their old values
// back. Deleted objects are restored and announced as inserted, because they reappear for
// observers.
void NSManagedObjectContext::rollback()
{
    processPendingChanges();
    NSManagedObjectArray inserted, updated, deleted;
    for (auto& object : insertedObjects()) {
        _registered.erase(object->objectID());
        object->_inserted = false;
        object->_context = nullptr;
        deleted.push_back(object);
    }
    for (auto& object : updatedObjects()) {
        object->revertChanges();
        updated.push_back(object);
    }
    for (auto& object : deletedObjects()) {
        object->revertChanges();
        object->_deleted = false;
        inserted.push_back(object);
    }
    _inserted.clear();
    _updated.clear();
    _deleted.clear();
    post(NSManagedObjectContextObjectsDidChangeNotification, std::move(inserted), std::move(updated),
        std::move(deleted));
}
