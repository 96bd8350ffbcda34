#pragma once

// What the tests read of the store's objects and the program never asks (see
// FoundationTestAccess.h).

#include "Platform/CoreData/NSManagedObjectContext.h"
#include "Platform/CoreData/SQLiteCheckpointer.h"

#include <cstddef>

class SQLiteCheckpointerTestAccess {
public:
    static std::size_t foldsRun(const SQLiteCheckpointer& checkpointer) { return checkpointer.foldsRun(); }
};

class NSManagedObjectContextTestAccess {
public:
    static std::size_t registeredRecordCount(const NSManagedObjectContext& context)
    {
        return context.registeredRecordCount();
    }
};
