/*
 * Shared helpers for the Core Data tests. makeTestModel builds the model, and openStack opens it
 * over a SQLite file with automatic migration and inferred mapping, so a store written with the
 * older model opens under the current one. TestStack pairs the coordinator with a first context,
 * and newContext adds more contexts over the same store. rawQuery and rawExec run SQL on the file
 * directly with sqlite3, and fileContents and writeFile copy whole files, so tests can check or
 * alter the store behind the framework.
 */
#pragma once

#include "Platform/CoreData/NSFetchedResultsController.h"
#include "Platform/CoreData/NSManagedObjectContext.h"
#include "Platform/CoreData/NSManagedObjectModel.h"
#include "Platform/CoreData/NSPersistentStoreCoordinator.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

// A small model shaped like the application's: a root entity with kinds
// told apart by sub-entity, and a record with a large binary value. The
// older version lacks Item.ratio, Item.created and the Tag entity, as a
// store of an earlier release would.
inline std::shared_ptr<NSManagedObjectModel> makeTestModel(bool older = false)
{
    using T = NSAttributeType;
    auto model = NSManagedObjectModel::make();
    std::vector<NSAttributeDescription> item {
        { "guid", T::String },
        { "content", T::String },
        { "priority", T::Integer32 },
        { "time", T::Date },
        { "done", T::Boolean },
        { "score", T::Double },
        { "count", T::Integer64 },
    };
    if (!older) {
        item.push_back({ "ratio", T::Float });
        item.push_back({ "created", T::Date });
    }
    model->addEntity("Item", item);
    // OpenItem and ClosedItem have Item as parent, so an Item fetch or count includes both;
    // OpenItem adds a lock flag.
    model->addEntity("OpenItem", { { "lock", T::Boolean } }, "Item");
    model->addEntity("ClosedItem", {}, "Item");
    model->addEntity("Blob", { { "guid", T::String }, { "data", T::Binary } });
    if (!older)
        model->addEntity("Tag", { { "name", T::String } });
    return model;
}

// Contexts made from the same coordinator share one store but hold separate objects for each
// record.
struct TestStack {
    std::shared_ptr<NSPersistentStoreCoordinator> coordinator;
    std::shared_ptr<NSManagedObjectContext> context;

    std::shared_ptr<NSManagedObjectContext> newContext() const
    {
        auto other = NSManagedObjectContext::make();
        other->setPersistentStoreCoordinator(coordinator);
        return other;
    }
};

inline const NSPersistentStoreOptions kMigrationOptions {
    { NSMigratePersistentStoresAutomaticallyOption, true },
    { NSInferMappingModelAutomaticallyOption, true },
};

// Opens a store; fails the test when it cannot.
inline TestStack openStack(const std::string& path, std::shared_ptr<NSManagedObjectModel> model = makeTestModel())
{
    // EXPECT rather than ASSERT, so a stack is still returned when the store fails to open and the
    // failure is reported with the error's text.
    TestStack stack;
    stack.coordinator = NSPersistentStoreCoordinator::make(std::move(model));
    NSError error;
    EXPECT_TRUE(stack.coordinator->addPersistentStoreWithType(NSSQLiteStoreType, path, kMigrationOptions, &error))
        << error.localizedDescription();
    stack.context = stack.newContext();
    return stack;
}

inline std::string fileContents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string& path, const std::string& bytes)
{
    // Replaces any existing content, byte for byte.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Rows of a query run with the sqlite3 library directly, each column as
// text ("NULL" for NULL).
inline std::vector<std::vector<std::string>> rawQuery(const std::string& path, const std::string& sql)
{
    std::vector<std::vector<std::string>> rows;
    sqlite3* db = nullptr;
    // Opens without the create flag, so a missing store file is a failure. The handle is closed
    // even on failure, as sqlite3 may have allocated one.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "cannot open " << path;
        sqlite3_close(db);
        return rows;
    }
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sqlite3_errmsg(db) << " in " << sql;
        sqlite3_close(db);
        return rows;
    }
    // Reads rows until the statement reports anything other than a row.
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
            auto text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
            // Every value comes back as text, so an integer column reads as "2".
            row.push_back(sqlite3_column_type(stmt, i) == SQLITE_NULL ? "NULL" : (text ? text : ""));
        }
        rows.push_back(row);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
}

inline void rawExec(const std::string& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    // An ASSERT here fails the test and returns from this helper only; the caller goes on.
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    char* message = nullptr;
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
    EXPECT_EQ(rc, SQLITE_OK) << (message ? message : "") << " in " << sql;
    // sqlite3 allocates the error text, so it is freed here; message is null when there was no
    // error.
    sqlite3_free(message);
    sqlite3_close(db);
}
