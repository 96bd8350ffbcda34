#include "tests/app/MainScreenTestSupport.h"

namespace {

struct ExpiryCase {
    const char* name;
    std::int64_t due;
    // How long before the pass the task's time lies, beyond its horizon.
    double pastHorizon;
    const char* kindAfter;
};

class ExpiryPass : public MainScreenTest, public testing::WithParamInterface<ExpiryCase> { };

} // namespace

// The pass runs one second after the view loads: each task is aged so that
// its horizon ends that far before the moment of the pass.
TEST_P(ExpiryPass, MovesOnlyTasksWhoseHorizonHasPassed)
{
    const auto& c = GetParam();
    const double passTime = 1.0;
    launch();
    addTask({ .content = "subject", .due = c.due, .age = passTime - double(c.due) * 3600 - c.pastHorizon });
    EXPECT_EQ(kindOf("subject"), "TodayTask") << "nothing moves before the first pass";
    driver.advance(1.0);
    EXPECT_EQ(kindOf("subject"), c.kindAfter) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, ExpiryPass,
    testing::Values(ExpiryCase { "horizon ends exactly now", 24, 0, "TodayTask" },
        ExpiryCase { "one second past", 24, 1, "UnsolvedTask" },
        ExpiryCase { "week horizon, a day past", 168, 86400, "UnsolvedTask" },
        ExpiryCase { "locked, years old", 0, 400 * 86400.0, "TodayTask" },
        ExpiryCase { "fresh task", 24, -3600, "TodayTask" }),
    [](const testing::TestParamInfo<ExpiryCase>& info) { return "case" + std::to_string(info.index); });

TEST_F(MainScreenTest, ExpiredTaskKeepsGuidTimeAttachmentAndReminder)
{
    launch();
    const auto list = screen->currentTaskList()->stringValue("guid");
    auto task = addTask({ .content = "old", .due = 24, .age = -86400 - 10, .reminder = true, .reminderIn = 7200,
                            .reminderRepeat = 86400, .image = "photo-guid", .note = "n" });
    const std::string guid = *task->stringValue("guid");
    driver.advance(1.0);
    auto moved = taskNamed("old");
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->entityName(), "UnsolvedTask");
    EXPECT_EQ(moved->stringValue("guid"), guid);
    EXPECT_EQ(moved->dateValue("time"), NSDate(kTestStartTime - 86400 - 10));
    EXPECT_EQ(moved->stringValue("image"), std::string("photo-guid"));
    EXPECT_EQ(moved->stringValue("list"), list);
    EXPECT_EQ(moved->boolValue("reminder"), true);
    EXPECT_EQ(moved->intValue("reminderrepeat"), 86400);
    EXPECT_EQ(records("Task").size(), 1u);
    EXPECT_EQ(column(*screen->unsolvedFetchedResultsController()), std::vector<std::string> { "old" });
    EXPECT_TRUE(column(*screen->fetchedResultsController()).empty());
}

TEST_F(MainScreenTest, PassRepeatsEveryMinuteAndWaitsWhileAModalScreenIsUp)
{
    // Runs out 30 s after start-up, so the first pass (at 1 s) keeps it.
    launch();
    addTask({ .content = "soon", .due = 24, .age = -86400 + 30 });
    driver.advance(1.0);
    EXPECT_EQ(kindOf("soon"), "TodayTask");

    auto editor = std::make_shared<UIViewController>();
    screen->presentViewController(editor, false, nullptr);
    driver.advance(120);
    EXPECT_EQ(kindOf("soon"), "TodayTask") << "no pass while a modal screen is presented";

    screen->dismissViewControllerAnimated(false, nullptr);
    driver.advance(60);
    EXPECT_EQ(kindOf("soon"), "UnsolvedTask") << "the next pass after it closed moves it";
}

TEST_F(MainScreenTest, ExpiryRefreshesTheBadge)
{
    settings->setEnableBadge(true);
    launch();
    addTask({ .content = "a", .due = 24, .age = -90000 });
    addTask({ .content = "b", .due = 48 });
    driver.advance(1.0);
    EXPECT_EQ(UIApplication::sharedApplication()->applicationIconBadgeNumber(), 1);
}

// The pass reads only the tasks old enough to have passed the shortest
// horizon of the store, and those whose horizon wraps in 32 bits: a short
// fresh task beside them hides none of the others.
TEST_F(MainScreenTest, ThePassFindsEveryExpiredTaskWhateverHorizonsTheOthersHave)
{
    launch();
    struct Case {
        const char* content;
        std::int64_t due;
        double age;
        const char* kindAfter;
    };
    const Case cases[] = {
        { "hour, fresh", 1, -600, "TodayTask" },
        { "day, fresh", 24, -3600, "TodayTask" },
        { "week, a day past", 168, 1.0 - 168 * 3600 - 86400, "UnsolvedTask" },
        { "wrapping horizon, fresh", 600000, -60, "UnsolvedTask" },
        { "negative horizon, fresh", -1, -60, "UnsolvedTask" },
    };
    for (auto& c : cases)
        addTask({ .content = c.content, .due = c.due, .age = c.age });
    driver.advance(1.0);
    for (auto& c : cases)
        EXPECT_EQ(kindOf(c.content), c.kindAfter) << c.content;
}

// Past a few dozen different horizons the rest are read by the shortest of
// them; either way every expired task moves, fresh ones stay, and the tasks
// move in the order they were stored, whichever horizon each has.
TEST_F(MainScreenTest, ManyHorizonsMoveEveryExpiredTaskInTheOrderTheTasksWereStored)
{
    launch();
    const int longest = 40;
    for (int hours = longest; hours >= 1; --hours)
        addTask({ .content = "due " + std::to_string(hours), .due = hours, .age = 1.0 - hours * 3600.0 - 1 });
    addTask({ .content = "fresh", .due = longest + 1, .age = 0 });
    driver.advance(1.0);

    EXPECT_EQ(kindOf("fresh"), "TodayTask");
    auto unsolved = context->executeFetchRequest(NSFetchRequest(Entity::UnsolvedTask));
    ASSERT_TRUE(unsolved);
    ASSERT_EQ(unsolved->size(), size_t(longest));
    std::sort(unsolved->begin(), unsolved->end(),
        [](auto& a, auto& b) { return a->objectID().primaryKey() < b->objectID().primaryKey(); });
    for (int i = 0; i < longest; ++i)
        EXPECT_EQ((*unsolved)[size_t(i)]->stringValue("content"), "due " + std::to_string(longest - i));
}
