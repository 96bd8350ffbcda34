/*
 * Brings the persistent store to the shape the rest of the code expects. initTaskList seeds the
 * lists and returns the Reminder-type list. processDataCompatibility fills settings and task
 * attributes left unset, moves legacy files into TaskData records, completes map records and
 * switches off past one-shot reminders, then hands the attachment guids still named to
 * processUnusedData. processUnusedData deletes the records no task names and adds missing MD5
 * hashes. Each step reads through the store's managed object context and does nothing to the store
 * without one.
 */
#include "Classes/Core/StoreUpkeep.h"

#include "Classes/Core/ConfigureInfo.h"
#include "Classes/Core/CoreObjectMgr.h"
#include "Classes/Core/TaskFonts.h"
#include "Classes/Core/TaskReminders.h"
#include "Classes/Core/Util.h"
#include "Classes/Core/ZUMIModel.h"
#include "Platform/CoreData/NSManagedObjectContext.h"
#include "Platform/Foundation/NSDate.h"
#include "Platform/Foundation/NSFileManager.h"
#include "Platform/Foundation/NSProcessInfo.h"

#include <array>
#include <set>

namespace {

// The name given to the Search list when it is added to a store that lacks it.
constexpr const char* kAllTasksName = "ALL & SEARCH";
// Where versions before attachment records kept photos and voice memos.
constexpr const char* kLegacyCacheFolder = "cache";

struct DefaultList {
    const char* type;
    const char* name;
    bool candelete;
    bool canrename;
};
// Inserted in this order with orders 0 to 9; the Search list can be neither deleted nor renamed,
// and the ZUMI list can be renamed but not deleted.
constexpr std::array<DefaultList, 10> kDefaultLists { {
    { ListType::Search, "ALL & SEARCH", false, false },
    { ListType::Reminder, "ZUMI", false, true },
    { ListType::Idea, "IDEA", true, true },
    { ListType::Work, "WORK", true, true },
    { ListType::ToBuy, "TO BUY", true, true },
    { ListType::Household, "HOUSEHOLD", true, true },
    { ListType::School, "SCHOOL", true, true },
    { ListType::Travel, "TRAVEL", true, true },
    { ListType::ToListen, "TO LISTEN", true, true },
    { ListType::ToRead, "TO READ", true, true },
} };

// Old theme numbers and the names they became.
constexpr std::array<const char*, 5> kThemeNames { "Default", "Grey", "Vintage", "Mint", "Leaf" };

NSManagedObjectContext* contextOf(const std::shared_ptr<CoreObjectMgr>& store)
{
    // A null store gives a null context, which each caller treats as nothing to do.
    return store ? store->managedObjectContext().get() : nullptr;
}

// A failed fetch reads as no records.
NSManagedObjectArray fetch(NSManagedObjectContext& context, const NSFetchRequest& request)
{
    auto result = context.executeFetchRequest(request);
    return result ? std::move(*result) : NSManagedObjectArray {};
}

void save(const std::shared_ptr<CoreObjectMgr>& store)
{
    if (store)
        store->save();
}

bool isEmpty(const std::optional<std::string>& value) { return !value || value->empty(); }

// A name the stored attribute may give for a legacy file: a plain file name
// inside the cache folder. The attribute comes from the store, which a
// restored backup controls, so anything that could lead elsewhere is refused.
bool isPlainFileName(const std::string& name)
{
    // Refuses the empty name, the . and .. entries, any slash and any NUL, so the joined path
    // stays inside the cache folder: "a.jpg" passes and "../x" does not.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos
        && name.find('\0') == std::string::npos;
}

// Imports the legacy file that `key` ("image" or "sound") names into a
// TaskData record under the task's guid, then makes sure the record the
// attribute names has its MD5. Returns whether the task changed.
bool importLegacyFile(const std::shared_ptr<CoreObjectMgr>& store, NSManagedObjectContext& context,
    const std::shared_ptr<NSManagedObject>& task, const char* key, const std::optional<std::string>& documents)
{
    bool changed = false;
    auto name = task->stringValue(key);
    if (name && !name->empty() && documents && isPlainFileName(*name)) {
        std::string path = *documents + "/" + kLegacyCacheFolder + "/" + *name;
        auto& files = NSFileManager::defaultManager();
        if (files.fileExistsAtPath(path)) {
            // A file that cannot be read is left where it is, and the task
            // keeps naming it: the photo or memo is not thrown away.
            if (auto bytes = files.contentsAtPath(path)) {
                auto guid = task->valueForKey(TaskKey::guid);
                // The task's field now holds its guid, the same guid the new TaskData record gets,
                // and that shared guid ties the two together.
                task->setValue(key, guid);
                auto data = context.insertNewObjectForEntityForName(Entity::TaskData);
                data->setValue(TaskDataKey::guid, guid);
                data->setValue(TaskDataKey::data, std::move(*bytes));
                // The bytes go into the store and are saved before the legacy file is removed.
                save(store);
                files.removeItemAtPath(path);
                changed = true;
            }
        }
    }
    // Most tasks name no attachment: no lookup for those.
    auto guid = task->stringValue(key);
    if (guid && !guid->empty() && store) {
        auto record = store->entityWithGuid(*guid, Entity::TaskData);
        // Only a record with no hash yet gets one; a record without data is hashed as empty data.
        if (record && record->valueForKey(TaskDataKey::hashstring).isNil()) {
            record->setValue(
                TaskDataKey::hashstring, Util::md5FromData(record->dataValue(TaskDataKey::data).value_or(NSData())));
            save(store);
        }
    }
    return changed;
}

} // namespace

StoreUpkeep::StoreUpkeep(std::shared_ptr<CoreObjectMgr> store)
    : _store(std::move(store))
{
}

std::optional<std::shared_ptr<NSManagedObject>> StoreUpkeep::initTaskList()
{
    NSManagedObjectContext* context = contextOf(_store);
    if (!context)
        return std::nullopt;
    NSFetchRequest request(Entity::TaskList);
    request.setSortDescriptors({ NSSortDescriptor::sortDescriptorWithKey(TaskListKey::order, true) });
    request.setFetchLimit(1);

    // A store with any list gets only the Search list back if it lacks one, at order -1 ahead of
    // the others; an empty store gets all ten defaults.
    if (!fetch(*context, request).empty()) {
        request.setPredicate(NSPredicate::predicateWithFormat("%K = %@", TaskListKey::type, ListType::Search));
        if (fetch(*context, request).empty()) {
            Util::insertTaskList(*context, ListType::Search, kAllTasksName, -1, false, false);
            save(_store);
        }
    } else {
        long order = 0;
        for (const auto& list : kDefaultLists)
            Util::insertTaskList(*context, list.type, list.name, order++, list.candelete, list.canrename);
        save(_store);
    }

    // The fetch limit of 1 and the sort by order still apply, so the first Reminder list by order
    // is returned.
    request.setPredicate(NSPredicate::predicateWithFormat("%K = %@", TaskListKey::type, ListType::Reminder));
    auto reminder = fetch(*context, request);
    return reminder.empty() ? nullptr : reminder.front();
}

std::shared_ptr<NSManagedObject> StoreUpkeep::processDataCompatibility()
{
    // Settings an older version left empty.
    auto info = ConfigureInfo::shareAppConfigureInfo();
    // The default-font call sets this when it has a size, so the font size then follows the
    // default font chosen here.
    int defaultSize = 0;
    if (isEmpty(info->fontName()))
        info->setFontName(TaskFonts::defaultFontNameWithOutSize(&defaultSize));
    if (info->fontSize() == 0)
        info->setFontSize(defaultSize != 0 ? defaultSize : TaskFonts::defaultFontSize());
    if (isEmpty(info->themeName())) {
        // A theme index from 0 to 4 maps to a name; an index outside that range leaves the name
        // empty.
        int index = info->themeIndex();
        if (index >= 0 && index < static_cast<int>(kThemeNames.size()))
            info->setThemeName(std::string(kThemeNames[index]));
    }
    info->save();

    NSManagedObjectContext* context = contextOf(_store);
    if (!context)
        return nullptr;

    // List flags, and the list that takes tasks without one.
    bool changed = false;
    std::shared_ptr<NSManagedObject> defaultList;
    auto lists = fetch(*context, NSFetchRequest(Entity::TaskList));
    for (auto& list : lists) {
        auto type = list->stringValue(TaskListKey::type);
        if (list->valueForKey(TaskListKey::canrename).isNil()) {
            list->setValue(TaskListKey::canrename, type != ListType::Search);
            changed = true;
        }
        // The default list is a Reminder list that cannot be deleted; with several, the last one
        // met wins, and with none the first list fetched is used.
        if (type == ListType::Reminder && !list->boolValue(TaskListKey::candelete).value_or(false))
            defaultList = list;
    }
    if (!defaultList) {
        if (lists.empty())
            return nullptr;
        defaultList = lists.front();
    }

    NSDate now = NSDate::date();
    auto documents = Util::applicationDocumentsDirectory();
    std::vector<std::string> guidsInUse;
    guidsInUse.reserve(128);
    auto tasks = fetch(*context, NSFetchRequest(Entity::Task));
    for (auto& task : tasks) {
        // fill writes a value only where the attribute is nil, so set values are never
        // overwritten, and it records in changed whether anything was written.
        auto fill = [&](const char* key, NSAttributeValue value) {
            if (task->valueForKey(key).isNil()) {
                task->setValue(key, std::move(value));
                changed = true;
            }
        };
        fill(TaskKey::list, defaultList->valueForKey(TaskListKey::guid));
        fill(TaskKey::guid, NSProcessInfo::processInfo().globallyUniqueString());
        fill(TaskKey::modifiedtime, task->valueForKey(TaskKey::time));
        for (const char* key : { TaskKey::userid, TaskKey::image, TaskKey::sound, TaskKey::map, TaskKey::drawing })
            fill(key, std::string());
        // For a Today task, due starts at 0 when the task is locked and at 24 otherwise; the next
        // fill then gives any other task 24 and does nothing where due is already set.
        if (task->isEntity(Entity::TodayTask))
            fill(TaskKey::due, task->boolValue(TodayTaskKey::lock).value_or(false) ? 0 : 24);
        fill(TaskKey::due, 24);

        // Runs for image and sound only, and each call may save the store on its own.
        changed |= importLegacyFile(_store, *context, task, TaskKey::image, documents);
        changed |= importLegacyFile(_store, *context, task, TaskKey::sound, documents);

        auto map = task->stringValue(TaskKey::map);
        if (map && !map->empty()) {
            // The store is non-null here, because a null store gave a null context and the method
            // returned above.
            if (auto place = _store->entityWithGuid(*map, Entity::MapData)) {
                if (isEmpty(place->stringValue(MapDataKey::maptype))) {
                    place->setValue(MapDataKey::maptype, "apple");
                    changed = true;
                }
                if (place->intValue(MapDataKey::zoom).value_or(0) == 0) {
                    place->setValue(MapDataKey::zoom, 14);
                    changed = true;
                }
            }
        }

        // Collects every attachment guid still named, drawings included, so processUnusedData
        // keeps those records.
        for (const char* key : { TaskKey::image, TaskKey::sound, TaskKey::map, TaskKey::drawing }) {
            auto guid = task->stringValue(key);
            if (guid && !guid->empty())
                guidsInUse.push_back(*guid);
        }

        fill(TaskKey::reminderrepeat, 0);
        fill(TaskKey::remindertime, NSDate::date());
        fill(TaskKey::reminder, false);
        // Each task is judged against the same moment, now, taken once before the loop.
        if (TaskReminders::isPastOneShotReminder(*task, now)) {
            task->setValue(TaskKey::reminder, false);
            changed = true;
        }
    }
    if (changed)
        save(_store);

    // Runs even when nothing changed, so attachment records no task names are cleared at each
    // pass.
    processUnusedData(guidsInUse);
    return defaultList;
}

void StoreUpkeep::processUnusedData(const std::vector<std::string>& guidsInUse)
{
    NSManagedObjectContext* context = contextOf(_store);
    if (!context)
        return;
    // A set makes each record's lookup a logarithmic search, and duplicate guids collapse into one
    // entry.
    std::set<std::string> inUse(guidsInUse.begin(), guidsInUse.end());
    auto used = [&](const NSManagedObject& record) {
        // Records are matched on kGuidKey; a record with no guid counts as unused and is deleted.
        auto guid = record.stringValue(kGuidKey);
        return guid && inUse.count(*guid) != 0;
    };

    bool changed = false;
    auto dataRecords = fetch(*context, NSFetchRequest(Entity::TaskData));
    for (auto& record : dataRecords) {
        if (!used(*record)) {
            _store->deleteObject(record);
            changed = true;
        } else if (record->valueForKey(TaskDataKey::hashstring).isNil()) {
            record->setValue(
                TaskDataKey::hashstring, Util::md5FromData(record->dataValue(TaskDataKey::data).value_or(NSData())));
            changed = true;
        }
    }
    // MapData records get no hash; only those no task names are removed.
    auto places = fetch(*context, NSFetchRequest(Entity::MapData));
    for (auto& place : places) {
        if (!used(*place)) {
            _store->deleteObject(place);
            changed = true;
        }
    }
    if (changed)
        save(_store);
}
