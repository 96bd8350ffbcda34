#pragma once

#include "Platform/CoreData/NSAttributeMask.h"
#include "Platform/CoreData/NSAttributeValue.h"
#include "Platform/CoreData/NSEntityDescription.h"
#include "Platform/CoreData/NSManagedObjectID.h"
#include "Platform/Foundation/NSObject.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class NSAttributeKeyList;
class NSManagedObjectContext;

// One record as one context sees it. Values are read and written by
// attribute name; an attribute that holds nothing reads as an empty value,
// never as "" or 0. Objects are made by their context (insert or fetch) and
// the context clears its back reference when it goes away.
class NSManagedObject : public NSObject {
public:
    NSManagedObject(const NSEntityDescription& entity, NSManagedObjectContext* context, NSManagedObjectID objectID);
    ~NSManagedObject() override;

    const NSEntityDescription& entity() const { return *_entity; }
    const std::string& entityName() const { return _entity->name(); }
    // The exact entity, not a parent ("is exactly a TodayTask").
    bool isEntity(const std::string& name) const { return _entity->name() == name; }
    // The entity or one of its parents.
    bool isKindOfEntity(const std::string& name) const;
    const NSManagedObjectID& objectID() const { return _objectID; }
    NSManagedObjectContext* managedObjectContext() const { return _context; }

    bool isUpdated() const { return !_inserted && !_deleted && !_changes.empty(); }
    bool isDeleted() const { return _deleted; }
    bool hasChanges() const { return _inserted || _deleted || !_changes.empty(); }

    // An unknown key throws std::invalid_argument, as the platform raises
    // for an undefined key.
    NSAttributeValue valueForKey(const std::string& key) const;
    // The value in place, without a copy; valid until the object changes.
    // Each entity keeps its names hashed, so a read by name costs a hash of
    // the name and a comparison: callers need not look indices up.
    const NSAttributeValue& primitiveValueForKey(std::string_view key) const { return valueAtIndex(indexForKey(key)); }
    // The same by the attribute's index in entity().properties(), which
    // must be a valid one (for sorting, which resolves its keys once).
    const NSAttributeValue& primitiveValueAtIndex(int index) const { return valueAtIndex(index); }
    // Numbers are boxed to the attribute's type (an integer attribute takes
    // whole numbers, a boolean one YES/NO); a value of the wrong kind for the
    // attribute throws std::invalid_argument.
    void setValueForKey(std::string_view key, NSAttributeValue value);
    void setValue(std::string_view key, NSAttributeValue value) { setValueForKey(key, std::move(value)); }
    // Sets each attribute of `keys` to the value `source` holds for it, as
    // setValueForKey would; the source may be of another entity that has
    // the same attributes.
    void setValuesForKeysFromObject(const NSAttributeKeyList& keys, const NSManagedObject& source);

    std::optional<std::string> stringValue(const std::string& key) const { return valueForKey(key).string(); }
    std::optional<std::int64_t> intValue(const std::string& key) const { return valueForKey(key).integer(); }
    std::optional<bool> boolValue(const std::string& key) const { return valueForKey(key).boolean(); }
    std::optional<double> doubleValue(const std::string& key) const { return valueForKey(key).real(); }
    std::optional<NSDate> dateValue(const std::string& key) const
    {
        if (auto seconds = primitiveValueForKey(key).real())
            return NSDate(*seconds);
        return std::nullopt;
    }
    std::optional<NSData> dataValue(const std::string& key) const;

private:
    friend class NSManagedObjectContext;
    friend class NSManagedObjectTestAccess;
    // Names of the attributes changed since the last save.
    std::vector<std::string> changedKeys() const;
    // The store's change count for this record (Z_OPT) as of the last
    // save or fetch; 0 for a record never saved.
    std::int64_t storeVersion() const { return _version; }

    int indexForKey(std::string_view key) const
    {
        const int index = _entity->indexOfAttribute(key);
        if (index < 0)
            throwUndefinedKey(key);
        return index;
    }
    [[noreturn]] void throwUndefinedKey(std::string_view key) const;
    // An index outside entity().properties() throws std::out_of_range.
    void setValueAtIndex(int index, NSAttributeValue value);
    // Inline for the common case of a value already held: lists and
    // columns read a few values of thousands of records.
    const NSAttributeValue& valueAtIndex(int index) const
    {
        auto i = static_cast<size_t>(index);
        if (_loaded[i] || !_context)
            return _values[i];
        return loadValueAtIndex(index);
    }
    const NSAttributeValue& loadValueAtIndex(int index) const;

    const NSEntityDescription* _entity;
    NSManagedObjectContext* _context;
    NSManagedObjectID _objectID;
    // Current values, and which of them hold what the store holds (large
    // binary values stay in the store until first read).
    mutable std::vector<NSAttributeValue> _values;
    mutable NSAttributeMask _loaded;
    // Each attribute changed since the last save or fetch, by index, with
    // the value it replaced; every other attribute still holds what the
    // store holds. For rollback and the did-save merge.
    struct Change {
        int index;
        NSAttributeValue committed;
    };
    std::vector<Change> _changes;
    const Change* changeAt(int index) const;
    bool isChanged(int index) const { return changeAt(index) != nullptr; }
    // The value as last saved or fetched.
    const NSAttributeValue& committedValueAtIndex(int index) const;
    std::vector<NSAttributeValue> committedValues() const;
    // Undoes every change since the last save or fetch.
    void revertChanges();
    std::int64_t _version = 0;
    bool _inserted = false;
    bool _deleted = false;
    // Which announcements this object waits for in its context's next batch.
    enum : std::uint8_t { PendingInsert = 1, PendingUpdate = 2, PendingDelete = 4 };
    std::uint8_t _pending = 0;
    // A new record whose insert observers are still to hear of: it is saved
    // whole and its insert is already in the coming batch, so a change to
    // it needs neither keeping nor announcing.
    bool awaitsInsertNotice() const { return _inserted && (_pending & PendingInsert); }
};
