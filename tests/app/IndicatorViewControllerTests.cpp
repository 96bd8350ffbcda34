#include "Classes/Core/UIViewControllerPopup.h"
#include "Classes/Editors/IndicatorViewController.h"
#include "support/TestDriver.h"
#include "Platform/UIKit/UIActivityIndicatorView.h"
#include "Platform/UIKit/UIApplication.h"

#include <gtest/gtest.h>

// The busy popup covers the whole screen with a spinning wheel in its middle,
// keeps the device awake while it is up, and lets it sleep again once gone.
TEST(IndicatorViewControllerTest, CoversTheScreenSpinsAndHoldsTheIdleTimerOnlyWhileShown)
{
    TestDriver driver;
    auto parent = std::make_shared<UIViewController>();
    driver.launchWithRootViewController(parent);
    auto app = UIApplication::sharedApplication();
    ASSERT_FALSE(app->isIdleTimerDisabled());

    auto indicator = std::make_shared<IndicatorViewController>();
    bool shown = false;
    showViewController(*parent, indicator, true, [&] { shown = true; });
    EXPECT_TRUE(app->isIdleTimerDisabled());
    driver.advance(1.1);
    ASSERT_TRUE(shown);

    EXPECT_EQ(indicator->parentViewController(), parent);
    EXPECT_EQ(indicator->view()->frame(), parent->view()->bounds());
    auto wheel = indicator->activityView();
    ASSERT_TRUE(wheel);
    EXPECT_TRUE(wheel->isAnimating());
    EXPECT_TRUE(driver.isVisible(*wheel));
    CGRect wheelFrame = TestDriver::screenFrame(*wheel);
    EXPECT_NEAR(CGRectGetMidX(wheelFrame), 160, 0.5);
    EXPECT_NEAR(CGRectGetMidY(wheelFrame), 240, 0.5);
    // Touches meant for the screen beneath stop at the popup.
    EXPECT_EQ(parent->view()->hitTest(CGPointMake(20, 20), nullptr).get(), indicator->view().get());
    EXPECT_FALSE(indicator->shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation::LandscapeLeft));

    bool hidden = false;
    hideViewControllerAnimated(*indicator, true, [&] { hidden = true; });
    EXPECT_FALSE(app->isIdleTimerDisabled());
    driver.advance(1.1);
    EXPECT_TRUE(hidden);
    EXPECT_EQ(indicator->view()->superview(), nullptr);
    EXPECT_TRUE(parent->childViewControllers().empty());
}
