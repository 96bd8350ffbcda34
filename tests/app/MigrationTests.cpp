/*
 * Tests processDataCompatibility, the step that brings a store and settings left by an older
 * version up to date. MigrationTest launches the main screen first, so the default lists exist and
 * the starting list is known. It then builds old-style data directly: tasks with only a kind, text
 * and start time, TaskData and MapData records, and files in the documents folder's cache. Each
 * test runs the migration once, then checks the records, files and settings, often also that the
 * context holds no unsaved changes.
 */
#include "MainScreenTestSupport.h"

#include "Classes/Settings/FontStyleViewController.h"
#include "Platform/Foundation/NSFileManager.h"

#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class MigrationTest : public MainScreenTest {
protected:
    // The base SetUp runs first so that the settings, store manager and context exist for launch;
    // the list the screen starts on is kept to compare against.
    void SetUp() override
    {
        MainScreenTest::SetUp();
        launch();
        defaultList = screen->currentTaskList();
        // A launch with no current list stops the test before its body runs.
        ASSERT_TRUE(defaultList);
        documents = *Util::applicationDocumentsDirectory();
        fs::create_directories(documents + "/cache");
    }

    // A task as an old version stored it: only the kind, the text and the
    // start time are set.
    std::shared_ptr<NSManagedObject> oldTask(const std::string& entity, const std::string& content)
    {
        // Unlike addTask, this sets no guid, list or other attribute, so the migration has to fill
        // every one.
        auto task = context->insertNewObjectForEntityForName(entity);
        task->setValue("content", content);
        task->setValue("time", NSDate(kTestStartTime - 3600));
        mgr->save();
        return task;
    }
    std::shared_ptr<NSManagedObject> taskData(const std::string& guid, std::optional<std::string> bytes,
        std::optional<std::string> hash = std::nullopt)
    {
        auto data = context->insertNewObjectForEntityForName("TaskData");
        data->setValue("guid", guid);
        if (bytes)
            data->setValue("data", NSData(bytes->begin(), bytes->end()));
        data->setValue("hashstring", hash);
        mgr->save();
        return data;
    }
    std::shared_ptr<NSManagedObject> mapData(const std::string& guid)
    {
        auto place = context->insertNewObjectForEntityForName("MapData");
        place->setValue("guid", guid);
        mgr->save();
        return place;
    }
    void writeFile(const std::string& path, const std::string& bytes)
    {
        fs::create_directories(fs::path(path).parent_path());
        // Missing parent folders are made first, and the bytes are written as they are.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    std::optional<std::string> readFile(const std::string& path)
    {
        auto data = NSFileManager::defaultManager().contentsAtPath(path);
        // A missing or unreadable file gives nullopt, so comparing it with a string fails instead
        // of crashing.
        if (!data)
            return std::nullopt;
        return std::string(data->begin(), data->end());
    }
    std::shared_ptr<NSManagedObject> record(const std::string& entity, const std::string& guid)
    {
        return mgr->entityWithGuid(guid, entity);
    }
    // Expected hashes come from the same Util helper over the same bytes.
    static std::string md5(const std::string& bytes) { return Util::md5FromData(NSData(bytes.begin(), bytes.end())); }

    std::shared_ptr<NSManagedObject> defaultList;
    std::string documents;
};

TEST_F(MigrationTest, SettingsAnOlderVersionLeftEmpty)
{
    struct Case {
        const char* name;
        std::optional<std::string> fontName;
        int fontSize;
        std::optional<std::string> themeName;
        int themeIndex;
        std::optional<std::string> expectedFont;
        int expectedSize;
        std::optional<std::string> expectedTheme;
    };
    int defaultSize = 0;
    // The default font name is returned and its size is written through the pointer; unset
    // settings must fall back to these two.
    auto defaultFont = FontStyleViewController::defaultFontNameWithOutSize(&defaultSize);
    ASSERT_TRUE(defaultFont);
    // An empty font or theme name counts as unset, and an unset theme takes the name for its
    // number: 2 gives Vintage, 4 Leaf, 3 Mint. The unknown number 7 leaves the theme unset, and
    // with number −1 the empty name stays. A size of 0 with a kept font becomes 36.
    const Case cases[] = {
        { "all unset", std::nullopt, 0, std::nullopt, 0, defaultFont, defaultSize, "Default" },
        { "empty names", "", 0, "", 2, defaultFont, defaultSize, "Vintage" },
        { "font kept, size from the size page", "CourierNewPSMT", 0, std::nullopt, 4, "CourierNewPSMT", 36, "Leaf" },
        { "size kept", std::nullopt, 20, std::nullopt, 3, defaultFont, 20, "Mint" },
        { "theme kept", "NanumPenOTF", 28, "5cPink", 1, "NanumPenOTF", 28, "5cPink" },
        { "unknown theme number", std::nullopt, 0, std::nullopt, 7, defaultFont, defaultSize, std::nullopt },
        { "negative theme number", std::nullopt, 0, "", -1, defaultFont, defaultSize, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings->setFontName(c.fontName);
        settings->setFontSize(c.fontSize);
        settings->setThemeName(c.themeName);
        settings->setThemeIndex(c.themeIndex);
        screen->processDataCompatibility();
        EXPECT_EQ(settings->fontName(), c.expectedFont);
        EXPECT_EQ(settings->fontSize(), c.expectedSize);
        EXPECT_EQ(settings->themeName(), c.expectedTheme);
        // Saved to the archive.
        auto stored = ConfigureInfo::appConfigureInfoWithPath(ConfigureInfo::kFileName);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->fontName(), c.expectedFont);
        EXPECT_EQ(stored->themeName(), c.expectedTheme);
    }
}

TEST_F(MigrationTest, TasksOfEveryKindGetTheirMissingAttributes)
{
    auto today = oldTask("TodayTask", "today");
    auto locked = oldTask("TodayTask", "locked");
    // The lock is stored by a later save; the locked task is the one expected to get a due of 0.
    locked->setValue("lock", true);
    auto unsolved = oldTask("UnsolvedTask", "unsolved");
    auto done = oldTask("DoneTask", "done");
    auto kept = addTask({ .content = "kept", .due = 72 });
    // The kept task's own due of 72 and its user id must survive the migration.
    kept->setValue("userid", "someone");
    mgr->save();

    screen->processDataCompatibility();
    // No unsaved changes remain, so the migration saved what it filled in.
    EXPECT_FALSE(context->hasChanges());
    for (auto& task : { today, locked, unsolved, done }) {
        SCOPED_TRACE(*task->stringValue("content"));
        EXPECT_EQ(task->stringValue("list"), defaultList->stringValue("guid"));
        EXPECT_FALSE(task->stringValue("guid").value_or("").empty());
        // A missing modified time is copied from the start time.
        EXPECT_EQ(task->valueForKey("modifiedtime"), task->valueForKey("time"));
        for (const char* key : { "userid", "image", "sound", "map", "drawing" })
            EXPECT_EQ(task->stringValue(key), "") << key;
        EXPECT_EQ(task->intValue("reminderrepeat"), 0);
        // The reminder time is filled with the test start time, an hour after these tasks' own
        // start time.
        EXPECT_EQ(task->dateValue("remindertime"), NSDate(kTestStartTime));
        EXPECT_EQ(task->boolValue("reminder"), false);
        // `note` is no attribute the migration fills.
        EXPECT_TRUE(task->valueForKey("note").isNil());
    }
    EXPECT_EQ(today->intValue("due"), 24);
    EXPECT_EQ(locked->intValue("due"), 0);
    EXPECT_EQ(unsolved->intValue("due"), 24);
    EXPECT_EQ(done->intValue("due"), 24);
    EXPECT_EQ(kept->intValue("due"), 72);
    EXPECT_EQ(kept->stringValue("userid"), "someone");
    EXPECT_EQ(kept->stringValue("list"), defaultList->stringValue("guid"));
}

TEST_F(MigrationTest, ListFlagsAndTheListThatTakesListlessTasks)
{
    // Launch made the ten default lists with their flags; an older store
    // had none, and another undeletable "REMINDER" list comes later.
    auto lists = records("TaskList");
    // Clearing canrename everywhere makes the migration set it again: on for every list except
    // SEARCH ones.
    for (auto& list : lists)
        list->setValue("canrename", std::nullopt);
    auto search = mgr->entityWithGuid(*records("TaskList").front()->stringValue("guid"), "TaskList");
    auto second = addList("Second", "REMINDER");
    // "Deletable" is added after "Second" but, being deletable, cannot take the listless task.
    second->setValue("candelete", false);
    auto deletable = addList("Deletable", "REMINDER");
    deletable->setValue("candelete", true);
    mgr->save();
    auto task = oldTask("TodayTask", "listless");

    screen->processDataCompatibility();
    for (auto& list : records("TaskList")) {
        SCOPED_TRACE(*list->stringValue("name"));
        EXPECT_EQ(list->boolValue("canrename"), list->stringValue("type") != std::string("SEARCH"));
    }
    // The last undeletable "REMINDER" list met in the store's order.
    EXPECT_EQ(task->stringValue("list"), second->stringValue("guid"));
}

TEST_F(MigrationTest, WithoutAnUndeletableReminderListTheFirstListTakesThem)
{
    // With every REMINDER list deletable, listless tasks go to the first TaskList record the fetch
    // returns.
    for (auto& list : records("TaskList"))
        if (list->stringValue("type") == std::string("REMINDER"))
            list->setValue("candelete", true);
    mgr->save();
    auto first = records("TaskList").front();
    auto task = oldTask("UnsolvedTask", "listless");
    screen->processDataCompatibility();
    EXPECT_EQ(task->stringValue("list"), first->stringValue("guid"));
}

TEST_F(MigrationTest, OneShotRemindersThatHavePassedAreSwitchedOff)
{
    struct Case {
        const char* entity;
        double reminderIn;
        std::int64_t repeat;
        bool stays;
    };
    // A one-shot reminder (repeat 0) set a minute in the past is switched off in each kind of
    // task. One with a repeat stays on even three days past, and one set a minute ahead stays on.
    const Case cases[] = {
        { "TodayTask", -60, 0, false },
        { "UnsolvedTask", -60, 0, false },
        { "DoneTask", -60, 0, false },
        { "TodayTask", -60, 86400, true },
        { "DoneTask", -86400 * 3, 3600, true },
        { "TodayTask", 60, 0, true },
    };
    std::vector<std::shared_ptr<NSManagedObject>> tasks;
    for (const Case& c : cases)
        tasks.push_back(addTask({ .entity = c.entity, .content = c.entity, .reminder = true,
            .reminderIn = c.reminderIn, .reminderRepeat = c.repeat }));
    screen->processDataCompatibility();
    for (size_t i = 0; i < tasks.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(tasks[i]->boolValue("reminder"), cases[i].stays);
    }
    EXPECT_FALSE(context->hasChanges());
}

TEST_F(MigrationTest, LegacyFilesBecomeDataRecordsWithTheirMd5)
{
    writeFile(documents + "/cache/photo-2012.jpg", "JPEG bytes");
    writeFile(documents + "/cache/memo-2012.caf", "CAF bytes");
    auto photo = addTask({ .content = "photo", .image = "photo-2012.jpg" });
    auto memo = addTask({ .content = "memo", .sound = "memo-2012.caf" });

    screen->processDataCompatibility();
    // Each task's attribute now holds its own guid instead of the file name, a TaskData record
    // with that guid holds the bytes and their md5, and the cache file is gone.
    for (auto [task, key, bytes, file] : { std::tuple { photo, "image", "JPEG bytes", "photo-2012.jpg" },
             std::tuple { memo, "sound", "CAF bytes", "memo-2012.caf" } }) {
        SCOPED_TRACE(key);
        auto guid = *task->stringValue("guid");
        EXPECT_EQ(task->stringValue(key), guid);
        auto data = record("TaskData", guid);
        ASSERT_TRUE(data);
        auto stored = data->dataValue("data");
        ASSERT_TRUE(stored);
        EXPECT_EQ(std::string(stored->begin(), stored->end()), bytes);
        EXPECT_EQ(data->stringValue("hashstring"), md5(bytes));
        EXPECT_FALSE(fs::exists(documents + "/cache/" + file));
    }
    EXPECT_FALSE(context->hasChanges());
}

TEST_F(MigrationTest, LegacyNamesThatLeadOutOfTheCacheOrCannotBeReadAreLeftAlone)
{
    // Files the names would reach if they were taken as paths.
    writeFile(documents + "/x", "outside");
    writeFile(documents + "/cache/a/b", "nested");
    writeFile(documents + "/configureInfo.plist.bak", "settings");
    // A name that exists in the cache but is no readable file.
    fs::create_directories(documents + "/cache/folder.jpg");
    struct Case {
        std::string name;
        std::string guarded; // a file that must survive, or ""
    };
    // Each name climbs out of the cache, reaches into a subfolder, is a dot entry or names a
    // folder. Every one must stay as the attribute, with no record made and any guarded file left
    // in place.
    std::vector<Case> cases {
        { "../x", documents + "/x" },
        { "a/b", documents + "/cache/a/b" },
        { ".", "" },
        { "..", "" },
        { "../configureInfo.plist.bak", documents + "/configureInfo.plist.bak" },
        { "folder.jpg", "" },
    };
    // A root user can read a file with no permissions, so the unreadable case runs only for other
    // users.
    if (::geteuid() != 0) {
        writeFile(documents + "/cache/locked.jpg", "unreadable");
        fs::permissions(documents + "/cache/locked.jpg", fs::perms::none);
        cases.push_back({ "locked.jpg", documents + "/cache/locked.jpg" });
    }
    std::vector<std::shared_ptr<NSManagedObject>> tasks;
    for (const Case& c : cases) {
        // Each case makes two tasks, image then sound, which is why the checks use 2·i and 2·i+1.
        tasks.push_back(addTask({ .content = "image " + c.name, .image = c.name }));
        tasks.push_back(addTask({ .content = "sound " + c.name, .sound = c.name }));
    }
    auto dataBefore = records("TaskData").size();

    screen->processDataCompatibility();
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(tasks[2 * i]->stringValue("image"), cases[i].name);
        EXPECT_EQ(tasks[2 * i + 1]->stringValue("sound"), cases[i].name);
        if (!cases[i].guarded.empty()) {
            EXPECT_TRUE(fs::exists(cases[i].guarded));
        }
    }
    EXPECT_EQ(readFile(documents + "/x"), "outside");
    EXPECT_EQ(readFile(documents + "/cache/a/b"), "nested");
    EXPECT_TRUE(fs::is_directory(documents + "/cache/folder.jpg"));
    EXPECT_EQ(records("TaskData").size(), dataBefore);
    // The owner gets its permissions back once the checks are done.
    if (::geteuid() != 0)
        fs::permissions(documents + "/cache/locked.jpg", fs::perms::owner_all);
}

TEST_F(MigrationTest, AttachmentRecordsGetTheirHashAndPlacesTheirDefaults)
{
    auto photo = addTask({ .content = "photo", .image = "photo-guid" });
    auto memo = addTask({ .entity = "DoneTask", .content = "memo", .sound = "memo-guid" });
    taskData("photo-guid", "picture");
    // A record with no bytes gets the md5 of nothing; one that already has a hash keeps it, even
    // though it is not the md5 of "old".
    taskData("memo-guid", std::nullopt);
    taskData("hashed-guid", "old", "keep-this-hash");
    auto hashed = addTask({ .content = "hashed", .image = "hashed-guid" });
    auto place = addTask({ .entity = "UnsolvedTask", .content = "place" });
    place->setValue("map", "place-guid");
    // A bare place record gets maptype "apple" and zoom 14; the google one, with both set, keeps
    // them.
    auto fresh = mapData("place-guid");
    auto googled = addTask({ .content = "googled" });
    googled->setValue("map", "google-guid");
    auto google = mapData("google-guid");
    google->setValue("maptype", "google");
    google->setValue("zoom", 10);
    mgr->save();

    screen->processDataCompatibility();
    EXPECT_EQ(record("TaskData", "photo-guid")->stringValue("hashstring"), md5("picture"));
    EXPECT_EQ(record("TaskData", "memo-guid")->stringValue("hashstring"), md5(""));
    EXPECT_EQ(record("TaskData", "hashed-guid")->stringValue("hashstring"), "keep-this-hash");
    EXPECT_EQ(fresh->stringValue("maptype"), "apple");
    EXPECT_EQ(fresh->intValue("zoom"), 14);
    EXPECT_EQ(google->stringValue("maptype"), "google");
    EXPECT_EQ(google->intValue("zoom"), 10);
    EXPECT_FALSE(context->hasChanges());
}

TEST_F(MigrationTest, RecordsNoTaskNamesAreDeleted)
{
    addTask({ .content = "photo", .image = "photo-guid" });
    addTask({ .entity = "DoneTask", .content = "done memo", .sound = "done-guid" });
    auto drawing = addTask({ .entity = "UnsolvedTask", .content = "drawing" });
    drawing->setValue("drawing", "drawing-guid");
    auto place = addTask({ .entity = "DoneTask", .content = "place" });
    place->setValue("map", "place-guid");
    mgr->save();
    // orphan-guid is named by no task, and one record has an empty guid; both are deleted, as is
    // the MapData record no task names, while the kept records still get their hash.
    for (const char* guid : { "photo-guid", "done-guid", "drawing-guid", "orphan-guid" })
        taskData(guid, "bytes");
    taskData("", "no guid");
    mapData("place-guid");
    mapData("orphan-place");

    screen->processDataCompatibility();
    std::set<std::string> data, places;
    for (auto& r : records("TaskData"))
        data.insert(r->stringValue("guid").value_or("(unset)"));
    for (auto& r : records("MapData"))
        places.insert(r->stringValue("guid").value_or("(unset)"));
    EXPECT_EQ(data, (std::set<std::string> { "photo-guid", "done-guid", "drawing-guid" }));
    EXPECT_EQ(places, (std::set<std::string> { "place-guid" }));
    for (auto& r : records("TaskData"))
        EXPECT_EQ(r->stringValue("hashstring"), md5("bytes"));
}

TEST_F(MigrationTest, WithNoListsOnlyTheSettingsAreFilled)
{
    // With every list deleted, the migration fills only the settings: the task keeps no list or
    // guid, and orphan records stay.
    for (auto& list : records("TaskList"))
        mgr->deleteObject(list);
    mgr->save();
    auto task = oldTask("TodayTask", "untouched");
    taskData("orphan-guid", "bytes");
    mapData("orphan-place");
    settings->setFontName(std::nullopt);

    screen->processDataCompatibility();
    EXPECT_TRUE(settings->fontName().has_value());
    EXPECT_TRUE(task->valueForKey("list").isNil());
    EXPECT_TRUE(task->valueForKey("guid").isNil());
    EXPECT_TRUE(record("TaskData", "orphan-guid"));
    EXPECT_TRUE(record("MapData", "orphan-place"));
}

TEST_F(MigrationTest, AScreenWithoutAListShowsTheDefaultListAfterwards)
{
    // resetZUMI leaves no current list; initTaskList makes one, and clearing it again checks that
    // the migration sets a REMINDER list back.
    screen->resetZUMI();
    ASSERT_FALSE(screen->currentTaskList());
    screen->initTaskList();
    auto list = screen->currentTaskList();
    ASSERT_TRUE(list);
    screen->setCurrentTaskList(nullptr);
    screen->processDataCompatibility();
    ASSERT_TRUE(screen->currentTaskList());
    EXPECT_EQ(screen->currentTaskList()->stringValue("type"), "REMINDER");
}

} // namespace
