#pragma once

#include "Platform/CoreData/NSFetchRequest.h"
#include "Platform/CoreData/NSManagedObjectContext.h"
#include "Platform/Foundation/NSIndexPath.h"
#include "Platform/Foundation/NSObject.h"

#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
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
    // first asked for, with the rest of its batch.
    bool performFetch(NSError* error = nullptr);
    NSFetchedResultsObjects fetchedObjects() const { return NSFetchedResultsObjects(*this); }
    // How many rows are read into objects per query.
    static constexpr std::size_t kFetchBatchSize = 20;
    // One section once fetched, none before.
    std::vector<NSFetchedResultsSectionInfo> sections() const;
    // nullptr outside the results.
    std::shared_ptr<NSManagedObject> objectAtIndexPath(const NSIndexPath& indexPath) const;
    // The same held in place, or null, without a copy.
    const std::shared_ptr<NSManagedObject>* objectInPlaceAtIndexPath(const NSIndexPath& indexPath) const;
    // The row of the same stored record, whichever context the object
    // given belongs to; nullopt when it is not among the results.
    std::optional<NSIndexPath> indexPathForObject(const NSManagedObject& object) const;
    // How many rows the last batch of changes compared or copied, so the
    // cost of a change can be seen to follow the change, not the column.
    // Rows shifted in place by an insert or removal are not counted.
    std::size_t rowsVisited() const { return _rowsVisited; }
    // How many rows have been read into objects since the fetch.
    std::size_t rowsRead() const { return _rowsRead; }

private:
    friend class NSFetchedResultsObjects;
    // Reads the batch around the row when its object is not read yet.
    const std::shared_ptr<NSManagedObject>& objectAtRow(std::size_t row) const;
    // The row of a record, its object not set.
    NSFetchedResultsRow rowFor(const NSManagedObject& object) const;
    void contextObjectsDidChange(const NSNotification& notification);
    // Of the request's entity (or, where it includes them, a sub-entity).
    bool isOfEntity(const NSManagedObject& object) const;
    // Of the entity, in this context, not deleted, and matching the predicate.
    bool belongs(const NSManagedObject& object) const;
    // Whether the object is one of the rows.
    bool isRow(const NSManagedObject& object);
    // Where a row is; it must be one.
    std::size_t rowOf(const NSManagedObject& object);
    // The request's order on rows, the primary key breaking ties.
    bool before(const NSFetchedResultsRow& a, const NSFetchedResultsRow& b) const;
    // Takes out the rows `leaving` names (sorted by old row).
    void removeRows(const std::vector<NSFetchedResultsFate*>& leaving);
    // Puts the placed records where they belong, each learning its new row.
    void placeRows(std::vector<NSFetchedResultsFate*>& placed);

    NSFetchRequest _request;
    std::shared_ptr<NSManagedObjectContext> _context;
    const NSEntityDescription* _entity = nullptr;
    std::weak_ptr<NSFetchedResultsControllerDelegate> _delegate;
    mutable std::vector<NSFetchedResultsRow> _objects;
    // The rows' records, built when first needed after a fetch.
    std::unordered_set<NSManagedObjectID> _rows;
    bool _rowsKnown = false;
    std::size_t _rowsVisited = 0;
    mutable std::size_t _rowsRead = 0;
    bool _fetched = false;
    bool _observing = false;
};
