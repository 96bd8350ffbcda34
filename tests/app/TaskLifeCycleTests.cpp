/*
 * Tests the main screen's row actions: the swipe-panel buttons, delete with its confirmation, tap
 * versus hold on a row, and deleting tasks, lists or the whole store together with the TaskData
 * and MapData records they point to by guid. Each test launches the fixture, seeds records through
 * addTask, addList or attachment, drives touches through the driver and advances the test clock.
 * It then reads the stored records back by their content with taskNamed, kindOf and records. The
 * panel-button table runs all its cases on one launched screen, so each case deletes and saves its
 * own task before the next one starts.
 */
#include "Classes/MainScreen/TaskLongHoldViewController.h"
#include "tests/app/MainScreenTestSupport.h"

#include "Platform/UIKit/UIButton.h"

#include <algorithm>

namespace {

// Direction openPanel drags a row; openPanel expects Left to leave the row in mode 1 and Right in
// mode 2.
enum class Swipe { Left, Right };

// One row of the panel-button table: the task to seed, the gesture and the accessibility label to
// tap, then the stored state expected after the tap.
struct RowActionCase {
    const char* name;
    // Its content and age are overwritten per case, so only the other fields matter here.
    SeedTask seed;
    Swipe swipe;
    const char* button;
    // Expected afterwards; "gone" when deleted.
    const char* kind;
    // The table shows each priority button toggling: on a task that already has that priority it
    // goes back to 0, otherwise it switches to its own value.
    std::int64_t priority;
    // Expected due afterwards: lock turns 48 into 0, and unlock turns 0 back into 24.
    std::int64_t due;
    // Whether `time` is now (the moment of the tap) rather than kept.
    bool timeRestarts;
    // Name of the one effect sound the tap must play; nullptr means the tap plays none.
    const char* sound;
};

class RowActionTest : public MainScreenTest {
protected:
    // Fatal assertions here return only from this helper, so a failed lookup or a wrong mode does
    // not by itself stop the calling test.
    void openPanel(const std::string& content, Swipe swipe)
    {
        auto row = rowOf(content);
        ASSERT_TRUE(row) << driver.dumpViewTree();
        CGRect frame = TestDriver::screenFrame(*row);
        // The drag starts 75 points in from the row's left edge at mid-height; for a row at x 0 it
        // runs from 75 to 5 for Left, or to 145 for Right.
        CGPoint centre { frame.origin.x + 75, frame.origin.y + frame.size.height / 2 };
        driver.swipe(centre, CGPoint { centre.x + (swipe == Swipe::Left ? -70 : 70), centre.y });
        // The clock is advanced before the mode is read, so the swipe has been handled by then.
        driver.advance(1);
        ASSERT_EQ(row->mode(), swipe == Swipe::Left ? 1 : 2);
    }
};

// The seeded task is one hour old; the tap comes after the first expiry pass.
const double kTapTime = 2;

} // namespace

TEST_F(RowActionTest, EachPanelButtonChangesTheStoredTask)
{
    // Seeds with no due keep due 24, which most rows expect; "back to Today" seeds 72 and expects
    // it kept.
    const RowActionCase cases[] = {
        { "yellow on plain", { .priority = 0 }, Swipe::Right, "Yellow priority", "TodayTask", 1, 24, false, nullptr },
        { "yellow on yellow", { .priority = 1 }, Swipe::Right, "Yellow priority", "TodayTask", 0, 24, false, nullptr },
        { "yellow on red", { .priority = 2 }, Swipe::Right, "Yellow priority", "TodayTask", 1, 24, false, nullptr },
        { "red on plain", { .priority = 0 }, Swipe::Right, "Red priority", "TodayTask", 2, 24, false, nullptr },
        { "red on yellow", { .priority = 1 }, Swipe::Right, "Red priority", "TodayTask", 2, 24, false, nullptr },
        { "red on red", { .priority = 2 }, Swipe::Right, "Red priority", "TodayTask", 0, 24, false, nullptr },
        { "lock", { .due = 48 }, Swipe::Left, "Lock", "TodayTask", 0, 0, false, nullptr },
        { "unlock", { .due = 0 }, Swipe::Left, "Lock", "TodayTask", 0, 24, true, nullptr },
        { "done from Today", {}, Swipe::Right, "Done", "DoneTask", 0, 24, true, "done" },
        { "done from Unsolved", { .entity = "UnsolvedTask" }, Swipe::Right, "Done", "DoneTask", 0, 24, true, "done" },
        { "back to Today", { .entity = "UnsolvedTask", .due = 72 }, Swipe::Left, "Back to Today", "TodayTask", 0, 72,
            true, "close_task" },
    };
    // Sound effects are on so that the done and "back to Today" cases can see their sounds played.
    settings->setEnableSoundEffects(true);
    launch();
    // Each case moves the clock on by at least two more seconds, so the later tap times only grow.
    driver.advance(kTapTime);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SeedTask seed = c.seed;
        // Naming the task after its case lets rowOf and taskNamed find this case's task among the
        // leftovers of earlier cases.
        seed.content = c.name;
        // The cases that keep time expect exactly kTestStartTime minus 3600, the value this age
        // produces.
        seed.age = -3600;
        auto before = addTask(seed);
        // The guid is kept so the test can show that the task keeps its identity even when it
        // moves to DoneTask or TodayTask.
        const std::string guid = *before->stringValue("guid");
        // As an activation would: with tasks stored, the first-run guides go.
        screen->updateTodayBadge();
        driver.settle();
        openPanel(c.name, c.swipe);
        // Sounds are counted before the tap so only the tap's own sounds are compared.
        const auto sounds = playedEffectSounds().size();
        driver.tapAccessibilityLabel(c.button);
        driver.advance(1);
        auto after = taskNamed(c.name);
        ASSERT_TRUE(after);
        EXPECT_EQ(after->entityName(), c.kind);
        EXPECT_EQ(after->stringValue("guid"), guid);
        EXPECT_EQ(after->intValue("priority"), c.priority);
        EXPECT_EQ(after->intValue("due"), c.due);
        EXPECT_FALSE(after->hasChanges()) << "saved";
        // Start + 2 + 1 is the earliest possible tap time, so EXPECT_GE still holds for later
        // cases whose clock has moved further.
        const NSDate tapTime(kTestStartTime + kTapTime + 1);
        if (c.timeRestarts)
            EXPECT_GE(*after->dateValue("time"), tapTime);
        else
            EXPECT_EQ(after->dateValue("time"), NSDate(kTestStartTime - 3600));
        if (c.sound) {
            ASSERT_EQ(playedEffectSounds().size(), sounds + 1);
            EXPECT_EQ(playedEffectSounds().back().name, c.sound);
        } else {
            EXPECT_EQ(playedEffectSounds().size(), sounds);
        }
        // Out of the way of the next case.
        screen->deleteWithTask(after);
        mgr->save();
        driver.advance(1);
    }
}

// Delete first shows a CONFIRM dialog. CANCEL keeps the task and leaves the panel open, while
// DELETE removes the task, its TaskData record and sets the badge to 0.
TEST_F(RowActionTest, DeleteAsksFirstAndCancelKeepsTheTaskAndThePanel)
{
    launch();
    // This TaskData record is the one the task's image field names by the guid photo-1.
    auto photo = context->insertNewObjectForEntityForName("TaskData");
    photo->setValueForKey("guid", std::string("photo-1"));
    auto task = addTask({ .content = "with photo", .image = "photo-1" });
    // The badge is turned on so that the badge number left after the deletion can be checked.
    settings->setEnableBadge(true);
    driver.settle();

    openPanel("with photo", Swipe::Left);
    driver.tapAccessibilityLabel("Delete");
    driver.advance(1);
    ASSERT_TRUE(driver.findByText("CONFIRM"));
    ASSERT_TRUE(driver.findByText("Delete This Task ?"));
    driver.tapText("CANCEL");
    driver.advance(1);
    EXPECT_EQ(kindOf("with photo"), "TodayTask");
    EXPECT_EQ(rowOf("with photo")->mode(), 1) << "the panel stays open";

    driver.tapAccessibilityLabel("Delete");
    driver.advance(1);
    driver.tapText("DELETE");
    driver.advance(1);
    EXPECT_EQ(kindOf("with photo"), "gone");
    EXPECT_TRUE(records("TaskData").empty()) << "the attachment record goes with the task";
    EXPECT_EQ(UIApplication::sharedApplication()->applicationIconBadgeNumber(), 0);
}

TEST_F(RowActionTest, DeleteConfirmedAfterTheTaskExpiredDeletesItByGuid)
{
    launch();
    // Runs out 30 s after start-up, while the confirmation is up.
    addTask({ .content = "expiring", .due = 24, .age = -86400 + 30 });
    addTask({ .content = "bystander" });
    driver.settle();
    openPanel("expiring", Swipe::Left);
    driver.tapAccessibilityLabel("Delete");
    // Sixty seconds pass the 30-second expiry, so the task is an UnsolvedTask by the time DELETE
    // is tapped.
    driver.advance(60);
    ASSERT_EQ(kindOf("expiring"), "UnsolvedTask");
    driver.tapText("DELETE");
    driver.advance(1);
    EXPECT_EQ(kindOf("expiring"), "gone");
    EXPECT_EQ(kindOf("bystander"), "TodayTask");
    // Only the bystander is left, so the confirmed delete found the moved task and removed nothing
    // else.
    EXPECT_EQ(records("Task").size(), 1u);
}

// The task is deleted while the confirmation is still up, and "other" is added afterwards so a
// wrong delete would have something to hit.
TEST_F(RowActionTest, DeleteConfirmedForATaskAlreadyGoneDoesNothing)
{
    launch();
    auto task = addTask({ .content = "doomed" });
    driver.settle();
    openPanel("doomed", Swipe::Left);
    driver.tapAccessibilityLabel("Delete");
    driver.advance(1);
    screen->deleteWithTask(task);
    mgr->save();
    addTask({ .content = "other" });
    driver.tapText("DELETE");
    driver.advance(1);
    EXPECT_EQ(kindOf("other"), "TodayTask");
}

// A plain tap sets expanded to 1 and makes the row taller. A 0.7-second hold opens one hold menu
// for this task and leaves expanded unchanged.
TEST_F(MainScreenTest, TapExpandsARowAndAHoldDoesNot)
{
    launch();
    addTask({ .content = "A task whose text is long enough to wrap over several lines in its narrow card" });
    driver.settle();
    auto task = taskNamed("A task whose text is long enough to wrap over several lines in its narrow card");
    auto row = rowOf(*task->stringValue("content"));
    ASSERT_TRUE(row);
    const double collapsed = row->frame().size.height;
    driver.tap(row);
    driver.advance(1);
    EXPECT_EQ(task->intValue("expanded"), 1);
    EXPECT_GT(rowOf(*task->stringValue("content"))->frame().size.height, collapsed);

    driver.hold(rowOf(*task->stringValue("content")), 0.7);
    driver.advance(1);
    std::vector<std::string> menus;
    for (auto& child : screen->childViewControllers())
        if (auto menu = std::dynamic_pointer_cast<TaskLongHoldViewController>(child))
            menus.push_back(menu->task()->stringValue("content").value_or(""));
    EXPECT_EQ(menus, std::vector<std::string> { *task->stringValue("content") }) << "the hold opens the menu";
    EXPECT_EQ(task->intValue("expanded"), 1) << "a hold is not a tap";
}

// While the right panel is open (mode 2), a tap elsewhere on screen only returns the row to mode 0
// and does not expand the task.
TEST_F(MainScreenTest, ATapWhileThePanelIsOpenOnlyClosesIt)
{
    launch();
    addTask({ .content = "panel" });
    driver.settle();
    auto row = rowOf("panel");
    CGRect frame = TestDriver::screenFrame(*row);
    CGPoint centre { frame.origin.x + 75, frame.origin.y + frame.size.height / 2 };
    driver.swipe(centre, CGPoint { centre.x + 70, centre.y });
    driver.advance(1);
    ASSERT_EQ(row->mode(), 2);
    driver.tapAt(CGPoint { 240, 300 });
    driver.advance(1);
    EXPECT_EQ(row->mode(), 0);
    EXPECT_EQ(taskNamed("panel")->intValue("expanded"), 0);
}

namespace {

// Attachment records, as the editors store them, looked up by guid.
class AttachmentTest : public MainScreenTest {
protected:
    // The record is saved at once, so it is in the store before any task refers to it.
    void attachment(const std::string& entity, const std::string& guid)
    {
        context->insertNewObjectForEntityForName(entity)->setValueForKey("guid", guid);
        mgr->save();
    }
    // Guids are sorted so comparisons do not depend on fetch order; a record with no guid counts
    // as an empty string.
    std::vector<std::string> guidsOf(const std::string& entity)
    {
        std::vector<std::string> guids;
        for (auto& record : records(entity))
            guids.push_back(record->stringValue("guid").value_or(""));
        std::sort(guids.begin(), guids.end());
        return guids;
    }
};

TEST_F(AttachmentTest, DeletingATaskTakesItsAttachmentPastFieldsLeftUnset)
{
    launch();
    attachment("TaskData", "bystander-data");
    attachment("MapData", "bystander-place");
    struct Case {
        const char* key;
        const char* entity;
    };
    // The fields in the order they are read; every other one is unset, as
    // an older store may leave them.
    const Case cases[] = { { "sound", "TaskData" }, { "image", "TaskData" }, { "map", "MapData" },
        { "drawing", "TaskData" } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const std::string guid = std::string("attachment-") + c.key;
        attachment(c.entity, guid);
        auto task = addTask({ .content = c.key });
        // All four fields are cleared first, so exactly one attachment field is set in each case.
        for (const char* key : { "sound", "image", "map", "drawing" })
            task->setValue(key, NSAttributeValue());
        task->setValue(c.key, guid);
        mgr->save();

        screen->deleteWithTask(task);
        mgr->save();
        EXPECT_EQ(kindOf(c.key), "gone");
        // The bystander records must survive every case, so only the referenced record may go.
        EXPECT_EQ(guidsOf("TaskData"), std::vector<std::string> { "bystander-data" });
        EXPECT_EQ(guidsOf("MapData"), std::vector<std::string> { "bystander-place" });
    }
}

TEST_F(AttachmentTest, DeletingAListDeletesEveryTaskOfItWithItsAttachment)
{
    launch();
    auto list = addList("Errands", "REMINDER");
    const std::string doomed = *list->stringValue("guid");
    const std::string kept = *addList("Work", "REMINDER")->stringValue("guid");
    for (const char* guid : { "photo", "voice", "drawing", "kept-photo" })
        attachment("TaskData", guid);
    attachment("MapData", "place");
    addTask({ .content = "today", .image = "photo" }, doomed);
    addTask({ .entity = "UnsolvedTask", .content = "unsolved", .sound = "voice" }, doomed);
    addTask({ .entity = "DoneTask", .content = "done" }, doomed)->setValue("map", "place");
    addTask({ .content = "locked", .due = 0 }, doomed)->setValue("drawing", "drawing");
    addTask({ .content = "other list", .image = "kept-photo" }, kept);
    mgr->save();

    // The deleted list's tasks of every kind are removed, each with the record its image, sound,
    // map or drawing field names. Tasks of other lists and their records stay.
    screen->onListTableViewControllerDelTaskList(nullptr, list);
    EXPECT_TRUE(context->hasChanges()) << "left for the lists column to save with the list";
    mgr->save();
    for (const char* gone : { "today", "unsolved", "done", "locked" })
        EXPECT_EQ(kindOf(gone), "gone") << gone;
    EXPECT_EQ(kindOf("other list"), "TodayTask");
    EXPECT_EQ(guidsOf("TaskData"), std::vector<std::string> { "kept-photo" });
    EXPECT_TRUE(guidsOf("MapData").empty());
}

TEST_F(AttachmentTest, ResetEmptiesEveryEntity)
{
    launch();
    addList("Errands", "REMINDER");
    attachment("TaskData", "photo");
    attachment("MapData", "place");
    addTask({ .content = "today", .image = "photo" });
    addTask({ .entity = "UnsolvedTask", .content = "unsolved" });
    addTask({ .entity = "DoneTask", .content = "done" })->setValue("map", "place");
    mgr->save();
    const char* entities[] = { "TaskList", "TodayTask", "UnsolvedTask", "DoneTask", "TaskData", "MapData" };
    // Every entity must hold records first, so the empty check after the reset proves something.
    for (const char* entity : entities)
        ASSERT_FALSE(records(entity).empty()) << entity;

    screen->resetZUMI();
    for (const char* entity : entities)
        EXPECT_TRUE(records(entity).empty()) << entity;
    EXPECT_FALSE(screen->currentTaskList());
    // The reset leaves no current list and nothing unsaved.
    EXPECT_FALSE(context->hasChanges()) << "saved";
}

} // namespace
