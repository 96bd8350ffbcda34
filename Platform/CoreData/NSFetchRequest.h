#pragma once

#include "Platform/CoreData/NSPredicate.h"
#include "Platform/CoreData/NSSortDescriptor.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// What to fetch: one entity (with its sub-entities unless told otherwise),
// an optional filter, an order and a limit (0: none).
class NSFetchRequest {
public:
    NSFetchRequest() = default;
    explicit NSFetchRequest(std::string entityName) : _entityName(std::move(entityName)) {}
    static NSFetchRequest fetchRequestWithEntityName(std::string entityName)
    {
        return NSFetchRequest(std::move(entityName));
    }

    const std::string& entityName() const { return _entityName; }
    const std::optional<NSPredicate>& predicate() const { return _predicate; }
    void setPredicate(std::optional<NSPredicate> predicate) { _predicate = std::move(predicate); }
    const std::vector<NSSortDescriptor>& sortDescriptors() const { return _sortDescriptors; }
    void setSortDescriptors(std::vector<NSSortDescriptor> sort) { _sortDescriptors = std::move(sort); }
    std::size_t fetchLimit() const { return _fetchLimit; }
    void setFetchLimit(std::size_t limit) { _fetchLimit = limit; }
    bool includesSubentities() const { return _includesSubentities; }
    void setIncludesSubentities(bool include) { _includesSubentities = include; }
    // Only a hint for counting requests; values load lazily anyway.
    void setIncludesPropertyValues(bool include) { _includesPropertyValues = include; }

private:
    std::string _entityName;
    std::optional<NSPredicate> _predicate;
    std::vector<NSSortDescriptor> _sortDescriptors;
    std::size_t _fetchLimit = 0;
    bool _includesSubentities = true;
    bool _includesPropertyValues = true;
};

class NSEntityDescription;
class NSManagedObject;
// The order a request's sort descriptors put two records in, the primary key
// breaking ties, as the store orders them.
bool NSFetchRequestSortsBefore(const NSManagedObject& a, const NSManagedObject& b,
    const std::vector<NSSortDescriptor>& sortDescriptors);

// The same order with the sort keys looked up once in `entity`, for sorting
// many records of it (or of its sub-entities, which keep the inherited
// attributes at the same places). Records of other entities fall back to
// the lookup by name. Holds on to the descriptors it is given.
class NSFetchRequestOrder {
public:
    NSFetchRequestOrder(const std::vector<NSSortDescriptor>& sortDescriptors, const NSEntityDescription* entity);
    bool operator()(const NSManagedObject& a, const NSManagedObject& b) const;

private:
    const std::vector<NSSortDescriptor>& _sortDescriptors;
    const NSEntityDescription* _entity;
    // Per descriptor; -1 where the entity has no such attribute.
    std::vector<int> _indices;
};
