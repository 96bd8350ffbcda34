#pragma once

#include "Platform/CoreData/NSAttributeValue.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class NSManagedObject;
class NSManagedObjectContext;

// An index the store keeps over some of an entity's attributes, so fetches
// that filter or sort by them need not read and sort the whole table.
struct NSFetchIndexElementDescription {
    std::string property;
    bool ascending = true;
};

struct NSFetchIndexDescription {
    std::string name;
    std::vector<NSFetchIndexElementDescription> elements;
};

struct NSAttributeDescription {
    std::string name;
    NSAttributeType attributeType = NSAttributeType::String;
    // Every attribute of the application's model is optional; the flag is
    // kept so a model can say so explicitly.
    bool optional = true;
};

// An entity of a model: its own attributes, the ones it inherits and its
// sub-entities. Entities are owned by their model and never change once the
// model is in use.
class NSEntityDescription {
public:
    NSEntityDescription(std::string name, std::vector<NSAttributeDescription> attributes);
    NSEntityDescription(const NSEntityDescription&) = delete;
    NSEntityDescription& operator=(const NSEntityDescription&) = delete;

    const std::string& name() const { return _name; }
    const NSEntityDescription* superentity() const { return _superentity; }
    const std::vector<const NSEntityDescription*>& subentities() const { return _subentities; }
    const NSEntityDescription& rootEntity() const { return *_root; }

    // Inherited attributes first, then this entity's own, each group in its
    // declared order.
    const std::vector<NSAttributeDescription>& properties() const { return _allAttributes; }
    const std::vector<NSAttributeDescription>& ownAttributes() const { return _ownAttributes; }
    // Index of the attribute in properties(), or -1. Inline and without
    // allocating: nearly every value read or written by name comes here,
    // thousands of times in a pass over a column.
    int indexOfAttribute(std::string_view name) const
    {
        const std::size_t mask = _slots.size() - 1;
        for (std::size_t slot = hashName(name) & mask;; slot = (slot + 1) & mask) {
            const int index = _slots[slot];
            if (index < 0 || _allAttributes[static_cast<std::size_t>(index)].name == name)
                return index;
        }
    }
    const NSAttributeDescription* attributeNamed(std::string_view name) const;
    const std::vector<NSFetchIndexDescription>& indexes() const { return _indexes; }

    // This entity or one of its sub-entities, at any depth.
    bool isKindOfEntity(const NSEntityDescription& other) const;
    // This entity and every sub-entity beneath it.
    std::vector<const NSEntityDescription*> selfAndSubentities() const;

    static std::shared_ptr<NSManagedObject> insertNewObjectForEntityForName(const std::string& name,
        NSManagedObjectContext& context);

private:
    friend class NSManagedObjectModel;
    void resolveInheritance();

    std::string _name;
    std::vector<NSAttributeDescription> _ownAttributes;
    std::vector<NSAttributeDescription> _allAttributes;
    std::vector<NSFetchIndexDescription> _indexes;
    const NSEntityDescription* _superentity = nullptr;
    const NSEntityDescription* _root = this;
    // Names are short: a plain byte hash.
    static std::size_t hashName(std::string_view name) noexcept
    {
        std::size_t hash = 14695981039346656037ull;
        for (unsigned char c : name)
            hash = (hash ^ c) * 1099511628211ull;
        return hash;
    }
    // Indices into _allAttributes by name, open-addressed: a power of two
    // at least twice the attributes, so a probe always meets an empty
    // slot (-1).
    std::vector<int> _slots;
    std::vector<const NSEntityDescription*> _subentities;
};
