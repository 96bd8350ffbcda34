/*
 * Checks the long-hold task menu two ways: each image its layout names must be listed by
 * ImageRecipes and load at the size the layout expects, and the menu, opened over a main screen
 * holding the busy-day tasks and switched to its move panel, must save as a screenshot. The second
 * test runs on the fixture's virtual clock, so each advance must outlast the menu's animations.
 */
#include "Classes/Core/UIViewControllerPopup.h"
#include "Classes/MainScreen/TaskLongHoldViewController.h"
#include "MainScreenTestSupport.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIImageRecipes.h"

#include <algorithm>
#include <filesystem>

TEST(LongHoldImages, EveryImageTheMenuNamesHasARecipeOfTheSizeTheLayoutExpects)
{
    const auto names = ImageRecipes::names();
    struct Case {
        std::string name;
        CGSize size;
    };
    std::vector<Case> cases { { "t1_longhold_body_bg", { 320, 140 } }, { "t1_longhold_list_bg", { 308, 120 } },
        { "t1_longhold_close", { 300, 40 } }, { "t1_longhold_close_over", { 300, 40 } },
        // As tall as the list tiles beside it, so every caption stands on one line.
        { "t1_move_add_list", { 65, 65 } }, { "t1_move_add_list_over", { 65, 65 } } };
    // Five actions, each in a normal and an "_over" form, add ten 64×76 cases, such as
    // "t1_longhold_edit" and "t1_longhold_edit_over".
    for (const char* action : { "edit", "note", "sms", "email", "move" })
        for (const char* suffix : { "", "_over" })
            cases.push_back({ std::string("t1_longhold_") + action + suffix, { 64, 76 } });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(std::find(names.begin(), names.end(), c.name), names.end());
        auto image = UIImage::imageNamed(c.name);
        // ASSERT ends the whole test at the first name that fails to load, since the size check
        // needs the image.
        ASSERT_TRUE(image);
        EXPECT_EQ(image->size(), c.size);
    }
}

// The menu over a busy main screen with the move panel raised, for a person
// to look at.
TEST_F(MainScreenTest, ScreenshotOfTheLongHoldMenuWithTheMovePanelOpen)
{
    launch();
    for (const auto& seed : busyDayTasks())
        addTask(seed);
    screen->updateTodayBadge();
    driver.advance(1);

    auto menu = std::make_shared<TaskLongHoldViewController>();
    setActionPopup(*menu, true);
    setAnimationDuration(*menu, 0.25);
    menu->setTask(taskNamed("Water the plants"));
    menu->setManagedObjectContext(context);
    showViewController(*screen, menu, true, nullptr);
    // Each 0.3 s step outlasts the 0.25 s animation, so the menu is fully shown before Move is
    // tapped.
    driver.advance(0.3);
    driver.tapAccessibilityLabel("Move");
    driver.advance(0.3);
    // The list leaving the body's centre shows that the move panel really opened.
    ASSERT_NE(menu->view_list()->center(), menu->view_body()->center());

    auto path = driver.saveScreenshot("long-hold-menu");
    EXPECT_TRUE(std::filesystem::exists(path));
}
