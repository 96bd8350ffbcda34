#include "Platform/CoreData/NSFetchedResultsController.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <unordered_map>
#include <map>

std::pair<std::size_t, std::size_t> NSFetchedResultsRows::locate(std::size_t row) const
{
    const size_t block = static_cast<size_t>(std::upper_bound(_starts.begin(), _starts.end(), row) - _starts.begin()) - 1;
    return { block, row - _starts[block] };
}

NSFetchedResultsRow& NSFetchedResultsRows::operator[](std::size_t row)
{
    auto [block, at] = locate(row);
    return _blocks[block][at];
}

const NSFetchedResultsRow& NSFetchedResultsRows::operator[](std::size_t row) const
{
    auto [block, at] = locate(row);
    return _blocks[block][at];
}

void NSFetchedResultsRows::restart()
{
    _starts.resize(_blocks.size());
    size_t start = 0;
    for (size_t b = 0; b < _blocks.size(); ++b) {
        _starts[b] = start;
        start += _blocks[b].size();
    }
    _size = start;
}

void NSFetchedResultsRows::appendSplit(std::vector<Block>& blocks, Block&& block)
{
    if (block.size() <= kBlockSize) {
        if (!block.empty())
            blocks.push_back(std::move(block));
        return;
    }
    // Even pieces, so that a block split by one row leaves room in both.
    const size_t pieces = (block.size() + kBlockSize - 1) / kBlockSize;
    size_t from = 0;
    for (size_t p = 0; p < pieces; ++p) {
        const size_t to = block.size() * (p + 1) / pieces;
        blocks.emplace_back(std::make_move_iterator(block.begin() + static_cast<long>(from)),
            std::make_move_iterator(block.begin() + static_cast<long>(to)));
        from = to;
    }
}

void NSFetchedResultsRows::assign(std::vector<NSFetchedResultsRow> rows)
{
    _blocks.clear();
    appendSplit(_blocks, std::move(rows));
    restart();
}

void NSFetchedResultsRows::insert(const std::vector<std::size_t>& places, std::vector<NSFetchedResultsRow>&& rows)
{
    if (rows.empty())
        return;
    if (_blocks.empty()) {
        assign(std::move(rows));
        return;
    }
    // One pass over the blocks: a block that gains rows is merged with them
    // and split when it grows past the size; the others stay as they are.
    // A row placed at a block's start goes into that block, one placed at
    // the end into the last.
    std::vector<Block> blocks;
    blocks.reserve(_blocks.size() + rows.size() / (kBlockSize / 2) + 1);
    size_t next = 0;
    for (size_t b = 0; b < _blocks.size(); ++b) {
        Block& block = _blocks[b];
        const size_t start = _starts[b];
        const bool last = b + 1 == _blocks.size();
        size_t stop = next;
        while (stop < rows.size() && (last || places[stop] < start + block.size()))
            ++stop;
        if (stop == next) {
            blocks.push_back(std::move(block));
            continue;
        }
        Block merged;
        merged.reserve(block.size() + (stop - next));
        size_t read = 0;
        for (; next < stop; ++next) {
            for (const size_t place = places[next] - start; read < place; ++read)
                merged.push_back(std::move(block[read]));
            merged.push_back(std::move(rows[next]));
        }
        for (; read < block.size(); ++read)
            merged.push_back(std::move(block[read]));
        _rowsMoved += merged.size();
        appendSplit(blocks, std::move(merged));
    }
    _blocks = std::move(blocks);
    restart();
}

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
    std::vector<NSFetchedResultsRow> rows;
    bool failed = false;
    if (auto keys = _context->executeKeyFetchRequest(_request, error, failed)) {
        rows.reserve(keys->size());
        for (auto& key : *keys)
            rows.push_back({ key.objectID, std::move(key.sortValues), nullptr });
    } else if (failed) {
        return false;
    } else {
        // Unsaved changes of the entity: the context applies them to whole objects.
        auto objects = _context->executeFetchRequest(_request, error);
        if (!objects)
            return false;
        rows.reserve(objects->size());
        try {
            for (auto& object : *objects) {
                rows.push_back(rowFor(*object));
                rows.back().object = object;
            }
        } catch (const std::invalid_argument& e) {
            setError(error, NSCocoaErrorDomain, NSPersistentStoreOperationError, e.what());
            return false;
        }
    }
    _objects.assign(std::move(rows));
    _rows.clear();
    _rowsKnown = false;
    _rowsRead = 0;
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

NSFetchedResultsRow NSFetchedResultsController::rowFor(const NSManagedObject& object) const
{
    NSFetchedResultsRow row { object.objectID(), {}, nullptr };
    row.sortValues.reserve(_request.sortDescriptors().size());
    for (auto& descriptor : _request.sortDescriptors())
        row.sortValues.push_back(object.primitiveValueForKey(descriptor.key));
    return row;
}

bool NSFetchedResultsController::before(const NSFetchedResultsRow& a, const NSFetchedResultsRow& b) const
{
    const auto& descriptors = _request.sortDescriptors();
    for (size_t i = 0; i < descriptors.size() && i < a.sortValues.size() && i < b.sortValues.size(); ++i) {
        int order = compareAttributeValues(a.sortValues[i], b.sortValues[i]);
        if (order != 0)
            return descriptors[i].ascending ? order < 0 : order > 0;
    }
    return a.objectID.primaryKey() < b.objectID.primaryKey();
}

const std::shared_ptr<NSManagedObject>& NSFetchedResultsController::objectAtRow(std::size_t row) const
{
    NSFetchedResultsRow& wanted = _objects[row];
    if (wanted.object || !_context)
        return wanted.object;
    // The batch the row falls in, all its rows not read yet, in one query.
    const size_t first = row - row % kFetchBatchSize, last = std::min(_objects.size(), first + kFetchBatchSize);
    std::vector<size_t> rows;
    std::vector<NSManagedObjectID> ids;
    for (size_t r = first; r < last; ++r)
        if (!_objects[r].object) {
            rows.push_back(r);
            ids.push_back(_objects[r].objectID);
        }
    NSManagedObjectArray objects = _context->objectsWithIDs(ids);
    for (size_t i = 0; i < rows.size(); ++i)
        _objects[rows[i]].object = std::move(objects[i]);
    _rowsRead += rows.size();
    return wanted.object;
}

std::size_t NSFetchedResultsObjects::size() const { return _controller->_objects.size(); }

const std::shared_ptr<NSManagedObject>& NSFetchedResultsObjects::operator[](std::size_t index) const
{
    return _controller->objectAtRow(index);
}

const std::shared_ptr<NSManagedObject>& NSFetchedResultsObjects::at(std::size_t index) const
{
    if (index >= size())
        throw std::out_of_range("no such fetched object");
    return (*this)[index];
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
    return &objectAtRow(static_cast<size_t>(indexPath.row));
}

std::optional<NSIndexPath> NSFetchedResultsController::indexPathForObject(const NSManagedObject& object) const
{
    // By its sort values first: found at once unless they changed since.
    try {
        const NSFetchedResultsRow wanted = rowFor(object);
        const size_t at = _objects.partitionPoint([&](const NSFetchedResultsRow& row) { return before(row, wanted); });
        if (at < _objects.size() && _objects[at].objectID == wanted.objectID)
            return NSIndexPath::indexPathForRow(static_cast<long>(at), 0);
    } catch (const std::invalid_argument&) {
        // Of another entity without the sort keys: not a row.
    }
    const size_t at = _objects.findIf([&](const NSFetchedResultsRow& row, size_t) { return row.objectID == object.objectID(); });
    if (at < _objects.size())
        return NSIndexPath::indexPathForRow(static_cast<long>(at), 0);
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

// What a batch says of one object it names. Objects are the live ones of
// the controller's context, the same instances the controller holds, so
// they are told apart by address.
struct NSFetchedResultsFate {
    std::shared_ptr<NSManagedObject> object;
    bool gone = false;
    long oldRow = -1, newRow = -1;
    // Untouched rows before it, before and after the batch: rows whose
    // count changed have moved past an untouched row.
    size_t oldGap = 0, newGap = 0;
};

namespace {

using Fate = NSFetchedResultsFate;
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

bool NSFetchedResultsController::isRow(const NSManagedObject& object)
{
    // Built on the first batch after a fetch, then kept in step: a batch
    // that names a few records must not visit every row to learn which of
    // them it holds.
    if (!_rowsKnown) {
        _rows.clear();
        _rows.reserve(_objects.size());
        _objects.findIf([&](const NSFetchedResultsRow& row, size_t) {
            _rows.insert(row.objectID);
            return false;
        });
        _rowsKnown = true;
    }
    return _rows.count(object.objectID()) != 0;
}

size_t NSFetchedResultsController::rowOf(const NSManagedObject& object)
{
    // The rows are in order by their values, so a row whose sort values
    // did not change is found by bisection.
    const NSFetchedResultsRow wanted = rowFor(object);
    const size_t at = _objects.partitionPoint([&](const NSFetchedResultsRow& row) {
        ++_rowsVisited;
        return before(row, wanted);
    });
    if (at < _objects.size() && _objects[at].objectID == wanted.objectID)
        return at;
    // Its sort values changed since it was placed (or another changed row
    // misled the bisection): look for it by record.
    const size_t found = _objects.findIf([&](const NSFetchedResultsRow& row, size_t) {
        ++_rowsVisited;
        return row.objectID == wanted.objectID;
    });
    if (found < _objects.size())
        return found;
    throw std::logic_error("a fetched-results row is missing from its rows");
}

void NSFetchedResultsController::removeRows(const std::vector<NSFetchedResultsFate*>& leaving)
{
    std::vector<size_t> rows;
    rows.reserve(leaving.size());
    for (const Fate* fate : leaving)
        rows.push_back(static_cast<size_t>(fate->oldRow));
    _objects.erase(rows, [&](const NSFetchedResultsRow& row) { _rows.erase(row.objectID); });
}

void NSFetchedResultsController::placeRows(std::vector<NSFetchedResultsFate*>& placed)
{
    auto less = [&](const NSFetchedResultsRow& a, const NSFetchedResultsRow& b) {
        ++_rowsVisited;
        return before(a, b);
    };
    std::vector<std::pair<NSFetchedResultsRow, Fate*>> rows;
    rows.reserve(placed.size());
    for (Fate* fate : placed) {
        rows.emplace_back(rowFor(*fate->object), fate);
        rows.back().first.object = fate->object;
    }
    std::sort(rows.begin(), rows.end(), [&](auto& a, auto& b) { return less(a.first, b.first); });
    // Each row's place among the rows as they are, found by bisection; in
    // order, so the places ascend. Rows stay in their blocks until all are
    // placed, then go in with one pass over the blocks.
    std::vector<size_t> places;
    std::vector<NSFetchedResultsRow> added;
    places.reserve(rows.size());
    added.reserve(rows.size());
    for (auto& [row, fate] : rows) {
        const size_t place = _objects.partitionPoint([&](const NSFetchedResultsRow& old) { return !less(row, old); });
        places.push_back(place);
        fate->newRow = static_cast<long>(place + added.size());
        fate->newGap = place;
        _rows.insert(row.objectID);
        added.push_back(std::move(row));
    }
    _objects.insert(places, std::move(added));
}

void NSFetchedResultsController::contextObjectsDidChange(const NSNotification& notification)
{
    if (!_fetched)
        return;
    _rowsVisited = 0;
    _objects.resetRowsMoved();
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
    std::vector<Fate*> leaving, placed;
    for (auto& [address, fate] : fates) {
        if (isRow(*address)) {
            fate.oldRow = static_cast<long>(rowOf(*address));
            leaving.push_back(&fate);
        }
        if (!fate.gone && belongs(*fate.object))
            placed.push_back(&fate);
    }
    // Nothing named was or will be among the rows.
    if (placed.empty() && leaving.empty())
        return;
    std::sort(leaving.begin(), leaving.end(), [](const Fate* a, const Fate* b) { return a->oldRow < b->oldRow; });
    for (size_t i = 0; i < leaving.size(); ++i)
        leaving[i]->oldGap = static_cast<size_t>(leaving[i]->oldRow) - i;
    if (!leaving.empty())
        removeRows(leaving);
    placeRows(placed);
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
