/*
 * Tests the block-based action sheet on the AlertKitTest fixture, whose driver advances animation
 * time by hand. The first test checks the order, tags and frames of buttons stacked under a
 * wrapped title, the slide-in with its overshoot, that a tap runs the button's block before the
 * sheet slides out, and that the view and overlay go once the slide-out ends. The second test
 * checks the layout without a title, with explicit destructive and cancel positions.
 */
#include "AlertTestsSupport.h"

#include "Classes/Core/BlockActionSheet.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"
#include "support/AppTestAccess.h"

namespace {

using ActionSheetTest = AlertKitTest;

constexpr double kSlideIn = 0.5; // 0.4 up past the edge, 0.1 settling back
// This is only the slide down; the view leaves its superview when it ends.
constexpr double kSlideOut = 0.4;

// Reads the presentation layer, so the value is where the animation draws the view now, not its
// model frame.
double presentedTop(const UIView& view) { return view.layer()->presentationState().frame().origin.y; }

TEST_F(ActionSheetTest, TitleAndButtonsStackFromTheTopAndSlideIn)
{
    std::vector<std::string> chosen;
    auto sheet = BlockActionSheet::sheetWithTitle("Choose an account to follow the team with");
    // A cancel button added first stands first: colour is only the look.
    sheet->setCancelButtonWithTitle("Cancel", [&] { chosen.push_back("Cancel"); });
    sheet->addButtonWithTitle("@first", [&] { chosen.push_back("@first"); });
    sheet->addButtonWithTitle("@second", nullptr);
    sheet->showInView(window);
    std::weak_ptr<UIView> sheetView = sheet->view();
    // Only a weak reference stays after the sheet object is released, so later checks show what
    // alone keeps the shown view alive.
    sheet.reset();

    auto view = sheetView.lock();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->superview(), overlay);
    // The title is subview 1; subview 0, front(), is the background panel checked below.
    auto title = std::dynamic_pointer_cast<UILabel>(view->subviews()[1]);
    ASSERT_NE(title, nullptr);
    const double titleHeight = title->frame().size.height;
    EXPECT_EQ(title->frame(), CGRectMake(10, 15, 300, titleHeight));
    EXPECT_GT(titleHeight, title->font()->lineHeight()); // wrapped onto two lines

    // The title starts at 15, with a 5-point gap below it and 55 points per button (45 high plus a
    // 10-point gap). For example, a 40-point title gives 15 + 40 + 5 + 165 = 225.
    const double visible = 15 + titleHeight + 5 + 3 * 55;
    auto buttons = buttonsIn(*view);
    ASSERT_EQ(buttons.size(), 3u);
    const char* titles[] = { "Cancel", "@first", "@second" };
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(titles[i]);
        EXPECT_EQ(buttons[i]->currentTitle(), titles[i]);
        // Tags run 1, 2, 3 in the order the buttons stand.
        EXPECT_EQ(buttons[i]->tag(), long(i) + 1);
        EXPECT_EQ(buttons[i]->frame(), CGRectMake(10, 15 + titleHeight + 5 + 55 * double(i), 300, 45));
    }
    EXPECT_EQ(buttons[0]->backgroundImageForState(UIControlStateNormal)->name(), "action-black-button");
    EXPECT_EQ(buttons[1]->backgroundImageForState(UIControlStateNormal)->name(), "action-gray-button");
    auto panel = std::dynamic_pointer_cast<UIImageView>(view->subviews().front());
    ASSERT_NE(panel, nullptr);

    // Below the edge, up 10 points too far in 0.4 s, then back down.
    EXPECT_EQ(presentedTop(*view), 480);
    driver.advance(0.2);
    EXPECT_LT(presentedTop(*view), 480);
    EXPECT_GT(presentedTop(*view), 480 - visible - 10);
    driver.advance(0.2);
    EXPECT_NEAR(presentedTop(*view), 480 - visible - 10, 1e-6);
    driver.advance(0.1);
    // Once settled, the top is at 480 - visible and the height is visible + 10, so the 10 points
    // of overshoot lie below the screen edge.
    EXPECT_EQ(view->frame(), CGRectMake(0, 480 - visible, 320, visible + 10));
    EXPECT_EQ(panel->frame(), view->bounds());
    EXPECT_EQ(overlay->alpha(), 1);
    EXPECT_TRUE(overlay->isKeyWindow());

    driver.tapAccessibilityLabel("@first");
    EXPECT_EQ(chosen, std::vector<std::string>({ "@first" }));
    // The block ran, then the slide-out began: down by the sheet's height.
    EXPECT_EQ(view->frame().origin.y, 490);
    // 490 is (480 - visible) + (visible + 10): the model frame already holds the slide-out's end
    // while the animation runs.
    EXPECT_EQ(view->superview(), overlay);
    driver.advance(kSlideOut);
    EXPECT_EQ(view->superview(), nullptr);
    // Every strong reference the test took is dropped, so expired() can show that nothing else
    // still holds the view.
    view.reset();
    buttons.clear();
    title.reset();
    panel.reset();
    EXPECT_TRUE(sheetView.expired());
    EXPECT_TRUE(overlay->isHidden());
    EXPECT_EQ(keyWindow(), window);
}

TEST_F(ActionSheetTest, WithoutTitleTheFirstButtonStands15Down)
{
    auto sheet = BlockActionSheet::sheetWithTitle(std::nullopt);
    sheet->addButtonWithTitle("Only", nullptr);
    sheet->setDestructiveButtonWithTitle("Remove", 0, nullptr);
    // As the checks below show, index 0 puts Remove first, and -1 puts Later last, after Only.
    sheet->setCancelButtonWithTitle("Later", -1, nullptr);
    EXPECT_EQ(sheet->buttonCount(), 3u);
    sheet->showInView(nullptr);
    driver.advance(kSlideIn);

    auto buttons = buttonsIn(*sheet->view());
    ASSERT_EQ(buttons.size(), 3u);
    EXPECT_EQ(buttons[0]->currentTitle(), "Remove");
    EXPECT_EQ(buttons[0]->frame().origin.y, 15);
    EXPECT_EQ(buttons[1]->currentTitle(), "Only");
    EXPECT_EQ(buttons[2]->currentTitle(), "Later");
    // 15 + 3 * 55 = 180: without a title, neither a title height nor the 5-point gap is added.
    EXPECT_EQ(BlockActionSheetTestAccess::height(*sheet), 15 + 3 * 55);

    // A button without a block only closes the sheet.
    driver.tapAccessibilityLabel("Later");
    driver.advance(kSlideOut);
    EXPECT_TRUE(overlay->isHidden());
}

} // namespace
