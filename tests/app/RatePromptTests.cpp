/*
 * Checks when the rate prompt appears after the app becomes active, and what each answer stores.
 * The prompt is considered one second after the main screen shows. It appears only if the run
 * count for this version, the task count and the pause date all allow it. The parameterised cases
 * move one gate at a time to its boundary. Other tests follow the remind-later pause hour by hour,
 * check the two final answers and their reset on a new version, and check the cap on the run
 * counters.
 */
#include "AppDelegateTestsSupport.h"

namespace {

struct RateGateCase {
    // Also used as the test name suffix by the name generator below.
    const char* name;
    // appVerRunCount as the activation leaves it.
    std::int32_t appVerRunCount;
    std::int32_t taskCount;
    // dateRate against the moment the prompt is considered.
    double dateRateFromCheck;
    bool shows;
};

class RateGateTest : public AppDelegateTest, public testing::WithParamInterface<RateGateCase> { };

TEST_P(RateGateTest, ThePromptComesOneSecondAfterTheMainScreenOnlyWhenEveryGateIsOpen)
{
    const RateGateCase& c = GetParam();
    // The activation adds one, unless the prompt was answered for good.
    settingsOfAnEarlierRun(c.appVerRunCount == ZUMIAppDelegate::kRateAnswered ? c.appVerRunCount : c.appVerRunCount - 1);
    settings()->setTaskCount(c.taskCount);
    // kTestStartTime + 1 is the moment of the check, one second after launch, so an offset of 0
    // puts the end of the pause exactly on it.
    settings()->setDateRate(NSDate(kTestStartTime + 1 + c.dateRateFromCheck));
    settings()->save();
    launch();
    ASSERT_EQ(settings()->appVerRunCount(), c.appVerRunCount);
    // The prompt must be absent at 0.9 s and present by 1.1 s, which brackets the one-second
    // delay.
    driver.advance(0.9);
    EXPECT_FALSE(showsLabel("RATE ZUMI"));
    driver.advance(0.2);
    EXPECT_EQ(showsLabel("RATE ZUMI"), c.shows);
    EXPECT_EQ(buttonTitled("REMIND ME LATER") != nullptr, c.shows);
}

// Each false case closes one gate at its edge: 4 runs against 5, 9 tasks against 10, a pause that
// ends now or later, or the answered mark. The pause must end strictly before the check.
INSTANTIATE_TEST_SUITE_P(Gates, RateGateTest,
    testing::Values(RateGateCase { "AllOpen", 5, 10, -1, true },
        RateGateCase { "ManyRunsManyTasks", 40, 300, -1000, true },
        RateGateCase { "FourRuns", 4, 10, -1, false },
        RateGateCase { "NineTasks", 5, 9, -1, false },
        RateGateCase { "PauseNotOver", 5, 10, 60, false },
        RateGateCase { "PauseEndsExactlyNow", 5, 10, 0, false },
        RateGateCase { "AnsweredForThisVersion", ZUMIAppDelegate::kRateAnswered, 10, -1, false }),
    [](const testing::TestParamInfo<RateGateCase>& info) { return std::string(info.param.name); });

using RatePromptTest = AppDelegateTest;

// Sets up the smallest state that opens every gate: 4 earlier runs become 5 on activation, there
// are 10 tasks, and the pause ended one second before the test start.
void openEveryGate()
{
    AppDelegateTest::settingsOfAnEarlierRun(4);
    AppDelegateTest::settings()->setTaskCount(10);
    AppDelegateTest::settings()->setDateRate(NSDate(kTestStartTime - 1));
    AppDelegateTest::settings()->save();
}

TEST_F(RatePromptTest, RemindMeLaterKeepsItAwayForThreeDaysHoweverOftenTheAppComesBack)
{
    openEveryGate();
    launch();
    driver.advance(1.1);
    const double answeredAt = NSDate::date().timeIntervalSinceReferenceDate();
    tapButton("REMIND ME LATER");
    EXPECT_FALSE(showsLabel("RATE ZUMI"));
    // The pause is counted from after the tap, so the one second and the tap duration sit between
    // answeredAt and the remind-later span.
    EXPECT_DOUBLE_EQ(settings()->dateRate().timeIntervalSinceReferenceDate(),
        answeredAt + 1 + TestDriver::kTapDuration + ZUMIAppDelegate::kRemindLaterSeconds);
    // Dropping the shared settings object makes the next read come from storage, which shows the
    // pause date was saved.
    ConfigureInfo::resetShared();
    EXPECT_GT(settings()->dateRate().timeIntervalSinceReferenceDate(), answeredAt);

    // Back every hour for the three days: no prompt.
    const double until = settings()->dateRate().timeIntervalSinceReferenceDate();
    // Each cycle takes one hour in total and checks 1.1 s after activation. The loop stops once
    // another hour would reach or pass the end of the pause.
    while (NSDate::date().timeIntervalSinceReferenceDate() + 3600 < until) {
        driver.host().resignActive();
        driver.advance(3600 - 1.1);
        driver.host().becomeActive();
        driver.advance(1.1);
        ASSERT_FALSE(showsLabel("RATE ZUMI"));
    }
    driver.host().resignActive();
    // Jumps to exactly the end of the pause; the check one second later falls after it, so the
    // prompt comes back.
    driver.advance(until - NSDate::date().timeIntervalSinceReferenceDate());
    driver.host().becomeActive();
    driver.advance(1.1);
    EXPECT_TRUE(showsLabel("RATE ZUMI"));
    // Remind later does not mark the prompt as answered.
    EXPECT_LT(settings()->appVerRunCount(), ZUMIAppDelegate::kRateAnswered);
}

TEST_F(RatePromptTest, NoThanksAndRateBothAnswerItForThisVersionUntilTheNext)
{
    // Both answers run in one test, each on a fresh fixture with its own driver and delegate, so
    // the second starts from untouched settings.
    for (const char* answer : { "NO, THANKS", "RATE ZUMI" }) {
        SCOPED_TRACE(answer);
        TearDown();
        SetUp();
        TestDriver local;
        openEveryGate();
        delegate = ZUMIAppDelegate::make();
        ASSERT_TRUE(local.launch(delegate));
        local.advance(1.1);
        auto button = std::dynamic_pointer_cast<UIButton>(local.find([&](UIView& view) {
            auto b = dynamic_cast<UIButton*>(&view);
            return b && b->currentTitle() == answer;
        }));
        ASSERT_TRUE(button);
        local.advance(1);
        local.tap(button);
        local.advance(1);
        EXPECT_EQ(settings()->appVerRunCount(), ZUMIAppDelegate::kRateAnswered);
        auto& opened = local.host().openedURLs();
        // Only the rate answer opens the store's review address; no thanks opens nothing.
        if (std::string(answer) == "RATE ZUMI")
            EXPECT_EQ(opened, std::vector<std::string> {
                "https://zumi-app.example.com/store/zumi%20to-do?action=write-review" });
        else
            EXPECT_TRUE(opened.empty());

        // Answered: no counting, no prompt.
        local.host().resignActive();
        local.host().becomeActive();
        local.advance(1.1);
        EXPECT_EQ(settings()->appVerRunCount(), ZUMIAppDelegate::kRateAnswered);

        // A new version clears the mark and counts from one again.
        settings()->setCheckRate("1.0");
        local.host().resignActive();
        local.host().becomeActive();
        EXPECT_EQ(settings()->appVerRunCount(), 1);
        EXPECT_TRUE(settings()->isUpdateUser());
        // After the reset the count is 1, under the five-run gate, so no prompt follows.
        local.advance(1.1);
        EXPECT_EQ(local.find([](UIView& view) {
            auto label = dynamic_cast<UILabel*>(&view);
            return label && label->text() == "RATE ZUMI";
        }),
            nullptr);
    }
}

TEST_F(RatePromptTest, CountersStopAtTheirLimit)
{
    // Both counters start at the cap. The launch and a second activation leave them there instead
    // of counting past it.
    settingsOfAnEarlierRun(ZUMIAppDelegate::kCounterLimit);
    settings()->setAppRunCount(ZUMIAppDelegate::kCounterLimit);
    settings()->save();
    launch();
    driver.host().resignActive();
    driver.host().becomeActive();
    EXPECT_EQ(settings()->appVerRunCount(), ZUMIAppDelegate::kCounterLimit);
    EXPECT_EQ(settings()->appRunCount(), ZUMIAppDelegate::kCounterLimit);
}

} // namespace
