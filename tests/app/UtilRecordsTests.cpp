/*
 * Tests the Util record helpers against a store created in a temporary home. The helpers copy the
 * 17 task attributes between task entities and set the time stamps that each kind of move keeps or
 * restarts. They also decide whether a restored done task keeps its reminder, clone lists, tasks,
 * data and map records into another store's context, and fill new records with defaults. The
 * fixture opens a fresh store per test, and fullTask() builds a task whose attributes are all
 * distinct. expectSameTaskAttributes() compares every name in the attribute list, optionally
 * skipping some. A last group checks the digest helper, the documents directory and the table of
 * list kinds.
 */
#include "Classes/Core/CoreObjectMgr.h"
#include "Classes/Core/Util.h"
#include "support/AppTestAccess.h"
#include "support/TemporaryHome.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace {

class UtilRecordsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Each test gets its own store file under the temporary home, so records never leak
        // between tests.
        manager = CoreObjectMgr::initWithPath(home.path() + "/ZUMI.sqlite");
        ASSERT_TRUE(manager);
        context = manager->managedObjectContext();
    }

    std::shared_ptr<NSManagedObject> insert(const std::string& entity)
    {
        return context->insertNewObjectForEntityForName(entity);
    }

    // A task with a distinct value in each of the 17 attributes, one of them
    // "" and one unset so both must survive the copy as they are.
    std::shared_ptr<NSManagedObject> fullTask(const std::string& entity)
    {
        auto task = insert(entity);
        task->setValue("list", "list-guid");
        task->setValue("guid", "task-guid");
        task->setValue("content", "buy milk");
        task->setValue("time", NSDate(kTestStartTime - 7200));
        task->setValue("modifiedtime", NSDate(kTestStartTime - 3600));
        task->setValue("userid", "");
        task->setValue("expanded", 1);
        task->setValue("priority", 2);
        task->setValue("image", "image-guid");
        // sound stays unset
        task->setValue("map", "map-guid");
        task->setValue("drawing", "drawing-guid");
        task->setValue("reminder", true);
        task->setValue("remindertime", kTestStartTime + 600);
        task->setValue("reminderrepeat", 86400);
        task->setValue("note", "a note");
        task->setValue("due", 48);
        if (entity == "TodayTask")
            task->setValue("lock", true);
        return task;
    }

    // Walks the helper's own attribute list, so a newly added attribute is compared without
    // changing this test. Checking nil on both sides keeps an unset value from passing as equal to
    // "".
    static void expectSameTaskAttributes(const NSManagedObject& source, const NSManagedObject& copy,
        const std::set<std::string>& except = {})
    {
        for (const std::string& key : UtilTestAccess::taskAttributes().names()) {
            if (except.count(key))
                continue;
            NSAttributeValue a = source.valueForKey(key), b = copy.valueForKey(key);
            EXPECT_TRUE(a.isNil() == b.isNil() && a == b) << key;
        }
    }

    TemporaryHome home;
    std::shared_ptr<CoreObjectMgr> manager;
    std::shared_ptr<NSManagedObjectContext> context;
};

TEST_F(UtilRecordsTest, SeventeenTaskAttributesInTheirCopyOrder)
{
    // The list must match exactly, in the order the copy walks it.
    EXPECT_EQ(UtilTestAccess::taskAttributes().names(),
        (std::vector<std::string> { "list", "guid", "content", "time", "modifiedtime", "userid", "expanded", "priority",
            "image", "sound", "map", "drawing", "reminder", "remindertime", "reminderrepeat", "note", "due" }));

    auto source = fullTask("TodayTask");
    auto target = insert("UnsolvedTask");
    Util::copyWithTaskTargetTask(source, target);
    expectSameTaskAttributes(*source, *target);
    // The unset "sound" must stay unset and the empty "userid" must stay "", not the other way
    // round.
    EXPECT_TRUE(target->valueForKey("sound").isNil());
    EXPECT_EQ(target->stringValue("userid"), "");

    auto today = insert("TodayTask");
    Util::copyWithTaskTargetTask(source, today);
    EXPECT_TRUE(today->valueForKey("lock").isNil()) << "lock never travels";
    // A null source or target must just return; any crash fails the test.
    Util::copyWithTaskTargetTask(nullptr, today);
    Util::copyWithTaskTargetTask(source, nullptr);
}

TEST_F(UtilRecordsTest, MovesKeepOrRestartTheTimeByTheClock)
{
    struct Case {
        const char* name;
        const char* from;
        const char* to;
        void (*copy)(const std::shared_ptr<NSManagedObject>&, const std::shared_ptr<NSManagedObject>&);
        bool restarts;
    };
    const Case cases[] = {
        { "expiry", "TodayTask", "UnsolvedTask", Util::copyWithTodayTask, false },
        { "done from Today", "TodayTask", "DoneTask", Util::copyWithTaskDoneTask, true },
        { "done from Unsolved", "UnsolvedTask", "DoneTask", Util::copyWithTaskDoneTask, true },
        { "back to Today", "UnsolvedTask", "TodayTask", Util::copyWithTaskTodayTask, true },
        { "restore", "DoneTask", "TodayTask", Util::copyWithDoneTask, true },
    };
    // Moving the clock 90 seconds puts "now" apart from both stored times, so a restarted stamp
    // cannot match the copied one by chance.
    NSRunLoop::mainRunLoop().advance(90);
    NSTimeInterval now = kTestStartTime + 90;
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto source = fullTask(c.from);
        auto target = insert(c.to);
        c.copy(source, target);
        expectSameTaskAttributes(*source, *target, { "time", "modifiedtime" });
        // Only the expiry move keeps the source's stamps (start - 7200 and start - 3600). Every
        // other move writes the current time into both.
        EXPECT_EQ(target->dateValue("time"), NSDate(c.restarts ? now : kTestStartTime - 7200));
        EXPECT_EQ(target->dateValue("modifiedtime"), NSDate(c.restarts ? now : kTestStartTime - 3600));
    }
}

TEST_F(UtilRecordsTest, RestoredTaskLosesOnlyASpentOneShotReminder)
{
    // The reminder is turned off only when it is on, its time is strictly before now, and its
    // repeat is 0 or unset. Any other combination copies the flag as it is, including an unset
    // flag staying unset.
    struct Case {
        std::optional<bool> reminder;
        std::optional<double> remindAt; // seconds from now
        std::optional<int> repeat;
        std::optional<bool> expected;
    };
    const Case cases[] = {
        { true, -60, 0, false },
        { true, -60, std::nullopt, false },
        { true, -60, 3600, true },
        { true, -60, 2592000, true },
        { true, +60, 0, true },
        { true, 0, 0, true }, // due this very moment: not yet before it
        { true, std::nullopt, 0, true },
        { false, -60, 0, false },
        { std::nullopt, -60, 0, std::nullopt },
    };
    // The clock is not advanced in this test, so now is the start time and remindAt -60 means a
    // minute ago.
    NSTimeInterval now = kTestStartTime;
    for (auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "reminder " << (c.reminder ? std::to_string(*c.reminder) : "unset")
                                        << " at " << (c.remindAt ? std::to_string(*c.remindAt) : "unset") << " repeat "
                                        << (c.repeat ? std::to_string(*c.repeat) : "unset"));
        auto done = insert("DoneTask");
        done->setValue("reminder", c.reminder);
        // An empty optional leaves the attribute unset rather than storing 0.
        done->setValue("remindertime", c.remindAt ? std::optional<double>(now + *c.remindAt) : std::nullopt);
        done->setValue("reminderrepeat", c.repeat);
        auto today = insert("TodayTask");
        Util::copyWithDoneTask(done, today);
        EXPECT_EQ(today->boolValue("reminder"), c.expected);
        EXPECT_EQ(done->boolValue("reminder"), c.reminder) << "the source is left alone";
    }
}

TEST_F(UtilRecordsTest, ClonesTakeTheirAttributeSetsIntoAnotherStore)
{
    // A second store gives the clones a different context from their sources.
    auto live = CoreObjectMgr::initWithPath(home.path() + "/Live.sqlite");
    ASSERT_TRUE(live);
    auto& target = *live->managedObjectContext();

    auto list = insert("TaskList");
    list->setValue("order", 3);
    list->setValue("type", "WORK");
    list->setValue("name", "");
    list->setValue("candelete", true);
    list->setValue("canrename", false);
    list->setValue("guid", "list-guid");
    auto listClone = Util::cloneWithTaskList(list, target);
    EXPECT_EQ(listClone->entityName(), "TaskList");
    // The clone must belong to the target context, not to the source's.
    EXPECT_EQ(listClone->managedObjectContext(), &target);
    for (const char* key : { "order", "type", "name", "candelete", "canrename", "guid" })
        EXPECT_EQ(listClone->valueForKey(key), list->valueForKey(key)) << key;

    struct TaskClone {
        const char* entity;
        std::shared_ptr<NSManagedObject> (*clone)(const std::shared_ptr<NSManagedObject>&, NSManagedObjectContext&);
    };
    for (auto [entity, clone] : { TaskClone { "TodayTask", Util::cloneWithTodayTask },
             TaskClone { "UnsolvedTask", Util::cloneWithUnsolvedTask }, TaskClone { "DoneTask", Util::cloneWithDoneTask } }) {
        SCOPED_TRACE(entity);
        auto source = fullTask(entity);
        // Each task clone keeps its own entity and all 17 attributes. "lock" is not in that list,
        // so it is not compared here.
        auto copy = clone(source, target);
        EXPECT_EQ(copy->entityName(), entity);
        expectSameTaskAttributes(*source, *copy);
    }

    auto data = insert("TaskData");
    data->setValue("guid", "task-guid");
    data->setValue("data", NSData { 0xff, 0xd8, 0xff });
    data->setValue("hashstring", "abc");
    auto dataClone = Util::cloneWithTaskData(data, target);
    EXPECT_EQ(dataClone->stringValue("guid"), "task-guid");
    EXPECT_EQ(dataClone->dataValue("data"), (NSData { 0xff, 0xd8, 0xff }));
    EXPECT_EQ(dataClone->stringValue("hashstring"), "abc");

    // initMapData also sets the map type and zoom, yet the clone must leave both unset. Only guid,
    // latitude, longitude and address go across.
    auto place = Util::initMapData(insert("MapData"), "task-guid");
    place->setValue("latitude", 37.5);
    place->setValue("longitude", 127.0);
    place->setValue("address", "Seoul");
    auto placeClone = Util::cloneWithMapData(place, target);
    EXPECT_EQ(placeClone->stringValue("guid"), "task-guid");
    EXPECT_EQ(placeClone->doubleValue("latitude"), 37.5);
    EXPECT_EQ(placeClone->doubleValue("longitude"), 127.0);
    EXPECT_EQ(placeClone->stringValue("address"), "Seoul");
    EXPECT_TRUE(placeClone->valueForKey("maptype").isNil());
    EXPECT_TRUE(placeClone->valueForKey("zoom").isNil());

    // A null source gives a null clone and adds nothing to the store.
    EXPECT_EQ(Util::cloneWithTodayTask(nullptr, target), nullptr);
    ASSERT_TRUE(live->save());
    // After saving, the "Task" fetch in the live store counts only the three task clones.
    EXPECT_EQ(target.countForFetchRequest(NSFetchRequest("Task")), 3u);
}

TEST_F(UtilRecordsTest, NewRecordsStartFromTheirDefaults)
{
    // The clock moves 30 seconds so the default reminder time can be told apart from the start
    // time.
    NSRunLoop::mainRunLoop().advance(30);
    auto list = insert("TaskList");
    list->setValue("guid", "list-guid");
    auto task = insert("TodayTask");
    // Setting "time" first shows that initialization clears it: it must come out unset, not 5.
    task->setValue("time", 5.0);
    EXPECT_EQ(Util::initTodayTask(task, list), task);

    EXPECT_EQ(task->stringValue("list"), "list-guid");
    EXPECT_FALSE(task->stringValue("guid").value_or("").empty());
    EXPECT_EQ(task->intValue("priority"), 0);
    for (const char* key : { "sound", "image", "map", "drawing", "userid", "note" })
        EXPECT_EQ(task->stringValue(key), "") << key;
    EXPECT_EQ(task->intValue("due"), 24);
    EXPECT_TRUE(task->valueForKey("time").isNil());
    EXPECT_EQ(task->intValue("reminderrepeat"), 0);
    EXPECT_EQ(task->dateValue("remindertime"), NSDate(kTestStartTime + 30));
    EXPECT_EQ(task->boolValue("reminder"), false);
    for (const char* key : { "content", "modifiedtime", "expanded", "lock" })
        EXPECT_TRUE(task->valueForKey(key).isNil()) << key;

    // With no list the task's "list" stays unset, and each call still draws a fresh guid.
    auto other = Util::initTodayTask(insert("TodayTask"), nullptr);
    EXPECT_NE(other->stringValue("guid"), task->stringValue("guid"));
    EXPECT_TRUE(other->valueForKey("list").isNil());

    auto data = Util::initTaskData(insert("TaskData"), "owner");
    EXPECT_EQ(data->stringValue("guid"), "owner");
    EXPECT_TRUE(data->valueForKey("data").isNil());
    EXPECT_TRUE(data->valueForKey("hashstring").isNil());

    auto place = Util::initMapData(insert("MapData"), "owner");
    EXPECT_EQ(place->stringValue("guid"), "owner");
    EXPECT_EQ(place->doubleValue("latitude"), 0.0);
    EXPECT_EQ(place->doubleValue("longitude"), 0.0);
    EXPECT_EQ(place->stringValue("address"), "");
    EXPECT_EQ(place->stringValue("maptype"), "google");
    EXPECT_EQ(place->doubleValue("zoom"), 14.0);
}

TEST(UtilData, Md5DocumentsAndListKinds)
{
    // Fixed digests for empty data and for a three-letter string.
    EXPECT_EQ(Util::md5FromData(NSData()), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Util::md5FromData(NSDataFromString("abc")), "900150983cd24fb0d6963f7d28e17f72");

    TemporaryHome home;
    // While a TemporaryHome exists, the documents directory is the one inside it.
    EXPECT_EQ(Util::applicationDocumentsDirectory(), home.documents());

    auto kinds = Util::taskListArray();
    ASSERT_EQ(kinds.size(), 21u);
    // Joins type, name and both image names, so one comparison covers a whole entry. The BASIC
    // kinds have empty names, hence "||".
    auto row = [&](size_t i) { return kinds[i].type + "|" + kinds[i].name + "|" + kinds[i].image[0] + "|" + kinds[i].image[1]; };
    EXPECT_EQ(row(0), "REMINDER|ZUMI|t1_0_move_default|t1_0_move_default_over");
    EXPECT_EQ(row(3), "TOBUY|TO BUY|t1_3_move_tobuy|t1_3_move_tobuy_over");
    EXPECT_EQ(row(9), "SPORT|SPORT|t1_move_sport|t1_move_sport_over");
    EXPECT_EQ(row(10), "PHOTOIDEA|PHOTO IDEA|t1_move_photo_idea|t1_move_photo_idea_over");
    EXPECT_EQ(row(11), "BASIC_A||t1_9_move_basic_a|t1_9_move_basic_a_over");
    EXPECT_EQ(row(18), "BASIC_H||t1_16_move_basic_h|t1_16_move_basic_h_over");
    EXPECT_EQ(row(20), "BASIC_RED||t1_move_basic_red|t1_move_basic_red_over");
    // No entry in the kind table may be the search type.
    for (auto& kind : kinds)
        EXPECT_NE(kind.type, "SEARCH");
}

} // namespace
