/*
 * Saves pictures of the settings table, theme page, licence page, passcode setup and lock screen,
 * checking before each that its texts lie inside the screen. Settings are chosen before launch so
 * the table shows them. The test then walks into and back out of each page. It ends by setting a
 * passcode, sending the application to the background and back, and capturing the lock screen that
 * appears.
 */
#include "SettingsTestSupport.h"

#include "Classes/Settings/LicenseViewController.h"
#include "Classes/Settings/LockViewController.h"
#include "Classes/Settings/NavigationBarColorViewController.h"
#include "Classes/Settings/SettingLockViewController.h"
#include "Platform/UIKit/UITextView.h"
#include "support/AppTestAccess.h"

#include <filesystem>

namespace {

// The settings' screens saved into the build's screenshots folder for a
// person to look at; each first checked, through the view tree, to show
// what its picture is meant to.
class SettingsScreenshotTest : public SettingsTest {
public:
    // Checks only that each text lies inside the 320 by 480 screen, not that nothing clips it. An
    // empty list saves the picture with no check.
    void save(const std::string& name, const std::vector<std::string>& shows)
    {
        SCOPED_TRACE(name);
        for (const std::string& text : shows) {
            auto view = driver.findByText(text);
            ASSERT_TRUE(view) << "no visible \"" << text << "\"\n" << driver.dumpViewTree();
            const CGRect frame = TestDriver::screenFrame(*view);
            EXPECT_EQ(CGRectIntersection(frame, CGRectMake(0, 0, 320, 480)), frame) << text << " is off the screen";
        }
        EXPECT_TRUE(std::filesystem::exists(driver.saveScreenshot(name)));
    }
};

TEST_F(SettingsScreenshotTest, SettingsScreens)
{
    settings()->setIsShowStatusBar(true);
    settings()->setFontSize(30);
    settings()->setFontName(std::string("Futura-CondensedMedium"));
    settings()->setThemeName(std::string("Default"));
    settings()->setUnLockThemeInfo({ { "TWITTER_TWEET", true } });
    launchApplication();
    openSettings();
    save("settings-table", { "Help", "Navigation Bar Color", "Font Size", "30", "Style", "Futura-CondensedMedium",
                               "All Caps", "Passcode Lock", "Off" });

    auto table = settingsScreen()->tableView();
    tapRow(table, 1, 0);
    auto themes = std::dynamic_pointer_cast<NavigationBarColorViewController>(topPage());
    ASSERT_TRUE(themes);
    save("theme-page", { "Original", "Grey", "Vintage", "Mint", "Leaf" });
    // Counts every image view showing the theme lock icon; three themes must show it.
    EXPECT_EQ(driver.findAll([](UIView& v) {
        auto image = dynamic_cast<UIImageView*>(&v);
        return image && image->image() && image->image()->name() == NavigationBarColorViewController::kLockIcon;
    }).size(), 3u);
    driver.tap(navigation()->navigationBar()->leftView());
    driver.advance(1);

    tapRow(table, 10, 0);
    auto licence = std::dynamic_pointer_cast<LicenseViewController>(topPage());
    ASSERT_TRUE(licence);
    EXPECT_TRUE(driver.isVisible(*licence->tv_content()));
    EXPECT_NE(licence->tv_content()->text().find("OpenStreetMap"), std::string::npos);
    save("licence-page", {});
    driver.tap(navigation()->navigationBar()->leftView());
    driver.advance(1);

    tapRow(table, 3, 0);
    auto setUp = std::dynamic_pointer_cast<SettingLockViewController>(topPage());
    ASSERT_TRUE(setUp);
    driver.typeText("12");
    driver.advance(0.5);
    // After two digits the background asks for the passcode and the second digit image shows.
    EXPECT_EQ(setUp->iv_bg()->image()->name(), "Enter_Passcode");
    EXPECT_TRUE(driver.isVisible(*setUp->imageViewNumber(2)));
    save("passcode-setup", {});
    // 34 completes the first four digits, then 1234 is typed again before the stored passcode must
    // match.
    driver.typeText("34");
    driver.advance(0.5);
    driver.typeText("1234");
    driver.advance(1);
    ASSERT_TRUE(PasscodeStore::matches("1234"));

    // Leaving and re-entering the active state with a passcode set brings up the lock screen,
    // reached through the test access helper.
    driver.host().resignActive();
    driver.advance(1);
    driver.host().becomeActive();
    driver.advance(1);
    auto lock = std::dynamic_pointer_cast<LockViewController>(ZUMIAppDelegateTestAccess::lockScreen(*delegate));
    ASSERT_TRUE(lock);
    // One typed digit lights the first digit image.
    driver.typeText("1");
    driver.advance(0.5);
    EXPECT_TRUE(driver.isVisible(*lock->imageViewNumber(1)));
    EXPECT_EQ(lock->imageViewBackground()->image()->name(), "Lock");
    save("lock-screen", {});
}

} // namespace
