#include "SettingsTestSupport.h"

#include "Classes/Settings/LockViewController.h"
#include "Classes/Settings/SettingLockViewController.h"
#include "Platform/Foundation/PrivateFile.h"
#include "Platform/UIKit/CALayer.h"

#include <filesystem>
#include <fstream>

namespace {

class PasscodeTest : public SettingsTest {
public:
    static std::optional<std::string> storedPasscode()
    {
        return Keychain::passwordForService(PasscodeStore::kService, PasscodeStore::kAccount);
    }
    std::string passcodeRowValue() { return labelTexts(*visibleCell(settingsScreen()->tableView(), 3, 0)).at(1); }

    // Opens the set-up page from the settings row.
    std::shared_ptr<SettingLockViewController> openSetUp()
    {
        tapRow(settingsScreen()->tableView(), 3, 0);
        return std::dynamic_pointer_cast<SettingLockViewController>(topPage());
    }
    // The window loses and regains the focus.
    void reactivate()
    {
        driver.host().resignActive();
        driver.advance(1);
        driver.host().becomeActive();
        driver.advance(1);
    }
    std::shared_ptr<LockViewController> lockScreen() const
    {
        return std::dynamic_pointer_cast<LockViewController>(delegate->lockScreen());
    }
    // Lock screens standing in shown windows.
    size_t lockScreensShown() const
    {
        size_t count = 0;
        for (auto& window : UIApplication::sharedApplication()->windows())
            if (auto root = window->rootViewController())
                count += dynamic_cast<LockViewController*>(root.get()) != nullptr;
        return count;
    }
    std::vector<bool> dots(const PasscodeEntryViewController& screen) const
    {
        std::vector<bool> shown;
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
    EXPECT_EQ(dots(*setUp), (std::vector<bool> { true, true, true, false }));
    driver.typeText("4");
    EXPECT_EQ(setUp->iv_bg()->image()->name(), "Re_Enter_Passcode");
    EXPECT_EQ(setUp->textFieldInput()->text(), "");
    driver.advance(0.5);
    EXPECT_EQ(dots(*setUp), (std::vector<bool>(4, false)));
    driver.typeText("1234");
    driver.advance(1);
    EXPECT_EQ(storedPasscode(), "1234");
    // Popped, and the settings table reloaded by the shared delegate.
    EXPECT_EQ(topPage(), settingsScreen());
    EXPECT_EQ(passcodeRowValue(), "On");
    EXPECT_EQ(navigation()->delegate(), NavigationUtil::defaultNavigation());

    reactivate();
    auto lock = lockScreen();
    ASSERT_TRUE(lock) << driver.dumpViewTree();
    EXPECT_EQ(lock->imageViewBackground()->image()->name(), "Lock");
    driver.typeText("123");
    driver.advance(1);
    EXPECT_TRUE(lockScreen()) << "three characters open nothing";
    driver.typeText("4");
    driver.advance(0.2);
    EXPECT_TRUE(lockScreen()) << "the lock goes 0.3 s after the fourth character";
    driver.advance(0.2);
    EXPECT_FALSE(lockScreen());
    EXPECT_FALSE(mainScreen()->view()->isHidden());
}

TEST_F(PasscodeTest, DifferingSecondEntryStoresNothing)
{
    launchApplication();
    openSettings();
    auto setUp = openSetUp();
    ASSERT_TRUE(setUp);
    driver.typeText("1234");
    driver.advance(1);
    driver.typeText("4321");
    driver.advance(1);
    EXPECT_TRUE(showsLabel("Incorrect Passcode"));
    EXPECT_FALSE(storedPasscode());
    tapButton("OK");
    EXPECT_EQ(topPage(), settingsScreen());
    EXPECT_EQ(passcodeRowValue(), "Off");
}

TEST_F(PasscodeTest, WrongEntryShakesClearsAndAllowsAnotherTry)
{
    ASSERT_TRUE(PasscodeStore::store("2468"));
    launchApplication();
    auto lock = lockScreen();
    ASSERT_TRUE(lock);
    EXPECT_EQ(lockScreensShown(), 1u);
    for (int attempt = 0; attempt < 5; ++attempt) {
        SCOPED_TRACE(attempt);
        driver.typeText("1111");
        EXPECT_EQ(lock->imageViewBackground()->image()->name(), "Lock_incorrect");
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
    EXPECT_TRUE(showsLabel("Unlock Passcode ?"));
    tapButton("CANCEL");
    EXPECT_EQ(storedPasscode(), "2468");
    tapRow(settingsScreen()->tableView(), 3, 0);
    tapButton("OK");
    EXPECT_EQ(storedPasscode(), "");
    EXPECT_EQ(passcodeRowValue(), "Off");
    reactivate();
    EXPECT_FALSE(lockScreen());
}

TEST_F(PasscodeTest, UnreadableItemKeepsTheLockUp)
{
    // A keychain file that is there but damaged: no entry can match it.
    std::filesystem::create_directories(std::filesystem::path(Keychain::keychainPath()).parent_path());
    ASSERT_TRUE(writePrivateFile(Keychain::keychainPath(), "{ damaged"));
    launchApplication();
    auto lock = lockScreen();
    ASSERT_TRUE(lock) << "a passcode that cannot be read must not open the application";
    driver.typeText("0000");
    driver.advance(1);
    EXPECT_TRUE(lockScreen());
    EXPECT_EQ(PasscodeStore::read().state, PasscodeStore::State::Unreadable);
    EXPECT_TRUE(SettingViewController().passcode().has_value());
}

TEST_F(PasscodeTest, EmptyOrAbsentItemMeansNoLock)
{
    ASSERT_TRUE(PasscodeStore::store(""));
    launchApplication();
    EXPECT_FALSE(lockScreen());
    EXPECT_FALSE(SettingViewController().passcode().has_value());
}

} // namespace
