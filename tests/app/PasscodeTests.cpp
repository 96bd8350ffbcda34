/*
 * Covers the passcode lock. Tests set a four-character code by typing it twice from the settings
 * page and check how PasscodeStore keeps it in the keychain file. They also check the lock screen
 * shown on launch and on each reactivation, and its handling of wrong, extra, damaged and empty
 * entries. Most tests store or type a code, launch, and drive the lock screen with typed text and
 * clock advances. The last tests check that a plain-text entry becomes a salted check while other
 * items keep their values, and that a keyring which prompts is asked only once while the file
 * keeps working.
 */
#include "SettingsTestSupport.h"

#include "Classes/Settings/LockViewController.h"
#include "Classes/Settings/SettingLockViewController.h"
#include "Platform/Foundation/PrivateFile.h"
#include "Platform/UIKit/CALayer.h"
#include "support/AppTestAccess.h"
#include "support/PrivateKeyring.h"
#include "support/PrivateSessionBus.h"

#include <filesystem>
#include <fstream>

namespace {

class PasscodeTest : public SettingsTest {
public:
    static std::optional<std::string> storedPasscode()
    {
        // Reads the passcode item by its service and account; the tests treat nullopt as no item
        // and "" as an item holding an empty code.
        return Keychain::passwordForService(PasscodeStore::kService, PasscodeStore::kAccount);
    }
    // The owner-only file that stands in for the keyring, as it is on disk.
    static std::string keychainFile()
    {
        // When readPrivateFile gives nothing within the byte cap, the result is an empty string.
        return readPrivateFile(Keychain::keychainPath(), Keychain::kMaxFileBytes).value_or("");
    }
    // The second label of the cell at section 3, row 0, the passcode row's value: "On" or "Off".
    std::string passcodeRowValue() { return labelTexts(*visibleCell(settingsScreen()->tableView(), 3, 0)).at(1); }

    // Opens the set-up page from the settings row.
    std::shared_ptr<SettingLockViewController> openSetUp()
    {
        tapRow(settingsScreen()->tableView(), 3, 0);
        // Null when the page on top is not a set-up page, so callers assert on it.
        return std::dynamic_pointer_cast<SettingLockViewController>(topPage());
    }
    // Opens the set-up page from the settings and types the two entries.
    std::shared_ptr<SettingLockViewController> setUpTyping(const std::string& first, const std::string& second)
    {
        openSettings();
        auto setUp = openSetUp();
        // Nothing is typed when the page did not open; the caller sees the null result.
        if (setUp) {
            driver.typeText(first);
            // The pause lets the page clear its dots for the second entry before the rest is
            // typed.
            driver.advance(1);
            driver.typeText(second);
        }
        return setUp;
    }
    // The window loses and regains the focus.
    void reactivate()
    {
        // Each reactivation is the point at which a stored passcode puts the lock screen up again.
        driver.host().resignActive();
        driver.advance(1);
        driver.host().becomeActive();
        driver.advance(1);
    }
    std::shared_ptr<LockViewController> lockScreen() const
    {
        return std::dynamic_pointer_cast<LockViewController>(ZUMIAppDelegateTestAccess::lockScreen(*delegate));
    }
    // Lock screens standing in shown windows.
    size_t lockScreensShown() const
    {
        size_t count = 0;
        // A window counts when its root controller is a LockViewController.
        for (auto& window : UIApplication::sharedApplication()->windows())
            if (auto root = window->rootViewController())
                count += dynamic_cast<LockViewController*>(root.get()) != nullptr;
        return count;
    }
    std::vector<bool> dots(const PasscodeEntryViewController& screen) const
    {
        std::vector<bool> shown;
        // A dot shows when the image view for its position holds an image.
        for (int n = 1; n <= 4; ++n)
            shown.push_back(screen.imageViewNumber(n)->image() != nullptr);
        return shown;
    }
};

TEST_F(PasscodeTest, SetUpTypedTwiceLocksEveryActivationUntilTyped)
{
    launchApplication();
    openSettings();
    EXPECT_EQ(passcodeRowValue(), "Off");
    auto setUp = openSetUp();
    ASSERT_TRUE(setUp);
    EXPECT_EQ(setUp->iv_bg()->image()->name(), "Enter_Passcode");
    driver.typeText("123");
    // Each typed character fills one more of the four dots.
    EXPECT_EQ(dots(*setUp), (std::vector<bool> { true, true, true, false }));
    driver.typeText("4");
    // The fourth character moves to the second entry at once and empties the field; the dots clear
    // after a short delay.
    EXPECT_EQ(setUp->iv_bg()->image()->name(), "Re_Enter_Passcode");
    EXPECT_EQ(setUp->textFieldInput()->text(), "");
    driver.advance(0.5);
    EXPECT_EQ(dots(*setUp), (std::vector<bool>(4, false)));
    driver.typeText("1234");
    driver.advance(1);
    // Without a keyring the file keeps only a salted, slow check of it.
    EXPECT_TRUE(PasscodeStore::matches("1234"));
    EXPECT_FALSE(PasscodeStore::matches("1243"));
    // The code itself must not appear in the file, only its pbkdf2-sha256 check.
    EXPECT_EQ(keychainFile().find("1234"), std::string::npos) << keychainFile();
    EXPECT_NE(keychainFile().find("pbkdf2-sha256$"), std::string::npos) << keychainFile();
    // Popped, and the settings table reloaded by the shared delegate.
    EXPECT_EQ(topPage(), settingsScreen());
    EXPECT_EQ(passcodeRowValue(), "On");
    // Finishing set-up leaves the navigation with the default delegate.
    EXPECT_EQ(navigation()->delegate(), NavigationUtil::defaultNavigation());

    reactivate();
    auto lock = lockScreen();
    ASSERT_TRUE(lock) << driver.dumpViewTree();
    EXPECT_EQ(lock->imageViewBackground()->image()->name(), "Lock");
    driver.typeText("123");
    driver.advance(1);
    // Three characters only fill dots; the check comes with the fourth.
    EXPECT_TRUE(lockScreen()) << "three characters open nothing";
    driver.typeText("4");
    driver.advance(0.2);
    // 0.2 seconds after the fourth character the lock is still up; by 0.4 seconds it is gone.
    EXPECT_TRUE(lockScreen()) << "the lock goes 0.3 s after the fourth character";
    driver.advance(0.2);
    EXPECT_FALSE(lockScreen());
    EXPECT_FALSE(mainScreen()->view()->isHidden());
}

TEST_F(PasscodeTest, DifferingSecondEntryStoresNothing)
{
    launchApplication();
    ASSERT_TRUE(setUpTyping("1234", "4321"));
    driver.advance(1);
    // A mismatched second entry shows an alert and stores nothing; OK returns to settings with the
    // row still Off.
    EXPECT_TRUE(showsLabel("Incorrect Passcode"));
    EXPECT_FALSE(storedPasscode());
    tapButton("OK");
    EXPECT_EQ(topPage(), settingsScreen());
    EXPECT_EQ(passcodeRowValue(), "Off");
}

TEST_F(PasscodeTest, WrongEntryShakesClearsAndAllowsAnotherTry)
{
    // Storing directly means the lock is up from launch, with no set-up page involved.
    ASSERT_TRUE(PasscodeStore::store("2468"));
    launchApplication();
    auto lock = lockScreen();
    ASSERT_TRUE(lock);
    EXPECT_EQ(lockScreensShown(), 1u);
    // Five wrong tries in a row: each one shakes, clears and is ready again within a second, with
    // no lockout.
    for (int attempt = 0; attempt < 5; ++attempt) {
        SCOPED_TRACE(attempt);
        driver.typeText("1111");
        EXPECT_EQ(lock->imageViewBackground()->image()->name(), "Lock_incorrect");
        // The shake runs as a layer animation under LockViewController::kEarthquakeAnimation, and
        // the view's transform is back to identity once it ends.
        EXPECT_TRUE(lock->viewBody()->layer()->animationForKey(LockViewController::kEarthquakeAnimation));
        EXPECT_EQ(lock->textFieldInput()->text(), "");
        driver.advance(1);
        EXPECT_EQ(lock->imageViewBackground()->image()->name(), "Lock");
        EXPECT_EQ(lock->viewBody()->transform(), CGAffineTransformIdentity);
        EXPECT_EQ(dots(*lock), (std::vector<bool>(4, false)));
    }
    // Another activation puts no second lock over this one.
    reactivate();
    EXPECT_EQ(lockScreensShown(), 1u);
    driver.typeText("2468");
    driver.advance(1);
    EXPECT_FALSE(lockScreen());
}

TEST_F(PasscodeTest, FifthCharacterAfterTheRightOneIsIgnored)
{
    ASSERT_TRUE(PasscodeStore::store("2468"));
    launchApplication();
    auto lock = lockScreen();
    ASSERT_TRUE(lock);
    driver.typeText("24689");
    // The field holds four characters at most; the right four already unlock, so the fifth changes
    // nothing.
    EXPECT_EQ(lock->textFieldInput()->text(), "2468");
    EXPECT_EQ(lock->imageViewBackground()->image()->name(), "Lock");
    driver.advance(1);
    EXPECT_FALSE(lockScreen());
}

TEST_F(PasscodeTest, UnlockQuestionTurnsTheLockOff)
{
    ASSERT_TRUE(PasscodeStore::store("2468"));
    launchApplication();
    driver.typeText("2468");
    driver.advance(1);
    openSettings();
    EXPECT_EQ(passcodeRowValue(), "On");
    tapRow(settingsScreen()->tableView(), 3, 0);
    // With a passcode set, the row asks before turning it off; CANCEL leaves the stored code in
    // place.
    EXPECT_TRUE(showsLabel("Unlock Passcode ?"));
    tapButton("CANCEL");
    EXPECT_TRUE(PasscodeStore::matches("2468"));
    tapRow(settingsScreen()->tableView(), 3, 0);
    tapButton("OK");
    // OK stores an empty code rather than removing the item, and an empty code means no lock.
    EXPECT_EQ(storedPasscode(), "");
    EXPECT_EQ(passcodeRowValue(), "Off");
    reactivate();
    EXPECT_FALSE(lockScreen());
}

TEST_F(PasscodeTest, UnreadableItemKeepsTheLockUp)
{
    // A keychain file that is there but damaged: no entry can match it.
    std::filesystem::create_directories(std::filesystem::path(Keychain::keychainPath()).parent_path());
    // Text that is not valid file content, which the store must read as Unreadable.
    ASSERT_TRUE(writePrivateFile(Keychain::keychainPath(), "{ damaged"));
    launchApplication();
    auto lock = lockScreen();
    ASSERT_TRUE(lock) << "a passcode that cannot be read must not open the application";
    driver.typeText("0000");
    driver.advance(1);
    // Even 0000 does not open a lock whose stored value cannot be read.
    EXPECT_TRUE(lockScreen());
    EXPECT_EQ(PasscodeStore::read().state, PasscodeStore::State::Unreadable);
    // The settings see a passcode present, so an unreadable item counts as set, not off.
    EXPECT_TRUE(SettingViewController().passcode().has_value());
}

TEST_F(PasscodeTest, APasscodeKeptInClearByAnOlderVersionIsReplacedByACheck)
{
    std::filesystem::create_directories(std::filesystem::path(Keychain::keychainPath()).parent_path());
    // A passcode item kept as plain text beside an item of another service.
    ASSERT_TRUE(writePrivateFile(Keychain::keychainPath(),
        R"({"items": [{"service": "passcode", "account": "anonymous", "password": "2468"},)"
        R"( {"service": "cloud", "account": "someone", "password": "token"}]})"));
    launchApplication();
    ASSERT_TRUE(lockScreen());
    // Launch rewrites the passcode item as a check, and the plain code no longer appears in the
    // file.
    EXPECT_EQ(keychainFile().find("2468"), std::string::npos) << keychainFile();
    EXPECT_NE(keychainFile().find("pbkdf2-sha256$"), std::string::npos) << keychainFile();
    // Other items keep their values: they are handed back, not checked.
    EXPECT_EQ(Keychain::passwordForService("cloud", "someone"), "token");
    // A wrong code still fails against the rewritten item, while the code it held opens it.
    driver.typeText("1357");
    driver.advance(1);
    EXPECT_TRUE(lockScreen());
    driver.typeText("2468");
    driver.advance(1);
    EXPECT_FALSE(lockScreen());
}

// The desktop's keyring asks the person for a new keyring's password when
// the passcode is stored: the page says it waits, the window goes on, and
// a cancelled prompt is the answer for the session.
TEST_F(PasscodeTest, SetUpWaitsForAKeyringThatPromptsAndAsksItOnlyOnce)
{
    PrivateSessionBus bus(PrivateSessionBus::Activation::None);
    // Skips when no private session bus could be started, and below when no Secret Service answers
    // on it.
    if (bus.address().empty())
        GTEST_SKIP() << bus.error();
    PrivateKeyring keyring(bus, PrivateKeyring::Login::None);
    if (!keyring.error().empty())
        GTEST_SKIP() << "no Secret Service to test against: " << keyring.error();
    // The prompter holds its prompt open until cancel is called.
    StandInPrompter prompter(bus, StandInPrompter::Answer::WaitForCancel);
    ASSERT_EQ(prompter.error(), "");

    launchApplication();
    auto setUp = setUpTyping("1234", "1234");
    ASSERT_TRUE(setUp);
    // Set-up raises one prompt; five seconds later the page is still on top with all four dots,
    // waiting.
    ASSERT_TRUE(prompter.waitForPrompts(1));
    driver.advance(5);
    EXPECT_EQ(topPage(), setUp) << "the page waits for the keyring";
    EXPECT_TRUE(driver.findByText(SettingLockViewController::kWaitingForKeyring)) << driver.dumpViewTree();
    EXPECT_EQ(dots(*setUp), (std::vector<bool>(4, true)));
    driver.saveScreenshot("passcode-waiting-for-the-keyring");
    // Safe meanwhile, as a check in the file.
    EXPECT_TRUE(PasscodeStore::matches("1234"));

    prompter.cancel();
    // The cancelled prompt is taken as the keyring's answer, and the page then pops to settings
    // with the row On.
    ASSERT_TRUE(waitForKeyringAnswer());
    driver.advance(1);
    EXPECT_EQ(topPage(), settingsScreen());
    EXPECT_EQ(passcodeRowValue(), "On");
    EXPECT_FALSE(driver.findByText(SettingLockViewController::kWaitingForKeyring));

    // Ten minutes of coming back to the application, the lock working from
    // the file each time: the keyring is not asked again.
    for (int minute = 0; minute < 10; ++minute) {
        // Each pass reactivates, unlocks from the file and waits 59 seconds; the prompt count must
        // stay at one throughout.
        reactivate();
        ASSERT_TRUE(lockScreen()) << minute;
        driver.typeText("1234");
        driver.advance(59);
        EXPECT_FALSE(lockScreen()) << minute;
    }
    EXPECT_EQ(prompter.prompts(), 1);
    EXPECT_FALSE(prompter.isUp());
    EXPECT_EQ(keychainFile().find("1234"), std::string::npos);
}

TEST_F(PasscodeTest, EmptyOrAbsentItemMeansNoLock)
{
    // An empty stored code means no lock at launch and no passcode in the settings.
    ASSERT_TRUE(PasscodeStore::store(""));
    launchApplication();
    EXPECT_FALSE(lockScreen());
    EXPECT_FALSE(SettingViewController().passcode().has_value());
}

} // namespace
