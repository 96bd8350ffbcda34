/*
 * Helpers for the cloud backup tests, built on the settings test fixture: they open the backup
 * page in a launched application, build store files through the application's own store manager,
 * and inspect the live store. writeStore creates a file from scratch and fills it through a
 * callback. writeBackup uses writeStore with insertList and insertTask to make the fixed backup
 * the restore tests expect, and craftedBackup edits that file with raw SQL afterwards. guids reads
 * through the live context, while dumpStore reads the live file over a separate read-only SQLite
 * connection, so together they show what the context holds and what reached disk.
 */
#pragma once

#include "SettingsTestSupport.h"

#include "Classes/Core/Util.h"
#include "Classes/Core/ZUMIModel.h"
#include "Classes/Settings/DropboxBackupViewController.h"
#include "Classes/Settings/ProgressViewController.h"
#include "Platform/CoreData/NSFetchRequest.h"
#include "Platform/Foundation/NSPathUtilities.h"
#include "Platform/UIKit/UIBarButtonItem.h"

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

// The settings opened on the backup page of a launched application, and
// store files to restore from.
class CloudBackupTest : public SettingsTest {
public:
    // Launches, opens the settings and taps section 4, row 1; advancing the driver by one step
    // lets the push finish before the top page is read. The cast yields null when the top page is
    // some other controller, which callers assert against.
    std::shared_ptr<DropboxBackupViewController> openBackupPage()
    {
        launchApplication();
        openSettings();
        tapRow(settingsScreen()->tableView(), 4, 1);
        driver.advance(1);
        return std::dynamic_pointer_cast<DropboxBackupViewController>(topPage());
    }

    static std::shared_ptr<NSManagedObjectContext> liveContext()
    {
        return CoreObjectMgr::shareCoreObjectMgr()->managedObjectContext();
    }
    static std::string liveStorePath()
    {
        // Built from the documents directory and the store manager's file name; dumpStore reads
        // this file to see what the live store has written to disk.
        return *Util::applicationDocumentsDirectory() + "/" + CoreObjectMgr::kStoreFileName;
    }

    // The guids of the records of one kind in the live store, sorted.
    static std::vector<std::string> guids(const std::string& entity)
    {
        // With subentities excluded, the fetch counts only records whose entity is exactly the one
        // named, leaving out records of its subentities.
        NSFetchRequest request(entity);
        request.setIncludesSubentities(false);
        auto found = liveContext()->executeFetchRequest(request);
        std::vector<std::string> result;
        // A failed fetch gives an empty list, and a record without a guid shows as "?"; sorting
        // makes the result comparable with a literal vector whatever the fetch order.
        for (auto& record : found.value_or(NSManagedObjectArray {}))
            result.push_back(record->stringValue("guid").value_or("?"));
        std::sort(result.begin(), result.end());
        return result;
    }

    // Every row of every table of a store file, read through a connection
    // of its own: what the file holds for anyone who opens it.
    static std::string dumpStore(const std::string& path)
    {
        sqlite3* db = nullptr;
        std::ostringstream out;
        // The file is opened read-only, so a dump never changes what it inspects; the handle is
        // still closed after a failed open, and such a file yields the text "unreadable" instead
        // of a dump.
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            return "unreadable";
        }
        std::vector<std::string> tables;
        sqlite3_stmt* stmt = nullptr;
        // Tables come in name order and rows in order of their first column, so two dumps of the
        // same content give the same string.
        sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", -1, &stmt, nullptr);
        while (sqlite3_step(stmt) == SQLITE_ROW)
            tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        sqlite3_finalize(stmt);
        for (const auto& table : tables) {
            out << "[" << table << "]\n";
            std::string sql = "SELECT * FROM \"" + table + "\" ORDER BY 1";
            sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                    // Each value is taken as raw bytes whatever its type, so numbers come out in
                    // text form and blobs byte for byte; a NULL gives an empty field. Each field
                    // is closed by "|" and each row by a newline.
                    auto bytes = static_cast<const char*>(sqlite3_column_blob(stmt, i));
                    out << std::string(bytes ? bytes : "", size_t(sqlite3_column_bytes(stmt, i))) << "|";
                }
                out << "\n";
            }
            sqlite3_finalize(stmt);
        }
        sqlite3_close(db);
        return out.str();
    }

    // A store file of the application at `path`, filled by `fill`, closed.
    static void writeStore(const std::string& path, const std::function<void(NSManagedObjectContext&)>& fill)
    {
        // Removing any earlier file first means the store manager creates a fresh store rather
        // than adding to what another test left.
        std::filesystem::remove(path);
        auto mgr = CoreObjectMgr::initWithPath(path);
        // ASSERT_TRUE returns from this void helper on failure, so fill never runs on a manager
        // that could not be made.
        ASSERT_TRUE(mgr);
        fill(*mgr->managedObjectContext());
        ASSERT_TRUE(mgr->managedObjectContext()->save());
    }

    static std::shared_ptr<NSManagedObject> insertList(
        NSManagedObjectContext& context, const std::string& guid, const std::string& type, const std::string& name)
    {
        auto list = context.insertNewObjectForEntityForName(Entity::TaskList);
        list->setValue("guid", guid);
        list->setValue("type", type);
        list->setValue("name", name);
        list->setValue("order", 1);
        // Only a list of the Reminder type is made undeletable; every list can be renamed and all
        // share order 1.
        list->setValue("candelete", type != ListType::Reminder);
        list->setValue("canrename", true);
        return list;
    }
    static std::shared_ptr<NSManagedObject> insertTask(NSManagedObjectContext& context, const std::string& entity,
        const std::string& guid, const std::string& list, double age)
    {
        auto task = context.insertNewObjectForEntityForName(entity);
        task->setValue("guid", guid);
        task->setValue("content", "task " + guid);
        task->setValue("list", list);
        task->setValue("userid", "");
        for (const char* key : { "image", "sound", "map", "drawing" })
            task->setValue(key, "");
        // The age is in seconds before now and sets both the creation and the modification time;
        // an age of 60 gives a task made a minute ago.
        task->setValue("time", NSDate::dateWithTimeIntervalSinceNow(-age));
        task->setValue("modifiedtime", NSDate::dateWithTimeIntervalSinceNow(-age));
        task->setValue("due", 24);
        task->setValue("priority", 0);
        task->setValue("reminder", false);
        task->setValue("reminderrepeat", 0);
        task->setValue("remindertime", NSDate::date());
        return task;
    }

    // The download the restore tests use: two lists (no search list), one
    // task of each kind, an expired Today task, a reminder due tomorrow, a
    // voice memo and a place.
    static void writeBackup(const std::string& path)
    {
        // Worked ages: T-reminder is 60 s old with its reminder 86400 s ahead, T-expired is 25 ×
        // 3600 = 90000 s old, U-memo 3 × 86400 = 259200 s and D-place 600 s. The restore test
        // relies on T-expired leaving Today once the expiry pass runs while T-reminder stays.
        // U-memo points at the TaskData record D-memo through sound, and D-place at the MapData
        // record M-place through map.
        writeStore(path, [](NSManagedObjectContext& c) {
            insertList(c, "L-zumi", ListType::Reminder, "ZUMI");
            insertList(c, "L-work", ListType::Work, "WORK STUFF");
            auto reminder = insertTask(c, Entity::TodayTask, "T-reminder", "L-work", 60);
            reminder->setValue("reminder", true);
            reminder->setValue("remindertime", NSDate::dateWithTimeIntervalSinceNow(86400));
            insertTask(c, Entity::TodayTask, "T-expired", "L-zumi", 25 * 3600);
            auto memo = insertTask(c, Entity::UnsolvedTask, "U-memo", "L-zumi", 3 * 86400);
            memo->setValue("sound", "D-memo");
            auto place = insertTask(c, Entity::DoneTask, "D-place", "L-work", 600);
            place->setValue("map", "M-place");
            auto data = c.insertNewObjectForEntityForName(Entity::TaskData);
            data->setValue("guid", "D-memo");
            data->setValue("data", NSData { 1, 2, 3, 4 });
            auto map = c.insertNewObjectForEntityForName(Entity::MapData);
            map->setValue("guid", "M-place");
            map->setValue("latitude", 37.5);
            map->setValue("longitude", 127.0);
            map->setValue("address", "Seoul");
        });
    }

    // A sound backup changed by `sql` the way an attacker would make one;
    // its bytes.
    static std::string craftedBackup(const std::string& sql)
    {
        // The file is removed before and after, so each call starts from a freshly written backup
        // and leaves nothing in the temporary directory.
        const std::string path = NSTemporaryDirectory() + "/crafted.sqlite";
        std::filesystem::remove(path);
        writeBackup(path);
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        char* message = nullptr;
        // EXPECT rather than ASSERT lets the helper still return the bytes; SQLite's error text,
        // when there is one, is added to the failure message.
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
        sqlite3_free(message);
        sqlite3_close(db);
        std::string bytes = readBytes(path);
        std::filesystem::remove(path);
        return bytes;
    }
    // A table of the store replaced by a view that never ends, one that
    // passes a look at its columns and SQLite's integrity check.
    static constexpr const char* kEndlessView
        = "ALTER TABLE ZTASK RENAME TO ZTASKROWS;"
          "CREATE VIEW ZTASK AS WITH RECURSIVE forever(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM forever) "
          "SELECT ZTASKROWS.* FROM forever, ZTASKROWS;";
    // After any delete from ZTASK this trigger empties ZTASKLIST, so deleting tasks in such a file
    // would also take every list with them.
    static constexpr const char* kTrigger
        = "CREATE TRIGGER ZTASK_GONE AFTER DELETE ON ZTASK BEGIN DELETE FROM ZTASKLIST; END;";
    // An FTS5 virtual table added beside the store's ordinary tables.
    static constexpr const char* kVirtualTable = "CREATE VIRTUAL TABLE ZSEARCH USING fts5(text);";

    // What is live before a restore: a list and tasks the download lacks.
    static void addLiveData()
    {
        // live-today is the marker the bad-download test looks for in the dump of the live file,
        // and a good restore must remove it.
        addTask("TodayTask", "live-today");
        addTask("DoneTask", "live-done");
    }

    static void writeBytes(const std::string& path, const std::string& bytes)
    {
        // Opening with trunc means writing an empty string leaves an empty file, which the "empty"
        // download case relies on.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }
    static std::string readBytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        // A file that cannot be opened reads as an empty string.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};
