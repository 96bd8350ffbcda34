#pragma once

#include "Platform/CoreData/NSEntityDescription.h"

#include <cstdint>
#include <functional>

// Names one stored record: its table (the root entity), its primary key and
// the coordinator it lives behind. Two contexts on one coordinator give the
// same record equal IDs. A new object gets its key when it is inserted, so
// its ID stays the same through the save.
class NSManagedObjectID {
public:
    NSManagedObjectID() = default;
    NSManagedObjectID(const NSEntityDescription* entity, std::int64_t primaryKey, const void* store)
        : _entity(entity)
        , _primaryKey(primaryKey)
        , _store(store)
    {
    }

    const NSEntityDescription* entity() const { return _entity; }
    std::int64_t primaryKey() const { return _primaryKey; }
    const void* persistentStore() const { return _store; }

    friend bool operator==(const NSManagedObjectID& a, const NSManagedObjectID& b)
    {
        if (!a._entity || !b._entity)
            return a._entity == b._entity && a._primaryKey == b._primaryKey;
        return a._primaryKey == b._primaryKey && a._store == b._store
            && &a._entity->rootEntity() == &b._entity->rootEntity();
    }

private:
    const NSEntityDescription* _entity = nullptr;
    std::int64_t _primaryKey = 0;
    const void* _store = nullptr;
};

template <>
struct std::hash<NSManagedObjectID> {
    std::size_t operator()(const NSManagedObjectID& id) const noexcept
    {
        std::size_t h = std::hash<std::int64_t>()(id.primaryKey());
        h ^= std::hash<const void*>()(id.persistentStore()) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
        if (id.entity())
            h ^= std::hash<const void*>()(&id.entity()->rootEntity()) + (h << 6) + (h >> 2);
        return h;
    }
};
