#pragma once

#include "Platform/CoreData/NSFetchedResultsController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

// Watches a fetched-results controller as a table would. After each batch
// it checks that applying the reported changes to the rows it held before
// gives exactly the controller's rows now (deletions and the old side of
// moves at old rows, insertions and the new side of moves at new rows,
// updates naming the same record on both sides), and keeps the batch for the
// test to inspect.
//
// It takes the controller's delegate's place; a delegate the controller had
// (a screen's table) still gets every call first, and `afterBatch` can check
// what that delegate made of the batch.
class FetchedResultsChecker : public NSFetchedResultsControllerDelegate {
public:
    struct Change {
        NSFetchedResultsChangeType type;
        std::string guid;
        long from = -1;
        long to = -1;

        friend bool operator==(const Change& a, const Change& b)
        {
            return a.type == b.type && a.guid == b.guid && a.from == b.from && a.to == b.to;
        }
        friend std::ostream& operator<<(std::ostream& out, const Change& c)
        {
            return out << "{type " << c.type << " " << c.guid << " " << c.from << "->" << c.to << "}";
        }
    };

    // Starts from the controller's current rows; call after performFetch.
    // `rows` gives them instead, as another fetch of the same request read
    // them, for a controller whose rows must not be read here.
    void attach(const std::shared_ptr<NSFetchedResultsController>& controller,
        const std::shared_ptr<FetchedResultsChecker>& self,
        std::optional<std::vector<NSManagedObjectID>> rows = std::nullopt)
    {
        _forward = controller->delegate();
        _controller = controller;
        controller->setDelegate(self);
        _rows = rows ? std::move(*rows) : idsOf(*controller);
    }
    // Whether the checker is the delegate of this controller.
    bool watches(const std::shared_ptr<NSFetchedResultsController>& controller) const
    {
        return controller && _controller.lock() == controller && controller->delegate().lock().get() == this;
    }

    // Called after each checked batch.
    std::function<void(NSFetchedResultsController&)> afterBatch;

    void controllerWillChangeContent(NSFetchedResultsController& controller) override
    {
        if (auto forward = _forward.lock())
            forward->controllerWillChangeContent(controller);
        EXPECT_FALSE(_inBatch) << "nested batch";
        _inBatch = true;
        _current.clear();
    }

    void controllerDidChangeObject(NSFetchedResultsController& controller, const std::shared_ptr<NSManagedObject>& object,
        std::optional<NSIndexPath> indexPath, NSFetchedResultsChangeType type,
        std::optional<NSIndexPath> newIndexPath) override
    {
        if (auto forward = _forward.lock())
            forward->controllerDidChangeObject(controller, object, indexPath, type, newIndexPath);
        EXPECT_TRUE(_inBatch) << "change outside a batch";
        Change change { type, object->stringValue("guid").value_or("?"), indexPath ? indexPath->row : -1,
            newIndexPath ? newIndexPath->row : -1 };
        if (indexPath) {
            EXPECT_EQ(indexPath->section, 0);
        }
        if (newIndexPath) {
            EXPECT_EQ(newIndexPath->section, 0);
        }
        _current.push_back(change);
        _currentIds.push_back(object->objectID());
    }

    void controllerDidChangeSection(NSFetchedResultsController& controller, std::size_t sectionIndex,
        NSFetchedResultsChangeType type) override
    {
        if (auto forward = _forward.lock())
            forward->controllerDidChangeSection(controller, sectionIndex, type);
    }

    void controllerDidChangeContent(NSFetchedResultsController& controller) override
    {
        if (auto forward = _forward.lock())
            forward->controllerDidChangeContent(controller);
        EXPECT_TRUE(_inBatch);
        _inBatch = false;
        verify(controller);
        batches.push_back(_current);
        _current.clear();
        _currentIds.clear();
        if (afterBatch)
            afterBatch(controller);
    }

    std::vector<std::vector<Change>> batches;

private:
    static std::vector<NSManagedObjectID> idsOf(const NSFetchedResultsController& controller)
    {
        std::vector<NSManagedObjectID> ids;
        for (auto& object : controller.fetchedObjects())
            ids.push_back(object->objectID());
        return ids;
    }

    void verify(const NSFetchedResultsController& controller)
    {
        std::vector<NSManagedObjectID> now = idsOf(controller);
        std::vector<long> removals;
        std::vector<std::pair<long, NSManagedObjectID>> additions;
        std::set<long> seenFrom, seenTo;
        for (size_t k = 0; k < _current.size(); ++k) {
            const Change& change = _current[k];
            const NSManagedObjectID& id = _currentIds[k];
            bool hasFrom = change.type != NSFetchedResultsChangeInsert;
            bool hasTo = change.type != NSFetchedResultsChangeDelete;
            if (hasFrom) {
                ASSERT_GE(change.from, 0);
                ASSERT_LT(static_cast<size_t>(change.from), _rows.size()) << "old row out of range";
                EXPECT_TRUE(_rows[static_cast<size_t>(change.from)] == id) << "old row names another record";
            }
            if (hasTo) {
                ASSERT_GE(change.to, 0);
                ASSERT_LT(static_cast<size_t>(change.to), now.size()) << "new row out of range";
                EXPECT_TRUE(now[static_cast<size_t>(change.to)] == id) << "new row names another record";
            }
            if (change.type == NSFetchedResultsChangeUpdate)
                continue;
            if (hasFrom) {
                EXPECT_TRUE(seenFrom.insert(change.from).second) << "old row " << change.from << " reported twice";
                removals.push_back(change.from);
            }
            if (hasTo) {
                EXPECT_TRUE(seenTo.insert(change.to).second) << "new row " << change.to << " reported twice";
                additions.emplace_back(change.to, id);
            }
        }
        std::vector<NSManagedObjectID> applied = _rows;
        std::sort(removals.rbegin(), removals.rend());
        for (long row : removals)
            applied.erase(applied.begin() + row);
        std::sort(additions.begin(), additions.end(), [](auto& a, auto& b) { return a.first < b.first; });
        for (auto& [row, id] : additions) {
            ASSERT_LE(static_cast<size_t>(row), applied.size()) << "insertion past the end";
            applied.insert(applied.begin() + row, id);
        }
        EXPECT_TRUE(applied == now) << "the reported changes do not turn the old rows into the new ones";
        _rows = now;
    }

    std::weak_ptr<NSFetchedResultsControllerDelegate> _forward;
    std::weak_ptr<NSFetchedResultsController> _controller;
    std::vector<NSManagedObjectID> _rows;
    std::vector<Change> _current;
    std::vector<NSManagedObjectID> _currentIds;
    bool _inBatch = false;
};
