#include "Platform/CoreData/NSFetchedResultsController.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_map>
#include <map>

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
    const std::shared_ptr<NSManagedObject>* object = objectInPlaceAtIndexPath(indexPath);
    return object ? *object : nullptr;
}

const std::shared_ptr<NSManagedObject>* NSFetchedResultsController::objectInPlaceAtIndexPath(
    const NSIndexPath& indexPath) const
{
    if (indexPath.section != 0 || indexPath.row < 0 || static_cast<size_t>(indexPath.row) >= _objects.size())
        return nullptr;
    return &_objects[static_cast<size_t>(indexPath.row)];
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
    if (!_entity || object.managedObjectContext() != _context.get() || object.isDeleted())
        return false;
    if (!isOfEntity(object))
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

namespace {

// What a batch says of one object it names. Objects are the live ones of
// the controller's context, the same instances the controller holds, so
// they are told apart by address.
struct Fate {
    std::shared_ptr<NSManagedObject> object;
    bool gone = false;
    long oldRow = -1, newRow = -1;
    // Untouched rows before it, before and after the batch: rows whose
    // count changed have moved past an untouched row.
    size_t oldGap = 0, newGap = 0;
};
using Fates = std::unordered_map<const NSManagedObject*, Fate>;

struct Change {
    std::shared_ptr<NSManagedObject> object;
    std::optional<NSIndexPath> from, to;
    NSFetchedResultsChangeType type;
};
// In the order the delegate hears them, each by row.
struct Changes {
    std::vector<Change> deletes, inserts, moves, updates;
    bool empty() const { return deletes.empty() && inserts.empty() && moves.empty() && updates.empty(); }
};

// The rows of `objects` the batch does not name, in order; each named row
// learns where it was.
NSManagedObjectArray untouchedRows(const NSManagedObjectArray& objects, Fates& fates)
{
    NSManagedObjectArray kept;
    kept.reserve(objects.size());
    for (size_t i = 0; i < objects.size(); ++i) {
        auto found = fates.find(objects[i].get());
        if (found == fates.end()) {
            kept.push_back(objects[i]);
            continue;
        }
        found->second.oldRow = static_cast<long>(i);
        found->second.oldGap = kept.size();
    }
    return kept;
}

// The untouched rows keep their order; the placed ones, sorted, merge in,
// each learning where it lands.
NSManagedObjectArray mergeRows(const NSManagedObjectArray& kept, std::vector<Fate*>& placed,
    const NSFetchRequestOrder& order)
{
    auto before = [&](const std::shared_ptr<NSManagedObject>& a, const std::shared_ptr<NSManagedObject>& b) {
        return order(*a, *b);
    };
    std::sort(placed.begin(), placed.end(),
        [&](const Fate* a, const Fate* b) { return order(*a->object, *b->object); });
    NSManagedObjectArray next;
    next.reserve(kept.size() + placed.size());
    size_t k = 0;
    for (Fate* fate : placed) {
        // The untouched rows are in order, so the place is found by bisection:
        // a single insert into a long column costs a few comparisons.
        auto stop = std::upper_bound(kept.begin() + static_cast<long>(k), kept.end(), fate->object, before);
        next.insert(next.end(), kept.begin() + static_cast<long>(k), stop);
        k = static_cast<size_t>(stop - kept.begin());
        fate->newRow = static_cast<long>(next.size());
        fate->newGap = k;
        next.push_back(fate->object);
    }
    next.insert(next.end(), kept.begin() + static_cast<long>(k), kept.end());
    return next;
}

// Each named row's change, from where it was and where it is.
Changes classify(const Fates& fates)
{
    Changes changes;
    auto path = [](long row) { return NSIndexPath::indexPathForRow(row, 0); };
    // Rows present before and after that stayed between the same untouched
    // rows: those on a longest run in the new order keep their place (an
    // update), the others moved.
    std::map<size_t, std::vector<const Fate*>> staying;
    for (auto& [address, fate] : fates) {
        bool wasThere = fate.oldRow >= 0, isThere = fate.newRow >= 0;
        if (wasThere && !isThere)
            changes.deletes.push_back({ fate.object, path(fate.oldRow), std::nullopt, NSFetchedResultsChangeDelete });
        else if (!wasThere && isThere)
            changes.inserts.push_back({ fate.object, std::nullopt, path(fate.newRow), NSFetchedResultsChangeInsert });
        else if (wasThere && fate.oldGap != fate.newGap)
            changes.moves.push_back({ fate.object, path(fate.oldRow), path(fate.newRow), NSFetchedResultsChangeMove });
        else if (wasThere)
            staying[fate.oldGap].push_back(&fate);
    }
    for (auto& [gap, members] : staying) {
        std::sort(members.begin(), members.end(), [](auto* a, auto* b) { return a->oldRow < b->oldRow; });
        std::vector<size_t> newRows;
        for (auto* member : members)
            newRows.push_back(static_cast<size_t>(member->newRow));
        std::vector<bool> stays = longestIncreasing(newRows);
        for (size_t m = 0; m < members.size(); ++m) {
            auto* fate = members[m];
            (stays[m] ? changes.updates : changes.moves)
                .push_back({ fate->object, path(fate->oldRow), path(fate->newRow),
                    stays[m] ? NSFetchedResultsChangeUpdate : NSFetchedResultsChangeMove });
        }
    }
    auto byRow = [](const Change& a, const Change& b) {
        auto rowOf = [](const Change& c) { return (c.to ? c.to : c.from)->row; };
        return rowOf(a) < rowOf(b);
    };
    for (auto* group : { &changes.deletes, &changes.inserts, &changes.moves, &changes.updates })
        std::sort(group->begin(), group->end(), byRow);
    return changes;
}

} // namespace

bool NSFetchedResultsController::isOfEntity(const NSManagedObject& object) const
{
    if (!_entity)
        return true;
    return _request.includesSubentities() ? object.entity().isKindOfEntity(*_entity) : &object.entity() == _entity;
}

void NSFetchedResultsController::contextObjectsDidChange(const NSNotification& notification)
{
    if (!_fetched)
        return;
    // Records of other entities are neither among the rows nor can they
    // join them: a batch that moves records between entities names each
    // to every controller, and most of them concern only one.
    Fates fates;
    auto note = [&](const char* key, bool gone) {
        if (const NSManagedObjectArray* objects = notification.value<NSManagedObjectArray>(key)) {
            for (auto& object : *objects) {
                if (!isOfEntity(*object))
                    continue;
                Fate& fate = fates[object.get()];
                fate.object = object;
                fate.gone = fate.gone || gone;
            }
        }
    };
    note(NSDeletedObjectsKey, true);
    note(NSUpdatedObjectsKey, false);
    note(NSInsertedObjectsKey, false);
    if (fates.empty())
        return;

    // By their fates, which stay put: the map is complete by now.
    std::vector<Fate*> placed;
    for (auto& [address, fate] : fates) {
        if (!fate.gone && belongs(*fate.object))
            placed.push_back(&fate);
    }
    NSManagedObjectArray kept = untouchedRows(_objects, fates);
    // Nothing named was or will be among the rows.
    if (placed.empty() && kept.size() == _objects.size())
        return;
    _objects = mergeRows(kept, placed, NSFetchRequestOrder(_request.sortDescriptors(), _entity));
    Changes changes = classify(fates);
    if (changes.empty())
        return;

    // Keep both ends alive through the callbacks: a delegate may drop this
    // controller or itself from inside them.
    auto keepSelf = self<NSFetchedResultsController>();
    auto delegate = _delegate.lock();
    if (!delegate)
        return;
    delegate->controllerWillChangeContent(*this);
    for (auto* group : { &changes.deletes, &changes.inserts, &changes.moves, &changes.updates }) {
        for (auto& change : *group)
            delegate->controllerDidChangeObject(*this, change.object, change.from, change.type, change.to);
    }
    delegate->controllerDidChangeContent(*this);
}
