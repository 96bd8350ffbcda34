#pragma once

#include "Platform/CoreData/NSAttributeValue.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class NSManagedObject;
class NSManagedObjectContext;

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
    // Index of the attribute in properties(), or -1.
    int indexOfAttribute(const std::string& name) const;
    const NSAttributeDescription* attributeNamed(const std::string& name) const;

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
    const NSEntityDescription* _superentity = nullptr;
    const NSEntityDescription* _root = this;
    // Names are short and looked up for nearly every value read or written:
    // a plain byte hash, which the library also trusts for small tables it
    // would otherwise scan comparing every name.
    struct NameHash {
        std::size_t operator()(const std::string& name) const noexcept
        {
            std::size_t hash = 14695981039346656037ull;
            for (unsigned char c : name)
                hash = (hash ^ c) * 1099511628211ull;
            return hash;
        }
    };
    std::unordered_map<std::string, int, NameHash> _attributeIndex;
    std::vector<const NSEntityDescription*> _subentities;
    // What NSAttributeKeys lists resolved to here, by the list's serial
    // number. A deque, so indices handed out stay put as others are added.
    friend class NSAttributeKeys;
    mutable std::deque<std::pair<std::uint64_t, std::vector<int>>> _resolvedKeys;
};

// A fixed list of attribute names, and where they sit in the properties() of
// an entity, looked up once per entity: for code that reads or writes the
// same attributes of many records. An index is -1 where the entity lacks the
// name. The indices stay valid as long as the entity.
class NSAttributeKeys {
public:
    explicit NSAttributeKeys(std::vector<std::string> names);

    const std::vector<std::string>& names() const { return _names; }
    const std::vector<int>& indicesIn(const NSEntityDescription& entity) const;

private:
    std::vector<std::string> _names;
    // Tells this list apart from one made later at the same address.
    std::uint64_t _serialNumber;
};
