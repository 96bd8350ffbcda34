#include "Classes/Core/Util.h"

#include "Platform/Foundation/NSDate.h"
#include "Platform/Foundation/NSNotificationCenter.h"
#include "Platform/Foundation/NSPathUtilities.h"
#include "Platform/Foundation/NSProcessInfo.h"

const std::array<const char*, 17>& Util::taskAttributes()
{
    static const std::array<const char*, 17> attributes { "list", "guid", "content", "time", "modifiedtime", "userid",
        "expanded", "priority", "image", "sound", "map", "drawing", "reminder", "remindertime", "reminderrepeat", "note",
        "due" };
    return attributes;
}

void Util::copyWithTaskTargetTask(const std::shared_ptr<NSManagedObject>& task,
    const std::shared_ptr<NSManagedObject>& targetTask)
{
    if (!task || !targetTask)
        return;
    // The expiry pass copies a thousand tasks at a time: the names are
    // looked up once per entity, not once per value.
    static const NSAttributeKeys keys(std::vector<std::string>(taskAttributes().begin(), taskAttributes().end()));
    const std::vector<int>& from = keys.indicesIn(task->entity());
    const std::vector<int>& to = keys.indicesIn(targetTask->entity());
    for (size_t i = 0; i < keys.names().size(); ++i) {
        NSAttributeValue value = task->primitiveValue(keys.names()[i], from[i]);
        if (to[i] >= 0)
            targetTask->setValueAtIndex(to[i], std::move(value));
        else
            targetTask->setValue(keys.names()[i], std::move(value));
    }
}

void Util::copyWithTodayTask(const std::shared_ptr<NSManagedObject>& todayTask,
    const std::shared_ptr<NSManagedObject>& taskUnsolved)
{
    copyWithTaskTargetTask(todayTask, taskUnsolved);
}

namespace {

// A move that starts the task's current state now.
void copyRestartingTime(const std::shared_ptr<NSManagedObject>& task, const std::shared_ptr<NSManagedObject>& target,
    NSDate now)
{
    if (!task || !target)
        return;
    Util::copyWithTaskTargetTask(task, target);
    target->setValue("time", now);
    target->setValue("modifiedtime", target->valueForKey("time"));
}

} // namespace

void Util::copyWithTaskDoneTask(const std::shared_ptr<NSManagedObject>& task,
    const std::shared_ptr<NSManagedObject>& doneTask)
{
    copyRestartingTime(task, doneTask, NSDate::date());
}

void Util::copyWithTaskTodayTask(const std::shared_ptr<NSManagedObject>& task,
    const std::shared_ptr<NSManagedObject>& todayTask)
{
    copyRestartingTime(task, todayTask, NSDate::date());
}

void Util::copyWithDoneTask(const std::shared_ptr<NSManagedObject>& doneTask,
    const std::shared_ptr<NSManagedObject>& todayTask)
{
    if (!doneTask || !todayTask)
        return;
    NSDate now = NSDate::date();
    copyRestartingTime(doneTask, todayTask, now);
    // A reminder with no time set has nothing that could have passed.
    auto reminderTime = doneTask->dateValue("remindertime");
    if (doneTask->boolValue("reminder").value_or(false) && reminderTime && *reminderTime < now
        && doneTask->intValue("reminderrepeat").value_or(0) == 0)
        todayTask->setValue("reminder", false);
}

namespace {

std::shared_ptr<NSManagedObject> cloneInto(const std::shared_ptr<NSManagedObject>& source,
    NSManagedObjectContext& context, const std::string& entity, std::initializer_list<const char*> keys)
{
    if (!source)
        return nullptr;
    auto clone = context.insertNewObjectForEntityForName(entity);
    for (const char* key : keys)
        clone->setValue(key, source->valueForKey(key));
    return clone;
}

std::shared_ptr<NSManagedObject> cloneTask(const std::shared_ptr<NSManagedObject>& task,
    NSManagedObjectContext& context, const std::string& entity)
{
    if (!task)
        return nullptr;
    auto clone = context.insertNewObjectForEntityForName(entity);
    Util::copyWithTaskTargetTask(task, clone);
    return clone;
}

} // namespace

std::shared_ptr<NSManagedObject> Util::cloneWithTaskList(const std::shared_ptr<NSManagedObject>& taskList,
    NSManagedObjectContext& context)
{
    return cloneInto(taskList, context, "TaskList", { "order", "type", "name", "candelete", "canrename", "guid" });
}

std::shared_ptr<NSManagedObject> Util::cloneWithTodayTask(const std::shared_ptr<NSManagedObject>& task,
    NSManagedObjectContext& context)
{
    return cloneTask(task, context, "TodayTask");
}

std::shared_ptr<NSManagedObject> Util::cloneWithUnsolvedTask(const std::shared_ptr<NSManagedObject>& task,
    NSManagedObjectContext& context)
{
    return cloneTask(task, context, "UnsolvedTask");
}

std::shared_ptr<NSManagedObject> Util::cloneWithDoneTask(const std::shared_ptr<NSManagedObject>& task,
    NSManagedObjectContext& context)
{
    return cloneTask(task, context, "DoneTask");
}

std::shared_ptr<NSManagedObject> Util::cloneWithTaskData(const std::shared_ptr<NSManagedObject>& taskData,
    NSManagedObjectContext& context)
{
    return cloneInto(taskData, context, "TaskData", { "guid", "data", "hashstring" });
}

std::shared_ptr<NSManagedObject> Util::cloneWithMapData(const std::shared_ptr<NSManagedObject>& mapData,
    NSManagedObjectContext& context)
{
    return cloneInto(mapData, context, "MapData", { "guid", "latitude", "longitude", "address" });
}

std::shared_ptr<NSManagedObject> Util::initTodayTask(const std::shared_ptr<NSManagedObject>& task,
    const std::shared_ptr<NSManagedObject>& taskList)
{
    if (!task)
        return nullptr;
    task->setValue("list", taskList ? taskList->valueForKey("guid") : NSAttributeValue());
    task->setValue("guid", NSProcessInfo::processInfo().globallyUniqueString());
    task->setValue("priority", 0);
    for (const char* key : { "sound", "image", "map", "drawing", "userid" })
        task->setValue(key, "");
    task->setValue("due", 24);
    task->setValue("time", NSAttributeValue());
    task->setValue("reminderrepeat", 0);
    task->setValue("remindertime", NSDate::date());
    task->setValue("reminder", false);
    task->setValue("note", "");
    return task;
}

std::shared_ptr<NSManagedObject> Util::initTaskData(const std::shared_ptr<NSManagedObject>& taskData,
    const std::string& guid)
{
    if (taskData)
        taskData->setValue("guid", guid);
    return taskData;
}

std::shared_ptr<NSManagedObject> Util::initMapData(const std::shared_ptr<NSManagedObject>& mapData,
    const std::string& guid)
{
    if (!mapData)
        return nullptr;
    mapData->setValue("guid", guid);
    mapData->setValue("latitude", 0.0);
    mapData->setValue("longitude", 0.0);
    mapData->setValue("address", "");
    mapData->setValue("maptype", "google");
    mapData->setValue("zoom", 14);
    return mapData;
}

bool Util::saveObservingDidSave(NSManagedObjectContext& context, const void* observer,
    std::function<void(const NSNotification&)> handler, NSError* error)
{
    auto& center = NSNotificationCenter::defaultCenter();
    center.addObserver(observer, NSManagedObjectContextDidSaveNotification, &context, std::move(handler));
    const bool saved = context.save(error);
    center.removeObserver(observer, NSManagedObjectContextDidSaveNotification, &context);
    return saved;
}

std::shared_ptr<NSManagedObject> Util::insertTaskList(NSManagedObjectContext& context, const std::string& type,
    const std::string& name, std::int64_t order, bool candelete, bool canrename)
{
    auto list = context.insertNewObjectForEntityForName("TaskList");
    list->setValue("guid", NSProcessInfo::processInfo().globallyUniqueString());
    list->setValue("type", type);
    list->setValue("name", name);
    list->setValue("order", order);
    list->setValue("candelete", candelete);
    list->setValue("canrename", canrename);
    return list;
}

std::string Util::md5FromData(const NSData& data)
{
    return md5HexString(data);
}

std::optional<std::string> Util::applicationDocumentsDirectory()
{
    auto paths = NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true);
    if (paths.empty())
        return std::nullopt;
    return paths.front();
}

std::vector<TaskListKind> Util::taskListArray()
{
    return {
        { "REMINDER", "ZUMI", { "t1_0_move_default", "t1_0_move_default_over" } },
        { "IDEA", "IDEA", { "t1_1_move_idea", "t1_1_move_idea_over" } },
        { "WORK", "WORK", { "t1_2_move_work", "t1_2_move_work_over" } },
        { "TOBUY", "TO BUY", { "t1_3_move_tobuy", "t1_3_move_tobuy_over" } },
        { "HOUSEHOLD", "HOUSEHOLD", { "t1_4_move_household", "t1_4_move_household_over" } },
        { "SCHOOL", "SCHOOL", { "t1_5_move_school", "t1_5_move_school_over" } },
        { "TRAVEL", "TRAVEL", { "t1_6_move_travel", "t1_6_move_travel_over" } },
        { "TOLISTEN", "TO LISTEN", { "t1_7_move_tolisten", "t1_7_move_tolisten_over" } },
        { "TOREAD", "TO READ", { "t1_8_move_toread", "t1_8_move_toread_over" } },
        { "SPORT", "SPORT", { "t1_move_sport", "t1_move_sport_over" } },
        { "PHOTOIDEA", "PHOTO IDEA", { "t1_move_photo_idea", "t1_move_photo_idea_over" } },
        { "BASIC_A", "", { "t1_9_move_basic_a", "t1_9_move_basic_a_over" } },
        { "BASIC_B", "", { "t1_10_move_basic_b", "t1_10_move_basic_b_over" } },
        { "BASIC_C", "", { "t1_11_move_basic_c", "t1_11_move_basic_c_over" } },
        { "BASIC_D", "", { "t1_12_move_basic_d", "t1_12_move_basic_d_over" } },
        { "BASIC_E", "", { "t1_13_move_basic_e", "t1_13_move_basic_e_over" } },
        { "BASIC_F", "", { "t1_14_move_basic_f", "t1_14_move_basic_f_over" } },
        { "BASIC_G", "", { "t1_15_move_basic_g", "t1_15_move_basic_g_over" } },
        { "BASIC_H", "", { "t1_16_move_basic_h", "t1_16_move_basic_h_over" } },
        { "BASIC_GREEN", "", { "t1_move_basic_green", "t1_move_basic_green_over" } },
        { "BASIC_RED", "", { "t1_move_basic_red", "t1_move_basic_red_over" } },
    };
}
