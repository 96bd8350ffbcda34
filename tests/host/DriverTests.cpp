/*
 * Tests TestDriver, which launches an application in a fresh home folder and then finds, taps,
 * holds, swipes, drags, types into, dumps and screenshots the views on screen. SampleController
 * builds one fixed 320-point-wide screen whose fields let each test compare what the driver found
 * with the exact view expected. The DriverTest fixture launches that controller before every test,
 * and Recorder notes each gesture state it is sent. Timing checks read the main run loop's clock,
 * because the driver's gestures advance that clock by their durations.
 */
#include "HostTestSupport.h"
#include "support/TestEnvironment.h"

#include "Platform/Foundation/NSPathUtilities.h"
#include "support/RenderTestAccess.h"
#include "support/TestDriver.h"
#include "Platform/Render/Bitmap.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UIKeyInput.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UILongPressGestureRecognizer.h"
#include "Platform/UIKit/UIPanGestureRecognizer.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UISwipeGestureRecognizer.h"
#include "Platform/UIKit/UIViewController.h"
#include "Platform/UIKit/UIWindow.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

using testing::HasSubstr;

using TypingView = Typing<UIView>;

// The layout gives each lookup rule a case: a visible label and button, a hidden button, a label
// placed off screen, a view that takes text and a pad for gestures and clipped rows.
class SampleController : public UIViewController {
public:
    void viewDidLoad() override
    {
        auto root = view();
        title = std::make_shared<UILabel>(CGRectMake(20, 40, 280, 30));
        title->setText("Hello");
        root->addSubview(title);

        ok = UIButton::buttonWithType(UIButtonType::Custom);
        ok->setFrame(CGRectMake(20, 100, 120, 44));
        ok->setTitle("OK", UIControlStateNormal);
        ok->setAccessibilityLabel("Confirm");
        ok->setTag(7);
        // The controller registers itself for touch up inside, so taps counts only taps that
        // reached the button through hit testing.
        ok->addTarget(self<SampleController>(), &SampleController::onOk, UIControlEventTouchUpInside);
        root->addSubview(ok);

        hidden = UIButton::buttonWithType(UIButtonType::Custom);
        hidden->setFrame(CGRectMake(20, 160, 120, 44));
        hidden->setTitle("Secret", UIControlStateNormal);
        hidden->setHidden(true);
        root->addSubview(hidden);

        // At x 400 the label starts past the window's 320-point width, so no part of it is on
        // screen.
        offscreen = std::make_shared<UILabel>(CGRectMake(400, 40, 50, 30));
        offscreen->setText("Away");
        root->addSubview(offscreen);

        typing = std::make_shared<TypingView>(CGRectMake(20, 220, 280, 40));
        root->addSubview(typing);

        // The pad fills the bottom of the screen from y 280 to 480; the gesture points used later,
        // such as (100, 380), all fall inside it.
        pad = std::make_shared<UIView>(CGRectMake(0, 280, 320, 200));
        pad->setTag(9);
        root->addSubview(pad);
    }
    void onOk() { ++taps; }

    std::shared_ptr<UILabel> title, offscreen;
    std::shared_ptr<UIButton> ok, hidden;
    std::shared_ptr<TypingView> typing;
    std::shared_ptr<UIView> pad;
    int taps = 0;
};

// record stores the recognizer's state at each action call, so the vector keeps the order, for
// example Began first and Ended last.
class Recorder : public NSObject {
public:
    std::vector<UIGestureRecognizerState> states;
    void record(UIGestureRecognizer* r) { states.push_back(r->state()); }
};

class DriverTest : public testing::Test {
protected:
    TestDriver driver;
    std::shared_ptr<SampleController> controller = std::make_shared<SampleController>();
    void SetUp() override { driver.launchWithRootViewController(controller); }
};

// The driver lives in its own scope so the test can check, after its destruction, that the home
// folder it made is gone and NSHomeDirectory no longer points there.
TEST(TestDriverLaunch, RunsTheDelegateInAFreshHomeFolder)
{
    std::string home;
    {
        TestDriver driver;
        home = driver.homeFolder();
        EXPECT_EQ(NSHomeDirectory(), home);
        EXPECT_TRUE(std::filesystem::is_empty(home));
        auto delegate = std::make_shared<LoggingDelegate>();
        EXPECT_TRUE(driver.launch(delegate));
        // The first log entry shows the delegate was told of the launch before the application
        // became active.
        EXPECT_EQ(delegate->log.front(), "launch while inactive");
        EXPECT_EQ(driver.host().application().applicationState(), UIApplicationState::Active);
    }
    EXPECT_FALSE(std::filesystem::exists(home)) << "removed afterwards";
    EXPECT_NE(NSHomeDirectory(), home);
}

TEST_F(DriverTest, FindsVisibleViewsByTextLabelTagAndClass)
{
    EXPECT_EQ(driver.findByText("Hello"), controller->title);
    EXPECT_EQ(driver.findByText("OK"), controller->ok) << "the button before its own title label";
    EXPECT_EQ(driver.findByAccessibilityLabel("Confirm"), controller->ok);
    EXPECT_EQ(driver.findByTag(7), controller->ok);
    EXPECT_EQ(driver.findOfClass<TypingView>(), controller->typing);

    EXPECT_EQ(driver.findByText("Secret"), nullptr) << "hidden";
    EXPECT_EQ(driver.findByText("Secret", TestDriver::Visibility::IncludeHidden), controller->hidden);
    EXPECT_EQ(driver.findByText("Away"), nullptr) << "off screen";
    controller->title->setAlpha(0);
    EXPECT_EQ(driver.findByText("Hello"), nullptr) << "transparent";
    controller->title->setAlpha(1);
    controller->view()->setHidden(true);
    EXPECT_EQ(driver.findByText("Hello"), nullptr) << "an ancestor is hidden";
    controller->view()->setHidden(false);
    // Moved out of an ancestor that clips, as a scrolled-away row is.
    controller->pad->setClipsToBounds(true);
    // The row is placed inside the pad, which clips, so its visibility depends on its frame
    // relative to the pad.
    auto row = std::make_shared<UILabel>(CGRectMake(10, 10, 100, 20));
    row->setText("Row");
    controller->pad->addSubview(row);
    EXPECT_EQ(driver.findByText("Row"), row);
    // With y from -40 to -20 the row lies wholly above the pad's top edge, so clipping hides all
    // of it.
    row->setFrame(CGRectMake(10, -40, 100, 20));
    EXPECT_EQ(driver.findByText("Row"), nullptr);
    row->setFrame(CGRectMake(10, -10, 100, 20));
    EXPECT_EQ(driver.findByText("Row"), row) << "partly inside";
    // The frame spans y -10 to 10 in the pad; clipping keeps 0 to 10, and the pad's origin at y
    // 280 makes that 280 to 290 on screen, height 10.
    EXPECT_EQ(TestDriver::visibleRect(*row), CGRectMake(10, 280, 100, 10));

    // Only the OK button is visible; the hidden Secret button counts only when hidden views are
    // included.
    auto buttons = driver.findAllOfClass<UIButton>();
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(driver.findAllOfClass<UIButton>(TestDriver::Visibility::IncludeHidden).size(), 2u);
    EXPECT_EQ(TestDriver::screenFrame(*controller->ok).origin.y, CGRectGetMinY(controller->view()->frame()) + 100);
}

TEST_F(DriverTest, TapsReachTheButtonThroughHitTesting)
{
    driver.tapText("OK");
    EXPECT_EQ(controller->taps, 1);
    // The run loop clock is read before the tap so the test can check that one tap advances it by
    // exactly kTapDuration.
    double before = NSRunLoop::mainRunLoop().now();
    driver.tapAccessibilityLabel("Confirm");
    EXPECT_EQ(controller->taps, 2);
    EXPECT_NEAR(NSRunLoop::mainRunLoop().now() - before, TestDriver::kTapDuration, 1e-6);

    // Covered by another view, the button does not get the tap.
    auto cover = std::make_shared<UIView>(controller->ok->frame());
    controller->view()->addSubview(cover);
    driver.tap(controller->ok);
    EXPECT_EQ(controller->taps, 2);
    cover->removeFromSuperview();

    // Tapping a hidden view throws, as does tapping text that matches nothing; the second message
    // carries a view dump.
    EXPECT_THROW(driver.tapText("Secret"), std::runtime_error);
    try {
        driver.tapText("Nowhere");
        FAIL() << "no throw";
    } catch (const std::runtime_error& e) {
        EXPECT_THAT(e.what(), HasSubstr("title=\"OK\"")) << "the message shows the screen";
    }
}

TEST_F(DriverTest, HoldsSwipesAndDragsOnTheClock)
{
    auto recorder = std::make_shared<Recorder>();
    auto press = std::make_shared<UILongPressGestureRecognizer>();
    press->addTarget(recorder, &Recorder::record);
    controller->pad->addGestureRecognizer(press);
    // The hold is measured on the run loop clock, so 0.4 and 0.6 seconds fall either side of the
    // press recognizer's minimum.
    driver.holdAt(CGPointMake(100, 380), 0.4);
    EXPECT_TRUE(recorder->states.empty()) << "shorter than the minimum press";
    driver.hold(controller->pad, 0.6);
    ASSERT_FALSE(recorder->states.empty());
    EXPECT_EQ(recorder->states.front(), UIGestureRecognizerState::Began);
    EXPECT_EQ(recorder->states.back(), UIGestureRecognizerState::Ended);
    // The recognizer is removed so the swipes and drags that follow reach only their own
    // recognizers.
    controller->pad->removeGestureRecognizer(press.get());

    auto swipes = std::make_shared<Recorder>();
    auto swipe = std::make_shared<UISwipeGestureRecognizer>();
    swipe->setDirection(UISwipeGestureRecognizerDirectionLeft);
    swipe->addTarget(swipes, &Recorder::record);
    controller->pad->addGestureRecognizer(swipe);
    // From x 60 to 260 is rightwards, against the recognizer's left direction, so it reports
    // nothing.
    driver.swipe(CGPointMake(60, 380), CGPointMake(260, 380));
    EXPECT_TRUE(swipes->states.empty()) << "rightwards";
    driver.swipe(CGPointMake(260, 380), CGPointMake(60, 380));
    EXPECT_EQ(swipes->states, std::vector { UIGestureRecognizerState::Ended });
    controller->pad->removeGestureRecognizer(swipe.get());

    auto pans = std::make_shared<Recorder>();
    auto pan = std::make_shared<UIPanGestureRecognizer>();
    CGPoint translation;
    // The action reads the pan's translation at each call, so after the drag it holds the last
    // value the recognizer reported.
    pan->addTarget(pans, [&](UIGestureRecognizer*) { translation = pan->translationInView(controller->pad.get()); });
    controller->pad->addGestureRecognizer(pan);
    double before = NSRunLoop::mainRunLoop().now();
    // The drag goes 100 points right and then 100 down, giving a translation of (100, 100) over
    // one second of clock time.
    driver.dragAlong({ CGPointMake(50, 300), CGPointMake(150, 300), CGPointMake(150, 400) }, 1.0);
    EXPECT_NEAR(NSRunLoop::mainRunLoop().now() - before, 1.0, 1e-6);
    EXPECT_NEAR(translation.x, 100, 1e-6);
    EXPECT_NEAR(translation.y, 100, 1e-6);
}

TEST_F(DriverTest, TypesIntoTheFirstResponder)
{
    EXPECT_THROW(driver.typeText("x"), std::runtime_error) << "nothing takes text yet";
    ASSERT_TRUE(controller->typing->becomeFirstResponder());
    // Each Korean syllable takes three UTF-8 bytes, so byte-wise deletion would split them.
    driver.typeText("Milk 우유");
    driver.pressReturn();
    EXPECT_EQ(controller->typing->text, "Milk 우유\n");
    // Three backspaces remove the newline and the two syllables, each deleted as a whole UTF-8
    // sequence, leaving "Milk ".
    driver.pressBackspace(3);
    EXPECT_EQ(controller->typing->text, "Milk ");
}

TEST_F(DriverTest, DumpsTheViewTreeAndSavesScreenshots)
{
    // An 8 by 6 bitmap lets the dump's image=<8x6> entry be checked against known sizes.
    controller->ok->setImage(UIImage::imageWithBitmap(Bitmap::create(8, 6)), UIControlStateNormal);
    driver.settle();
    std::string tree = driver.dumpViewTree();
    EXPECT_THAT(tree, HasSubstr("UIWindow (0, 0, 320, 480)"));
    EXPECT_THAT(tree, HasSubstr("  UILabel (20, 40, 280, 30) text=\"Hello\""));
    EXPECT_THAT(tree, HasSubstr("UIButton (20, 100, 120, 44) title=\"OK\" image=<8x6> label=\"Confirm\" tag=7"));
    EXPECT_THAT(tree, HasSubstr("title=\"Secret\"")) << "hidden ones too unless asked";
    EXPECT_THAT(tree, HasSubstr("hidden"));
    // Asking for visible views only drops the hidden Secret button from the dump.
    std::string visible = driver.dumpViewTree(TestDriver::Visibility::VisibleOnly);
    EXPECT_THAT(visible, testing::Not(HasSubstr("Secret")));

    std::string path = driver.saveScreenshot("driver-sample");
    auto png = BitmapTestAccess::readPNG(path);
    ASSERT_TRUE(png) << path;
    // The screenshot is 640 by 960, twice the window's 320 by 480 points in each direction.
    EXPECT_EQ(png->pixelWidth(), 640);
    EXPECT_EQ(png->pixelHeight(), 960);
}

} // namespace
