/*
 * Maps record IDs to weak pointers to live objects in one open-addressed, linearly probed array.
 * home picks the starting slot, slotOf walks forward to the matching or first empty slot, set
 * grows the table to keep it at most half full, erase closes the gap it leaves, and eraseExpired
 * rebuilds the table sized to the objects still alive. The slot count is 64 doubled any number of
 * times, so masking replaces a modulo.
 */
#include "Platform/CoreData/NSManagedObjectRegistry.h"

#include <functional>
#include <utility>

namespace {

constexpr std::size_t kFirstSlots = 64;

} // namespace

std::size_t NSManagedObjectRegistry::home(const NSManagedObjectID& id) const
{
    // Keys run in sequence; the multiply spreads them over the high bits.
    const std::size_t hash = std::hash<NSManagedObjectID>()(id) * 0x9e3779b97f4a7c15ULL;
    // The mask is valid only because the size is a power of two.
    return (hash >> 16) & (_slots.size() - 1);
}

std::size_t NSManagedObjectRegistry::slotOf(const NSManagedObjectID& id) const
{
    const std::size_t mask = _slots.size() - 1;
    std::size_t at = home(id);
    // The loop ends because at least half the slots are empty.
    while (_slots[at].used && !(_slots[at].id == id))
        at = (at + 1) & mask;
    return at;
}

std::shared_ptr<NSManagedObject> NSManagedObjectRegistry::lock(const NSManagedObjectID& id) const
{
    // With no records the slot array may be empty, and slotOf would index into it.
    if (_count == 0)
        return nullptr;
    const Slot& slot = _slots[slotOf(id)];
    return slot.used ? slot.object.lock() : nullptr;
}

void NSManagedObjectRegistry::set(const NSManagedObjectID& id, const std::shared_ptr<NSManagedObject>& object)
{
    // At most half full, so a search ends soon after its home slot.
    if (2 * (_count + 1) > _slots.size())
        rehash(_slots.empty() ? kFirstSlots : 2 * _slots.size());
    Slot& slot = _slots[slotOf(id)];
    // A known record keeps its slot; only its object is replaced.
    if (!slot.used) {
        slot.used = true;
        slot.id = id;
        ++_count;
    }
    slot.object = object;
}

void NSManagedObjectRegistry::erase(const NSManagedObjectID& id)
{
    if (_count == 0)
        return;
    const std::size_t mask = _slots.size() - 1;
    std::size_t gap = slotOf(id);
    if (!_slots[gap].used)
        return;
    _slots[gap] = Slot {};
    --_count;
    // Moves back each record after the gap that may fill it, so that every
    // record stays reachable from its home slot without markers left behind.
    for (std::size_t at = (gap + 1) & mask; _slots[at].used; at = (at + 1) & mask) {
        const std::size_t want = home(_slots[at].id);
        // For example, with 8 slots, gap 2 and at 4, a record whose home is 1 or 7 moves into 2;
        // one whose home is 3 or 4 stays.
        const bool wrapsPastGap = gap <= at ? (want <= gap || want > at) : (want <= gap && want > at);
        if (wrapsPastGap) {
            _slots[gap] = std::move(_slots[at]);
            _slots[at] = Slot {};
            gap = at;
        }
    }
}

void NSManagedObjectRegistry::eraseExpired()
{
    std::size_t live = 0;
    for (auto& slot : _slots)
        if (slot.used && !slot.object.expired())
            ++live;
    // This can shrink the table. For example, 40 live objects give 128 slots, the smallest that
    // keeps it at most half full.
    std::size_t slots = kFirstSlots;
    while (slots < 2 * live)
        slots *= 2;
    std::vector<Slot> old = std::exchange(_slots, std::vector<Slot>(slots));
    _count = 0;
    for (auto& slot : old) {
        if (slot.used && !slot.object.expired()) {
            Slot& to = _slots[slotOf(slot.id)];
            to = std::move(slot);
            ++_count;
        }
    }
}

void NSManagedObjectRegistry::rehash(std::size_t slots)
{
    std::vector<Slot> old = std::exchange(_slots, std::vector<Slot>(slots));
    for (auto& slot : old) {
        if (slot.used)
            _slots[slotOf(slot.id)] = std::move(slot);
    }
}
