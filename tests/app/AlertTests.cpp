/*
 * Drives the alert and progress message code through a test driver that advances animation time
 * and delivers taps, then checks frames, fonts, images, callbacks and the state of the shared
 * overlay window that holds them. Each test builds an alert, adds buttons and shows it. It
 * advances past the pop-in before measuring, and past the shrink before checking that the alert
 * released itself, the dimming faded and the earlier key window came back. Stacked alerts and a
 * progress message share the overlay, so several tests check that only the top view takes touches
 * and that the dimming stays while another view remains.
 */
#include "AlertTestsSupport.h"

#include "Classes/Core/BlockAlertView.h"
#include "Classes/Core/ProgressHUD.h"
#include "Classes/Core/Util.h"
#include "Platform/Foundation/NSNotificationCenter.h"
#include "Platform/UIKit/UIActivityIndicatorView.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"

#include <cmath>

namespace {

using AlertTest = AlertKitTest;

// Seconds of driver time after show() before the alert is expected at rest; tests advance by this
// before measuring frames.
constexpr double kShowTime = 0.3; // pop-in and bounce
// Seconds after a tap or dismiss before the alert is expected to be gone from the overlay.
constexpr double kDismissTime = 0.4; // grow and shrink

// The portrait panel sets the alert's width and smallest height.
constexpr double kAlertWidth = 284;
// An alert with a single row of buttons is expected at exactly this height; taller content only
// grows it.
constexpr double kAlertMinimumHeight = 150;

// Each case lists the titles in call order and the frame each button should get, so a change in
// the pairing rule fails as a named case.
TEST_F(AlertTest, ButtonLayoutPairsOnlyShortNeighbours)
{
    // With the alert 284 wide, full is 264, an inset of 10 on each side; half is floor(254 / 2) =
    // 127, so a pair fills 10 + 127 + 10 + 127 + 10 = 284 and the second button starts at half +
    // 20 = 147.
    const double full = kAlertWidth - 20;
    const double half = std::floor((kAlertWidth - 30) / 2);
    const std::string longTitle = "REMOVE EVERY COMPLETED TASK NOW";
    struct Expected {
        double x, width;
        int row;
    };
    struct Case {
        const char* name;
        std::vector<std::string> titles;
        std::vector<Expected> buttons;
    };
    // A lone short button is 100 wide and centred at x = floor(184 / 2) = 92. A long title takes a
    // whole row, and a button after a long one gets its own row. A third short button after a pair
    // starts row 1 at full width.
    const std::vector<Case> cases = {
        { "one short", { "OK" }, { { std::floor((kAlertWidth - 100) / 2), 100, 0 } } },
        { "one long", { longTitle }, { { 10, full, 0 } } },
        { "two short", { "CANCEL", "OK" }, { { 10, half, 0 }, { half + 20, half, 0 } } },
        { "short and long", { "CANCEL", longTitle }, { { 10, full, 0 }, { 10, full, 1 } } },
        { "three short", { "CANCEL", "DELETE", "OK" }, { { 10, half, 0 }, { half + 20, half, 0 }, { 10, full, 1 } } },
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh alert per case, so button counts don't carry over between cases.
        auto alert = BlockAlertView::alertWithTitle("DELETE", "Delete this task?");
        for (size_t i = 0; i < c.titles.size(); ++i) {
            // Colours change only the look: the order is the call order.
            if (i == 0)
                alert->setCancelButtonWithTitle(c.titles[i], nullptr);
            else
                alert->setDestructiveButtonWithTitle(c.titles[i], nullptr);
        }
        alert->show();
        // Measurements wait for the pop-in to end, so the transform is the identity and frames are
        // final.
        driver.advance(kShowTime);

        auto view = alert->view();
        ASSERT_EQ(view->superview(), overlay);
        EXPECT_EQ(view->frame().size.width, kAlertWidth);
        EXPECT_EQ(view->center().y, 240);
        EXPECT_EQ(view->transform(), CGAffineTransformIdentity);
        auto buttons = buttonsIn(*view);
        ASSERT_EQ(buttons.size(), c.buttons.size());
        // The row count comes from the last expected button, so cases must list their buttons in
        // row order.
        const int rows = c.buttons.back().row + 1;
        const double height = view->bounds().size.height;
        EXPECT_GE(height, kAlertMinimumHeight);
        // For "three short", rows is 2, so with height H the pair's y is H - 10 - 44 - 54 = H -
        // 108 and the third button's y is H - 54.
        for (size_t i = 0; i < buttons.size(); ++i) {
            SCOPED_TRACE(c.titles[i]);
            const Expected& e = c.buttons[i];
            CGRect f = buttons[i]->frame();
            // Tags count from 1 in the order the buttons were added.
            EXPECT_EQ(buttons[i]->tag(), long(i) + 1);
            EXPECT_EQ(buttons[i]->currentTitle(), c.titles[i]);
            EXPECT_EQ(f.origin.x, e.x);
            EXPECT_EQ(f.size.width, e.width);
            EXPECT_EQ(f.size.height, 44);
            // Rows are 54 apart and the last ends 10 above the alert's bottom.
            EXPECT_EQ(f.origin.y, height - 10 - 44 - 54 * (rows - 1 - e.row));
        }
        // A short alert keeps the panel's height, its buttons moved down.
        if (rows == 1) {
            // With one row this puts the buttons at y = 150 - 54 = 96.
            EXPECT_EQ(height, kAlertMinimumHeight);
        }
        // Closes this case's alert before the next case builds its own.
        alert->dismissWithClickedButtonIndex(-1, false);
    }
}

// Twelve copies of a sentence make the message tall enough that the text, not the panel, decides
// the height.
TEST_F(AlertTest, TextSetsTheHeightOfATallAlert)
{
    std::string message;
    for (int i = 0; i < 12; ++i)
        message += "The backup file on the server is newer than this one. ";
    auto alert = BlockAlertView::alertWithTitle("RESTORE", message);
    alert->setYellowButtonWithTitle("RESTORE", nullptr);
    alert->setCancelButtonWithTitle("CANCEL", nullptr);
    alert->show();
    driver.advance(kShowTime);

    auto view = alert->view();
    // Labels are gathered in subview order, which the test expects to be title first, then
    // message.
    std::vector<std::shared_ptr<UILabel>> labels;
    for (auto& subview : view->subviews())
        if (auto label = std::dynamic_pointer_cast<UILabel>(subview))
            labels.push_back(label);
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[0]->text(), "RESTORE");
    // The title starts 25 from the top. Each later block sits 10 below the one above: the message
    // under the title, the buttons under the message, and the alert's bottom 10 under the buttons.
    EXPECT_EQ(labels[0]->frame().origin.y, 25);
    EXPECT_EQ(labels[0]->font()->fontName(), "Futura-Medium");
    EXPECT_EQ(labels[1]->font()->fontName(), "Helvetica");
    EXPECT_EQ(labels[1]->frame().origin.y, CGRectGetMaxY(labels[0]->frame()) + 10);

    auto buttons = buttonsIn(*view);
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[0]->frame().origin.y, CGRectGetMaxY(labels[1]->frame()) + 10);
    EXPECT_GT(view->bounds().size.height, kAlertMinimumHeight);
    EXPECT_EQ(view->bounds().size.height, CGRectGetMaxY(buttons[0]->frame()) + 10);
    // The panel lies under everything and stretches with the alert.
    auto panel = std::dynamic_pointer_cast<UIImageView>(view->subviews().front());
    ASSERT_NE(panel, nullptr);
    // After the alert grew, the panel is expected to cover exactly its bounds.
    EXPECT_EQ(panel->frame(), view->bounds());
    alert->dismissWithClickedButtonIndex(1, false);
}

TEST_F(AlertTest, TappedBlockRunsBeforeTheAlertShrinks)
{
    auto alert = BlockAlertView::alertWithTitle("DELETE", "Delete this task?");
    // Weak references let the test see when the alert and its view are freed, without keeping them
    // alive.
    std::weak_ptr<BlockAlertView> watch = alert;
    std::weak_ptr<UIView> alertView = alert->view();
    int cancelled = 0;
    bool deleted = false;
    // Each block records that it ran. The DELETE block checks the state at the moment it runs:
    // still on the overlay, unscaled, not animating and fully dimmed.
    alert->setCancelButtonWithTitle("CANCEL", [&] { ++cancelled; });
    alert->setDestructiveButtonWithTitle("DELETE", [&] {
        deleted = true;
        auto view = alertView.lock();
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->superview(), overlay);
        EXPECT_EQ(view->transform(), CGAffineTransformIdentity);
        EXPECT_FALSE(view->layer()->hasAnimations());
        EXPECT_EQ(overlay->alpha(), 1);
    });
    int popInsEnded = 0;
    // Registered with this as the token. The removeObserver below drops it before the locals that
    // the lambda captures by reference go out of scope.
    NSNotificationCenter::defaultCenter().addObserver(this, BlockAlertView::kAlertViewFinishedAnimationsNotification,
        nullptr, [&](const NSNotification& n) {
            // The object is expected to be the alert itself, reached through the weak pointer
            // because the test's own reference is dropped.
            EXPECT_EQ(n.object, watch.lock());
            ++popInsEnded;
        });
    alert->show();
    alert.reset(); // the caller keeps no reference
    // With the caller's reference gone, the weak pointer not expiring shows that a shown alert
    // keeps itself alive until dismissed.
    ASSERT_FALSE(watch.expired());
    // Showing makes the overlay the key window, at status bar level, with 70% black dimming.
    EXPECT_TRUE(overlay->isKeyWindow());
    EXPECT_EQ(overlay->windowLevel(), UIWindowLevelStatusBar);
    EXPECT_EQ(overlay->backgroundColor(), UIColor::colorWithWhite(0, 0.7));
    driver.advance(kShowTime);
    // One pop-in gives one notification.
    EXPECT_EQ(popInsEnded, 1);
    NSNotificationCenter::defaultCenter().removeObserver(this);

    // Tapping by accessibility label runs DELETE's block at once, before any time is advanced, and
    // leaves the cancel block unrun.
    driver.tapAccessibilityLabel("DELETE");
    EXPECT_TRUE(deleted);
    EXPECT_EQ(cancelled, 0);
    // Still on screen, growing and shrinking, the dimming fading with it.
    ASSERT_NE(alertView.lock(), nullptr);
    // Within 0.2 s of the tap the dimming has faded out, while the alert is still shrinking.
    driver.advance(0.2);
    EXPECT_EQ(overlay->alpha(), 0);
    // After the full dismiss time the alert and its view are freed, the overlay is emptied and
    // hidden, and the test window is key again.
    driver.advance(kDismissTime);
    EXPECT_TRUE(alertView.expired());
    EXPECT_TRUE(watch.expired());
    EXPECT_TRUE(overlay->subviews().empty());
    EXPECT_TRUE(overlay->isHidden());
    EXPECT_EQ(keyWindow(), window);
}

TEST_F(AlertTest, ColourNamesPickTheButtonImages)
{
    // std::nullopt as the message gives an alert with a title only.
    auto alert = BlockAlertView::alertWithTitle("COLOURS", std::nullopt);
    alert->setGreenButtonWithTitle("BACK UP", nullptr);
    // A colour name with no matching images, used to check the fallback below.
    alert->addButtonWithTitle("PLAIN", "purple", nullptr);
    alert->show();
    auto buttons = buttonsIn(*alert->view());
    ASSERT_EQ(buttons.size(), 2u);
    auto green = buttons[0]->backgroundImageForState(UIControlStateNormal);
    ASSERT_NE(green, nullptr);
    EXPECT_EQ(green->name(), "alert-green-button");
    // The image stretches with its left cap at half its width rounded up: a 31 wide image gets a
    // cap of 16, a 30 wide one 15.
    EXPECT_EQ(green->leftCapWidth(), (int(green->size().width) + 1) / 2);
    EXPECT_EQ(buttons[0]->backgroundImageForState(UIControlStateHighlighted)->name(),
        "alert-green-button-highlighted");
    // A colour without images leaves the white title on the panel.
    EXPECT_EQ(buttons[1]->backgroundImageForState(UIControlStateNormal), nullptr);
    EXPECT_EQ(buttons[1]->titleColorForState(UIControlStateNormal), UIColor::whiteColor());
    alert->dismissWithClickedButtonIndex(0, false);
}

TEST_F(AlertTest, OnlyTheTopAlertTakesTapsAndTheKeyWindowComesBack)
{
    std::vector<std::string> taps;
    // The first is taller, so its button stands clear of the second alert.
    std::string message;
    for (int i = 0; i < 5; ++i)
        message += "A message long enough to need several lines of text. ";
    auto first = BlockAlertView::alertWithTitle("FIRST", message);
    // Each block appends its title, so both which buttons ran and their order can be checked.
    first->addButtonWithTitle("ONE", [&] { taps.push_back("ONE"); });
    first->show();
    auto second = BlockAlertView::alertWithTitle("SECOND", std::nullopt);
    second->addButtonWithTitle("TWO", [&] { taps.push_back("TWO"); });
    second->show();
    std::weak_ptr<UIView> firstView = first->view();
    std::weak_ptr<UIView> secondView = second->view();
    // Both alerts keep themselves alive after these resets, and the weak pointers watch them.
    first.reset();
    second.reset();
    driver.advance(kShowTime);

    // The later alert is on top, and the one beneath stops taking touches.
    ASSERT_EQ(overlay->subviews().size(), 2u);
    EXPECT_EQ(overlay->subviews().back(), secondView.lock());
    EXPECT_FALSE(firstView.lock()->isUserInteractionEnabled());

    auto one = buttonsIn(*firstView.lock()).front();
    // The button lies outside the second alert's frame, so a tap there can't reach TWO. The empty
    // list afterwards shows that the covered first alert ignored the tap.
    ASSERT_FALSE(CGRectIntersectsRect(TestDriver::screenFrame(*one), TestDriver::screenFrame(*secondView.lock())));
    driver.tap(one); // lands on the second alert, which covers it
    EXPECT_TRUE(taps.empty());

    // TWO's block runs, and after the dismiss time only the second alert is gone.
    driver.tapText("TWO");
    driver.advance(kDismissTime);
    EXPECT_EQ(taps, std::vector<std::string>({ "TWO" }));
    EXPECT_TRUE(secondView.expired());
    // The first one is alone again, takes touches, and the dimming stayed.
    EXPECT_TRUE(firstView.lock()->isUserInteractionEnabled());
    // The overlay stays shown, dimmed and key because a view is still on it.
    EXPECT_FALSE(overlay->isHidden());
    EXPECT_EQ(overlay->alpha(), 1);
    EXPECT_TRUE(overlay->isKeyWindow());

    // Now the first alert takes the same tap. Once it is gone the overlay hides, the test window
    // is key again and the stored previous key window is cleared.
    driver.tap(one);
    driver.advance(kDismissTime);
    EXPECT_EQ(taps, std::vector<std::string>({ "TWO", "ONE" }));
    EXPECT_TRUE(overlay->isHidden());
    EXPECT_EQ(keyWindow(), window);
    EXPECT_EQ(overlay->previousKeyWindow(), nullptr);
}

TEST_F(AlertTest, AnAlertShownFromABlockStandsAlone)
{
    std::weak_ptr<UIView> follower;
    auto alert = BlockAlertView::alertWithTitle("SAVE", std::nullopt);
    // The block shows a new alert while the first is being dismissed, and the weak pointer records
    // the new alert's view for the checks.
    alert->addButtonWithTitle("OK", [&] {
        auto next = BlockAlertView::alertWithTitle("SAVED", std::nullopt);
        next->addButtonWithTitle("DONE", nullptr);
        next->show();
        follower = next->view();
    });
    alert->show();
    alert.reset();
    driver.advance(kShowTime);
    driver.tapText("OK");
    driver.advance(kDismissTime);
    // Once the first alert is gone only the follower is left and the dimming is still full, so the
    // first alert's fade-out did not hide the overlay under it.
    ASSERT_EQ(overlay->subviews().size(), 1u);
    EXPECT_EQ(overlay->subviews().front(), follower.lock());
    EXPECT_EQ(overlay->alpha(), 1);

    driver.tapText("DONE"); // a button without a block only closes
    driver.advance(kDismissTime);
    EXPECT_TRUE(overlay->isHidden());
}

TEST_F(AlertTest, AnAlertOverAProgressMessage)
{
    // A progress message with no delay; after its fade it sits on the overlay and the overlay is
    // key.
    Util::showHUDWithText("Loading...", 0);
    driver.advance(ProgressHUD::kFadeDuration);
    auto hud = ProgressHUD::HUDForView(*overlay);
    ASSERT_NE(hud, nullptr);
    EXPECT_TRUE(overlay->isKeyWindow());

    bool tapped = false;
    auto alert = BlockAlertView::alertWithTitle("FAILED", "The request did not complete.");
    alert->setCancelButtonWithTitle("OK", [&] { tapped = true; });
    alert->show();
    alert.reset();
    driver.advance(kShowTime);
    // The alert stacks on the progress message, which stops taking touches while it is covered.
    EXPECT_EQ(overlay->subviews().size(), 2u);
    EXPECT_FALSE(hud->isUserInteractionEnabled());

    driver.tapText("OK");
    driver.advance(kDismissTime);
    EXPECT_TRUE(tapped);
    // The message is alone again: it takes touches and the dimming stays.
    ASSERT_EQ(overlay->subviews().size(), 1u);
    EXPECT_EQ(overlay->subviews().front(), hud);
    EXPECT_TRUE(hud->isUserInteractionEnabled());
    EXPECT_FALSE(overlay->isHidden());
    EXPECT_EQ(overlay->alpha(), 1);

    // Hiding without text after a 0.8 s delay: at 0.8 s the overlay is still up, at 1.2 s it is
    // partway through fading, and at 1.6 s it is hidden, with the message removed and the test
    // window key again.
    Util::hideHUDWithText(std::nullopt, 0.8);
    driver.advance(0.8);
    EXPECT_FALSE(overlay->isHidden()); // it stays 0.8 s, fades for 0.8 s
    driver.advance(0.4);
    EXPECT_GT(overlay->layer()->presentationState().opacity, 0);
    EXPECT_LT(overlay->layer()->presentationState().opacity, 1);
    driver.advance(0.4);
    EXPECT_TRUE(overlay->isHidden());
    EXPECT_EQ(ProgressHUD::HUDForView(*overlay), nullptr);
    EXPECT_EQ(keyWindow(), window);
}

TEST_F(AlertTest, ProgressMessageShowsOnceAndHidesWithItsText)
{
    Util::hideHUDWithText("nothing to hide", 0); // no message: nothing happens
    EXPECT_TRUE(overlay->isHidden());

    // The second call, made while a message is up, is expected to change nothing: there is one
    // subview, the first text and spinner mode.
    Util::showHUDWithText("Loading...", 0);
    Util::showHUDWithText("Updating...", 0);
    driver.advance(ProgressHUD::kFadeDuration);
    ASSERT_EQ(overlay->subviews().size(), 1u);
    auto hud = ProgressHUD::HUDForView(*overlay);
    ASSERT_NE(hud, nullptr);
    EXPECT_EQ(hud->detailsLabelText(), "Loading...");
    EXPECT_EQ(hud->mode(), ProgressHUDMode::Indeterminate);
    EXPECT_EQ(overlay->alpha(), 1);
    EXPECT_NE(driver.findByText("Loading..."), nullptr);

    // Hiding with text turns the message into text only at once: an empty title, the new text as
    // detail and the spinner hidden. It then leaves within 1 s, given the 0.5 s delay.
    Util::hideHUDWithText("Done", 0.5);
    EXPECT_EQ(hud->mode(), ProgressHUDMode::Text);
    EXPECT_EQ(hud->labelText(), "");
    EXPECT_EQ(hud->detailsLabelText(), "Done");
    EXPECT_TRUE(hud->indicator()->isHidden());
    driver.advance(1.0);
    EXPECT_TRUE(overlay->isHidden());

    // Without delay it goes at once.
    Util::showHUDWithText("Loading...", 0);
    // With a delay of 0 the overlay hides at once, with no time advanced.
    Util::hideHUDWithText(std::nullopt, 0);
    EXPECT_TRUE(overlay->isHidden());
    EXPECT_EQ(keyWindow(), window);
}

TEST_F(AlertTest, DelayedProgressMessageComesUpVisible)
{
    // The 0.5 s delay keeps the overlay hidden at 0.4 s. After the rest of the delay plus the
    // fade, the message is up at full alpha and visible to the driver.
    Util::showHUDWithText("Loading...", 0.5);
    driver.advance(0.4);
    EXPECT_TRUE(overlay->isHidden());
    driver.advance(0.1 + ProgressHUD::kFadeDuration);
    ASSERT_NE(ProgressHUD::HUDForView(*overlay), nullptr);
    EXPECT_FALSE(overlay->isHidden());
    EXPECT_EQ(overlay->alpha(), 1);
    EXPECT_TRUE(driver.isVisible(*ProgressHUD::HUDForView(*overlay)));
}

} // namespace

namespace {

TEST_F(AlertTest, LandscapeTurnsTheOverlayAndRelaysAShownAlert)
{
    auto alert = BlockAlertView::alertWithTitle("SAVED", std::nullopt);
    alert->addButtonWithTitle("OK", nullptr);
    alert->show();
    driver.advance(kShowTime);
    // Portrait buttons are 44 high.
    EXPECT_EQ(buttonsIn(*alert->view()).front()->frame().size.height, 44);

    auto app = UIApplication::sharedApplication();
    // Turning the status bar to landscape-left rotates the overlay after the animation time. Its
    // bounds become 480 by 320, while its frame on screen stays the portrait 320 by 480 at x 0,
    // and the tolerance absorbs rounding from the rotation.
    app->setStatusBarOrientation(UIInterfaceOrientation::LandscapeLeft);
    driver.advance(kShowTime);
    EXPECT_EQ(overlay->bounds().size, CGSizeMake(480, 320));
    CGRect onScreen = TestDriver::screenFrame(*overlay);
    EXPECT_NEAR(onScreen.origin.x, 0, 1e-9);
    EXPECT_NEAR(onScreen.size.width, 320, 1e-9);
    EXPECT_NEAR(onScreen.size.height, 480, 1e-9);
    auto view = alert->view();
    // The landscape alert is 150 wider, 434 in all, with buttons 35 high, and is centred at y 160,
    // half the landscape height of 320.
    EXPECT_EQ(view->bounds().size.width, kAlertWidth + 150);
    auto buttons = buttonsIn(*view);
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(buttons.front()->frame().size.height, 35);
    EXPECT_EQ(view->center().y, 160);

    // A view already held only turns the window.
    app->setStatusBarOrientation(UIInterfaceOrientation::Portrait);
    // Adding the view that is already there only turns the overlay back to portrait bounds, and
    // adds no second subview.
    overlay->addToMainWindow(view);
    EXPECT_EQ(overlay->bounds().size, CGSizeMake(320, 480));
    EXPECT_EQ(overlay->subviews().size(), 1u);
    // The overlay is expected to be hidden right after this dismissal, with no time advanced.
    alert->dismissWithClickedButtonIndex(0, false);
    EXPECT_TRUE(overlay->isHidden());
}

} // namespace

namespace {

TEST_F(AlertTest, ABackgroundImageGoesWithTheViewItWasLaidUnder)
{
    auto view = std::make_shared<UIView>(CGRectMake(0, 0, 100, 100));
    // The image set before adding is used up by the add: the property is cleared, and an image
    // view filling the overlay is placed below the view.
    overlay->setBackgroundImage(UIImage::imageNamed("alert-window"));
    // Vignette mode is expected to give a 25% black background instead of the alert's 70%.
    overlay->setVignetteBackground(true);
    overlay->addToMainWindow(view);
    EXPECT_EQ(overlay->backgroundImage(), nullptr);
    EXPECT_EQ(overlay->backgroundColor(), UIColor::colorWithWhite(0, 0.25));
    ASSERT_EQ(overlay->subviews().size(), 2u);
    auto image = std::dynamic_pointer_cast<UIImageView>(overlay->subviews().front());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->frame(), overlay->bounds());
    EXPECT_EQ(overlay->alpha(), 0); // the caller fades it in

    // The image and the one view count as one view.
    overlay->setAlpha(1);
    // The image view plus one view count as empty here, so the call drops alpha to 0 and stops
    // touches.
    overlay->reduceAlphaIfEmpty();
    EXPECT_EQ(overlay->alpha(), 0);
    EXPECT_FALSE(overlay->isUserInteractionEnabled());

    // Removing the only view also removes the image view, hides the overlay and hands the key
    // window back.
    overlay->removeView(view);
    EXPECT_TRUE(overlay->subviews().empty());
    EXPECT_TRUE(overlay->isHidden());
    EXPECT_EQ(keyWindow(), window);
}

} // namespace
