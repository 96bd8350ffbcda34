/*
 * Checks that every image the text editor and due dial name has a recipe that renders, then drives
 * the add-text editor through typing, priority taps and drags on the due dial, checking the popup
 * and dial text and saving screenshots for a person to look at. Each target point on the dial is
 * worked out from the dial's screen frame and the knob image's width, so that a drag ends on a
 * chosen stop.
 */
#include "AddTextEditorTestSupport.h"

#include "Platform/UIKit/UIImageRecipes.h"

#include <algorithm>
#include <filesystem>

namespace {

TEST(TextEditorImages, EveryImageTheEditorAndDialNameHasARecipe)
{
    // Each listed name must be among the recipe names and must also render at scale 2; streaming
    // the name makes a failure say which one.
    const auto names = ImageRecipes::names();
    for (const char* name : { "add_text_bg", "add_text_close", "add_text_add", "add_text_reminder",
             "add_text_reminder_on", "add_priority_off", "add_priority_yellow", "add_priority_red", "due_bar_bg",
             "due_slide_bar", "due_big_lock", "due_small_lock" }) {
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
        EXPECT_TRUE(ImageRecipes::render(name, 2)) << name;
    }
}

// A new task typed in, with a priority set and a finger on the dial so the
// due popup shows, for a person to look at.
TEST_F(AddTextEditorTest, ScreenshotOfTheTextEditor)
{
    open(newTask(), false);
    driver.typeText("Pick up the dry cleaning before six");
    // Tapped twice, so the screenshot shows the priority the second tap reaches.
    driver.tap(editor->btn_priority());
    driver.tap(editor->btn_priority());

    const CGRect dial = TestDriver::screenFrame(*editor->viewDue());
    const double y = CGRectGetMidY(dial);
    const double knob = UIImage::imageNamed(AddDueView::kKnobImage)->size().width;
    // The knob's centre can travel from origin + knob/2 across width − knob, and this takes 2/7 of
    // that span: a dial 280 wide with a 40-wide knob gives 20 + 240·2/7 ≈ 88.6 past the origin.
    const double threeDays = dial.origin.x + knob / 2 + (dial.size.width - knob) * 2 / 7;
    auto touch = driver.host().touchDown(CGPointMake(dial.origin.x + 20, y));
    // Moving in 6-point steps with a 0.016 s frame after each gives the dial a continuous drag
    // rather than one jump, and the finger stays down so the popup stays up.
    for (double x = dial.origin.x + 20; x < threeDays; x += 6) {
        driver.host().touchMove(touch, CGPointMake(x, y));
        driver.advance(0.016);
    }
    // The loop can stop short of the target, so the last move lands on it exactly.
    driver.host().touchMove(touch, CGPointMake(threeDays, y));
    driver.advance(1);
    EXPECT_EQ(editor->lb_duePopup()->text(), "3 DAYS");
    EXPECT_TRUE(driver.isVisible(*editor->view_duePopup()));
    const std::string path = driver.saveScreenshot("text-editor");
    EXPECT_TRUE(std::filesystem::exists(path));

    // And the lock, whose popup carries the big padlock beside its name.
    driver.host().touchMove(touch, CGPointMake(CGRectGetMaxX(dial) - 2, y));
    driver.advance(1);
    EXPECT_EQ(editor->lb_duePopup()->text(), "LOCK");
    EXPECT_TRUE(std::filesystem::exists(driver.saveScreenshot("text-editor-lock")));
    // Lifting the finger is what hides the popup, which the next expectation checks.
    driver.host().touchUp(touch, CGPointMake(CGRectGetMaxX(dial) - 2, y));
    driver.advance(1);
    EXPECT_FALSE(driver.isVisible(*editor->view_duePopup()));
}

// The knob dragged to "3 WEEKS", its longest names, and let go: the name
// stays inside the knob.
TEST_F(AddTextEditorTest, ScreenshotOfTheDialOnThreeWeeks)
{
    open(newTask(), false);
    driver.typeText("Renew the passport");
    const CGRect dial = TestDriver::screenFrame(*editor->viewDue());
    const double knob = UIImage::imageNamed(AddDueView::kKnobImage)->size().width;
    const double y = CGRectGetMidY(dial);
    // 5/7 of the same span, computed like the three-day point above.
    const double threeWeeks = dial.origin.x + knob / 2 + (dial.size.width - knob) * 5 / 7;
    // The drag starts on the knob's resting centre, so it picks up the knob, and it ends on the
    // target point.
    driver.dragAlong({ CGPointMake(dial.origin.x + knob / 2, y), CGPointMake(threeWeeks, y) }, 0.5, 20);
    driver.advance(1);
    // Once the finger is up the chosen name is drawn by the dial itself, not by the popup.
    EXPECT_EQ(editor->viewDue()->drawing().text, "3 WEEKS");
    EXPECT_FALSE(driver.isVisible(*editor->view_duePopup()));
    EXPECT_TRUE(std::filesystem::exists(driver.saveScreenshot("due-dial-weeks")));
}

} // namespace
