#include "Platform/CoreData/NSFetchedResultsController.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

NSFetchedResultsController::NSFetchedResultsController(NSFetchRequest request,
    std::shared_ptr<NSManagedObjectContext> context)
    : _request(std::move(request))
    , _context(std::move(context))
{
}

NSFetchedResultsController::~NSFetchedResultsController()
{
    if (_observing)
        NSNotificationCenter::defaultCenter().removeObserver(this);
}

bool NSFetchedResultsController::performFetch(NSError* error)
{
    if (!_context) {
        setError(error, NSCocoaErrorDomain, 134070, "The controller has no context");
        return false;
    }
    auto coordinator = _context->persistentStoreCoordinator();
    _entity = coordinator ? coordinator->managedObjectModel()->entityNamed(_request.entityName()) : nullptr;
    auto objects = _context->executeFetchRequest(_request, error);
    if (!objects)
        return false;
    _objects = std::move(*objects);
    _fetched = true;
    if (!_observing) {
        _observing = true;
        std::weak_ptr<NSFetchedResultsController> weak = weakSelf<NSFetchedResultsController>();
        NSNotificationCenter::defaultCenter().addObserver(this, NSManagedObjectContextObjectsDidChangeNotification,
            _context.get(), [weak](const NSNotification& notification) {
                if (auto controller = weak.lock())
                    controller->contextObjectsDidChange(notification);
            });
    }
    return true;
}

std::vector<NSFetchedResultsSectionInfo> NSFetchedResultsController::sections() const
{
    if (!_fetched)
        return {};
    return { NSFetchedResultsSectionInfo { "", _objects.size() } };
}

std::shared_ptr<NSManagedObject> NSFetchedResultsController::objectAtIndexPath(const NSIndexPath& indexPath) const
{
    if (indexPath.section != 0 || indexPath.row < 0 || static_cast<size_t>(indexPath.row) >= _objects.size())
        return nullptr;
    return _objects[static_cast<size_t>(indexPath.row)];
}

std::optional<NSIndexPath> NSFetchedResultsController::indexPathForObject(const NSManagedObject& object) const
{
    for (size_t i = 0; i < _objects.size(); ++i) {
        if (_objects[i]->objectID() == object.objectID())
            return NSIndexPath::indexPathForRow(static_cast<long>(i), 0);
    }
    return std::nullopt;
}

bool NSFetchedResultsController::belongs(const NSManagedObject& object) const
{
    if (!_entity || object.managedObjectContext() != _context.get())
        return false;
    bool kind = _request.includesSubentities() ? object.entity().isKindOfEntity(*_entity)
                                               : &object.entity() == _entity;
    if (!kind)
        return false;
    try {
        return !_request.predicate() || _request.predicate()->evaluateWithObject(object);
    } catch (const std::invalid_argument&) {
        return false;
    }
}

namespace {

// Positions (in the new results) of a sequence, returning which entries lie
// on one longest increasing run: those keep their place, the rest move.
std::vector<bool> longestIncreasing(const std::vector<size_t>& values)
{
    std::vector<size_t> tails, tailIndex;
    std::vector<long> previous(values.size(), -1);
    for (size_t i = 0; i < values.size(); ++i) {
        auto it = std::lower_bound(tails.begin(), tails.end(), values[i]);
        size_t length = static_cast<size_t>(it - tails.begin());
        if (it == tails.end()) {
            tails.push_back(values[i]);
            tailIndex.push_back(i);
        } else {
            *it = values[i];
            tailIndex[length] = i;
        }
        previous[i] = length > 0 ? static_cast<long>(tailIndex[length - 1]) : -1;
    }
    std::vector<bool> kept(values.size(), false);
    long at = tailIndex.empty() ? -1 : static_cast<long>(tailIndex.back());
    while (at >= 0) {
        kept[static_cast<size_t>(at)] = true;
        at = previous[static_cast<size_t>(at)];
    }
    return kept;
}

} // namespace

void NSFetchedResultsController::contextObjectsDidChange(const NSNotification& notification)
{
    if (!_fetched)
        return;
    auto list = [&](const char* key) {
        const NSManagedObjectArray* objects = notification.value<NSManagedObjectArray>(key);
        return objects ? *objects : NSManagedObjectArray();
    };
    NSManagedObjectArray inserted = list(NSInsertedObjectsKey);
    NSManagedObjectArray updated = list(NSUpdatedObjectsKey);
    NSManagedObjectArray deleted = list(NSDeletedObjectsKey);

    std::unordered_map<NSManagedObjectID, size_t> oldIndex;
    oldIndex.reserve(_objects.size());
    for (size_t i = 0; i < _objects.size(); ++i)
        oldIndex.emplace(_objects[i]->objectID(), i);

    std::unordered_set<NSManagedObjectID> gone, touched;
    for (auto& object : deleted)
        gone.insert(object->objectID());
    // Objects whose sort keys or filter result may have changed, to be
    // placed again; objects this controller does not show start here too.
    NSManagedObjectArray placed;
    for (auto* objects : { &updated, &inserted }) {
        for (auto& object : *objects) {
            if (gone.count(object->objectID()) || !touched.insert(object->objectID()).second)
                continue;
            if (belongs(*object))
                placed.push_back(object);
        }
    }
    if (touched.empty() && gone.empty())
        return;
    bool relevant = false;
    for (auto& id : touched)
        relevant = relevant || oldIndex.count(id);
    for (auto& id : gone)
        relevant = relevant || oldIndex.count(id);
    if (!relevant && placed.empty())
        return;

    // The untouched rows keep their order; the placed ones merge in.
    NSManagedObjectArray kept;
    kept.reserve(_objects.size() + placed.size());
    for (auto& object : _objects) {
        if (!gone.count(object->objectID()) && !touched.count(object->objectID()))
            kept.push_back(object);
    }
    auto& sort = _request.sortDescriptors();
    auto before = [&](const std::shared_ptr<NSManagedObject>& a, const std::shared_ptr<NSManagedObject>& b) {
        return NSFetchRequestSortsBefore(*a, *b, sort);
    };
    std::sort(placed.begin(), placed.end(), before);
    NSManagedObjectArray next;
    next.reserve(kept.size() + placed.size());
    std::merge(kept.begin(), kept.end(), placed.begin(), placed.end(), std::back_inserter(next), before);

    std::unordered_map<NSManagedObjectID, size_t> newIndex;
    newIndex.reserve(next.size());
    for (size_t j = 0; j < next.size(); ++j)
        newIndex.emplace(next[j]->objectID(), j);

    struct Change {
        std::shared_ptr<NSManagedObject> object;
        std::optional<NSIndexPath> from, to;
        NSFetchedResultsChangeType type;
    };
    std::vector<Change> deletes, inserts, moves, updates;
    auto path = [](size_t row) { return NSIndexPath::indexPathForRow(static_cast<long>(row), 0); };
    for (size_t i = 0; i < _objects.size(); ++i) {
        if (!newIndex.count(_objects[i]->objectID()))
            deletes.push_back({ _objects[i], path(i), std::nullopt, NSFetchedResultsChangeDelete });
    }
    for (size_t j = 0; j < next.size(); ++j) {
        if (!oldIndex.count(next[j]->objectID()))
            inserts.push_back({ next[j], std::nullopt, path(j), NSFetchedResultsChangeInsert });
    }

    // Touched rows present before and after: a row whose place among the
    // untouched rows changed has moved. Within one gap between untouched
    // rows, the touched rows on a longest run in the new order stay; the
    // rest moved.
    const size_t none = static_cast<size_t>(-1);
    std::unordered_map<NSManagedObjectID, size_t> oldAnchor;
    size_t anchor = none;
    for (auto& object : _objects) {
        const auto& id = object->objectID();
        if (!newIndex.count(id))
            continue;
        if (touched.count(id))
            oldAnchor[id] = anchor;
        else
            anchor = newIndex[id];
    }
    std::map<size_t, std::vector<std::pair<size_t, size_t>>> stayingInGap; // anchor -> (old, new)
    anchor = none;
    std::vector<std::pair<size_t, size_t>> survivors; // (old, new)
    for (size_t j = 0; j < next.size(); ++j) {
        const auto& id = next[j]->objectID();
        auto old = oldIndex.find(id);
        if (old == oldIndex.end())
            continue;
        if (!touched.count(id)) {
            anchor = j;
            continue;
        }
        if (oldAnchor[id] == anchor)
            stayingInGap[anchor].emplace_back(old->second, j);
        else
            moves.push_back({ next[j], path(old->second), path(j), NSFetchedResultsChangeMove });
    }
    for (auto& [gapAnchor, members] : stayingInGap) {
        std::sort(members.begin(), members.end());
        std::vector<size_t> newPositions;
        for (auto& member : members)
            newPositions.push_back(member.second);
        std::vector<bool> stays = longestIncreasing(newPositions);
        for (size_t k = 0; k < members.size(); ++k) {
            auto& object = next[members[k].second];
            if (stays[k])
                updates.push_back({ object, path(members[k].first), path(members[k].second), NSFetchedResultsChangeUpdate });
            else
                moves.push_back({ object, path(members[k].first), path(members[k].second), NSFetchedResultsChangeMove });
        }
    }

    _objects = std::move(next);
    if (deletes.empty() && inserts.empty() && moves.empty() && updates.empty())
        return;

    // Keep both ends alive through the callbacks: a delegate may drop this
    // controller or itself from inside them.
    auto keepSelf = self<NSFetchedResultsController>();
    auto delegate = _delegate.lock();
    if (!delegate)
        return;
    auto byRow = [](const Change& a, const Change& b) {
        auto rowOf = [](const Change& c) { return (c.to ? c.to : c.from)->row; };
        return rowOf(a) < rowOf(b);
    };
    std::sort(moves.begin(), moves.end(), byRow);
    std::sort(updates.begin(), updates.end(), byRow);
    delegate->controllerWillChangeContent(*this);
    for (auto* changes : { &deletes, &inserts, &moves, &updates }) {
        for (auto& change : *changes)
            delegate->controllerDidChangeObject(*this, change.object, change.from, change.type, change.to);
    }
    delegate->controllerDidChangeContent(*this);
}
