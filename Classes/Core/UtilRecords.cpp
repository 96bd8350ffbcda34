/*
 * Builds and copies the task-related Core Data records. One fixed list of 17 task attributes
 * drives every move between the Today, Unsolved and Done records and every task clone into another
 * context, while lists, task data and map data are cloned by explicit key lists. Moves into Done
 * or Today set time and modifiedtime to a single now, whereas the expiry move and the clones keep
 * both. Further helpers fill defaults into new records, save a context while observing its own
 * did-save notification, insert lists ordered after the highest existing one, and supply the MD5,
 * Documents path and list-kind table.
 */
#include "Classes/Core/Util.h"

#include "Classes/Core/ZUMIModel.h"
#include "Platform/Foundation/NSDate.h"
#include "Platform/Foundation/NSNotificationCenter.h"
#include "Platform/Foundation/NSPathUtilities.h"
#include "Platform/Foundation/NSProcessInfo.h"

const NSAttributeKeyList& Util::taskAttributes()
{
    // Each move and task clone copies exactly these keys in this order, so an attribute missing
    // here is lost on a move or restore.
    static const NSAttributeKeyList attributes { TaskKey::list, TaskKey::guid, TaskKey::content,
        TaskKey::time, TaskKey::modifiedtime, TaskKey::userid, TaskKey::expanded, TaskKey::priority, TaskKey::image,
        TaskKey::sound, TaskKey::map, TaskKey::drawing, TaskKey::reminder, TaskKey::remindertime,
        TaskKey::reminderrepeat, TaskKey::note, TaskKey::due };
    return attributes;
}

void Util::copyWithTaskTargetTask(const std::shared_ptr<NSManagedObject>& task,
    const std::shared_ptr<NSManagedObject>& targetTask)
{
    // Either record null: nothing is copied.
    if (!task || !targetTask)
        return;
    targetTask->setValuesForKeysFromObject(taskAttributes(), *task);
}

void Util::copyWithTodayTask(const std::shared_ptr<NSManagedObject>& todayTask,
    const std::shared_ptr<NSManagedObject>& taskUnsolved)
{
    // No time is touched here, so the task's age keeps counting as Unsolved.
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
    // modifiedtime is read back from time, so both hold the same instant.
    target->setValue(TaskKey::time, now);
    target->setValue(TaskKey::modifiedtime, target->valueForKey(TaskKey::time));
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
    // One now serves both the new time and the past check.
    NSDate now = NSDate::date();
    copyRestartingTime(doneTask, todayTask, now);
    // A reminder with no time set has nothing that could have passed.
    auto reminderTime = doneTask->dateValue(TaskKey::remindertime);
    // Switched off only when the reminder is on, has a time strictly before now and does not
    // repeat (a missing flag or repeat reads as off or 0); e.g. on, set an hour ago, repeat 0
    // gives off, while repeat 1 keeps it on.
    if (doneTask->boolValue(TaskKey::reminder).value_or(false) && reminderTime && *reminderTime < now
        && doneTask->intValue(TaskKey::reminderrepeat).value_or(0) == 0)
        todayTask->setValue(TaskKey::reminder, false);
}

namespace {

std::shared_ptr<NSManagedObject> cloneInto(const std::shared_ptr<NSManagedObject>& source,
    NSManagedObjectContext& context, const std::string& entity, std::initializer_list<const char*> keys)
{
    if (!source)
        return nullptr;
    // Always a new record in the target context, even when one with the same guid is already
    // there.
    auto clone = context.insertNewObjectForEntityForName(entity);
    // Each listed value is set as read, an unset one included.
    for (const char* key : keys)
        clone->setValue(key, source->valueForKey(key));
    return clone;
}

// Uses the shared attribute list, so clones keep time and modifiedtime unlike the Done and Today
// moves.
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
    // Keeping guid and order lets the restored list hold its place and the tasks' list field still
    // point to it.
    return cloneInto(taskList, context, Entity::TaskList,
        { TaskListKey::order, TaskListKey::type, TaskListKey::name, TaskListKey::candelete, TaskListKey::canrename,
            TaskListKey::guid });
}

std::shared_ptr<NSManagedObject> Util::cloneWithTodayTask(const std::shared_ptr<NSManagedObject>& task,
    NSManagedObjectContext& context)
{
    return cloneTask(task, context, Entity::TodayTask);
}

std::shared_ptr<NSManagedObject> Util::cloneWithUnsolvedTask(const std::shared_ptr<NSManagedObject>& task,
    NSManagedObjectContext& context)
{
    return cloneTask(task, context, Entity::UnsolvedTask);
}

std::shared_ptr<NSManagedObject> Util::cloneWithDoneTask(const std::shared_ptr<NSManagedObject>& task,
    NSManagedObjectContext& context)
{
    return cloneTask(task, context, Entity::DoneTask);
}

std::shared_ptr<NSManagedObject> Util::cloneWithTaskData(const std::shared_ptr<NSManagedObject>& taskData,
    NSManagedObjectContext& context)
{
    // data and hashstring travel together, so the hash still describes the bytes.
    return cloneInto(
        taskData, context, Entity::TaskData, { TaskDataKey::guid, TaskDataKey::data, TaskDataKey::hashstring });
}

std::shared_ptr<NSManagedObject> Util::cloneWithMapData(const std::shared_ptr<NSManagedObject>& mapData,
    NSManagedObjectContext& context)
{
    return cloneInto(mapData, context, Entity::MapData,
        { MapDataKey::guid, MapDataKey::latitude, MapDataKey::longitude, MapDataKey::address });
}

std::shared_ptr<NSManagedObject> Util::initTodayTask(const std::shared_ptr<NSManagedObject>& task,
    const std::shared_ptr<NSManagedObject>& taskList)
{
    if (!task)
        return nullptr;
    // Without a list the task's list field is left empty.
    task->setValue(TaskKey::list, taskList ? taskList->valueForKey(TaskListKey::guid) : NSAttributeValue());
    // A fresh guid on each call.
    task->setValue(TaskKey::guid, NSProcessInfo::processInfo().globallyUniqueString());
    task->setValue(TaskKey::priority, 0);
    // Empty strings mark the absence of each attachment and of a user.
    for (const char* key : { TaskKey::sound, TaskKey::image, TaskKey::map, TaskKey::drawing, TaskKey::userid })
        task->setValue(key, "");
    task->setValue(TaskKey::due, 24);
    // The time stays empty; remindertime is filled with now but the reminder is off.
    task->setValue(TaskKey::time, NSAttributeValue());
    task->setValue(TaskKey::reminderrepeat, 0);
    task->setValue(TaskKey::remindertime, NSDate::date());
    task->setValue(TaskKey::reminder, false);
    task->setValue(TaskKey::note, "");
    return task;
}

std::shared_ptr<NSManagedObject> Util::initTaskData(const std::shared_ptr<NSManagedObject>& taskData,
    const std::string& guid)
{
    // A null record comes back as null.
    if (taskData)
        taskData->setValue(TaskDataKey::guid, guid);
    return taskData;
}

std::shared_ptr<NSManagedObject> Util::initMapData(const std::shared_ptr<NSManagedObject>& mapData,
    const std::string& guid)
{
    if (!mapData)
        return nullptr;
    mapData->setValue(MapDataKey::guid, guid);
    mapData->setValue(MapDataKey::latitude, 0.0);
    mapData->setValue(MapDataKey::longitude, 0.0);
    mapData->setValue(MapDataKey::address, "");
    // These two defaults exist only here; cloneWithMapData leaves them unset.
    mapData->setValue(MapDataKey::maptype, "google");
    mapData->setValue(MapDataKey::zoom, 14);
    return mapData;
}

bool Util::saveObservingDidSave(NSManagedObjectContext& context, const void* observer,
    std::function<void(const NSNotification&)> handler, NSError* error)
{
    auto& center = NSNotificationCenter::defaultCenter();
    // Registered for this context only and removed once save returns, succeeded or not, so the
    // handler sees only this save's notification.
    center.addObserver(observer, NSManagedObjectContextDidSaveNotification, &context, std::move(handler));
    const bool saved = context.save(error);
    center.removeObserver(observer, NSManagedObjectContextDidSaveNotification, &context);
    return saved;
}

std::shared_ptr<NSManagedObject> Util::insertTaskList(NSManagedObjectContext& context, const std::string& type,
    const std::string& name, std::int64_t order, bool candelete, bool canrename)
{
    auto list = context.insertNewObjectForEntityForName(Entity::TaskList);
    list->setValue(TaskListKey::guid, NSProcessInfo::processInfo().globallyUniqueString());
    list->setValue(TaskListKey::type, type);
    list->setValue(TaskListKey::name, name);
    list->setValue(TaskListKey::order, order);
    list->setValue(TaskListKey::candelete, candelete);
    list->setValue(TaskListKey::canrename, canrename);
    return list;
}

std::shared_ptr<NSManagedObject> Util::insertTaskListAtEnd(NSManagedObjectContext& context,
    const std::string& name, const std::string& type)
{
    NSFetchRequest request(Entity::TaskList);
    // Descending by order with a limit of 1 fetches just the highest list: orders 1, 2 and 5 give
    // 6.
    request.setSortDescriptors({ NSSortDescriptor::sortDescriptorWithKey(TaskListKey::order, false) });
    request.setFetchLimit(1);
    // Stays 1 when the fetch fails, finds no list or the highest list has no order.
    std::int64_t order = 1;
    // A failed fetch reads as no list.
    if (auto last = context.executeFetchRequest(request); last && !last->empty())
        if (auto highest = last->front()->intValue(TaskListKey::order))
            order = *highest + 1;
    // Lists made here can always be deleted and renamed.
    return insertTaskList(context, type, name, order, true, true);
}

std::string Util::md5FromData(const NSData& data)
{
    return md5HexString(data);
}

std::optional<std::string> Util::applicationDocumentsDirectory()
{
    auto paths = NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true);
    // No Documents folder gives nullopt; otherwise the first path found.
    if (paths.empty())
        return std::nullopt;
    return paths.front();
}

std::vector<TaskListKind> Util::taskListArray()
{
    // The order is fixed and a new vector is built each call; the Basic kinds carry empty names.
    return {
        { ListType::Reminder, "ZUMI", { "t1_0_move_default", "t1_0_move_default_over" } },
        { ListType::Idea, "IDEA", { "t1_1_move_idea", "t1_1_move_idea_over" } },
        { ListType::Work, "WORK", { "t1_2_move_work", "t1_2_move_work_over" } },
        { ListType::ToBuy, "TO BUY", { "t1_3_move_tobuy", "t1_3_move_tobuy_over" } },
        { ListType::Household, "HOUSEHOLD", { "t1_4_move_household", "t1_4_move_household_over" } },
        { ListType::School, "SCHOOL", { "t1_5_move_school", "t1_5_move_school_over" } },
        { ListType::Travel, "TRAVEL", { "t1_6_move_travel", "t1_6_move_travel_over" } },
        { ListType::ToListen, "TO LISTEN", { "t1_7_move_tolisten", "t1_7_move_tolisten_over" } },
        { ListType::ToRead, "TO READ", { "t1_8_move_toread", "t1_8_move_toread_over" } },
        { ListType::Sport, "SPORT", { "t1_move_sport", "t1_move_sport_over" } },
        { ListType::PhotoIdea, "PHOTO IDEA", { "t1_move_photo_idea", "t1_move_photo_idea_over" } },
        { ListType::BasicA, "", { "t1_9_move_basic_a", "t1_9_move_basic_a_over" } },
        { ListType::BasicB, "", { "t1_10_move_basic_b", "t1_10_move_basic_b_over" } },
        { ListType::BasicC, "", { "t1_11_move_basic_c", "t1_11_move_basic_c_over" } },
        { ListType::BasicD, "", { "t1_12_move_basic_d", "t1_12_move_basic_d_over" } },
        { ListType::BasicE, "", { "t1_13_move_basic_e", "t1_13_move_basic_e_over" } },
        { ListType::BasicF, "", { "t1_14_move_basic_f", "t1_14_move_basic_f_over" } },
        { ListType::BasicG, "", { "t1_15_move_basic_g", "t1_15_move_basic_g_over" } },
        { ListType::BasicH, "", { "t1_16_move_basic_h", "t1_16_move_basic_h_over" } },
        { ListType::BasicGreen, "", { "t1_move_basic_green", "t1_move_basic_green_over" } },
        { ListType::BasicRed, "", { "t1_move_basic_red", "t1_move_basic_red_over" } },
    };
}
