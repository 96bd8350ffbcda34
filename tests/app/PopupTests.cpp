/*
 * Tests the popup helpers that put a child controller over a parent: showing, hiding, and the
 * per-controller settings for action style, animation duration and user info. PopupController logs
 * each appearance callback into a vector the fixture owns, so the tests can check the order of
 * loading, appearing, disappearing and moving to a parent. The fixture launches a plain parent
 * through TestDriver, and the tests advance time by hand so each animation is checked part-way
 * through and at its end. Action popups slide up from the parent's bottom edge over a dimming
 * button, and plain popups fade in over the whole parent.
 */
#include "Classes/Core/UIViewControllerPopup.h"
#include "support/TestDriver.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A popup that writes down the appearance calls it gets.
class PopupController : public UIViewController {
public:
    // Only the size and the log pointer are kept, and the view is built in loadView at that size,
    // so a popup that was hidden and unloaded is rebuilt at the same size.
    explicit PopupController(CGSize size, std::vector<std::string>* log)
        : _size(size)
        , _log(log)
    {
    }
    void loadView() override
    {
        setView(std::make_shared<UIView>(CGRectMake(0, 0, _size.width, _size.height)));
        view()->setBackgroundColor(UIColor::whiteColor());
        _log->push_back("loadView");
    }
    void viewWillAppear(bool) override { _log->push_back("viewWillAppear"); }
    void viewDidAppear(bool) override { _log->push_back("viewDidAppear"); }
    void viewWillDisappear(bool) override { _log->push_back("viewWillDisappear"); }
    void viewDidDisappear(bool) override { _log->push_back("viewDidDisappear"); }
    void didMoveToParentViewController(UIViewController* parent) override
    {
        // A null parent means the controller was detached; it is logged under its own name so that
        // a show and a hide can be told apart.
        _log->push_back(parent ? "didMoveToParent" : "didMoveToNone");
    }

private:
    CGSize _size;
    std::vector<std::string>* _log;
};

class PopupTest : public testing::Test {
protected:
    void SetUp() override
    {
        parent = std::make_shared<UIViewController>();
        driver.launchWithRootViewController(parent);
        parentView = parent->view();
        // The popup is 320 by 200 and the parent is 480 high, which fixes the slide-up numbers
        // below: it starts at 480 and ends at 480 - 200 = 280.
        popup = std::make_shared<PopupController>(CGSizeMake(320, 200), &log);
    }
    // Reads the layer's presentation state, so it reports where the popup is drawn part-way
    // through an animation.
    double presentedTop() const { return popup->view()->layer()->presentationState().frame().origin.y; }
    bool has(const std::string& entry) const { return std::find(log.begin(), log.end(), entry) != log.end(); }

    TestDriver driver;
    std::shared_ptr<UIViewController> parent;
    std::shared_ptr<UIView> parentView;
    std::vector<std::string> log;
    // Declared after log so it is destroyed first, because PopupController writes through a raw
    // pointer to log.
    std::shared_ptr<PopupController> popup;
};

TEST_F(PopupTest, SlideUpEndsFlushOverTheDimmingAndATapOnTheDimmingHidesIt)
{
    // Action style with a 0.25 s slide, so at 0.2 s the popup has not yet reached its end and the
    // completion has not run.
    setActionPopup(*popup, true);
    setAnimationDuration(*popup, 0.25);
    bool shown = false;
    showViewController(*parent, popup, true, [&] {
        shown = true;
        log.push_back("completion");
    });
    ASSERT_EQ(parentView->bounds().size.height, 480);
    auto dimming = parentView->viewWithTag(kPopupDimmingViewTag);
    ASSERT_NE(dimming, nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<UIButton>(dimming), nullptr);
    EXPECT_EQ(dimming->frame(), parentView->bounds());
    EXPECT_EQ(dimming->backgroundColor(), UIColor::blackColor());
    // Directly under the popup.
    const auto& subviews = parentView->subviews();
    ASSERT_GE(subviews.size(), 2u);
    // The dimming button must sit just below the popup so that taps above the popup hit it.
    EXPECT_EQ(subviews[subviews.size() - 2], dimming);
    EXPECT_EQ(subviews.back(), popup->view());
    EXPECT_EQ(popup->parentViewController(), parent);
    EXPECT_EQ(presentedTop(), 480);

    driver.advance(0.2);
    EXPECT_FALSE(shown);
    // The top moves from 480 toward 280; at 0.2 of 0.25 s it has not arrived, and the dimming is
    // still under its target opacity of 0.5.
    EXPECT_GT(presentedTop(), 280);
    EXPECT_LT(dimming->layer()->presentationState().opacity, 0.5);
    driver.advance(0.05);
    EXPECT_TRUE(shown);
    EXPECT_EQ(popup->view()->frame(), CGRectMake(0, 280, 320, 200));
    EXPECT_EQ(popup->view()->alpha(), 1);
    EXPECT_EQ(dimming->alpha(), 0.5);
    // viewWillAppear is logged before loadView, didMoveToParent comes only after viewDidAppear,
    // and the caller's completion runs last.
    EXPECT_EQ(log, std::vector<std::string>({ "viewWillAppear", "loadView", "viewDidAppear", "didMoveToParent",
                       "completion" }));

    log.clear();
    // The point (160, 100) lies above the popup's top at 280, so it lands on the dimming button
    // and starts an animated hide at once.
    driver.tapAt(CGPointMake(160, 100));
    EXPECT_EQ(log, std::vector<std::string>({ "viewWillDisappear" }));
    driver.advance(0.25);
    EXPECT_EQ(parentView->viewWithTag(kPopupDimmingViewTag), nullptr);
    EXPECT_EQ(popup->parentViewController(), nullptr);
    EXPECT_TRUE(parent->childViewControllers().empty());
    EXPECT_FALSE(popup->isViewLoaded()); // loaded anew next time
    EXPECT_EQ(log.back(), "viewDidDisappear");
}

TEST_F(PopupTest, FadeFillsTheParentOverTheDefaultSecond)
{
    // These are the defaults of a controller that was never configured: plain style, one second,
    // and no user info.
    EXPECT_FALSE(actionPopup(*popup));
    EXPECT_EQ(animationDuration(*popup), 1.0);
    EXPECT_FALSE(userInfo(*popup).has_value());
    bool shown = false;
    showViewController(*parent, popup, true, [&] { shown = true; });
    // A plain popup gets no dimming view and covers the parent's whole bounds.
    EXPECT_EQ(parentView->viewWithTag(kPopupDimmingViewTag), nullptr);
    EXPECT_EQ(popup->view()->frame(), parentView->bounds());
    driver.advance(0.99);
    EXPECT_FALSE(shown);
    // The completion fires only once the full second has passed, not at 0.99 s.
    driver.advance(0.01);
    EXPECT_TRUE(shown);
    EXPECT_EQ(popup->view()->alpha(), 1);

    // Without animation it goes at once, its completion before the return.
    bool hidden = false;
    hideViewControllerAnimated(*popup, false, [&] { hidden = true; });
    EXPECT_TRUE(hidden);
    EXPECT_TRUE(parent->childViewControllers().empty());
    EXPECT_EQ(log.back(), "viewDidDisappear");
}

TEST_F(PopupTest, AnInterruptedShowSkipsItsCompletion)
{
    setAnimationDuration(*popup, 0.5);
    bool shown = false;
    bool hidden = false;
    showViewController(*parent, popup, true, [&] { shown = true; });
    driver.advance(0.2);
    // The hide starts 0.2 s into a 0.5 s show. The show's completion and viewDidAppear never run,
    // but the hide still finishes and detaches the popup.
    hideViewControllerAnimated(*popup, true, [&] { hidden = true; });
    driver.advance(1.0);
    EXPECT_FALSE(shown);
    EXPECT_FALSE(has("viewDidAppear"));
    EXPECT_TRUE(hidden);
    EXPECT_TRUE(parent->childViewControllers().empty());

    // And an interrupted hide leaves the popup where it is.
    popup = std::make_shared<PopupController>(CGSizeMake(320, 200), &log);
    setAnimationDuration(*popup, 0.5);
    showViewController(*parent, popup, false, nullptr);
    hidden = false;
    hideViewControllerAnimated(*popup, true, [&] { hidden = true; });
    driver.advance(0.2);
    // A new alpha animation on the same view, 0.2 s into the fade-out, interrupts the hide, so the
    // hide neither calls its completion nor detaches the popup.
    UIView::animateWithDuration(0.1, [view = popup->view()] { view->setAlpha(1); });
    driver.advance(1.0);
    EXPECT_FALSE(hidden);
    EXPECT_EQ(popup->parentViewController(), parent);
}

TEST_F(PopupTest, SettingsStayWithTheController)
{
    setActionPopup(*popup, true);
    setAnimationDuration(*popup, 0.2);
    setUserInfo(*popup, std::string("note"));
    // A second controller keeps the defaults, which shows the settings are stored on each
    // controller rather than shared.
    auto other = std::make_shared<PopupController>(CGSizeMake(10, 10), &log);
    EXPECT_FALSE(actionPopup(*other));
    EXPECT_EQ(animationDuration(*other), 1.0);
    EXPECT_TRUE(actionPopup(*popup));
    EXPECT_EQ(animationDuration(*popup), 0.2);
    EXPECT_EQ(std::any_cast<std::string>(userInfo(*popup)), "note");
}

} // namespace
