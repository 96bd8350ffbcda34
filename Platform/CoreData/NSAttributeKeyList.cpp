/*
 * Resolves a fixed list of attribute names to their indices in an entity, caching the result per
 * entity address, so later calls for the same entity return the same vector without any lookups.
 */
#include "Platform/CoreData/NSAttributeKeyList.h"

#include "Platform/CoreData/NSEntityDescription.h"

#include <stdexcept>

NSAttributeKeyList::NSAttributeKeyList(std::initializer_list<const char*> names)
    : _names(names.begin(), names.end())
{
}

const std::vector<int>& NSAttributeKeyList::indicesIn(const NSEntityDescription& entity) const
{
    for (auto& [known, indices] : _resolved) {
        if (known == &entity)
            return indices;
    }
    std::vector<int> indices;
    indices.reserve(_names.size());
    for (auto& name : _names) {
        int index = entity.indexOfAttribute(name);
        // Throws before anything is cached, so a later call for this entity tries again and throws
        // again.
        if (index < 0)
            throw std::invalid_argument("the entity " + entity.name() + " has no attribute " + name);
        indices.push_back(index);
    }
    return _resolved.emplace_back(&entity, std::move(indices)).second;
}
