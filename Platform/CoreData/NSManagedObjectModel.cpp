/*
 * Builds an entity model in code. addEntity links each new entity to a parent added earlier,
 * resolves its inherited attributes, rejects a name repeated anywhere in that list, and only then
 * records it as a sub-entity of its parent. addFetchIndex attaches named indexes to an entity that
 * already exists, after checking them. Lookups read the name-ordered map. versionHashForEntity
 * reduces an entity's name, parent and attributes to a 16-digit hex string. The map owns the
 * entities through unique_ptr, so references and pointers handed out stay valid as more entities
 * are added.
 */
#include "Platform/CoreData/NSManagedObjectModel.h"

#include <cstdint>
#include <cstdio>
#include <stdexcept>

const NSEntityDescription& NSManagedObjectModel::addEntity(std::string name,
    std::vector<NSAttributeDescription> attributes, const std::string& parent)
{
    if (name.empty() || _entities.count(name))
        throw std::invalid_argument("entity name empty or already in the model: " + name);
    NSEntityDescription* super = nullptr;
    // The parent must already be in the map, so an entity cannot name itself or a later entity as
    // its parent.
    if (!parent.empty()) {
        auto it = _entities.find(parent);
        if (it == _entities.end())
            throw std::invalid_argument("unknown parent entity " + parent + " for " + name);
        super = it->second.get();
    }
    auto entity = std::make_unique<NSEntityDescription>(name, std::move(attributes));
    // The parent is set before resolveInheritance runs, so that call can see it.
    entity->_superentity = super;
    entity->resolveInheritance();
    // Sub-entities share their root's table, so a name may appear only once
    // across a whole inheritance tree.
    for (size_t i = 0; i < entity->_allAttributes.size(); ++i) {
        // The pairwise scan covers inherited attributes too. For example, a parent with {id,
        // title} and a child that adds title throws here.
        for (size_t j = i + 1; j < entity->_allAttributes.size(); ++j) {
            if (entity->_allAttributes[i].name == entity->_allAttributes[j].name)
                throw std::invalid_argument("attribute " + entity->_allAttributes[i].name + " declared twice in " + name);
        }
    }
    // Every check above throws before this line, and the local unique_ptr then frees the entity,
    // so a rejected entity leaves neither the map nor its parent changed.
    if (super)
        super->_subentities.push_back(entity.get());
    // The reference is taken before the move; moving a unique_ptr keeps the object's address, so
    // the reference is still valid after emplace.
    auto& stored = *entity;
    _entities.emplace(std::move(name), std::move(entity));
    return stored;
}

void NSManagedObjectModel::addFetchIndex(const std::string& entityName, NSFetchIndexDescription index)
{
    auto it = _entities.find(entityName);
    if (it == _entities.end())
        throw std::invalid_argument("unknown entity " + entityName + " for index " + index.name);
    NSEntityDescription& entity = *it->second;
    // All checks run before push_back, so a rejected index leaves the entity's indexes as they
    // were.
    if (index.name.empty() || index.elements.empty())
        throw std::invalid_argument("an index needs a name and at least one attribute, in " + entityName);
    for (auto& known : entity._indexes) {
        if (known.name == index.name)
            throw std::invalid_argument("index " + index.name + " declared twice in " + entityName);
    }
    for (auto& element : index.elements) {
        if (!entity.attributeNamed(element.property))
            throw std::invalid_argument("index " + index.name + " names no attribute of " + entityName + ": "
                + element.property);
    }
    entity._indexes.push_back(std::move(index));
}

const NSEntityDescription* NSManagedObjectModel::entityNamed(const std::string& name) const
{
    auto it = _entities.find(name);
    return it == _entities.end() ? nullptr : it->second.get();
}

std::vector<const NSEntityDescription*> NSManagedObjectModel::entities() const
{
    std::vector<const NSEntityDescription*> result;
    // std::map iterates in key order, so the result is sorted by name.
    for (auto& [name, entity] : _entities)
        result.push_back(entity.get());
    return result;
}

std::vector<const NSEntityDescription*> NSManagedObjectModel::rootEntities() const
{
    std::vector<const NSEntityDescription*> result;
    for (auto& [name, entity] : _entities) {
        // A root is an entity with no superentity.
        if (!entity->superentity())
            result.push_back(entity.get());
    }
    return result;
}

std::string NSManagedObjectModel::versionHashForEntity(const NSEntityDescription& entity) const
{
    // FNV-1a over a canonical description; stable across runs and builds.
    std::string text = entity.name() + "|" + (entity.superentity() ? entity.superentity()->name() : "");
    for (auto& attribute : entity.properties())
        text += "|" + attribute.name + ":" + std::to_string(static_cast<int>(attribute.attributeType));
    std::uint64_t hash = 1469598103934665603ULL;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ULL;
    }
    // %016llx zero-pads to exactly 16 hex digits, and the 17th byte holds the terminator.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return hex;
}
