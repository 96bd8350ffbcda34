/*
 * Checks the main screen's images and theme switching, and captures a screenshot of a busy day.
 * The first test needs no screen: each name the screen uses must be listed by ImageRecipes and
 * render at scale 2. The theme test changes the setting, posts the notification the screen redraws
 * on, and reads which images the top button and tab bar then show. The screenshot test seeds the
 * busy-day tasks plus an old Unsolved task with a photo, swipes one row open and saves the
 * picture.
 */
#include "tests/app/MainScreenTestSupport.h"

#include "Platform/UIKit/UIImageRecipes.h"

#include <algorithm>
#include <filesystem>

TEST(MainScreenImages, EveryImageTheScreenNamesHasARecipe)
{
    const auto names = ImageRecipes::names();
    const char* used[] = { "main_bg", "t1_main_navi_bar", "t1_tabbar", "t1_tab_text", "t1_tab_text_over",
        "t1_tab_voice", "t1_tab_photo", "t1_tab_setting_over", "t1_first_popup_swipe", "t1_first_popup_task",
        "t1_search_bar_bg", "t1_tap_to_search_btn", "t1_tap_to_search_btn_over", "t1_tab_bar_search",
        "t1_search_keyboard_down", "t1_search_keyboard_down_over", "navi_bar_fb_like", "navi_bar_fb_share",
        "navi_bar_tweet", "navi_bar_rating", "navi_5c_pink", "navi_5c_green", "navi_5c_yellow", "navi_5c_blue",
        "navi_5c_white", "tabbar_5c_pink", "tabbar_5c_green", "tabbar_5c_yellow", "tabbar_5c_blue",
        "tabbar_5c_white" };
    for (const char* name : used) {
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
        EXPECT_TRUE(ImageRecipes::render(name, 2)) << name;
    }
}

TEST_F(MainScreenTest, ThemeImagesFollowTheSettingAndFallBackToDefault)
{
    launch();
    struct Case {
        std::optional<std::string> theme;
        const char* top;
        const char* tabbar;
    } cases[] = { { "Mint", "navi_bar_tweet", "t1_tabbar" }, { "5cBlack", "navi_5c_white", "tabbar_5c_white" },
        { "Nonsense", "t1_main_navi_bar", "t1_tabbar" }, { std::nullopt, "t1_main_navi_bar", "t1_tabbar" } };
    // An unknown theme name and no theme at all both fall back to the default pair of images.
    for (const auto& c : cases) {
        settings->setThemeName(c.theme);
        // The notification makes the screen pick its images again; only then are they read.
        NSNotificationCenter::defaultCenter().postNotificationName("UpdateNavBarChangedNotification");
        EXPECT_EQ(screen->btnTop()->imageForState(UIControlStateNormal)->name(), c.top);
        EXPECT_EQ(screen->ivTabbar()->image()->name(), c.tabbar);
    }
}

// A dozen tasks of mixed priorities with one expanded, one locked and one
// with its panel open, for a person to look at.
TEST_F(MainScreenTest, ScreenshotOfABusyDay)
{
    settings->setFontName(std::string("Futura-CondensedMedium"));
    launch();
    for (const auto& seed : busyDayTasks())
        addTask(seed);
    addTask({ .entity = "UnsolvedTask", .content = "Sort out old photos", .age = -200000, .image = "photo" });
    screen->updateTodayBadge();
    driver.advance(1);

    auto row = rowOf("Water the plants");
    ASSERT_TRUE(row);
    CGRect frame = TestDriver::screenFrame(*row);
    // The swipe starts 75 points into the row at its middle height and moves 70 points right.
    CGPoint centre { frame.origin.x + 75, frame.origin.y + frame.size.height / 2 };
    driver.swipe(centre, CGPoint { centre.x + 70, centre.y });
    driver.advance(1);
    ASSERT_EQ(row->mode(), 2);
    // Both priority-2 tasks lead, and the plumber's age of −600 s is more recent than the bill's
    // −3000 s, so the plumber's task comes first.
    EXPECT_EQ(column(*screen->fetchedResultsController()).front(), "Call the plumber about the kitchen tap")
        << "red first, the most recent first among equals";

    auto path = driver.saveScreenshot("main-screen-busy-day");
    EXPECT_TRUE(std::filesystem::exists(path));
}
