#pragma once

// The names of the object model "ZUMI": its entities, their attributes and
// the list types a TaskList's `type` holds. Each is stored text (in the
// store and in the backups of every older version), so each is spelled
// once, here, and the model is built from these same constants
// (ZUMIManagedObjectModel).

// Every entity but HistoryTask carries its record's guid under this key;
// an attachment record carries its task's.
inline constexpr const char* kGuidKey = "guid";

namespace Entity {
// A task in any state; fetching it fetches its three kinds.
inline constexpr const char* Task = "Task";
inline constexpr const char* TodayTask = "TodayTask";
inline constexpr const char* UnsolvedTask = "UnsolvedTask";
inline constexpr const char* DoneTask = "DoneTask";
inline constexpr const char* HistoryTask = "HistoryTask";
inline constexpr const char* TaskList = "TaskList";
// A photo, voice memo or drawing, under its task's guid.
inline constexpr const char* TaskData = "TaskData";
// A place, under its task's guid.
inline constexpr const char* MapData = "MapData";
} // namespace Entity

namespace TaskKey {
// The guid of the task's TaskList.
inline constexpr const char* list = "list";
inline constexpr const char* guid = kGuidKey;
inline constexpr const char* content = "content";
inline constexpr const char* time = "time";
inline constexpr const char* modifiedtime = "modifiedtime";
inline constexpr const char* userid = "userid";
inline constexpr const char* expanded = "expanded";
inline constexpr const char* priority = "priority";
// The attachment fields each hold the task's own guid, or "" for none:
// image, sound and drawing name a TaskData record, map a MapData record.
inline constexpr const char* image = "image";
inline constexpr const char* sound = "sound";
inline constexpr const char* map = "map";
inline constexpr const char* drawing = "drawing";
inline constexpr const char* reminder = "reminder";
inline constexpr const char* remindertime = "remindertime";
inline constexpr const char* reminderrepeat = "reminderrepeat";
inline constexpr const char* note = "note";
inline constexpr const char* due = "due";
} // namespace TaskKey

namespace TodayTaskKey {
// Only a TodayTask has it, and it never travels with the task's values.
inline constexpr const char* lock = "lock";
} // namespace TodayTaskKey

namespace HistoryTaskKey {
inline constexpr const char* content = "content";
inline constexpr const char* time = "time";
} // namespace HistoryTaskKey

namespace TaskListKey {
inline constexpr const char* order = "order";
inline constexpr const char* candelete = "candelete";
inline constexpr const char* type = "type";
inline constexpr const char* name = "name";
inline constexpr const char* guid = kGuidKey;
inline constexpr const char* canrename = "canrename";
} // namespace TaskListKey

namespace TaskDataKey {
inline constexpr const char* guid = kGuidKey;
inline constexpr const char* data = "data";
inline constexpr const char* hashstring = "hashstring";
} // namespace TaskDataKey

namespace MapDataKey {
inline constexpr const char* address = "address";
inline constexpr const char* longitude = "longitude";
inline constexpr const char* zoom = "zoom";
inline constexpr const char* latitude = "latitude";
inline constexpr const char* guid = kGuidKey;
inline constexpr const char* maptype = "maptype";
} // namespace MapDataKey

// The kind of a task's one attachment as its row shows it: the first of
// image, sound, map and drawing that is not empty.
enum class AttachmentKind { None = 0, Photo = 1, Voice = 2, Place = 3, Drawing = 4 };

// What a TaskList's `type` holds: the kind of list, which picks its images.
namespace ListType {
// The one list that shows the tasks of every list and holds none itself.
inline constexpr const char* Search = "SEARCH";
// The one list besides it that cannot be deleted, named "ZUMI" at first.
inline constexpr const char* Reminder = "REMINDER";
inline constexpr const char* Idea = "IDEA";
inline constexpr const char* Work = "WORK";
inline constexpr const char* ToBuy = "TOBUY";
inline constexpr const char* Household = "HOUSEHOLD";
inline constexpr const char* School = "SCHOOL";
inline constexpr const char* Travel = "TRAVEL";
inline constexpr const char* ToListen = "TOLISTEN";
inline constexpr const char* ToRead = "TOREAD";
inline constexpr const char* Sport = "SPORT";
inline constexpr const char* PhotoIdea = "PHOTOIDEA";
inline constexpr const char* BasicA = "BASIC_A";
inline constexpr const char* BasicB = "BASIC_B";
inline constexpr const char* BasicC = "BASIC_C";
inline constexpr const char* BasicD = "BASIC_D";
inline constexpr const char* BasicE = "BASIC_E";
inline constexpr const char* BasicF = "BASIC_F";
inline constexpr const char* BasicG = "BASIC_G";
inline constexpr const char* BasicH = "BASIC_H";
inline constexpr const char* BasicGreen = "BASIC_GREEN";
inline constexpr const char* BasicRed = "BASIC_RED";
} // namespace ListType
