#include "Platform/CoreData/NSManagedObject.h"

#include "Platform/CoreData/NSAttributeKeyList.h"
#include "Platform/CoreData/NSManagedObjectContext.h"

#include <algorithm>
#include <stdexcept>

NSManagedObject::NSManagedObject(const NSEntityDescription& entity, NSManagedObjectContext* context,
    NSManagedObjectID objectID)
    : _entity(&entity)
    , _context(context)
    , _objectID(objectID)
    , _values(entity.properties().size())
    , _loaded(entity.properties().size(), true)
{
}

NSManagedObject::~NSManagedObject() = default;

bool NSManagedObject::isKindOfEntity(const std::string& name) const
{
    for (const NSEntityDescription* entity = _entity; entity; entity = entity->superentity()) {
        if (entity->name() == name)
            return true;
    }
    return false;
}

std::vector<std::string> NSManagedObject::changedKeys() const
{
    std::vector<std::string> keys;
    for (auto& change : _changes)
        keys.push_back(_entity->properties()[static_cast<size_t>(change.index)].name);
    return keys;
}

const NSManagedObject::Change* NSManagedObject::changeAt(int index) const
{
    for (auto& change : _changes) {
        if (change.index == index)
            return &change;
    }
    return nullptr;
}

const NSAttributeValue& NSManagedObject::committedValueAtIndex(int index) const
{
    if (const Change* change = changeAt(index))
        return change->committed;
    return _values[static_cast<size_t>(index)];
}

std::vector<NSAttributeValue> NSManagedObject::committedValues() const
{
    std::vector<NSAttributeValue> values = _values;
    for (auto& change : _changes)
        values[static_cast<size_t>(change.index)] = change.committed;
    return values;
}

void NSManagedObject::revertChanges()
{
    for (auto& change : _changes)
        _values[static_cast<size_t>(change.index)] = std::move(change.committed);
    _changes.clear();
}

void NSManagedObject::throwUndefinedKey(std::string_view key) const
{
    throw std::invalid_argument("the entity " + _entity->name() + " is not key value coding-compliant for the key "
        + std::string(key));
}

const NSAttributeValue& NSManagedObject::loadValueAtIndex(int index) const
{
    _context->loadValue(*this, index);
    return _values[static_cast<size_t>(index)];
}

NSAttributeValue NSManagedObject::valueForKey(const std::string& key) const
{
    return valueAtIndex(indexForKey(key));
}

std::optional<NSData> NSManagedObject::dataValue(const std::string& key) const
{
    if (const NSData* data = valueAtIndex(indexForKey(key)).data())
        return *data;
    return std::nullopt;
}

namespace {

// Boxes the value to the attribute's type in place; strings and data are
// left where they are, not copied or moved.
void coerce(const NSAttributeDescription& attribute, NSAttributeValue& value)
{
    if (value.isNil())
        return;
    auto require = [&](bool acceptable) {
        if (!acceptable)
            throw std::invalid_argument("unacceptable type of value for attribute " + attribute.name);
    };
    switch (attribute.attributeType) {
    case NSAttributeType::String:
        require(value.isString());
        return;
    case NSAttributeType::Binary:
        require(value.isData());
        return;
    case NSAttributeType::Date:
    case NSAttributeType::Double:
        require(value.isNumber());
        value = NSAttributeValue(*value.real());
        return;
    case NSAttributeType::Float:
        require(value.isNumber());
        value = NSAttributeValue(static_cast<double>(static_cast<float>(*value.real())));
        return;
    case NSAttributeType::Integer32:
        require(value.isNumber());
        value = NSAttributeValue(static_cast<std::int32_t>(*value.integer()));
        return;
    case NSAttributeType::Integer64:
        require(value.isNumber());
        value = NSAttributeValue(*value.integer());
        return;
    case NSAttributeType::Boolean:
        require(value.isNumber());
        value = NSAttributeValue(*value.boolean());
        return;
    }
}

} // namespace

void NSManagedObject::setValueForKey(std::string_view key, NSAttributeValue value)
{
    setValueAtIndex(indexForKey(key), std::move(value));
}

void NSManagedObject::setValuesForKeysFromObject(const NSAttributeKeyList& keys, const NSManagedObject& source)
{
    const std::vector<int>& from = keys.indicesIn(source.entity());
    const std::vector<int>& to = keys.indicesIn(entity());
    // A record copied from was usually read a while ago and has left the
    // cache: its values are asked for all at once rather than one miss
    // after another.
    const char* values = reinterpret_cast<const char*>(source._values.data());
    const std::size_t bytes = source._values.size() * sizeof(NSAttributeValue);
    for (std::size_t offset = 0; offset < bytes; offset += 64)
        __builtin_prefetch(values + offset);
    // A new record whose insert is yet to be announced takes a value of an
    // attribute of the same type as it is, boxed already.
    const bool fresh = _context && awaitsInsertNotice();
    const auto& ours = _entity->properties();
    const auto& theirs = source._entity->properties();
    for (size_t i = 0; i < from.size(); ++i) {
        const auto t = static_cast<size_t>(to[i]);
        if (fresh && ours[t].attributeType == theirs[static_cast<size_t>(from[i])].attributeType) {
            _values[t] = source.valueAtIndex(from[i]);
            _loaded.set(t, true);
            continue;
        }
        setValueAtIndex(to[i], source.valueAtIndex(from[i]));
    }
}

void NSManagedObject::setValueAtIndex(int index, NSAttributeValue value)
{
    if (index < 0 || static_cast<size_t>(index) >= _values.size())
        throw std::out_of_range("no attribute at index " + std::to_string(index) + " in the entity " + _entity->name());
    auto i = static_cast<size_t>(index);
    coerce(_entity->properties()[i], value);
    // Read what the store holds first, so a rollback or merge knows the
    // value this change replaced.
    if (!_loaded[i] && _context)
        _context->loadValue(*this, index);
    if (_loaded[i] && _values[i].isNil() == value.isNil() && _values[i] == value)
        return;
    // A new record is saved whole: what it held before needs no keeping.
    // Otherwise the first change of an attribute keeps the value it
    // replaces, in the order the attributes come in the entity.
    if (!_inserted && !isChanged(index)) {
        auto at = std::find_if(_changes.begin(), _changes.end(), [&](const Change& c) { return c.index > index; });
        _changes.insert(at, Change { index, std::move(_values[i]) });
    }
    _values[i] = std::move(value);
    _loaded.set(i, true);
    if (_context)
        _context->objectDidChange(*this, index);
}
