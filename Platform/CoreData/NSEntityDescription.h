#pragma once

#include "Platform/CoreData/NSAttributeValue.h"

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
    std::unordered_map<std::string, int> _attributeIndex;
    std::vector<const NSEntityDescription*> _subentities;
};
