#pragma once

#include "Platform/CoreData/NSManagedObject.h"
#include "Platform/CoreData/NSManagedObjectContext.h"
#include "Platform/Foundation/NSData.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// One row of the table of list kinds.
struct TaskListKind {
    std::string type;
    // The name a new list of this kind gets.
    std::string name;
    // Normal, then highlighted.
    std::array<std::string, 2> image;
};

// Class operations shared by every screen. All run on the main thread.
class Util {
public:
    Util() = delete;

    // ---- Records ---------------------------------------------------------
    // None of these saves or deletes anything; the callers do. A null
    // record does nothing (and a clone of one is null).

    // The attributes that travel with a task, in the order they are copied.
    static const std::array<const char*, 17>& taskAttributes();

    // The plain copy of the 17 task attributes onto a new record of another
    // kind; the other moves call it.
    static void copyWithTaskTargetTask(const std::shared_ptr<NSManagedObject>& task,
        const std::shared_ptr<NSManagedObject>& targetTask);
    // Today -> Unsolved (the expiry pass): time and modifiedtime keep their
    // values, so the age of the task keeps counting.
    static void copyWithTodayTask(const std::shared_ptr<NSManagedObject>& todayTask,
        const std::shared_ptr<NSManagedObject>& taskUnsolved);
    // Marking done: time becomes now, modifiedtime = time.
    static void copyWithTaskDoneTask(const std::shared_ptr<NSManagedObject>& task,
        const std::shared_ptr<NSManagedObject>& doneTask);
    // Unsolved -> Today: time becomes now, modifiedtime = time.
    static void copyWithTaskTodayTask(const std::shared_ptr<NSManagedObject>& task,
        const std::shared_ptr<NSManagedObject>& todayTask);
    // Restoring a done task: as above, and a one-shot reminder whose time
    // has passed is switched off.
    static void copyWithDoneTask(const std::shared_ptr<NSManagedObject>& doneTask,
        const std::shared_ptr<NSManagedObject>& todayTask);

    // Copies into another context (the restore), each a new record there.
    static std::shared_ptr<NSManagedObject> cloneWithTaskList(const std::shared_ptr<NSManagedObject>& taskList,
        NSManagedObjectContext& context);
    static std::shared_ptr<NSManagedObject> cloneWithTodayTask(const std::shared_ptr<NSManagedObject>& task,
        NSManagedObjectContext& context);
    static std::shared_ptr<NSManagedObject> cloneWithUnsolvedTask(const std::shared_ptr<NSManagedObject>& task,
        NSManagedObjectContext& context);
    static std::shared_ptr<NSManagedObject> cloneWithDoneTask(const std::shared_ptr<NSManagedObject>& task,
        NSManagedObjectContext& context);
    static std::shared_ptr<NSManagedObject> cloneWithTaskData(const std::shared_ptr<NSManagedObject>& taskData,
        NSManagedObjectContext& context);
    // guid, latitude, longitude and address only: maptype and zoom stay unset.
    static std::shared_ptr<NSManagedObject> cloneWithMapData(const std::shared_ptr<NSManagedObject>& mapData,
        NSManagedObjectContext& context);

    // Defaults of new records; each returns the record it was given.
    static std::shared_ptr<NSManagedObject> initTodayTask(const std::shared_ptr<NSManagedObject>& task,
        const std::shared_ptr<NSManagedObject>& taskList);
    static std::shared_ptr<NSManagedObject> initTaskData(const std::shared_ptr<NSManagedObject>& taskData,
        const std::string& guid);
    static std::shared_ptr<NSManagedObject> initMapData(const std::shared_ptr<NSManagedObject>& mapData,
        const std::string& guid);

    // ---- Files and data ---------------------------------------------------

    // MD5 of the bytes as 32 lower-case hexadecimal characters.
    static std::string md5FromData(const NSData& data);
    // The user's Documents folder, or nullopt when there is none.
    static std::optional<std::string> applicationDocumentsDirectory();
    // The 21 list kinds in their fixed order; a new table each call.
    static std::vector<TaskListKind> taskListArray();
};
