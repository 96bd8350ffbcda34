/*
 * Gives tests and benchmarks counts and flags from the data store's classes. Each class forwards
 * to the same-named const member of one store object and returns its result. Counters of folds
 * run, rows visited, moved and read, and records registered let a caller measure the work an
 * operation did by reading them before and after it. changedKeys and storeVersion show what an
 * object has changed and its version number.
 */
#pragma once

// What the tests read of the store's objects and the program never asks (see
// FoundationTestAccess.h).

#include "Platform/CoreData/NSFetchedResultsController.h"
#include "Platform/CoreData/NSManagedObject.h"
#include "Platform/CoreData/NSManagedObjectContext.h"
#include "Platform/CoreData/NSPersistentStoreCoordinator.h"
#include "Platform/CoreData/SQLiteCheckpointer.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class SQLiteCheckpointerTestAccess {
public:
    static std::size_t foldsRun(const SQLiteCheckpointer& checkpointer) { return checkpointer.foldsRun(); }
};

class NSManagedObjectTestAccess {
public:
    // The keys come back as a vector by value, so the test keeps its own list even if the object
    // changes afterwards.
    static std::vector<std::string> changedKeys(const NSManagedObject& object) { return object.changedKeys(); }
    static std::int64_t storeVersion(const NSManagedObject& object) { return object.storeVersion(); }
};

class NSPersistentStoreCoordinatorTestAccess {
public:
    static bool hasPersistentStore(const NSPersistentStoreCoordinator& coordinator)
    {
        return coordinator.hasPersistentStore();
    }
};

class NSManagedObjectContextTestAccess {
public:
    static std::size_t registeredRecordCount(const NSManagedObjectContext& context)
    {
        return context.registeredRecordCount();
    }
};

// Read by the benchmarks too: the work a change or a fetch did.
class NSFetchedResultsControllerTestAccess {
public:
    static bool isReadingRest(const NSFetchedResultsController& controller) { return controller.isReadingRest(); }
    static std::size_t rowsVisited(const NSFetchedResultsController& controller) { return controller.rowsVisited(); }
    static std::size_t rowsMoved(const NSFetchedResultsController& controller) { return controller.rowsMoved(); }
    static std::size_t rowsRead(const NSFetchedResultsController& controller) { return controller.rowsRead(); }
};
