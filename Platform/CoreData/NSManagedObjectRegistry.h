#pragma once

#include "Platform/CoreData/NSObjectIDTable.h"

#include <cstddef>
#include <memory>

class NSManagedObject;

// A context's live objects by record, held weakly.
class NSManagedObjectRegistry {
public:
    // The live object of the record, or null.
    std::shared_ptr<NSManagedObject> lock(const NSManagedObjectID& id) const
    {
        const auto* object = _table.find(id);
        return object ? object->lock() : nullptr;
    }
    void set(const NSManagedObjectID& id, const std::shared_ptr<NSManagedObject>& object) { _table[id] = object; }
    void erase(const NSManagedObjectID& id) { _table.erase(id); }
    // Forgets the records whose objects are gone.
    void eraseExpired()
    {
        _table.eraseIf([](const auto& entry) { return entry.second.expired(); });
    }
    std::size_t size() const { return _table.size(); }

    template <class Visit>
    void forEach(Visit visit) const
    {
        for (auto& [id, object] : _table)
            visit(id, object);
    }

private:
    NSObjectIDTable<std::weak_ptr<NSManagedObject>> _table;
};
