#include "AppDelegateTestsSupport.h"

#include "Classes/MainScreen/TutViewController.h"
#include "Platform/AVFoundation/AVAudioSession.h"
#include "Platform/Foundation/PrivateFile.h"
#include "Platform/UIKit/UIScreen.h"
#include "support/AppTestAccess.h"
#include "support/ClientsTestAccess.h"

#include <algorithm>

namespace {

using LaunchTest = AppDelegateTest;

bool contains(const std::vector<std::string>& list, const std::string& value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

// Tasks whose state after an activation tells which pass ran: the migration
// fills the unset `userid` of "legacy"; both passes switch off the fired
// one-shot reminder of "fired"; "later" keeps a reminder due in two hours and
// "plain" gets a Today-expiry warning only while the application is away.
void addPassWitnesses()
{
    AppDelegateTest::addTask("TodayTask", "legacy", [](NSManagedObject& t) { t.setValue("userid", std::nullopt); });
    AppDelegateTest::addTask("UnsolvedTask", "fired", [](NSManagedObject& t) {
        t.setValue("reminder", true);
        t.setValue("remindertime", NSDate(kTestStartTime - 60));
    });
    AppDelegateTest::addTask("TodayTask", "later", [](NSManagedObject& t) {
        t.setValue("reminder", true);
        t.setValue("remindertime", NSDate(kTestStartTime + 7200));
    });
    AppDelegateTest::addTask("TodayTask", "plain");
    auto info = AppDelegateTest::settings();
    info->setEnableAlert(true);
    info->save();
}

std::optional<std::string> userid(const std::string& guid)
{
    return CoreObjectMgr::shareCoreObjectMgr()->entityWithGuid(guid, "Task")->stringValue("userid");
}
bool reminderOn(const std::string& guid)
{
    return CoreObjectMgr::shareCoreObjectMgr()->entityWithGuid(guid, "Task")->boolValue("reminder").value_or(false);
}

struct ActivationCase {
    const char* name;
    // Settings before the launch.
    std::function<void()> before;
    // The activation looked at comes back to the application while the
    // backup screen is open (with this version recorded or not).
    bool backupOpen;
    std::int32_t appVerRunCount;
    std::int32_t appRunCount;
    bool isUpdateUser;
    bool migrated;
    bool tutorial;
};

class ActivationTest : public AppDelegateTest, public testing::WithParamInterface<ActivationCase> { };

TEST_P(ActivationTest, CountsMigratesOrSwitchesOffRemindersAndSchedulesRemindersOnly)
{
    const ActivationCase& c = GetParam();
    c.before();
    addPassWitnesses();
    launch();
    if (c.backupOpen) {
        auto backup = std::make_shared<FakeBackupScreen>();
        mainScreen()->presentViewController(backup, false, nullptr);
        driver.settle();
        ASSERT_EQ(delegate->dropBoxController(), backup);
        if (c.migrated)
            settings()->setCheckRate("1.9");
        // Neither the tutorial nor the lock may come while it is open.
        settings()->setCheckHelp("");
        ASSERT_TRUE(Keychain::setPassword("1234", "passcode", "anonymous"));
        CoreObjectMgr::shareCoreObjectMgr()->entityWithGuid("legacy", "Task")->setValue("userid", std::nullopt);
        driver.host().resignActive();
        driver.host().becomeActive();
        driver.advance(2);
        EXPECT_EQ(presented(), backup);
        EXPECT_EQ(locksMade, 0);
    }
    auto info = settings();
    EXPECT_EQ(info->appVerRunCount(), c.appVerRunCount);
    EXPECT_EQ(info->appRunCount(), c.appRunCount);
    EXPECT_EQ(info->isUpdateUser(), c.isUpdateUser);
    EXPECT_EQ(info->checkRate(), currentVersion());
    EXPECT_EQ(info->theme(), "original");
    EXPECT_EQ(userid("legacy").has_value(), c.migrated);
    EXPECT_FALSE(reminderOn("fired"));
    EXPECT_TRUE(reminderOn("later"));
    EXPECT_EQ(c.tutorial, std::dynamic_pointer_cast<TutViewController>(presented()) != nullptr);
    EXPECT_EQ(info->checkHelp(), c.backupOpen ? "" : ZUMIAppDelegate::kTutorialShown);
    // With the passcode set while the backup screen was open, the main
    // screen stays hidden behind it.
    EXPECT_EQ(mainScreen()->view()->isHidden(), c.backupOpen);
    EXPECT_EQ(AVAudioSession::sharedInstance()->category(), AVAudioSessionCategoryAmbient);
    // Active: the reminders only.
    EXPECT_EQ(scheduledTypes(), std::vector<std::string> { "Reminder" });
    // Away: the Today-expiry warnings besides them.
    driver.host().resignActive();
    auto away = scheduledTypes();
    EXPECT_TRUE(contains(away, "Reminder"));
    EXPECT_TRUE(contains(away, "Today"));
    if (!c.backupOpen) {
        driver.host().becomeActive();
        EXPECT_EQ(scheduledTypes(), std::vector<std::string> { "Reminder" });
    }
}

INSTANTIATE_TEST_SUITE_P(Activations, ActivationTest,
    testing::Values(ActivationCase { "FirstLaunch", [] {}, false, 1, 1, false, true, true },
        ActivationCase { "SameVersion", [] { AppDelegateTest::settingsOfAnEarlierRun(3); }, false, 4, 4, false, false,
            false },
        ActivationCase { "NewVersionAfterARecordedOne",
            [] {
                AppDelegateTest::settingsOfAnEarlierRun(ZUMIAppDelegate::kRateAnswered);
                AppDelegateTest::settings()->setCheckRate("1.9");
                AppDelegateTest::settings()->save();
            },
            false, 1, ZUMIAppDelegate::kRateAnswered, true, true, false },
        ActivationCase { "SameVersionBackupOpen", [] { AppDelegateTest::settingsOfAnEarlierRun(3); }, true, 5, 5, false,
            false, false },
        ActivationCase { "NewVersionBackupOpen", [] { AppDelegateTest::settingsOfAnEarlierRun(3); }, true, 1, 5, true,
            true, false }),
    [](const testing::TestParamInfo<ActivationCase>& info) { return std::string(info.param.name); });

TEST_F(LaunchTest, LaunchBuildsTheWindowAroundTheHiddenMainScreenAndHandsTheClientsTheirKeys)
{
    settingsOfAnEarlierRun();
    settings()->setIsShowStatusBar(false);
    settings()->save();
    delegate = ZUMIAppDelegate::make();
    bool hiddenDuringLaunch = false;
    int observer = 0;
    NSNotificationCenter::defaultCenter().addObserver(&observer, UIApplicationDidFinishLaunchingNotification, nullptr,
        [&](const NSNotification&) { hiddenDuringLaunch = delegate->viewController()->view()->isHidden(); });
    ASSERT_TRUE(driver.launch(delegate));
    NSNotificationCenter::defaultCenter().removeObserver(&observer);
    EXPECT_TRUE(hiddenDuringLaunch);
    EXPECT_FALSE(mainScreen()->view()->isHidden());
    EXPECT_EQ(ZUMIAppDelegateTestAccess::sharedDelegate(), delegate);

    auto window = delegate->window();
    ASSERT_TRUE(window);
    EXPECT_EQ(UIApplication::sharedApplication()->keyWindow(), window);
    EXPECT_EQ(window->rootViewController(), mainScreen());
    EXPECT_EQ(window->frame(), UIScreen::mainScreen()->bounds());
    EXPECT_EQ(mainScreen()->coreObjectMgr(), CoreObjectMgr::shareCoreObjectMgr());
    EXPECT_TRUE(UIApplication::sharedApplication()->isStatusBarHidden());
    EXPECT_EQ(delegate->bgTask(), UIBackgroundTaskInvalid);

    EXPECT_EQ(UsageAnalyticsTestAccess::sessionAPIKey(), "ZUMILOCALANALYTICS01");
    EXPECT_EQ(GMSServicesTestAccess::APIKey(), "ZUMILOCALMAPKIT01");
    EXPECT_EQ(FBSession::defaultAppID(), "100000000000001");
}

TEST_F(LaunchTest, AnEmptyOlderThemeSettingBecomesOriginal)
{
    settingsOfAnEarlierRun();
    settings()->setTheme("");
    settings()->save();
    launch();
    EXPECT_EQ(settings()->theme(), "original");
    ConfigureInfo::resetShared();
    EXPECT_EQ(settings()->theme(), "original");
}

TEST_F(LaunchTest, TheTutorialShowsOnceAndItsStartButtonLeadsToTheRatePromptCheck)
{
    launch();
    auto tutorial = std::dynamic_pointer_cast<TutViewController>(presented());
    ASSERT_TRUE(tutorial);
    EXPECT_EQ(tutorial->modalTransitionStyle(), UIModalTransitionStyle::CrossDissolve);
    EXPECT_EQ(tutorial->delegate(), delegate);
    // Saved at once, so it never shows again even if the process dies now.
    ConfigureInfo::resetShared();
    EXPECT_EQ(settings()->checkHelp(), ZUMIAppDelegate::kTutorialShown);

    // Every gate of the rate prompt open: it comes one second after the
    // tutorial is gone, not before.
    settings()->setAppVerRunCount(5);
    settings()->setTaskCount(10);
    settings()->setDateRate(NSDate(kTestStartTime - 1));
    tutorial->scrollView()->setContentOffset(CGPointMake(tutorial->scrollView()->contentSize().width - 320, 0));
    driver.tap(TutViewControllerTestAccess::startButton(*tutorial));
    driver.advance(UIViewController::kModalTransitionDuration + 0.05);
    EXPECT_FALSE(presented());
    EXPECT_FALSE(showsLabel("RATE ZUMI"));
    driver.advance(1);
    EXPECT_TRUE(showsLabel("RATE ZUMI"));
    tapButton("NO, THANKS");

    driver.host().resignActive();
    driver.host().becomeActive();
    driver.advance(2);
    EXPECT_FALSE(presented());
}

TEST_F(LaunchTest, WithAPasscodeTheLockComesFirstAndOnlyOnce)
{
    ASSERT_TRUE(Keychain::setPassword("1234", "passcode", "anonymous"));
    settings()->setAppVerRunCount(5);
    settings()->setTaskCount(10);
    settings()->setDateRate(NSDate(kTestStartTime - 1));
    settings()->save();
    launch();
    driver.advance(3);
    auto lock = std::dynamic_pointer_cast<FakeLockScreen>(ZUMIAppDelegateTestAccess::lockScreen(*delegate));
    ASSERT_TRUE(lock);
    EXPECT_EQ(locksMade, 1);
    EXPECT_TRUE(mainScreen()->view()->isHidden());
    EXPECT_FALSE(showsLabel("RATE ZUMI"));
    EXPECT_EQ(settings()->checkHelp(), "");

    // Back again with the lock still on top: no second lock.
    driver.host().resignActive();
    EXPECT_TRUE(mainScreen()->view()->isHidden());
    driver.host().becomeActive();
    EXPECT_EQ(locksMade, 1);
    EXPECT_EQ(ZUMIAppDelegateTestAccess::lockScreen(*delegate), lock);

    // The right passcode: the lock goes, and on the next turn the main
    // screen shows with the tutorial over it.
    lock->typeRightPasscode();
    EXPECT_FALSE(ZUMIAppDelegateTestAccess::lockScreen(*delegate));
    EXPECT_TRUE(mainScreen()->view()->isHidden());
    driver.settle();
    EXPECT_FALSE(mainScreen()->view()->isHidden());
    auto tutorial = std::dynamic_pointer_cast<TutViewController>(presented());
    ASSERT_TRUE(tutorial);

    // A lock over the tutorial: in front of it, the tutorial left as it is.
    driver.host().resignActive();
    driver.host().becomeActive();
    EXPECT_EQ(locksMade, 2);
    EXPECT_TRUE(std::dynamic_pointer_cast<FakeLockScreen>(ZUMIAppDelegateTestAccess::lockScreen(*delegate)));
    EXPECT_EQ(presented(), tutorial);
    EXPECT_FALSE(tutorial->presentedViewController());
    // The first lock, gone, opens nothing.
    lock->typeRightPasscode();
    driver.settle();
    EXPECT_TRUE(ZUMIAppDelegateTestAccess::lockScreen(*delegate));
    EXPECT_TRUE(mainScreen()->view()->isHidden());
}

// A passcode that cannot be read must not open the application to anyone.
TEST_F(LaunchTest, AnUnreadableKeychainKeepsTheLock)
{
    settingsOfAnEarlierRun();
    ASSERT_TRUE(writePrivateFile(Keychain::keychainPath(), "not a keychain"));
    launch();
    EXPECT_EQ(locksMade, 1);
    driver.host().resignActive();
    EXPECT_TRUE(mainScreen()->view()->isHidden());
}

} // namespace
