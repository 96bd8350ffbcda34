/*
 * Tests the activity indicator, progress bar and bar button item by rendering views to bitmaps and
 * stepping the loop's clock. The pixels helper compares encoded PNG bytes, so tests check whether
 * drawing changed or repeated rather than exact colours. Test-access helpers expose internal state
 * such as the leading spoke and the filled rect.
 */
#include "UIKitTestSupport.h"

#include "Platform/Render/Bitmap.h"
#include "Platform/Render/RenderContext.h"
#include "Platform/UIKit/UIActivityIndicatorView.h"
#include "Platform/UIKit/UIBarButtonItem.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIProgressView.h"
#include "support/UIKitTestAccess.h"

namespace {

class ControlsTest : public UIKitTest { };

// Renders the view at scale 2 into a bitmap sized to its bounds and returns the PNG bytes; equal
// byte vectors mean identical images.
std::vector<std::uint8_t> pixels(UIView& view)
{
    auto bitmap = Bitmap::createWithPointSize(view.bounds().size, 2);
    RenderContext context(*bitmap);
    view.renderInContext(context);
    return bitmap->encodePNG();
}

TEST_F(ControlsTest, ActivityIndicatorTurnsWithTheClockAndHidesWhenStopped)
{
    auto large = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyle::WhiteLarge);
    // The frame size follows the style: 37 points square for WhiteLarge, 20 for Gray.
    EXPECT_EQ(large->frame().size, CGSizeMake(37, 37));
    auto spinner = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyle::Gray);
    EXPECT_EQ(spinner->frame().size, CGSizeMake(20, 20));
    EXPECT_TRUE(spinner->isHidden()) << "stopped and hiding when stopped";
    EXPECT_FALSE(spinner->isAnimating());

    spinner->startAnimating();
    EXPECT_TRUE(spinner->isAnimating());
    EXPECT_FALSE(spinner->isHidden());
    EXPECT_EQ(UIActivityIndicatorViewTestAccess::leadingSpoke(*spinner), 0);
    auto first = pixels(*spinner);
    // One step is the time per spoke. The checks below imply 12 spokes: after the first step the
    // leading spoke is 1, after ten more it is 11, and one more wraps it to 0.
    const double step = UIActivityIndicatorView::kTurnDuration / UIActivityIndicatorView::kSpokes;
    loop().advance(step);
    EXPECT_EQ(UIActivityIndicatorViewTestAccess::leadingSpoke(*spinner), 1);
    EXPECT_NE(pixels(*spinner), first) << "the picture moves on with the clock";
    loop().advance(step * 10);
    EXPECT_EQ(UIActivityIndicatorViewTestAccess::leadingSpoke(*spinner), 11);
    loop().advance(step);
    EXPECT_EQ(UIActivityIndicatorViewTestAccess::leadingSpoke(*spinner), 0) << "a whole turn each second";
    // Back on spoke 0, the picture is byte-for-byte the first one.
    EXPECT_EQ(pixels(*spinner), first);

    spinner->stopAnimating();
    EXPECT_TRUE(spinner->isHidden());
    // Turning hidesWhenStopped off while stopped shows the view at once.
    spinner->setHidesWhenStopped(false);
    EXPECT_FALSE(spinner->isHidden());
    spinner->startAnimating();
    spinner->stopAnimating();
    EXPECT_FALSE(spinner->isHidden());
}

TEST_F(ControlsTest, ActivityIndicatorAsksForFramesOnlyWhileItTurns)
{
    auto spinner = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyle::White);
    spinner->startAnimating();
    loop().advance(0.01);
    auto drawn = spinner->layer()->displayVersion();
    // Checks that a redraw happens during this 1/12 s interval while the indicator is turning.
    loop().advance(1.0 / 12);
    EXPECT_GT(spinner->layer()->displayVersion(), drawn);
    spinner->stopAnimating();
    drawn = spinner->layer()->displayVersion();
    // Once stopped, a whole second passes with no redraw, so no frames are requested.
    loop().advance(1);
    EXPECT_EQ(spinner->layer()->displayVersion(), drawn);
    std::weak_ptr<UIActivityIndicatorView> weak = spinner;
    spinner->startAnimating();
    spinner.reset();
    // The advance after this runs with the indicator already destroyed, so any pending timer must
    // cope with its owner being gone.
    EXPECT_TRUE(weak.expired()) << "its timer does not keep it";
    loop().advance(1);
}

TEST_F(ControlsTest, ProgressIsClampedAndAnimatesTheFilledPart)
{
    auto bar = std::make_shared<UIProgressView>(CGRectMake(0, 0, 200, 9));
    auto window = makeWindow();
    window->addSubview(bar);
    EXPECT_EQ(bar->progress(), 0);
    EXPECT_EQ(UIProgressViewTestAccess::filledRect(*bar).size.width, 0);

    bar->setProgress(0.5f);
    // The filled width is progress times the bar width: 0.5 times 200 gives 100.
    EXPECT_EQ(UIProgressViewTestAccess::filledRect(*bar).size.width, 100);
    // Values outside 0 to 1 are clamped at both ends.
    bar->setProgress(1.7f);
    EXPECT_EQ(bar->progress(), 1);
    bar->setProgress(-2);
    EXPECT_EQ(bar->progress(), 0);

    bar->setProgress(1, true);
    EXPECT_EQ(UIProgressViewTestAccess::filledRect(*bar).size.width, 200) << "the model value is set at once";
    auto fill = bar->subviews().front();
    loop().advance(UIProgressView::kAnimationDuration / 2);
    // The fill is the bar's first subview; a midway width between 10 and 190 shows it is
    // interpolating rather than jumping.
    double midway = fill->layer()->presentationState().bounds.size.width;
    EXPECT_GT(midway, 10);
    EXPECT_LT(midway, 190);
    loop().advance(UIProgressView::kAnimationDuration);
    EXPECT_NEAR(fill->layer()->presentationState().bounds.size.width, 200, 1e-9);

    // After the resize, layout recomputes the fill as 1 times the new width of 100.
    bar->setFrame(CGRectMake(0, 0, 100, 9));
    bar->layoutIfNeeded();
    EXPECT_EQ(UIProgressViewTestAccess::filledRect(*bar).size.width, 100) << "follows the bar's width";
}

TEST_F(ControlsTest, BarButtonItemSendsItsActionToALiveTargetOnly)
{
    // A local target that counts taps and keeps the last sender for the checks below.
    class Target : public NSObject {
    public:
        int taps = 0;
        NSObject* sender = nullptr;
        void onTap(NSObject* from)
        {
            ++taps;
            sender = from;
        }
    };
    auto target = std::make_shared<Target>();
    auto item = UIBarButtonItem::itemWithTitle("Done", UIBarButtonItemStyle::Done, target, &Target::onTap);
    EXPECT_EQ(item->title(), "Done");
    // sendAction reports whether the action was delivered, and the item passes itself as the
    // sender.
    EXPECT_TRUE(item->sendAction());
    EXPECT_EQ(target->taps, 1);
    EXPECT_EQ(target->sender, item.get());
    item->setEnabled(false);
    // A disabled item sends nothing and reports false.
    EXPECT_FALSE(item->sendAction());
    item->setEnabled(true);
    target.reset();
    EXPECT_FALSE(item->sendAction()) << "the target is held weakly";

    // A custom view does its own work: the item sends nothing.
    auto button = UIButton::buttonWithType(UIButtonType::Custom);
    auto custom = UIBarButtonItem::itemWithCustomView(button);
    EXPECT_EQ(custom->customView(), button);
    // An item that wraps a custom view never sends an action.
    EXPECT_FALSE(custom->sendAction());
}

} // namespace
