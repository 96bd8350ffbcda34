#pragma once

#include "Platform/CoreData/NSEntityDescription.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

// A model built in code: entities added with their parent, then frozen by
// the first coordinator that uses it.
class NSManagedObjectModel {
public:
    static std::shared_ptr<NSManagedObjectModel> make() { return std::make_shared<NSManagedObjectModel>(); }

    // Adds an entity; `parent` names an entity added earlier ("" for a root).
    // Throws std::invalid_argument on a duplicate name, an unknown parent or
    // an attribute that clashes with one it inherits.
    const NSEntityDescription& addEntity(std::string name, std::vector<NSAttributeDescription> attributes,
        const std::string& parent = "");

    // Adds an index over attributes of an entity added earlier. Indexes are
    // not part of the entity's shape: a store gains them when it opens and
    // needs no migration for them. Throws std::invalid_argument on an
    // unknown entity or attribute, an empty index or a name used twice in
    // the entity.
    void addFetchIndex(const std::string& entity, NSFetchIndexDescription index);

    const NSEntityDescription* entityNamed(const std::string& name) const;
    // Every entity, sorted by name.
    std::vector<const NSEntityDescription*> entities() const;
    std::vector<const NSEntityDescription*> rootEntities() const;

    // A fingerprint of an entity's shape (name, parent, attribute names and
    // types) that changes whenever the entity would need migrating.
    std::string versionHashForEntity(const NSEntityDescription& entity) const;

private:
    std::map<std::string, std::unique_ptr<NSEntityDescription>> _entities;
};
