#pragma once

#include "Platform/CoreData/NSManagedObjectID.h"

#include <cstddef>
#include <memory>
#include <vector>

class NSManagedObject;

// A context's live objects by record, held weakly. Open-addressed, with each
// record's ID in its slot: a context may know 100,000 records, and a save
// of thousands looks each of them up, adds or forgets it, which a table of
// separately allocated nodes pays for in cache misses.
class NSManagedObjectRegistry {
public:
    // The live object of the record, or null.
    std::shared_ptr<NSManagedObject> lock(const NSManagedObjectID& id) const;
    void set(const NSManagedObjectID& id, const std::shared_ptr<NSManagedObject>& object);
    void erase(const NSManagedObjectID& id);
    // Forgets the records whose objects are gone.
    void eraseExpired();
    std::size_t size() const { return _count; }

    template <class Visit>
    void forEach(Visit visit) const
    {
        for (auto& slot : _slots)
            if (slot.used)
                visit(slot.id, slot.object);
    }

private:
    struct Slot {
        NSManagedObjectID id;
        std::weak_ptr<NSManagedObject> object;
        bool used = false;
    };
    std::size_t home(const NSManagedObjectID& id) const;
    // The slot holding the record, or the empty one where it would go.
    std::size_t slotOf(const NSManagedObjectID& id) const;
    void rehash(std::size_t slots);

    std::vector<Slot> _slots;
    std::size_t _count = 0;
};
