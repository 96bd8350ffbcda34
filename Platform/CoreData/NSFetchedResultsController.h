#pragma once

#include "Platform/CoreData/NSFetchRequest.h"
#include "Platform/CoreData/NSManagedObjectContext.h"
#include "Platform/Foundation/NSIndexPath.h"
#include "Platform/Foundation/NSObject.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class NSFetchedResultsController;
class NSFetchRequestOrder;
struct NSFetchedResultsFate;

enum NSFetchedResultsChangeType {
    NSFetchedResultsChangeInsert = 1,
    NSFetchedResultsChangeDelete = 2,
    NSFetchedResultsChangeMove = 3,
    NSFetchedResultsChangeUpdate = 4,
};

// Told of each batch of changes to a controller's results, in the form a
// table's batch update takes: deletions and the old side of moves at index
// paths of the rows before the batch, insertions and the new side of moves
// at index paths of the rows after it; an update carries both.
class NSFetchedResultsControllerDelegate {
public:
    virtual ~NSFetchedResultsControllerDelegate() = default;
    virtual void controllerWillChangeContent(NSFetchedResultsController& controller) { }
    virtual void controllerDidChangeObject(NSFetchedResultsController& controller,
        const std::shared_ptr<NSManagedObject>& object, std::optional<NSIndexPath> indexPath,
        NSFetchedResultsChangeType type, std::optional<NSIndexPath> newIndexPath)
    {
    }
    virtual void controllerDidChangeSection(NSFetchedResultsController& controller, std::size_t sectionIndex,
        NSFetchedResultsChangeType type)
    {
    }
    virtual void controllerDidChangeContent(NSFetchedResultsController& controller) { }
};

// One row: its record, the values it is sorted by, and its object once read.
struct NSFetchedResultsRow {
    NSManagedObjectID objectID;
    std::vector<NSAttributeValue> sortValues;
    std::shared_ptr<NSManagedObject> object;
};

// The rows in order, kept in blocks of a few hundred with the row each block
// starts at: putting a row in or taking one out moves the rows of one block,
// so it costs about the same in a column of 1,000 rows as in one of 100,000.
// Row `i` is found by bisection over the blocks' starts.
class NSFetchedResultsRows {
public:
    std::size_t size() const { return _size; }
    NSFetchedResultsRow& operator[](std::size_t row);
    const NSFetchedResultsRow& operator[](std::size_t row) const;
    void assign(std::vector<NSFetchedResultsRow> rows);
    // Puts `row` after the last row, filling the last block before it
    // starts another: a fetch builds the rows in place this way.
    void append(NSFetchedResultsRow&& row);

    // The first row for which `isBefore` is false; the rows must be
    // partitioned by it (all the true ones first), as bisection needs.
    template <class IsBefore>
    std::size_t partitionPoint(IsBefore&& isBefore) const;
    // The same when every row before `from` is known to be before: the
    // search gallops on from there, so it reads few rows when the answer
    // is near.
    template <class IsBefore>
    std::size_t partitionPointFrom(std::size_t from, IsBefore&& isBefore) const;
    // Each row in order with its place, until `visit` returns true; the
    // place it stopped at, or size().
    template <class Visit>
    std::size_t findIf(Visit&& visit) const;

    // Takes out the rows at `rows` (ascending), handing each to `removed`
    // first.
    template <class Removed>
    void erase(const std::vector<std::size_t>& rows, Removed&& removed);
    // Puts `rows[i]` before the row now at `places[i]` (size() appends);
    // `places` is ascending, and rows sharing a place go in the order given.
    void insert(const std::vector<std::size_t>& places, std::vector<NSFetchedResultsRow>&& rows);

    // Rows moved in memory by the changes since the count was last reset.
    std::size_t rowsMoved() const { return _rowsMoved; }
    void resetRowsMoved() { _rowsMoved = 0; }

private:
    using Block = std::vector<NSFetchedResultsRow>;
    static constexpr std::size_t kBlockSize = 256;
    // The block holding `row` and the row's place in it.
    std::pair<std::size_t, std::size_t> locate(std::size_t row) const;
    // Appends `block` to `blocks`, cut into pieces of at most kBlockSize.
    static void appendSplit(std::vector<Block>& blocks, Block&& block);
    // Takes the rows of `rows` from `next` on that lie in block `b` out of
    // it, closing up the rest; where `next` stands after them.
    template <class Removed>
    std::size_t closeUp(std::size_t b, const std::vector<std::size_t>& rows, std::size_t next, Removed& removed);
    // Counts the blocks' starts and the size again after a change.
    void restart();

    std::vector<Block> _blocks;
    // The first row of each block.
    std::vector<std::size_t> _starts;
    std::size_t _size = 0;
    std::size_t _rowsMoved = 0;
};

template <class IsBefore>
std::size_t NSFetchedResultsRows::partitionPoint(IsBefore&& isBefore) const
{
    // The first block whose last row is not before, then the row in it.
    auto block = std::partition_point(_blocks.begin(), _blocks.end(), [&](const Block& b) { return isBefore(b.back()); });
    if (block == _blocks.end())
        return _size;
    auto row = std::partition_point(block->begin(), block->end(), isBefore);
    return _starts[static_cast<size_t>(block - _blocks.begin())] + static_cast<size_t>(row - block->begin());
}

template <class IsBefore>
std::size_t NSFetchedResultsRows::partitionPointFrom(std::size_t from, IsBefore&& isBefore) const
{
    if (from >= _size)
        return _size;
    auto [block, at] = locate(from);
    if (isBefore(_blocks[block].back())) {
        // The answer lies in a later block: steps of 1, 2, 4... blocks
        // until one ends past it, then bisection over the blocks passed.
        size_t lo = block + 1, hi = lo, step = 1;
        while (hi < _blocks.size() && isBefore(_blocks[hi].back())) {
            lo = hi + 1;
            hi = lo + step;
            step *= 2;
        }
        hi = std::min(hi, _blocks.size());
        auto first = std::partition_point(_blocks.begin() + static_cast<long>(lo), _blocks.begin() + static_cast<long>(hi),
            [&](const Block& b) { return isBefore(b.back()); });
        block = static_cast<size_t>(first - _blocks.begin());
        if (block == _blocks.size())
            return _size;
        at = 0;
    }
    const Block& rows = _blocks[block];
    auto row = std::partition_point(rows.begin() + static_cast<long>(at), rows.end(), isBefore);
    return _starts[block] + static_cast<size_t>(row - rows.begin());
}

template <class Visit>
std::size_t NSFetchedResultsRows::findIf(Visit&& visit) const
{
    size_t row = 0;
    for (auto& block : _blocks) {
        for (auto& each : block) {
            if (visit(each, row))
                return row;
            ++row;
        }
    }
    return _size;
}

template <class Removed>
std::size_t NSFetchedResultsRows::closeUp(std::size_t b, const std::vector<std::size_t>& rows, std::size_t next,
    Removed& removed)
{
    Block& block = _blocks[b];
    const size_t start = _starts[b];
    size_t write = rows[next] - start;
    for (size_t read = write; read < block.size(); ++read) {
        if (next < rows.size() && rows[next] == start + read) {
            removed(block[read]);
            ++next;
            continue;
        }
        block[write++] = std::move(block[read]);
        ++_rowsMoved;
    }
    block.resize(write);
    return next;
}

template <class Removed>
void NSFetchedResultsRows::erase(const std::vector<std::size_t>& rows, Removed&& removed)
{
    if (rows.empty())
        return;
    // All from one block that keeps a fair share: it closes up in place,
    // and the blocks after it start that many rows earlier.
    if (const size_t block = locate(rows.front()).first; rows.back() < _starts[block] + _blocks[block].size()
        && _blocks[block].size() - rows.size() >= kBlockSize / 4) {
        closeUp(block, rows, 0, removed);
        for (size_t b = block + 1; b < _blocks.size(); ++b)
            _starts[b] -= rows.size();
        _size -= rows.size();
        return;
    }
    // One pass over the blocks: those without a row to remove stay as they
    // are, the others close up in place; a block left nearly empty joins
    // the one before it when both fit in one.
    std::vector<Block> blocks;
    blocks.reserve(_blocks.size());
    size_t next = 0;
    for (size_t b = 0; b < _blocks.size(); ++b) {
        Block& block = _blocks[b];
        if (next == rows.size() || rows[next] >= _starts[b] + block.size()) {
            blocks.push_back(std::move(block));
            continue;
        }
        next = closeUp(b, rows, next, removed);
        if (block.empty())
            continue;
        if (block.size() < kBlockSize / 4 && !blocks.empty() && blocks.back().size() + block.size() <= kBlockSize) {
            _rowsMoved += block.size();
            std::move(block.begin(), block.end(), std::back_inserter(blocks.back()));
            continue;
        }
        blocks.push_back(std::move(block));
    }
    _blocks = std::move(blocks);
    restart();
}

// The fetched objects in order. Reading one reads the rows around it that
// are not read yet in one query (the controller's fetch batch); the size is
// known without reading any.
class NSFetchedResultsObjects {
public:
    explicit NSFetchedResultsObjects(const NSFetchedResultsController& controller) : _controller(&controller) { }
    std::size_t size() const;
    bool empty() const { return size() == 0; }
    const std::shared_ptr<NSManagedObject>& operator[](std::size_t index) const;
    const std::shared_ptr<NSManagedObject>& at(std::size_t index) const;
    const std::shared_ptr<NSManagedObject>& front() const { return at(0); }
    const std::shared_ptr<NSManagedObject>& back() const { return at(size() - 1); }

    class const_iterator {
    public:
        using value_type = std::shared_ptr<NSManagedObject>;
        using reference = const value_type&;
        using difference_type = std::ptrdiff_t;
        const_iterator(const NSFetchedResultsObjects* objects, std::size_t index) : _objects(objects), _index(index) { }
        reference operator*() const { return (*_objects)[_index]; }
        const value_type* operator->() const { return &(*_objects)[_index]; }
        const_iterator& operator++()
        {
            ++_index;
            return *this;
        }
        bool operator==(const const_iterator& other) const { return _index == other._index; }
        bool operator!=(const const_iterator& other) const { return _index != other._index; }

    private:
        const NSFetchedResultsObjects* _objects;
        std::size_t _index;
    };
    const_iterator begin() const { return { this, 0 }; }
    const_iterator end() const { return { this, size() }; }

private:
    const NSFetchedResultsController* _controller;
};

struct NSFetchedResultsSectionInfo {
    std::string name;
    std::size_t numberOfObjects = 0;
};

// Keeps the results of one fetch request (one section) in step with the
// changes of its context, including the ones a merge brings, and reports
// each batch of them to its delegate.
class NSFetchedResultsController : public NSObject {
public:
    NSFetchedResultsController(NSFetchRequest request, std::shared_ptr<NSManagedObjectContext> context);
    ~NSFetchedResultsController() override;
    static std::shared_ptr<NSFetchedResultsController> make(NSFetchRequest request,
        std::shared_ptr<NSManagedObjectContext> context)
    {
        return std::make_shared<NSFetchedResultsController>(std::move(request), std::move(context));
    }

    const NSFetchRequest& fetchRequest() const { return _request; }
    const std::shared_ptr<NSManagedObjectContext>& managedObjectContext() const { return _context; }
    std::weak_ptr<NSFetchedResultsControllerDelegate> delegate() const { return _delegate; }
    void setDelegate(std::weak_ptr<NSFetchedResultsControllerDelegate> delegate) { _delegate = std::move(delegate); }

    // Without unsaved changes of the request's entity in the context, only
    // the records' keys and sort values are read; each object is read when
    // first asked for, with the rest of its batch. Of a request without a
    // limit, only the first kFirstRows keys and the count are read at
    // once, and the rest on the turn after next, or before then as soon as
    // a row past them, a change or a save needs them: the results are the
    // same either way.
    bool performFetch(NSError* error = nullptr);
    NSFetchedResultsObjects fetchedObjects() const { return NSFetchedResultsObjects(*this); }
    // How many rows are read into objects per query.
    static constexpr std::size_t kFetchBatchSize = 20;
    // Rows read at the fetch itself: a few screenfuls of a column.
    static constexpr std::size_t kFirstRows = 3 * kFetchBatchSize;
    // One section once fetched, none before.
    std::vector<NSFetchedResultsSectionInfo> sections() const;
    // nullptr outside the results.
    std::shared_ptr<NSManagedObject> objectAtIndexPath(const NSIndexPath& indexPath) const;
    // The same held in place, or null, without a copy.
    const std::shared_ptr<NSManagedObject>* objectInPlaceAtIndexPath(const NSIndexPath& indexPath) const;
    // The row of the same stored record, whichever context the object
    // given belongs to; nullopt when it is not among the results.
    std::optional<NSIndexPath> indexPathForObject(const NSManagedObject& object) const;

private:
    friend class NSFetchedResultsObjects;
    friend class NSFetchedResultsControllerTestAccess;
    // Whether rows past the first ones are still to be read.
    bool isReadingRest() const { return _restPending; }
    // How many rows the last batch of changes compared or looked through,
    // and how many it moved in memory to put rows in or take them out, so
    // the cost of a change can be seen to follow the change, not the column.
    std::size_t rowsVisited() const { return _rowsVisited; }
    std::size_t rowsMoved() const { return _objects.rowsMoved(); }
    // How many rows have been read into objects since the fetch.
    std::size_t rowsRead() const { return _rowsRead; }

    // Records of the request's entity, each with a number, by primary key
    // and store, open-addressed: a batch asks which of the records it
    // names are rows, and a column may hold 100,000 of them.
    class RecordMap {
    public:
        void clear();
        void reserve(std::size_t count);
        bool contains(const NSManagedObjectID& id) const;
        // The record's number, or null when it is not held.
        const std::uint32_t* find(const NSManagedObjectID& id) const;
        void insert(const NSManagedObjectID& id, std::uint32_t value = 0);
        void erase(const NSManagedObjectID& id);

    private:
        struct Slot {
            std::int64_t primaryKey = 0;
            const void* store = nullptr;
            std::uint32_t value = 0;
            bool used = false;
        };
        std::size_t home(std::int64_t primaryKey, const void* store) const;
        // The slot holding the record, or the empty one where it would go.
        std::size_t slotOf(const NSManagedObjectID& id) const;
        void rehash(std::size_t slots);

        std::vector<Slot> _slots;
        std::size_t _count = 0;
    };

    // Reads the batch around the row when its object is not read yet.
    const std::shared_ptr<NSManagedObject>& objectAtRow(std::size_t row) const;
    // How many rows there are, read or not.
    std::size_t rowCount() const { return _restPending ? _total : _objects.size(); }
    // Reads the keys past the first rows, when they are still to be read.
    void readRest() const;
    // The row of a record, its object not set.
    NSFetchedResultsRow rowFor(const NSManagedObject& object) const;
    // The same into `row`, keeping its storage.
    void fillRow(NSFetchedResultsRow& row, const NSManagedObject& object) const;
    // The request's sort keys as attribute indexes of the entity (-1 for a
    // key it lacks), looked up once per entity.
    const std::vector<int>& sortIndexes(const NSEntityDescription& entity) const;
    void contextObjectsDidChange(const NSNotification& notification);
    // Of the request's entity (or, where it includes them, a sub-entity).
    bool isOfEntity(const NSManagedObject& object) const;
    // Of the entity, in this context, not deleted, and matching the predicate.
    bool belongs(const NSManagedObject& object) const;
    // Whether the object is one of the rows.
    bool isRow(const NSManagedObject& object);
    // Where a row is; it must be one.
    std::size_t rowOf(const NSManagedObject& object);
    // Where each of the fates' rows is (they must be rows): by bisection
    // for a few, in one pass over the rows for many.
    void findRows(const std::vector<NSFetchedResultsFate*>& fates);
    // The request's order on rows, the primary key breaking ties.
    bool before(const NSFetchedResultsRow& a, const NSFetchedResultsRow& b) const;
    // Takes out the rows `leaving` names (sorted by old row).
    void removeRows(const std::vector<NSFetchedResultsFate*>& leaving);
    // Puts the placed records where they belong, each learning its new row;
    // `placed` ends in the order of the new rows.
    void placeRows(std::vector<NSFetchedResultsFate*>& placed);

    NSFetchRequest _request;
    std::shared_ptr<NSManagedObjectContext> _context;
    const NSEntityDescription* _entity = nullptr;
    std::weak_ptr<NSFetchedResultsControllerDelegate> _delegate;
    mutable NSFetchedResultsRows _objects;
    // The rows' records, built when first needed after a fetch.
    RecordMap _rows;
    bool _rowsKnown = false;
    // A row to look records up with, its storage kept between lookups.
    NSFetchedResultsRow _probe;
    mutable std::vector<std::pair<const NSEntityDescription*, std::vector<int>>> _sortIndexes;
    std::size_t _rowsVisited = 0;
    mutable std::size_t _rowsRead = 0;
    // While the rows past the first ones are still to be read: how many
    // there are in all, and the call the store makes before its next save.
    mutable bool _restPending = false;
    std::size_t _total = 0;
    mutable std::shared_ptr<const std::function<void()>> _readRestBeforeSave;
    bool _fetched = false;
    bool _observing = false;
};
