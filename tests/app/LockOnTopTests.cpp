/*
 * Checks, for each kind of thing that can be open, that the passcode lock brought back by
 * switching away stays in front. It must keep every other window beneath it and hold the keyboard.
 * Neither a click where the thing's button lies nor the timers, transfers or conversions that
 * finish meanwhile may make anything below act. Each OpenThing gives its steps as functions over
 * the fixture, run as prepare, open, meanwhile and afterwards, with acted checked between them.
 * The app launches locked, so each case unlocks once, opens its thing, locks again and unlocks at
 * the end.
 */
#include "SettingsTestSupport.h"
#include "VoiceTestSupport.h"

#include "Classes/Core/BlockActionSheet.h"
#include "Classes/Core/ProgressHUD.h"
#include "Classes/Core/UIViewControllerPopup.h"
#include "Classes/Core/Util.h"
#include "Classes/Editors/AddDrawingViewController.h"
#include "Classes/Editors/AddLocationViewController.h"
#include "Classes/Editors/AddMoreViewController.h"
#include "Classes/Editors/AddTextViewController.h"
#include "Classes/Editors/AddVoiceViewController.h"
#include "Classes/Editors/IndicatorViewController.h"
#include "Classes/Editors/VoiceRecorder.h"
#include "Classes/Settings/FollowTheTeamViewController.h"
#include "Classes/Settings/LockViewController.h"
#include "Classes/Settings/ResetViewController.h"
#include "Platform/CoreData/NSFetchRequest.h"
#include "Platform/Foundation/HTTPClient.h"
#include "Platform/Foundation/NSPathUtilities.h"
#include "Platform/UIKit/UIBarButtonItem.h"
#include "Platform/UIKit/UIKeyboard.h"
#include "Platform/UIKit/UITextView.h"
#include "support/AppTestAccess.h"
#include "support/LocalMapService.h"
#include "support/LocalTwitterService.h"
#include "support/TemporaryHome.h"

#include <filesystem>
#include <functional>
#include <optional>

namespace {

using namespace voicetest;

// Stored before launch and typed to unlock; typePasscode clears four characters before typing it.
constexpr const char* kPasscode = "2468";

// Declared ahead so OpenThing's functions can take the fixture by reference.
class LockOnTopTest;

// What can be open when the lock comes, what happens beneath the lock while
// it is up, and what the open thing does once the passcode is typed.
struct OpenThing {
    // Used in traces, in the screenshot's name and, with '-' turned into '_', in the test's name.
    const char* name;
    // Before the launch (services, settings).
    std::function<void(LockOnTopTest&)> prepare = {};
    // Brings it up, unlocked; returns the button of it that a click under
    // the lock lands on.
    std::function<std::shared_ptr<UIView>(LockOnTopTest&)> open;
    // What happens beneath the lock: a timer, a conversion, a transfer.
    std::function<void(LockOnTopTest&)> meanwhile;
    // Whether it acted (as a click on that button would make it).
    std::function<bool(LockOnTopTest&)> acted;
    // After the passcode: still there as it was, and it acts now.
    std::function<void(LockOnTopTest&)> afterwards;
};

// Lets gtest print a parameter by its name.
std::ostream& operator<<(std::ostream& out, const OpenThing& thing) { return out << thing.name; }

// The parameter supplies the open thing, and the fixture supplies the launch, lock checks and
// helpers its functions use.
class LockOnTopTest : public SettingsTest, public testing::WithParamInterface<OpenThing> {
public:
    // Makes sure NSTemporaryDirectory() exists before a case runs.
    void SetUp() override { std::filesystem::create_directories(NSTemporaryDirectory()); }
    // Cancels pending transfers, drops the disk audio driver and releases the voice recorder, so
    // none of them carries over into the next case.
    void TearDown() override
    {
        HTTPClient::shared().cancelAll();
        audio.reset();
        releaseVoiceRecorder();
    }

    void launchLocked()
    {
        // A stored passcode is what makes the launch lock, which the last line checks.
        ASSERT_TRUE(PasscodeStore::store(kPasscode));
        settings()->setIsFirstTaskGuide(true);
        settings()->setIsAllCaps(false);
        launchApplication();
        ASSERT_TRUE(lockScreen()) << "a set passcode locks the launch";
    }
    std::shared_ptr<LockViewController> lockScreen() const
    {
        return std::dynamic_pointer_cast<LockViewController>(ZUMIAppDelegateTestAccess::lockScreen(*delegate));
    }
    // The window loses the focus and gets it back: the lock comes.
    void switchAwayAndBack()
    {
        // Losing and regaining the active state, in that order, is what brings the lock back.
        driver.host().resignActive();
        driver.host().becomeActive();
    }
    // Unlocks and checks that the lock, its modal window and the hidden main screen are all
    // undone.
    void typePasscode()
    {
        auto lock = lockScreen();
        ASSERT_TRUE(lock);
        // Whatever a click on the keys typed goes first.
        driver.pressBackspace(4);
        driver.typeText(kPasscode);
        driver.advance(1);
        // On failure the view tree is printed to show what is still up.
        ASSERT_FALSE(ZUMIAppDelegateTestAccess::lockScreen(*delegate)) << driver.dumpViewTree();
        EXPECT_FALSE(UIApplication::sharedApplication()->modalWindow());
        EXPECT_FALSE(mainScreen()->view()->isHidden());
    }

    // The lock stands in front of every window but its keyboard's, holds
    // the key status and the keyboard, and the main screen is hidden.
    void expectLockOnTop(const std::string& when)
    {
        SCOPED_TRACE(when);
        auto app = UIApplication::sharedApplication();
        auto lock = lockScreen();
        ASSERT_TRUE(lock);
        auto lockWindow = lock->view()->window();
        ASSERT_TRUE(lockWindow);
        EXPECT_EQ(app->modalWindow(), lockWindow);
        EXPECT_EQ(app->keyWindow(), lockWindow);
        auto keyboard = UIKeyboard::sharedKeyboard()->window();
        // The keyboard's window is exempt, since it may stand above the lock to serve its text
        // field.
        for (auto& window : app->windows()) {
            if (window != lockWindow && window != keyboard) {
                EXPECT_TRUE(app->isBeneathModalWindow(window.get())) << driver.dumpViewTree();
            }
        }
        // The frontmost window is the lock's, or the keyboard's above it.
        EXPECT_TRUE(app->windows().back() == lockWindow || app->windows().back() == keyboard);
        EXPECT_EQ(UIResponder::currentFirstResponder(), lock->textFieldInput()) << "the keys reach the lock only";
        EXPECT_TRUE(UIKeyboard::sharedKeyboard()->isVisible());
        EXPECT_TRUE(mainScreen()->view()->isHidden());
    }

    // Follows presentedViewController from the main screen to the last controller presented.
    std::shared_ptr<UIViewController> top() const
    {
        std::shared_ptr<UIViewController> controller = mainScreen();
        while (auto next = controller->presentedViewController())
            controller = next;
        return controller;
    }
    // Looks only at the controller the main screen presents directly, not at deeper ones.
    template <class T> std::shared_ptr<T> presentedAs() const
    {
        return std::dynamic_pointer_cast<T>(mainScreen()->presentedViewController());
    }
    // The bottom strip's buttons: voice second, attachments third.
    void tapTabButton(size_t index)
    {
        std::vector<std::shared_ptr<UIView>> buttons;
        for (auto& view : mainScreen()->viewTab()->subviews())
            if (std::dynamic_pointer_cast<UIButton>(view))
                buttons.push_back(view);
        driver.tap(buttons.at(index));
        driver.advance(1);
    }
    static size_t count(const std::string& entity)
    {
        auto context = CoreObjectMgr::shareCoreObjectMgr()->managedObjectContext();
        // Gives 999 when the count fails, so a failure is never read as the 0 some cases expect.
        return context->countForFetchRequest(NSFetchRequest::fetchRequestWithEntityName(entity)).value_or(999);
    }
    static std::optional<std::string> hudText()
    {
        // The HUD is looked up on the shared BlockBackground; no HUD gives nullopt.
        auto hud = ProgressHUD::HUDForView(*BlockBackground::sharedInstance());
        return hud ? hud->detailsLabelText() : std::nullopt;
    }

    // Recording through the disk driver from a tone, as fast as it reads.
    void recordFromTone()
    {
        // A one-second 440 Hz tone goes into capture.raw, and the disk driver reads the recording
        // from it and writes playback to played.raw.
        const std::string capture = driver.homeFolder() + "/capture.raw";
        writeRaw(capture, tone(1.0, 440));
        audio.emplace(capture, driver.homeFolder() + "/played.raw", "0");
    }
    // The follow page with two accounts, asked which one follows: the sheet
    // comes once the access is granted.
    std::shared_ptr<FollowTheTeamViewController> openAccountChoice()
    {
        // Installs the local service with two accounts, where KestrowLabs follows _Zumi and
        // Glimmerbox, as followedByKestrowLabs expects.
        twitter.install();
        twitter.addUser("KestrowLabs", { "_Zumi", "Glimmerbox" });
        twitter.addUser("reader", { "veruziveva" });
        EXPECT_TRUE(twitter.addAccount("KestrowLabs"));
        EXPECT_TRUE(twitter.addAccount("reader"));
        openSettings();
        // Settings row 8,1 opens the follow page, and its cell 0,3 asks which account to use. Two
        // seconds let access be granted so the sheet is up. The page is null when it did not open,
        // and then no cell is tapped.
        tapRow(settingsScreen()->tableView(), 8, 1);
        auto page = std::dynamic_pointer_cast<FollowTheTeamViewController>(topPage());
        if (page) {
            driver.tap(visibleCell(page->tableView(), 0, 3));
            driver.advance(2);
        }
        return page;
    }
    void chooseKestrowLabs()
    {
        // Picking the account starts the look-up, and 0.2 s is enough for its HUD to show.
        driver.tap(buttonTitled("@KestrowLabs"));
        driver.advance(0.2);
    }
    void finishTransfers()
    {
        // Finishes every pending transfer within the helper's limit of 10, then lets two seconds
        // pass so their handlers run.
        EXPECT_TRUE(HTTPClient::shared().finishPendingTransfers(10));
        driver.advance(2);
    }
    // Builds the expected follow map: every team username, true only for _Zumi and Glimmerbox,
    // with KestrowLabs itself removed.
    static NSBoolDictionary followedByKestrowLabs()
    {
        NSBoolDictionary states;
        for (auto& name : FollowTheTeamViewController::usernames())
            states[name] = name == "_Zumi" || name == "Glimmerbox";
        states.erase("KestrowLabs");
        return states;
    }

    // Engaged only by recordFromTone and reset in TearDown.
    std::optional<DiskAudio> audio;
    LocalMapService maps;
    TemporaryHome tiles;
    LocalTwitterService twitter;
    // Set only by the place picker's open step.
    ScriptedLocationSource* device = nullptr;
    // Raised by the alerts' PRESS button, so any count above zero means it acted.
    int pressed = 0;
};

// Every case takes the same path: unlock the launch, open, lock, click, let time pass, unlock, and
// check the thing survived and acts.
TEST_P(LockOnTopTest, TheLockStaysOnTopAndNothingBelowActsUntilThePasscode)
{
    const OpenThing& thing = GetParam();
    if (thing.prepare)
        thing.prepare(*this);
    launchLocked();
    typePasscode();
    auto button = thing.open(*this);
    ASSERT_TRUE(button && driver.isVisible(*button)) << driver.dumpViewTree();
    // The click point is taken now, while the button is visible, since the main screen is hidden
    // once the lock is up.
    const CGRect target = TestDriver::visibleRect(*button);
    const CGPoint below { CGRectGetMidX(target), CGRectGetMidY(target) };
    ASSERT_FALSE(thing.acted(*this));

    // From here on, acted must stay false until the passcode is typed.
    switchAwayAndBack();
    expectLockOnTop("as the lock comes");
    driver.tapAt(below);
    driver.advance(1);
    EXPECT_FALSE(thing.acted(*this)) << "a click where its button is";
    expectLockOnTop("after the click");

    if (thing.meanwhile)
        thing.meanwhile(*this);
    expectLockOnTop("after what happened beneath");
    EXPECT_FALSE(thing.acted(*this));
    driver.saveScreenshot(std::string("lock-over-") + thing.name);

    // The second unlock; afterwards then checks that the thing is as it was and acts.
    typePasscode();
    thing.afterwards(*this);
}

// An alert with one button of a colour, and another alert that a timer
// brings up while the lock is up: both come beneath it, and after the
// passcode the later one closes first, then the button acts.
OpenThing alertOfKind(const char* name, void (BlockAlertView::*add)(const std::string&, BlockAlertView::Block))
{
    // add picks the button's style as a BlockAlertView member function, so one builder serves
    // every colour, and its block raises pressed.
    return {
        .name = name,
        .open = [add](LockOnTopTest& t) -> std::shared_ptr<UIView> {
            auto alert = BlockAlertView::alertWithTitle("ALERT", "Press to act");
            ((*alert).*add)("PRESS", [&t] { ++t.pressed; });
            alert->show();
            t.driver.advance(1);
            return t.buttonTitled("PRESS");
        },
        .meanwhile =
            [](LockOnTopTest& t) {
                // Five seconds later, on the main queue, a LATER alert appears, and ten seconds of
                // clock make sure it has come while the lock is up.
                dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 5 * NSEC_PER_SEC), dispatch_get_main_queue(), [] {
                    auto later = BlockAlertView::alertWithTitle("LATER", "Shown while locked");
                    later->setCancelButtonWithTitle("OK", nullptr);
                    later->show();
                });
                t.driver.advance(10);
                EXPECT_TRUE(t.showsLabel("LATER"));
            },
        .acted = [](LockOnTopTest& t) { return t.pressed > 0; },
        .afterwards =
            [](LockOnTopTest& t) {
                // LATER came last and closes first with OK. Only then is ALERT's PRESS tapped, and
                // it must count exactly one press, showing that the click under the lock counted
                // none.
                t.tapButton("OK");
                EXPECT_FALSE(t.showsLabel("LATER"));
                ASSERT_TRUE(t.showsLabel("ALERT"));
                t.tapButton("PRESS");
                EXPECT_EQ(t.pressed, 1);
                EXPECT_FALSE(t.showsLabel("ALERT"));
            },
    };
}

std::shared_ptr<AddVoiceViewController> voiceScreen(LockOnTopTest& t)
{
    return t.presentedAs<AddVoiceViewController>();
}

// Five alert styles through alertOfKind, then settings, action sheet, HUD, popup, voice and
// place-picker cases.
const OpenThing kOpenThings[] = {
    alertOfKind("gray-alert", &BlockAlertView::addButtonWithTitle),
    alertOfKind("black-alert", &BlockAlertView::setCancelButtonWithTitle),
    alertOfKind("red-alert", &BlockAlertView::setDestructiveButtonWithTitle),
    alertOfKind("green-alert", &BlockAlertView::setGreenButtonWithTitle),
    alertOfKind("yellow-alert", &BlockAlertView::setYellowButtonWithTitle),
    // Settings → Reset → Reset All: YES would delete every task.
    {
        .name = "reset-all-alert",
        .open = [](LockOnTopTest& t) -> std::shared_ptr<UIView> {
            // A task exists so that Reset All acting would show as a task count of 0.
            LockOnTopTest::addTask("TodayTask", "t1");
            t.openSettings();
            // Settings row 9,0 opens the Reset page, and its row 0,0 brings up the Reset All
            // alert.
            t.tapRow(t.settingsScreen()->tableView(), 9, 0);
            auto reset = std::dynamic_pointer_cast<ResetViewController>(t.topPage());
            if (!reset)
                return nullptr;
            t.tapRow(reset->tableView(), 0, 0);
            t.driver.advance(1);
            return t.buttonTitled("YES");
        },
        .meanwhile = [](LockOnTopTest& t) { t.driver.advance(60); },
        .acted = [](LockOnTopTest& t) { return LockOnTopTest::count("Task") == 0; },
        .afterwards =
            [](LockOnTopTest& t) {
                ASSERT_TRUE(t.showsLabel("RESET ALL"));
                t.tapButton("YES");
                EXPECT_EQ(LockOnTopTest::count("Task"), 0u);
            },
    },
    // A settings page, its row under the click.
    {
        .name = "settings-page",
        .open = [](LockOnTopTest& t) -> std::shared_ptr<UIView> {
            t.openSettings();
            t.tapRow(t.settingsScreen()->tableView(), 9, 0);
            auto reset = std::dynamic_pointer_cast<ResetViewController>(t.topPage());
            // The Reset All row itself is the click target; acted checks whether its alert
            // appeared.
            return reset ? t.visibleCell(reset->tableView(), 0, 0) : nullptr;
        },
        .meanwhile = [](LockOnTopTest& t) { t.driver.advance(60); },
        .acted = [](LockOnTopTest& t) { return t.showsLabel("RESET ALL"); },
        .afterwards =
            [](LockOnTopTest& t) {
                auto reset = std::dynamic_pointer_cast<ResetViewController>(t.topPage());
                ASSERT_TRUE(reset);
                // The Reset page is still on top after the unlock, its row now opens the alert,
                // and CANCEL leaves the tasks alone.
                t.tapRow(reset->tableView(), 0, 0);
                EXPECT_TRUE(t.showsLabel("RESET ALL"));
                t.tapButton("CANCEL");
            },
    },
    // The follow page's choice of account, the one action sheet.
    {
        .name = "action-sheet",
        .open = [](LockOnTopTest& t) -> std::shared_ptr<UIView> {
            // The sheet's @KestrowLabs button is the target; acted checks whether a Twitter user
            // was set.
            return t.openAccountChoice() ? t.buttonTitled("@KestrowLabs") : nullptr;
        },
        .meanwhile = [](LockOnTopTest& t) { t.driver.advance(60); },
        .acted = [](LockOnTopTest& t) { return !t.settings()->twitterUser().empty(); },
        .afterwards =
            [](LockOnTopTest& t) {
                ASSERT_TRUE(t.showsLabel("Select a Twitter Account"));
                t.chooseKestrowLabs();
                t.finishTransfers();
                // Read from the saved settings, so the choice and the follow map reached the
                // store.
                EXPECT_EQ(t.savedSettings()->twitterUser(), "KestrowLabs");
                EXPECT_EQ(t.savedSettings()->twitterFollowInfo(), LockOnTopTest::followedByKestrowLabs());
            },
    },
    // The HUD while the follow page's look-up runs; the transfer finishes
    // and the HUD hides itself beneath the lock.
    {
        .name = "busy-hud",
        .open = [](LockOnTopTest& t) -> std::shared_ptr<UIView> {
            auto page = t.openAccountChoice();
            if (!page)
                return nullptr;
            t.chooseKestrowLabs();
            EXPECT_EQ(LockOnTopTest::hudText(), "Updating...");
            // The logout item's view is the target; acted reads an empty Twitter user as a logout.
            return FollowTheTeamViewControllerTestAccess::logoutItem(*page)->customView();
        },
        .meanwhile =
            [](LockOnTopTest& t) {
                // The look-up's transfers finish beneath the lock, and the HUD must hide itself
                // there.
                t.finishTransfers();
                EXPECT_EQ(LockOnTopTest::hudText(), std::nullopt) << "the HUD went, the lock stayed";
            },
        .acted = [](LockOnTopTest& t) { return t.settings()->twitterUser().empty(); },
        .afterwards =
            [](LockOnTopTest& t) {
                EXPECT_TRUE(std::dynamic_pointer_cast<FollowTheTeamViewController>(t.topPage()));
                EXPECT_EQ(t.savedSettings()->twitterFollowInfo(), LockOnTopTest::followedByKestrowLabs());
                // Signing out works now.
                auto page = std::dynamic_pointer_cast<FollowTheTeamViewController>(t.topPage());
                ASSERT_TRUE(page);
                // The same logout item, tapped after the unlock, clears the user.
                t.driver.tap(FollowTheTeamViewControllerTestAccess::logoutItem(*page)->customView());
                t.driver.advance(1);
                EXPECT_EQ(t.settings()->twitterUser(), "");
            },
    },
    // The attachment picker, a popup sliding up over the main screen; an
    // action sheet and a HUD that a timer brings up while the lock is up
    // come beneath it.
    {
        .name = "popup",
        .open = [](LockOnTopTest& t) -> std::shared_ptr<UIView> {
            // The third strip button opens the attachment picker.
            t.tapTabButton(2);
            // The picker is a child of the main screen, not presented, so it is found among
            // childViewControllers.
            for (auto& child : t.mainScreen()->childViewControllers())
                if (auto picker = std::dynamic_pointer_cast<AddMoreViewController>(child))
                    return AddMoreViewControllerTestAccess::btnDrawing(*picker);
            return nullptr;
        },
        .meanwhile =
            [](LockOnTopTest& t) {
                // At 5 s a sheet and a HUD appear, with the HUD's hide asked for after 3 s. The
                // HUD is therefore up at 6 s and gone by 10 s, since 5 + 3 = 8.
                dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 5 * NSEC_PER_SEC), dispatch_get_main_queue(), [] {
                    auto sheet = BlockActionSheet::sheetWithTitle("LATER SHEET");
                    sheet->setCancelButtonWithTitle("Dismiss", nullptr);
                    sheet->showInView(nullptr);
                    Util::showHUDWithText("Saving...", 0);
                    Util::hideHUDWithText(std::nullopt, 3);
                });
                t.driver.advance(6);
                EXPECT_EQ(LockOnTopTest::hudText(), "Saving...");
                t.expectLockOnTop("with a sheet and a HUD beneath");
                t.driver.advance(4);
                EXPECT_EQ(LockOnTopTest::hudText(), std::nullopt);
                EXPECT_TRUE(t.showsLabel("LATER SHEET"));
            },
        .acted = [](LockOnTopTest& t) { return t.mainScreen()->presentedViewController() != nullptr; },
        .afterwards =
            [](LockOnTopTest& t) {
                // Dismiss closes the sheet first, then the picker's Drawing button opens the
                // drawing editor.
                t.tapButton("Dismiss");
                EXPECT_FALSE(t.showsLabel("LATER SHEET"));
                t.driver.tapAccessibilityLabel("Drawing");
                t.driver.advance(1);
                EXPECT_TRUE(t.presentedAs<AddDrawingViewController>()) << t.driver.dumpViewTree();
            },
    },
    // The voice screen recording: the 150-second limit's alert comes
    // beneath the lock and waits for the passcode.
    {
        .name = "voice-recording",
        .prepare = [](LockOnTopTest& t) { t.recordFromTone(); },
        .open = [](LockOnTopTest& t) -> std::shared_ptr<UIView> {
            // The second strip button opens the voice screen, which records from the tone prepared
            // before launch.
            t.tapTabButton(1);
            auto voice = voiceScreen(t);
            return voice ? voice->btnNext() : nullptr;
        },
        .meanwhile =
            [](LockOnTopTest& t) {
                // Recording runs on beneath the lock until the time-limit alert appears, within
                // waitFor's limit of 120.
                ASSERT_TRUE(waitFor(
                    [&] { return t.driver.findByText(AddVoiceViewController::kTimeLimitMessage) != nullptr; }, 120));
                t.driver.advance(1);
            },
        .acted =
            [](LockOnTopTest& t) {
                // A missing voice screen, or its busy indicator as Next would show, counts as
                // acted.
                auto voice = voiceScreen(t);
                return !voice || voice->indicator() != nullptr;
            },
        .afterwards =
            [](LockOnTopTest& t) {
                ASSERT_TRUE(voiceScreen(t));
                // CANCEL closes the voice screen without saving any task.
                t.driver.tapText("CANCEL");
                t.driver.advance(1);
                EXPECT_FALSE(t.mainScreen()->presentedViewController());
                EXPECT_EQ(LockOnTopTest::count("Task"), 0u);
            },
    },
    // The voice screen converting under its busy indicator: the conversion
    // finishes beneath the lock, the screen closes itself and the text
    // editor opens there; after the passcode the typing goes to the editor.
    {
        .name = "voice-converting",
        .prepare = [](LockOnTopTest& t) { t.recordFromTone(); },
        .open = [](LockOnTopTest& t) -> std::shared_ptr<UIView> {
            t.tapTabButton(1);
            auto voice = voiceScreen(t);
            if (!voice)
                return nullptr;
            // Long enough that the conversion is still on its way when the
            // lock comes.
            EXPECT_TRUE(waitFor([] { return getVoiceRecorder()->elapsedSeconds() >= 30; }, 60));
            // Next starts the conversion under the indicator. The close button is the target, and
            // acted reads a missing adding context as the close having acted.
            t.driver.tap(voice->btnNext());
            EXPECT_TRUE(voice->indicator());
            return AddVoiceViewControllerTestAccess::btnClose(*voice);
        },
        .meanwhile =
            [](LockOnTopTest& t) {
                // Waits until the text editor is presented beneath the lock, then gives two more
                // seconds.
                ASSERT_TRUE(waitFor([&] { return t.presentedAs<AddTextViewController>() != nullptr; }));
                t.driver.advance(2);
            },
        .acted = [](LockOnTopTest& t) { return !t.mainScreen()->addingManagedObjectContext(); },
        .afterwards =
            [](LockOnTopTest& t) {
                auto editor = t.presentedAs<AddTextViewController>();
                ASSERT_TRUE(editor);
                EXPECT_EQ(UIResponder::currentFirstResponder(), editor->tv_text()) << "the keyboard is the editor's again";
                t.driver.typeText("Call the plumber");
                t.driver.tap(editor->btn_add());
                t.driver.advance(1);
                EXPECT_FALSE(t.mainScreen()->presentedViewController());
                EXPECT_EQ(LockOnTopTest::count("Task"), 1u);
                EXPECT_EQ(LockOnTopTest::count("TaskData"), 1u) << "the memo is kept";
            },
    },
    // The place picker: its timers ask for the device location, the
    // address's transfer finishes, all beneath the lock.
    {
        .name = "place-picker",
        .prepare = [](LockOnTopTest& t) { t.settings()->setMapType(0); },
        .open = [](LockOnTopTest& t) -> std::shared_ptr<UIView> {
            // Maps come from local tiles, the device location is scripted, and startPlaceTask
            // presents the picker within 0.1 s.
            t.maps.install(t.tiles.path() + "/tiles");
            t.device = &scriptDeviceLocation();
            ZUMIViewControllerTestAccess::startPlaceTask(*t.mainScreen());
            t.driver.advance(0.1);
            auto picker = t.presentedAs<AddLocationViewController>();
            return picker ? picker->btn_done() : nullptr;
        },
        .meanwhile =
            [](LockOnTopTest& t) {
                // Its timer asked for the device location while the lock came.
                ASSERT_TRUE(t.device->isRunning());
                // Reports a fix, then finishes the address transfer, so the label shows the
                // address built from it.
                t.device->report(37.5665, 126.978);
                t.driver.advance(1.0);
                t.finishTransfers();
                auto picker = t.presentedAs<AddLocationViewController>();
                ASSERT_TRUE(picker);
                EXPECT_EQ(picker->lb_address()->text(), "37.5665 Test Street Gangnam-gu Seoul ");
            },
        .acted =
            [](LockOnTopTest& t) {
                auto picker = t.presentedAs<AddLocationViewController>();
                // A missing picker, or its indicator as Done would show, counts as acted.
                return !picker || picker->indicator() != nullptr;
            },
        .afterwards =
            [](LockOnTopTest& t) {
                auto picker = t.presentedAs<AddLocationViewController>();
                ASSERT_TRUE(picker);
                EXPECT_EQ(picker->lb_address()->text(), "37.5665 Test Street Gangnam-gu Seoul ");
                // Done now closes the picker, and the text editor that follows takes the keyboard.
                t.driver.tap(picker->btn_done());
                t.driver.advance(2);
                auto editor = t.presentedAs<AddTextViewController>();
                ASSERT_TRUE(editor) << "the text editor follows the picker";
                EXPECT_EQ(UIResponder::currentFirstResponder(), editor->tv_text());
            },
    },
};

// Test names allow only letters, digits and underscores, so the names' dashes become underscores.
INSTANTIATE_TEST_SUITE_P(OpenThings, LockOnTopTest, testing::ValuesIn(kOpenThings),
    [](const testing::TestParamInfo<OpenThing>& info) {
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

} // namespace
