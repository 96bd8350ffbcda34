#include "Platform/CoreData/NSFetchedResultsController.h"

#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/NSRunLoop.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <variant>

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

void NSFetchedResultsRows::append(NSFetchedResultsRow&& row)
{
    if (_blocks.empty() || _blocks.back().size() >= kBlockSize) {
        _blocks.emplace_back().reserve(kBlockSize);
        _starts.push_back(_size);
    }
    _blocks.back().push_back(std::move(row));
    ++_size;
}

void NSFetchedResultsRows::insert(const std::vector<std::size_t>& places, std::vector<NSFetchedResultsRow>&& rows)
{
    if (rows.empty())
        return;
    if (_blocks.empty()) {
        assign(std::move(rows));
        return;
    }
    // All into one block with room for them: they go in in place, and the
    // blocks after it start that many rows later.
    const size_t block = places.front() < _size ? locate(places.front()).first : _blocks.size() - 1;
    const bool last = block + 1 == _blocks.size();
    if ((last || places.back() < _starts[block] + _blocks[block].size())
        && _blocks[block].size() + rows.size() <= kBlockSize) {
        Block& rowsOfBlock = _blocks[block];
        for (size_t i = 0; i < rows.size(); ++i) {
            const size_t at = places[i] - _starts[block] + i;
            _rowsMoved += rowsOfBlock.size() - at + 1;
            rowsOfBlock.insert(rowsOfBlock.begin() + static_cast<long>(at), std::move(rows[i]));
        }
        for (size_t b = block + 1; b < _blocks.size(); ++b)
            _starts[b] += rows.size();
        _size += rows.size();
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
    NSFetchedResultsRows rows;
    bool failed = false;
    auto sink = [&rows](NSFetchedRecordKey&& key) { rows.append({ key.objectID, std::move(key.sortValues), nullptr }); };
    // A column opens on its first rows: the rest are read once it shows.
    const bool firstRowsOnly = _request.fetchLimit() == 0;
    size_t total = 0;
    const bool keyed = firstRowsOnly
        ? _context->executeKeyFetchRequest(_request, error, failed, sink, kFirstRows, total)
        : _context->executeKeyFetchRequest(_request, error, failed, sink);
    if (failed)
        return false;
    if (!keyed) {
        // Unsaved changes of the entity: the context applies them to whole objects.
        auto objects = _context->executeFetchRequest(_request, error);
        if (!objects)
            return false;
        try {
            for (auto& object : *objects) {
                NSFetchedResultsRow row = rowFor(*object);
                row.object = object;
                rows.append(std::move(row));
            }
        } catch (const std::invalid_argument& e) {
            setError(error, NSCocoaErrorDomain, NSPersistentStoreOperationError, e.what());
            return false;
        }
    }
    _objects = std::move(rows);
    _rows.clear();
    _rowsKnown = false;
    _rowsRead = 0;
    _fetched = true;
    _restPending = keyed && firstRowsOnly && total > _objects.size();
    _total = _restPending ? total : 0;
    _readRestBeforeSave.reset();
    if (_restPending) {
        // Before any save, the store still holds what the first rows were
        // read from; the turn after next comes after the frame that shows
        // them (a turn's timers fire before it draws).
        std::weak_ptr<NSFetchedResultsController> weak = weakSelf<NSFetchedResultsController>();
        auto readRest = [weak] {
            if (auto controller = weak.lock())
                controller->readRest();
        };
        _readRestBeforeSave = std::make_shared<const std::function<void()>>(readRest);
        _context->callBeforeNextSave(_readRestBeforeSave);
        NSRunLoop::mainRunLoop().scheduleAfter(0, [readRest] { NSRunLoop::mainRunLoop().scheduleAfter(0, readRest); });
    }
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

const std::vector<int>& NSFetchedResultsController::sortIndexes(const NSEntityDescription& entity) const
{
    for (auto& [known, indexes] : _sortIndexes) {
        if (known == &entity)
            return indexes;
    }
    std::vector<int> indexes;
    for (auto& descriptor : _request.sortDescriptors())
        indexes.push_back(entity.indexOfAttribute(descriptor.key));
    _sortIndexes.emplace_back(&entity, std::move(indexes));
    return _sortIndexes.back().second;
}

void NSFetchedResultsController::fillRow(NSFetchedResultsRow& row, const NSManagedObject& object) const
{
    row.objectID = object.objectID();
    const auto& descriptors = _request.sortDescriptors();
    const std::vector<int>& indexes = sortIndexes(object.entity());
    row.sortValues.resize(descriptors.size());
    for (size_t i = 0; i < descriptors.size(); ++i) {
        // A key the entity lacks throws as a read by name does.
        row.sortValues[i] = indexes[i] >= 0 ? object.primitiveValueAtIndex(indexes[i])
                                            : object.primitiveValueForKey(descriptors[i].key);
    }
}

NSFetchedResultsRow NSFetchedResultsController::rowFor(const NSManagedObject& object) const
{
    NSFetchedResultsRow row;
    fillRow(row, object);
    return row;
}

namespace {

// Sort keys are mostly numbers of one kind, compared here without a call;
// anything else goes by the general rule.
int compareSortValues(const NSAttributeValue& a, const NSAttributeValue& b)
{
    const auto& x = a.storage();
    const auto& y = b.storage();
    if (x.index() == y.index()) {
        if (const auto* p = std::get_if<double>(&x)) {
            const double q = *std::get_if<double>(&y);
            return *p < q ? -1 : (*p > q ? 1 : 0);
        }
        if (const auto* p = std::get_if<std::int64_t>(&x)) {
            const std::int64_t q = *std::get_if<std::int64_t>(&y);
            return *p < q ? -1 : (*p > q ? 1 : 0);
        }
    }
    return compareAttributeValues(a, b);
}

} // namespace

bool NSFetchedResultsController::before(const NSFetchedResultsRow& a, const NSFetchedResultsRow& b) const
{
    const auto& descriptors = _request.sortDescriptors();
    for (size_t i = 0; i < descriptors.size() && i < a.sortValues.size() && i < b.sortValues.size(); ++i) {
        int order = compareSortValues(a.sortValues[i], b.sortValues[i]);
        if (order != 0)
            return descriptors[i].ascending ? order < 0 : order > 0;
    }
    return a.objectID.primaryKey() < b.objectID.primaryKey();
}

void NSFetchedResultsController::readRest() const
{
    if (!_restPending)
        return;
    _restPending = false;
    _readRestBeforeSave.reset();
    NSError error;
    bool read = false;
    try {
        read = _context->fetchStoredKeys(_request, _objects.size(), &error,
            [this](NSFetchedRecordKey&& key) { _objects.append({ key.objectID, std::move(key.sortValues), nullptr }); });
    } catch (const std::invalid_argument& e) {
        error = NSError { NSCocoaErrorDomain, NSPersistentStoreOperationError, e.what() };
    }
    // The rows read stand: there is no one to tell of the others.
    if (!read)
        logMessage(LogLevel::Error, "the rest of a column cannot be read: %s", error.localizedDescription().c_str());
    else if (_objects.size() != _total)
        logMessage(LogLevel::Error, "a column expected %zu rows and read %zu", _total, _objects.size());
}

const std::shared_ptr<NSManagedObject>& NSFetchedResultsController::objectAtRow(std::size_t row) const
{
    if (row >= _objects.size()) {
        readRest();
        // Rows the store could not give stay unread.
        static const std::shared_ptr<NSManagedObject> none;
        if (row >= _objects.size())
            return none;
    }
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

std::size_t NSFetchedResultsObjects::size() const { return _controller->rowCount(); }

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
    return { NSFetchedResultsSectionInfo { "", rowCount() } };
}

std::shared_ptr<NSManagedObject> NSFetchedResultsController::objectAtIndexPath(const NSIndexPath& indexPath) const
{
    const std::shared_ptr<NSManagedObject>* object = objectInPlaceAtIndexPath(indexPath);
    return object ? *object : nullptr;
}

const std::shared_ptr<NSManagedObject>* NSFetchedResultsController::objectInPlaceAtIndexPath(
    const NSIndexPath& indexPath) const
{
    if (indexPath.section != 0 || indexPath.row < 0 || static_cast<size_t>(indexPath.row) >= rowCount())
        return nullptr;
    return &objectAtRow(static_cast<size_t>(indexPath.row));
}

std::optional<NSIndexPath> NSFetchedResultsController::indexPathForObject(const NSManagedObject& object) const
{
    readRest();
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

std::size_t mixKey(std::int64_t primaryKey, const void* store)
{
    // splitmix64's finaliser: neighbouring keys land far apart.
    std::uint64_t h = static_cast<std::uint64_t>(primaryKey) ^ (reinterpret_cast<std::uintptr_t>(store) * 0x9e3779b97f4a7c15ULL);
    h = (h ^ (h >> 30)) * 0xbf58476d1ce4e5b9ULL;
    h = (h ^ (h >> 27)) * 0x94d049bb133111ebULL;
    return static_cast<std::size_t>(h ^ (h >> 31));
}

} // namespace

// What a batch says of one object it names: the object in the batch's own
// list, whether the batch deleted it, and where it was and is.
struct NSFetchedResultsFate {
    const std::shared_ptr<NSManagedObject>* object = nullptr;
    bool gone = false;
    // On a longest run of rows that kept their order: an update, not a move.
    bool stays = false;
    long oldRow = -1, newRow = -1;
    // Untouched rows before it, before and after the batch: rows whose
    // count changed have moved past an untouched row.
    size_t oldGap = 0, newGap = 0;
};

using Fate = NSFetchedResultsFate;

std::size_t NSFetchedResultsController::RecordMap::home(std::int64_t primaryKey, const void* store) const
{
    return mixKey(primaryKey, store) & (_slots.size() - 1);
}

std::size_t NSFetchedResultsController::RecordMap::slotOf(const NSManagedObjectID& id) const
{
    const size_t mask = _slots.size() - 1;
    for (size_t i = home(id.primaryKey(), id.persistentStore());; i = (i + 1) & mask) {
        const Slot& slot = _slots[i];
        if (!slot.used || (slot.primaryKey == id.primaryKey() && slot.store == id.persistentStore()))
            return i;
    }
}

void NSFetchedResultsController::RecordMap::clear()
{
    _slots.clear();
    _count = 0;
}

void NSFetchedResultsController::RecordMap::rehash(std::size_t slots)
{
    std::vector<Slot> old = std::move(_slots);
    _slots.assign(slots, Slot {});
    for (const Slot& slot : old) {
        if (!slot.used)
            continue;
        size_t i = home(slot.primaryKey, slot.store);
        while (_slots[i].used)
            i = (i + 1) & (slots - 1);
        _slots[i] = slot;
    }
}

void NSFetchedResultsController::RecordMap::reserve(std::size_t count)
{
    // At most three quarters full; a power of two for the mask.
    size_t slots = 16;
    while (slots * 3 < count * 4)
        slots *= 2;
    if (slots > _slots.size())
        rehash(slots);
}

bool NSFetchedResultsController::RecordMap::contains(const NSManagedObjectID& id) const
{
    return find(id) != nullptr;
}

const std::uint32_t* NSFetchedResultsController::RecordMap::find(const NSManagedObjectID& id) const
{
    if (_slots.empty())
        return nullptr;
    const Slot& slot = _slots[slotOf(id)];
    return slot.used ? &slot.value : nullptr;
}

void NSFetchedResultsController::RecordMap::insert(const NSManagedObjectID& id, std::uint32_t value)
{
    reserve(_count + 1);
    Slot& slot = _slots[slotOf(id)];
    if (!slot.used)
        ++_count;
    slot = Slot { id.primaryKey(), id.persistentStore(), value, true };
}

void NSFetchedResultsController::RecordMap::erase(const NSManagedObjectID& id)
{
    if (_slots.empty())
        return;
    size_t hole = slotOf(id);
    if (!_slots[hole].used)
        return;
    // Linear probing without tombstones: each record after the hole in
    // its run moves back into it unless the hole lies before its home.
    const size_t mask = _slots.size() - 1;
    for (size_t next = (hole + 1) & mask; _slots[next].used; next = (next + 1) & mask) {
        const size_t want = home(_slots[next].primaryKey, _slots[next].store);
        const bool holeOnTheWay = hole <= next ? (want <= hole || want > next) : (want <= hole && want > next);
        if (holeOnTheWay) {
            _slots[hole] = _slots[next];
            hole = next;
        }
    }
    _slots[hole].used = false;
    --_count;
}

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
    return _rows.contains(object.objectID());
}

size_t NSFetchedResultsController::rowOf(const NSManagedObject& object)
{
    // The rows are in order by their values, so a row whose sort values
    // did not change is found by bisection.
    fillRow(_probe, object);
    const size_t at = _objects.partitionPoint([&](const NSFetchedResultsRow& row) {
        ++_rowsVisited;
        return before(row, _probe);
    });
    if (at < _objects.size() && _objects[at].objectID == _probe.objectID)
        return at;
    // Its sort values changed since it was placed (or another changed row
    // misled the bisection): look for it by record.
    const size_t found = _objects.findIf([&](const NSFetchedResultsRow& row, size_t) {
        ++_rowsVisited;
        return row.objectID == _probe.objectID;
    });
    if (found < _objects.size())
        return found;
    throw std::logic_error("a fetched-results row is missing from its rows");
}

void NSFetchedResultsController::findRows(const std::vector<NSFetchedResultsFate*>& fates)
{
    // Bisection costs a few dozen scattered reads per record; past about
    // one record in sixteen rows, one pass in order over the rows is less.
    if (fates.size() * 16 < _objects.size()) {
        for (Fate* fate : fates)
            fate->oldRow = static_cast<long>(rowOf(**fate->object));
        return;
    }
    // Most rows are not wanted, and a sparse table answers "no" after a
    // slot or two.
    RecordMap wanted;
    wanted.reserve(fates.size() * 2);
    for (size_t i = 0; i < fates.size(); ++i)
        wanted.insert((*fates[i]->object)->objectID(), static_cast<std::uint32_t>(i));
    size_t found = 0;
    _objects.findIf([&](const NSFetchedResultsRow& row, size_t at) {
        ++_rowsVisited;
        if (const std::uint32_t* i = wanted.find(row.objectID)) {
            fates[*i]->oldRow = static_cast<long>(at);
            ++found;
        }
        return found == fates.size();
    });
    if (found != fates.size())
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
    if (placed.empty())
        return;
    // Sorted as pairs rather than through indexes: the sort then reads
    // its entries in order.
    std::vector<std::pair<NSFetchedResultsRow, Fate*>> rows(placed.size());
    for (size_t i = 0; i < placed.size(); ++i) {
        fillRow(rows[i].first, **placed[i]->object);
        rows[i].first.object = *placed[i]->object;
        rows[i].second = placed[i];
    }
    std::sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
        ++_rowsVisited;
        return before(a.first, b.first);
    });
    // Each row's place among the rows as they are, by bisection for the
    // first and from the place of the one before it for the others: in
    // order, the places ascend. Rows stay in their blocks until all are
    // placed, then go in with one pass over the blocks.
    std::vector<size_t> places;
    std::vector<NSFetchedResultsRow> added;
    places.reserve(rows.size());
    added.reserve(rows.size());
    placed.clear();
    for (auto& [row, fate] : rows) {
        // Named apart: clang before 16 (the fuzz build's) cannot capture a
        // structured binding in a lambda.
        const auto& current = row;
        auto isBefore = [&](const NSFetchedResultsRow& old) {
            ++_rowsVisited;
            return !before(current, old);
        };
        const size_t place = places.empty() ? _objects.partitionPoint(isBefore)
                                            : _objects.partitionPointFrom(places.back(), isBefore);
        fate->newRow = static_cast<long>(place + added.size());
        fate->newGap = place;
        places.push_back(place);
        _rows.insert(row.objectID);
        added.push_back(std::move(row));
        placed.push_back(fate);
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
    // to every controller, and most of them concern only one. The fates
    // point into the notification's lists, which outlive this call.
    const NSManagedObjectArray* deleted = notification.value<NSManagedObjectArray>(NSDeletedObjectsKey);
    const NSManagedObjectArray* updated = notification.value<NSManagedObjectArray>(NSUpdatedObjectsKey);
    const NSManagedObjectArray* inserted = notification.value<NSManagedObjectArray>(NSInsertedObjectsKey);
    std::vector<Fate> fates;
    fates.reserve((deleted ? deleted->size() : 0) + (updated ? updated->size() : 0) + (inserted ? inserted->size() : 0));
    auto note = [&](const NSManagedObjectArray* objects, bool gone) {
        for (size_t i = 0; objects && i < objects->size(); ++i) {
            if (isOfEntity(*(*objects)[i]))
                fates.push_back(Fate { &(*objects)[i], gone });
        }
    };
    note(deleted, true);
    note(updated, false);
    note(inserted, false);
    if (fates.empty())
        return;
    // A record of the entity may be, or go, anywhere among the rows.
    readRest();
    // One fate per object, gone when any list deleted it.
    std::sort(fates.begin(), fates.end(),
        [](const Fate& a, const Fate& b) { return std::less<const NSManagedObject*>()(a.object->get(), b.object->get()); });
    size_t kept = 0;
    for (size_t i = 0; i < fates.size(); ++i) {
        if (kept > 0 && fates[kept - 1].object->get() == fates[i].object->get())
            fates[kept - 1].gone = fates[kept - 1].gone || fates[i].gone;
        else
            fates[kept++] = fates[i];
    }
    fates.resize(kept);

    // By their fates, which stay put: the list is complete by now.
    std::vector<Fate*> leaving, placed;
    for (auto& fate : fates) {
        const NSManagedObject& object = **fate.object;
        if (isRow(object))
            leaving.push_back(&fate);
        if (!fate.gone && belongs(object))
            placed.push_back(&fate);
    }
    findRows(leaving);
    // Nothing named was or will be among the rows.
    if (placed.empty() && leaving.empty())
        return;
    std::sort(leaving.begin(), leaving.end(), [](const Fate* a, const Fate* b) { return a->oldRow < b->oldRow; });
    for (size_t i = 0; i < leaving.size(); ++i)
        leaving[i]->oldGap = static_cast<size_t>(leaving[i]->oldRow) - i;
    if (!leaving.empty())
        removeRows(leaving);
    placeRows(placed);

    // Rows present before and after that stayed between the same untouched
    // rows: those on a longest run in the new order keep their place (an
    // update), the others moved. The rows of one gap are neighbours in the
    // old order.
    for (size_t first = 0; first < leaving.size();) {
        size_t end = first;
        while (end < leaving.size() && leaving[end]->oldGap == leaving[first]->oldGap)
            ++end;
        std::vector<Fate*> staying;
        std::vector<size_t> newRows;
        for (size_t i = first; i < end; ++i) {
            Fate* fate = leaving[i];
            if (fate->newRow >= 0 && fate->newGap == fate->oldGap) {
                staying.push_back(fate);
                newRows.push_back(static_cast<size_t>(fate->newRow));
            }
        }
        std::vector<bool> stays = longestIncreasing(newRows);
        for (size_t m = 0; m < staying.size(); ++m)
            staying[m]->stays = stays[m];
        first = end;
    }

    // Keep both ends alive through the callbacks: a delegate may drop this
    // controller or itself from inside them.
    auto keepSelf = self<NSFetchedResultsController>();
    auto delegate = _delegate.lock();
    if (!delegate)
        return;
    auto path = [](long row) { return std::optional<NSIndexPath>(NSIndexPath::indexPathForRow(row, 0)); };
    // Deletions by old row, then insertions, moves and updates by new row.
    delegate->controllerWillChangeContent(*this);
    for (const Fate* fate : leaving) {
        if (fate->newRow < 0)
            delegate->controllerDidChangeObject(*this, *fate->object, path(fate->oldRow), NSFetchedResultsChangeDelete,
                std::nullopt);
    }
    for (const Fate* fate : placed) {
        if (fate->oldRow < 0)
            delegate->controllerDidChangeObject(*this, *fate->object, std::nullopt, NSFetchedResultsChangeInsert,
                path(fate->newRow));
    }
    for (bool updates : { false, true }) {
        for (const Fate* fate : placed) {
            if (fate->oldRow >= 0 && fate->stays == updates)
                delegate->controllerDidChangeObject(*this, *fate->object, path(fate->oldRow),
                    updates ? NSFetchedResultsChangeUpdate : NSFetchedResultsChangeMove, path(fate->newRow));
        }
    }
    delegate->controllerDidChangeContent(*this);
}
