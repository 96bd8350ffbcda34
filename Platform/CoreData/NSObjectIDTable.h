#pragma once

#include "Platform/CoreData/NSManagedObjectID.h"

#include <cstddef>
#include <functional>
#include <iterator>
#include <type_traits>
#include <utility>
#include <vector>

// Values by record, open-addressed with each record's ID in its slot: a
// context may know 100,000 records, and a save of thousands looks each of
// them up, adds or forgets it, which a table of separately allocated nodes
// pays for in cache misses. Linear probing, at most half full; a removal
// moves the following records back, so no markers are left behind.
template <class Value>
class NSObjectIDTable {
    struct Slot {
        std::pair<NSManagedObjectID, Value> entry;
        bool used = false;
    };

public:
    template <class SlotType, class EntryType>
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::remove_const_t<EntryType>;
        using difference_type = std::ptrdiff_t;
        using pointer = EntryType*;
        using reference = EntryType&;
        Iterator(SlotType* at, SlotType* end) : _at(at), _end(end) { skip(); }
        EntryType& operator*() const { return _at->entry; }
        EntryType* operator->() const { return &_at->entry; }
        Iterator& operator++()
        {
            ++_at;
            skip();
            return *this;
        }
        bool operator==(const Iterator& other) const { return _at == other._at; }
        bool operator!=(const Iterator& other) const { return _at != other._at; }

    private:
        void skip()
        {
            while (_at != _end && !_at->used)
                ++_at;
        }
        SlotType* _at;
        SlotType* _end;
    };
    using iterator = Iterator<Slot, std::pair<NSManagedObjectID, Value>>;
    using const_iterator = Iterator<const Slot, const std::pair<NSManagedObjectID, Value>>;

    iterator begin() { return { _slots.data(), _slots.data() + _slots.size() }; }
    iterator end() { return { _slots.data() + _slots.size(), _slots.data() + _slots.size() }; }
    const_iterator begin() const { return { _slots.data(), _slots.data() + _slots.size() }; }
    const_iterator end() const { return { _slots.data() + _slots.size(), _slots.data() + _slots.size() }; }

    std::size_t size() const { return _count; }
    bool empty() const { return _count == 0; }
    std::size_t count(const NSManagedObjectID& id) const { return find(id) ? 1 : 0; }

    const Value* find(const NSManagedObjectID& id) const { return const_cast<NSObjectIDTable*>(this)->find(id); }

    // The record's value, made empty when the record is new here.
    Value& operator[](const NSManagedObjectID& id)
    {
        // At most half full, so a search ends soon after its home slot.
        if (2 * (_count + 1) > _slots.size())
            rehash(_slots.empty() ? kFirstSlots : 2 * _slots.size());
        Slot& slot = _slots[slotOf(id)];
        if (!slot.used) {
            slot.used = true;
            slot.entry.first = id;
            ++_count;
        }
        return slot.entry.second;
    }

    bool erase(const NSManagedObjectID& id)
    {
        if (_count == 0)
            return false;
        const std::size_t mask = _slots.size() - 1;
        std::size_t gap = slotOf(id);
        if (!_slots[gap].used)
            return false;
        _slots[gap] = Slot {};
        --_count;
        // Moves back each record after the gap that may fill it, so that
        // every record stays reachable from its home slot.
        for (std::size_t at = (gap + 1) & mask; _slots[at].used; at = (at + 1) & mask) {
            const std::size_t want = home(_slots[at].entry.first);
            const bool wrapsPastGap = gap <= at ? (want <= gap || want > at) : (want <= gap && want > at);
            if (wrapsPastGap) {
                _slots[gap] = std::move(_slots[at]);
                _slots[at] = Slot {};
                gap = at;
            }
        }
        return true;
    }

    // Forgets every record, and the memory they took.
    void clear()
    {
        _slots = {};
        _count = 0;
    }

    // Forgets the records `drop` answers true for, in one pass.
    template <class Drop>
    void eraseIf(Drop drop)
    {
        std::size_t kept = 0;
        for (auto& slot : _slots)
            if (slot.used && !drop(slot.entry))
                ++kept;
        std::size_t slots = kFirstSlots;
        while (slots < 2 * kept)
            slots *= 2;
        std::vector<Slot> old = std::exchange(_slots, std::vector<Slot>(slots));
        _count = 0;
        for (auto& slot : old) {
            if (slot.used && !drop(slot.entry)) {
                _slots[slotOf(slot.entry.first)] = std::move(slot);
                ++_count;
            }
        }
    }

private:
    // The record's value, or null.
    Value* find(const NSManagedObjectID& id)
    {
        if (_count == 0)
            return nullptr;
        Slot& slot = _slots[slotOf(id)];
        return slot.used ? &slot.entry.second : nullptr;
    }

    static constexpr std::size_t kFirstSlots = 64;

    std::size_t home(const NSManagedObjectID& id) const
    {
        // Keys run in sequence; the multiply spreads them over the high bits.
        const std::size_t hash = std::hash<NSManagedObjectID>()(id) * 0x9e3779b97f4a7c15ULL;
        return (hash >> 16) & (_slots.size() - 1);
    }
    // The slot holding the record, or the empty one where it would go.
    std::size_t slotOf(const NSManagedObjectID& id) const
    {
        const std::size_t mask = _slots.size() - 1;
        std::size_t at = home(id);
        while (_slots[at].used && !(_slots[at].entry.first == id))
            at = (at + 1) & mask;
        return at;
    }
    void rehash(std::size_t slots)
    {
        std::vector<Slot> old = std::exchange(_slots, std::vector<Slot>(slots));
        for (auto& slot : old) {
            if (slot.used)
                _slots[slotOf(slot.entry.first)] = std::move(slot);
        }
    }

    std::vector<Slot> _slots;
    std::size_t _count = 0;
};
