/*
 * Builds an entity's full attribute list, with the superentity's attributes first and then its
 * own, plus an open-addressing table from name to index. Also walks the inheritance links for kind
 * tests and subentity lists, and defines the store's ordering of attribute values.
 */
#include "Platform/CoreData/NSEntityDescription.h"

#include "Platform/CoreData/NSManagedObjectContext.h"

#include <cstring>

NSEntityDescription::NSEntityDescription(std::string name, std::vector<NSAttributeDescription> attributes)
    : _name(std::move(name))
    , _ownAttributes(std::move(attributes))
{
    resolveInheritance();
}

void NSEntityDescription::resolveInheritance()
{
    _allAttributes.clear();
    // The superentity's properties must already be resolved, since they are copied as they stand.
    if (_superentity)
        _allAttributes = _superentity->properties();
    _allAttributes.insert(_allAttributes.end(), _ownAttributes.begin(), _ownAttributes.end());
    _root = _superentity ? &_superentity->rootEntity() : this;
    // The table has a power-of-two size of at least twice the attribute count, with a minimum of
    // 4, so masking works and probing always finds a free slot. For 5 attributes it grows 4 → 8 →
    // 16.
    std::size_t slots = 4;
    while (slots < 2 * _allAttributes.size())
        slots *= 2;
    _slots.assign(slots, -1);
    for (size_t i = 0; i < _allAttributes.size(); ++i) {
        // The first of two attributes of one name wins, as it did in a map.
        if (indexOfAttribute(_allAttributes[i].name) >= 0)
            continue;
        std::size_t slot = hashName(_allAttributes[i].name) & (slots - 1);
        while (_slots[slot] >= 0)
            slot = (slot + 1) & (slots - 1);
        _slots[slot] = static_cast<int>(i);
    }
}

const NSAttributeDescription* NSEntityDescription::attributeNamed(std::string_view name) const
{
    int index = indexOfAttribute(name);
    return index < 0 ? nullptr : &_allAttributes[index];
}

bool NSEntityDescription::isKindOfEntity(const NSEntityDescription& other) const
{
    for (const NSEntityDescription* entity = this; entity; entity = entity->_superentity) {
        if (entity == &other)
            return true;
    }
    return false;
}

std::vector<const NSEntityDescription*> NSEntityDescription::selfAndSubentities() const
{
    std::vector<const NSEntityDescription*> result { this };
    // Indexed rather than iterated, because push_back may reallocate result. Each entity's
    // subentities are appended after it, breadth-first.
    for (size_t i = 0; i < result.size(); ++i) {
        for (const NSEntityDescription* sub : result[i]->_subentities)
            result.push_back(sub);
    }
    return result;
}

std::shared_ptr<NSManagedObject> NSEntityDescription::insertNewObjectForEntityForName(const std::string& name,
    NSManagedObjectContext& context)
{
    return context.insertNewObjectForEntityForName(name);
}

int compareAttributeValues(const NSAttributeValue& a, const NSAttributeValue& b)
{
    // Sorting compares values of one attribute, so mostly of one kind.
    const auto& x = a.storage();
    const auto& y = b.storage();
    // Fast path for two int64 or two double values; a bool against an int64 holds different
    // alternatives and falls through to the ranked path.
    if (x.index() == y.index()) {
        if (const auto* p = std::get_if<std::int64_t>(&x)) {
            const auto q = *std::get_if<std::int64_t>(&y);
            return *p < q ? -1 : (*p > q ? 1 : 0);
        }
        if (const auto* p = std::get_if<double>(&x)) {
            const auto q = *std::get_if<double>(&y);
            return *p < q ? -1 : (*p > q ? 1 : 0);
        }
    }
    auto rank = [](const NSAttributeValue& v) {
        if (v.isNil())
            return 0;
        if (v.isNumber())
            return 1;
        if (v.isString())
            return 2;
        return 3;
    };
    int ra = rank(a), rb = rank(b);
    if (ra != rb)
        return ra < rb ? -1 : 1;
    switch (ra) {
    case 0:
        return 0;
    case 1:
        // Both bool or int64 compare as integers; any double involved compares both as doubles.
        if (a.isInteger() && b.isInteger()) {
            auto x = *a.integer(), y = *b.integer();
            return x < y ? -1 : (x > y ? 1 : 0);
        } else {
            auto x = *a.real(), y = *b.real();
            return x < y ? -1 : (x > y ? 1 : 0);
        }
    case 2: {
        int c = a.stringPointer()->compare(*b.stringPointer());
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    default: {
        const NSData& x = *a.data();
        const NSData& y = *b.data();
        size_t n = std::min(x.size(), y.size());
        // Equal prefixes order the shorter first: {1,2} against {1,2,3} gives -1. A zero length
        // skips memcmp entirely.
        int c = n ? std::memcmp(x.data(), y.data(), n) : 0;
        if (c == 0)
            return x.size() < y.size() ? -1 : (x.size() > y.size() ? 1 : 0);
        return c < 0 ? -1 : 1;
    }
    }
}
