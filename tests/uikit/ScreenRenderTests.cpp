/*
 * Renders the whole screen, or a single view, into bitmaps and checks individual pixels against
 * expected colours, allowing a rounding step of two per channel. The tests cover window stacking
 * by level, clipping, rounded corners, group opacity, transforms, masks, borders and hidden views.
 * They also cover the split between the screen, which shows animations in flight, and
 * renderInContext, which draws the model values. The last two tests keep one target bitmap across
 * frames and require each frame to match a fresh render. Meanwhile they detect how much was
 * redrawn, either through a byte planted in the target or through the scroll-picture reuse
 * counter.
 */
#include "UIKitTestSupport.h"

#include "Platform/UIKit/UIGraphics.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIScrollView.h"
#include "Platform/UIKit/UIRenderer.h"
#include "support/RenderTestAccess.h"

#include <functional>
#include <optional>

namespace {

class ScreenRenderTest : public UIKitTest { };

// Returns a fully opaque pixel. The arguments are truncated to bytes, so values outside 0 to 255
// wrap around.
BitmapPixel rgb(int r, int g, int b) { return { std::uint8_t(r), std::uint8_t(g), std::uint8_t(b), 255 }; }

// Channels within a rounding step of each other.
::testing::AssertionResult near(BitmapPixel actual, BitmapPixel expected)
{
    // A tolerance of two per channel absorbs blending roundings, such as 255 × 0.5 landing on 127
    // or 128.
    auto close = [](int a, int b) { return std::abs(a - b) <= 2; };
    if (close(actual.red, expected.red) && close(actual.green, expected.green) && close(actual.blue, expected.blue)
        && close(actual.alpha, expected.alpha))
        return ::testing::AssertionSuccess();
    // Only a failure carries the actual pixel, printed as numbers rather than as characters.
    return ::testing::AssertionFailure() << "got rgba(" << int(actual.red) << "," << int(actual.green) << ","
                                         << int(actual.blue) << "," << int(actual.alpha) << ")";
}

// Makes a plain view with a solid background. Tests use it both as content and, with a clear
// colour, as a container.
std::shared_ptr<UIView> colored(CGRect frame, UIColor color)
{
    auto view = std::make_shared<UIView>(frame);
    view->setBackgroundColor(color);
    return view;
}

TEST_F(ScreenRenderTest, WindowsStackByLevelOverBlack)
{
    auto window = makeWindow();
    window->addSubview(colored(CGRectMake(0, 0, 100, 100), UIColor::redColor()));
    auto overlay = makeWindow(UIWindowLevelStatusBar);
    overlay->setBackgroundColor(UIColor::colorWithWhite(0, 0.5));
    overlay->addSubview(colored(CGRectMake(200, 0, 50, 50), UIColor::blueColor()));

    // At scale 2, the 640 × 960 pixels imply a 320 × 480 point screen. pixelAtPoint takes points,
    // so the same coordinates work at either scale.
    auto screen = UIRenderScreen(2);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->pixelWidth(), 640);
    EXPECT_EQ(screen->pixelHeight(), 960);
    // The status-bar-level window lies over the normal one, and its 50% black background halves
    // the red: 255 × 0.5 ≈ 128. Where no view covers the screen, it stays black.
    EXPECT_TRUE(near(BitmapTestAccess::pixelAtPoint(*screen, { 50, 50 }), rgb(128, 0, 0))) << "red under half black";
    // The blue square is a subview of the overlay window, so it draws over the overlay's dimming
    // and keeps its full colour.
    EXPECT_TRUE(near(BitmapTestAccess::pixelAtPoint(*screen, { 225, 25 }), rgb(0, 0, 255)));
    EXPECT_TRUE(near(BitmapTestAccess::pixelAtPoint(*screen, { 150, 300 }), rgb(0, 0, 0)));
    overlay->setHidden(true);
    // With the overlay hidden, it contributes nothing, so the red shows undimmed.
    screen = UIRenderScreen(1);
    EXPECT_TRUE(near(BitmapTestAccess::pixelAtPoint(*screen, { 50, 50 }), rgb(255, 0, 0)));
}

TEST_F(ScreenRenderTest, ClippingCornersAlphaTransformAndMask)
{
    auto window = makeWindow();
    window->setBackgroundColor(UIColor::whiteColor());

    // The clear clipper spans 0 to 100, and its green child spans 50 to 150. Clipping keeps only
    // the child's 50 to 100 corner, so x 120 shows the white window.
    auto clipper = colored(CGRectMake(0, 0, 100, 100), UIColor::clearColor());
    clipper->setClipsToBounds(true);
    clipper->addSubview(colored(CGRectMake(50, 50, 100, 100), UIColor::greenColor()));
    window->addSubview(clipper);

    auto rounded = colored(CGRectMake(0, 200, 100, 100), UIColor::blackColor());
    // A 30-point radius leaves the point (2, 202), two points in from the corner, outside the
    // curve, while the centre stays black.
    rounded->layer()->setCornerRadius(30);
    window->addSubview(rounded);

    // Opacity applies to the group: overlapping children do not show through each other.
    auto faded = colored(CGRectMake(200, 0, 100, 100), UIColor::clearColor());
    faded->setAlpha(0.5);
    faded->addSubview(colored(CGRectMake(0, 0, 100, 100), UIColor::blackColor()));
    faded->addSubview(colored(CGRectMake(0, 0, 100, 100), UIColor::blackColor()));
    window->addSubview(faded);

    // The transform scales about the view's centre at 210, so its 20 points become 60, and 210 ±
    // 30 gives 180 to 240.
    auto scaled = colored(CGRectMake(200, 200, 20, 20), UIColor::blueColor());
    scaled->setTransform(CGAffineTransformMakeScale(3, 3)); // covers 180...240
    window->addSubview(scaled);

    auto masked = colored(CGRectMake(0, 380, 100, 100), UIColor::redColor());
    auto mask = CALayer::layer();
    // The mask covers only the left half, x 0 to 50, so the red at x 80 is cut away and the white
    // window shows there.
    mask->setFrame(CGRectMake(0, 0, 50, 100));
    mask->setBackgroundColor(UIColor::blackColor());
    masked->layer()->setMask(mask);
    masked->layer()->setBorderWidth(4);
    masked->layer()->setBorderColor(UIColor::blueColor());
    window->addSubview(masked);

    // The hidden view draws nothing, so the point (160, 160) inside its frame stays white.
    auto hidden = colored(CGRectMake(150, 150, 20, 20), UIColor::redColor());
    hidden->setHidden(true);
    window->addSubview(hidden);

    auto screen = UIRenderScreen(1);
    EXPECT_TRUE(near(BitmapTestAccess::pixelAtPoint(*screen, { 75, 75 }), rgb(0, 255, 0)));
    EXPECT_TRUE(near(BitmapTestAccess::pixelAtPoint(*screen, { 120, 75 }), rgb(255, 255, 255))) << "clipped away";
    EXPECT_TRUE(near(BitmapTestAccess::pixelAtPoint(*screen, { 2, 202 }), rgb(255, 255, 255))) << "rounded corner";
    EXPECT_TRUE(near(BitmapTestAccess::pixelAtPoint(*screen, { 50, 250 }), rgb(0, 0, 0)));
    // The two black children are combined first, and the group at 0.5 over white then gives 128
    // grey. Fading each child on its own would stack to about 64.
    EXPECT_TRUE(near(BitmapTestAccess::pixelAtPoint(*screen, { 250, 50 }), rgb(128, 128, 128)));
    EXPECT_TRUE(near(BitmapTestAccess::pixelAtPoint(*screen, { 185, 235 }), rgb(0, 0, 255)));
    EXPECT_TRUE(near(BitmapTestAccess::pixelAtPoint(*screen, { 20, 430 }), rgb(255, 0, 0)));
    // At x 1, inside the mask, the 4-point border is drawn over the red content.
    EXPECT_TRUE(near(BitmapTestAccess::pixelAtPoint(*screen, { 1, 430 }), rgb(0, 0, 255))) << "border over the content";
    EXPECT_TRUE(near(BitmapTestAccess::pixelAtPoint(*screen, { 80, 430 }), rgb(255, 255, 255))) << "masked out";
    EXPECT_TRUE(near(BitmapTestAccess::pixelAtPoint(*screen, { 160, 160 }), rgb(255, 255, 255)));
}

TEST_F(ScreenRenderTest, ScreenShowsAnimationsWhileRenderInContextShowsTheModel)
{
    auto window = makeWindow();
    auto box = colored(CGRectMake(0, 0, 50, 50), UIColor::redColor());
    auto holder = colored(CGRectMake(0, 100, 320, 50), UIColor::whiteColor());
    holder->addSubview(box);
    window->addSubview(holder);
    UIView::animateWithDuration(1.0, 0, UIViewAnimationOptionCurveLinear,
        [&] { box->setFrame(CGRectMake(200, 0, 50, 50)); }, nullptr);
    // Halfway through a linear 1-second move from x 0 to 200, the box shows at x 100. In the
    // holder it covers 100 to 150, and the holder sits at y 100 on the window, so the point (125,
    // 125) is red.
    loop().advance(0.5);
    auto screen = UIRenderScreen(1);
    EXPECT_TRUE(near(BitmapTestAccess::pixelAtPoint(*screen, { 125, 125 }), rgb(255, 0, 0)));
    EXPECT_TRUE(near(BitmapTestAccess::pixelAtPoint(*screen, { 225, 125 }), rgb(255, 255, 255)));

    // The capture is the holder's size at scale 2. renderInContext draws the model frame, where
    // the box is already at x 200 to 250, so the capture disagrees with the screen.
    auto capture = Bitmap::createWithPointSize(holder->bounds().size, 2);
    RenderContext context(*capture);
    holder->renderInContext(context);
    EXPECT_TRUE(near(BitmapTestAccess::pixelAtPoint(*capture, { 225, 25 }), rgb(255, 0, 0)));
    EXPECT_TRUE(near(BitmapTestAccess::pixelAtPoint(*capture, { 125, 25 }), rgb(255, 255, 255)));
}

TEST_F(ScreenRenderTest, CrossDissolveFadesTheOldContentOverTheNew)
{
    auto window = makeWindow();
    auto panel = colored(CGRectMake(0, 0, 100, 100), UIColor::redColor());
    window->addSubview(panel);
    std::optional<bool> done;
    UIView::transitionWithView(panel, 1.0, UIViewAnimationOptionTransitionCrossDissolve | UIViewAnimationOptionCurveLinear,
        [&] { panel->setBackgroundColor(UIColor::blueColor()); }, [&](bool finished) { done = finished; });
    // The model takes the new colour at once, while the screen still shows the old picture at the
    // start of the transition.
    EXPECT_EQ(panel->backgroundColor(), UIColor::blueColor());
    EXPECT_TRUE(near(BitmapTestAccess::pixelAtPoint(*UIRenderScreen(1), { 50, 50 }), rgb(255, 0, 0)));
    loop().advance(0.5);
    // Halfway through the linear dissolve, half red over half blue gives about (128, 0, 128).
    EXPECT_TRUE(near(BitmapTestAccess::pixelAtPoint(*UIRenderScreen(1), { 50, 50 }), rgb(128, 0, 128)));
    loop().advance(0.5);
    // After the full second, the completion handler has run and reported that the transition
    // finished.
    ASSERT_TRUE(done);
    EXPECT_TRUE(*done);
    EXPECT_TRUE(near(BitmapTestAccess::pixelAtPoint(*UIRenderScreen(1), { 50, 50 }), rgb(0, 0, 255)));
    // The old picture is held as a sublayer during the dissolve and is removed once the dissolve
    // completes.
    EXPECT_TRUE(panel->layer()->sublayers().empty()) << "the old picture is gone";
}

class CustomDrawing : public UIView {
public:
    using UIView::UIView;
    // Counts drawRect calls, so the test can require exactly one call per render.
    int draws = 0;
    // Returning true is what routes this view's drawing through drawRect.
    bool overridesDrawRect() const override { return true; }
    void drawRect(CGRect rect) override
    {
        ++draws;
        RenderContext* context = UIGraphicsGetCurrentContext();
        ASSERT_TRUE(context);
        // Fills the left half of the given rect in view coordinates. For the 40 × 40 view that is
        // x 0 to 20, which lands at screen x 100 to 120. The right half is left unfilled.
        context->fillRect(CGRectMake(0, 0, rect.size.width / 2, rect.size.height), UIColor::greenColor());
    }
};

TEST_F(ScreenRenderTest, DrawRectDrawsInTheViewsOwnCoordinates)
{
    auto window = makeWindow();
    auto custom = std::make_shared<CustomDrawing>(CGRectMake(100, 100, 40, 40));
    window->addSubview(custom);
    auto screen = UIRenderScreen(1);
    EXPECT_EQ(custom->draws, 1);
    EXPECT_TRUE(near(BitmapTestAccess::pixelAtPoint(*screen, { 110, 120 }), rgb(0, 255, 0)));
    EXPECT_TRUE(near(BitmapTestAccess::pixelAtPoint(*screen, { 130, 120 }), rgb(0, 0, 0)));
    // After the render, no drawing context is left current.
    EXPECT_FALSE(UIGraphicsGetCurrentContext()) << "the drawing context is popped again";
}

// Fills its bounds with a colour it is told; only its content changes.
class Swatch : public UIView {
public:
    using UIView::UIView;
    // Tests change this field and then call setNeedsDisplay, so that only the view's content
    // differs between two frames.
    UIColor color = UIColor::redColor();
    void drawContent(RenderContext& context, CGRect bounds) override { context.fillRect(bounds, color); }
};

// Pixels in which two renders of the same screen differ.
int differingPixels(const Bitmap& a, const Bitmap& b)
{
    // Walks over the first bitmap's size, so both bitmaps are expected to have equal dimensions.
    int count = 0;
    for (int y = 0; y < a.pixelHeight(); ++y)
        for (int x = 0; x < a.pixelWidth(); ++x)
            count += a.pixelAt(x, y) == b.pixelAt(x, y) ? 0 : 1;
    return count;
}

// A frame drawn into the bitmap that holds the last one redraws only where
// content changed, when nothing else did; whatever else happened, it draws
// everything. Either way it must equal a fresh render of the screen.
TEST_F(ScreenRenderTest, ReusedTargetRedrawsOnlyChangedContentAndStillMatchesAFreshRender)
{
    // alsoDo runs after the swatch's content change and before the second frame. redrawsEverything
    // states whether that frame must be drawn in full.
    struct Case {
        const char* name;
        std::function<void(UIView& holder, Swatch& swatch, Bitmap& target)> alsoDo;
        bool redrawsEverything;
    };
    const Case cases[] = {
        { "content only", [](UIView&, Swatch&, Bitmap&) {}, false },
        { "a view moved", [](UIView& holder, Swatch&, Bitmap&) { holder.setFrame(CGRectMake(30, 60, 200, 200)); },
            true },
        { "a view added",
            [](UIView& holder, Swatch&, Bitmap&) { holder.addSubview(colored(CGRectMake(0, 0, 5, 5), UIColor::blueColor())); },
            true },
        { "an animation runs",
            [](UIView&, Swatch& swatch, Bitmap&) {
                UIView::animateWithDuration(1, [&] { swatch.setAlpha(0.5); }, nullptr);
                NSRunLoop::mainRunLoop().advance(0.5);
            },
            true },
        { "something else drew into the target",
            [](UIView&, Swatch&, Bitmap& target) { RenderContext(target).fillRect(CGRectMake(0, 0, 1, 1), UIColor::greenColor()); },
            true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto window = makeWindow();
        window->setBackgroundColor(UIColor::whiteColor());
        // Bounds moved and scaled, so the swatch's place on screen takes every transform up the tree.
        auto holder = colored(CGRectMake(20, 40, 200, 200), UIColor::lightGrayColor());
        // The bounds origin (10, −10) shifts the holder's content, and the 1.5 scale about its
        // centre spreads it out. The swatch's place on screen therefore depends on both, not on
        // its frame alone.
        holder->setBounds(CGRectMake(10, -10, 200, 200));
        holder->setTransform(CGAffineTransformMakeScale(1.5, 1.5));
        window->addSubview(holder);
        auto swatch = std::make_shared<Swatch>(CGRectMake(40, 30, 30, 20));
        holder->addSubview(swatch);

        // The target is the screen's size at scale 2. Its first render is complete, so the second
        // render starts from a valid previous frame.
        auto target = Bitmap::createWithPointSize(UIScreen::mainScreen()->bounds().size, 2);
        UIRenderScreenInto(*target);
        // A mark written behind the renderer's back, far from the swatch: it
        // survives a partial frame and is painted over by a full one.
        target->data()[0] = 0x12;
        // Only the swatch's content changes here. setNeedsDisplay marks the swatch for the next
        // frame.
        swatch->color = UIColor::blueColor();
        swatch->setNeedsDisplay();
        c.alsoDo(*holder, *swatch, *target);
        UIRenderScreenInto(*target);

        bool markSurvived = target->data()[0] == 0x12;
        EXPECT_EQ(markSurvived, !c.redrawsEverything);
        // The planted byte is cleared in both bitmaps, so the comparison ignores that one channel
        // whichever way the second frame went.
        target->data()[0] = 0;
        auto fresh = UIRenderScreen(2);
        fresh->data()[0] = 0;
        EXPECT_EQ(differingPixels(*target, *fresh), 0);
        // The new colour shows (part faded in the animating case).
        BitmapPixel shown
            = BitmapTestAccess::pixelAtPoint(*target, swatch->convertPointToView(CGPointMake(15, 10), nullptr));
        EXPECT_TRUE(shown.blue > 200 && shown.red < 100 && shown.green < 100) << int(shown.red) << "," << int(shown.blue);
        window->setHidden(true);
        // Hiding the window and running 2 seconds lets the 1-second animation in the animating
        // case end before the next case builds a new window.
        NSRunLoop::mainRunLoop().advance(2);
    }
}

// The screen drawn afresh, without anything kept between frames.
std::shared_ptr<Bitmap> drawnAfresh()
{
    // The bypass is switched off again right away, so later frames keep using kept pictures.
    UIRenderBypassKeptPictures(true);
    auto bitmap = UIRenderScreen(2);
    UIRenderBypassKeptPictures(false);
    return bitmap;
}

// The largest difference of one channel between two renders.
int largestDifference(const Bitmap& a, const Bitmap& b)
{
    int largest = 0;
    for (int y = 0; y < a.pixelHeight(); ++y)
        for (int x = 0; x < a.pixelWidth(); ++x) {
            // Compares red, green, blue and alpha separately and keeps the single largest absolute
            // difference. As with differingPixels, the first bitmap's size is used for both.
            BitmapPixel p = a.pixelAt(x, y), q = b.pixelAt(x, y);
            for (auto [u, v] : { std::pair { p.red, q.red }, { p.green, q.green }, { p.blue, q.blue }, { p.alpha, q.alpha } })
                largest = std::max(largest, std::abs(int(u) - int(v)));
        }
    return largest;
}

// A scroll view's content is kept between frames and moved when it scrolls;
// rows that change, move, come or go are drawn again. Frame after frame, the
// screen must be what drawing it afresh gives: exactly, over the scroll
// view's own opaque background, and within a rounding step over a clear one
// (its content is then laid over the window's as one picture).
TEST_F(ScreenRenderTest, KeptScrollContentMatchesAFreshRenderFrameAfterFrame)
{
    struct Step {
        const char* name;
        std::function<void(UIScrollView&, std::vector<std::shared_ptr<UIView>>&)> apply;
        // Each step must raise the reuse counter by exactly one if this is true, and leave it
        // unchanged otherwise.
        bool reused; // drawn from the kept picture
    };
    // Returns the row's first subview as a label. Only rows built in the loop below are passed in,
    // and those have a label as their only subview.
    auto label = [](UIView& row) { return std::dynamic_pointer_cast<UILabel>(row.subviews().front()); };
    // The steps run in order on one scroll view, each starting from the state the previous one
    // left. The frames that must not reuse the kept picture follow a reordering of rows, an offset
    // of 60.25 points (120.5 pixels at scale 2), the following move back to whole pixels, and a
    // jump from 84.5 to 900, farther than the view's 400-point height.
    const Step steps[] = {
        { "scroll down", [](UIScrollView& s, auto&) { s.setContentOffset(CGPointMake(0, 12)); }, true },
        { "scroll down again", [](UIScrollView& s, auto&) { s.setContentOffset(CGPointMake(0, 24)); }, true },
        { "scroll back up", [](UIScrollView& s, auto&) { s.setContentOffset(CGPointMake(0, 6)); }, true },
        { "a row's text changes", [&](UIScrollView&, auto& rows) { label(*rows[2])->setText("Changed text"); }, true },
        { "a row moves", [](UIScrollView&, auto& rows) { rows[3]->setFrame(CGRectMake(40, 170, 200, 40)); }, true },
        { "a row is added",
            [](UIScrollView& s, auto& rows) {
                rows.push_back(colored(CGRectMake(10, 100, 120, 30), UIColor::orangeColor()));
                s.addSubview(rows.back());
            },
            true },
        { "a row is removed", [](UIScrollView&, auto& rows) { rows[1]->removeFromSuperview(); }, true },
        { "a row is hidden while scrolling",
            [](UIScrollView& s, auto& rows) {
                rows[4]->setHidden(true);
                s.setContentOffset(CGPointMake(0, 60));
            },
            true },
        { "rows change places", [](UIScrollView& s, auto& rows) { s.bringSubviewToFront(rows[5].get()); }, false },
        { "a fraction of a pixel", [](UIScrollView& s, auto&) { s.setContentOffset(CGPointMake(0, 60.25)); }, false },
        { "whole pixels again", [](UIScrollView& s, auto&) { s.setContentOffset(CGPointMake(0, 72.5)); }, false },
        { "sideways", [](UIScrollView& s, auto&) { s.setContentOffset(CGPointMake(8, 72.5)); }, true },
        { "a row animates",
            [](UIScrollView& s, auto& rows) {
                // Advancing half of the 1-second animation leaves it running, so this frame and
                // the next one both have a row in flight.
                UIView::animateWithDuration(1, [&] { rows[6]->setAlpha(0.3); }, nullptr);
                NSRunLoop::mainRunLoop().advance(0.5);
                s.setContentOffset(CGPointMake(8, 84.5));
            },
            true },
        { "the animation goes on", [](UIScrollView&, auto&) { NSRunLoop::mainRunLoop().advance(0.25); }, true },
        { "a jump further than the bounds", [](UIScrollView& s, auto&) { s.setContentOffset(CGPointMake(0, 900)); }, false },
        { "the indicators show", [](UIScrollView& s, auto&) { s.flashScrollIndicators(); }, true },
    };
    for (bool opaque : { true, false }) {
        SCOPED_TRACE(opaque ? "opaque background" : "clear background");
        auto window = makeWindow();
        window->setBackgroundColor(UIColor::colorWithRed(0.2, 0.4, 0.6, 1));
        auto scroll = std::make_shared<UIScrollView>(CGRectMake(10, 20, 300, 400));
        scroll->setBackgroundColor(opaque ? UIColor::whiteColor() : UIColor::clearColor());
        scroll->setContentSize(CGSizeMake(400, 2000));
        window->addSubview(scroll);
        std::vector<std::shared_ptr<UIView>> rows;
        for (int i = 0; i < 40; ++i) {
            // Rows are 44 points high at 50-point spacing. Their grey alternates with parity, and
            // every third row, where i is divisible by 3, has alpha 0.6, so translucent rows are
            // part of the kept picture.
            auto row = colored(CGRectMake(0, 50.0 * i, 300, 44), UIColor::colorWithWhite(i % 2 ? 0.9 : 0.8, i % 3 ? 1 : 0.6));
            auto text = std::make_shared<UILabel>(CGRectMake(8, 6, 280, 30));
            text->setText("Row number " + std::to_string(i));
            text->setBackgroundColor(UIColor::clearColor());
            row->addSubview(text);
            scroll->addSubview(row);
            rows.push_back(row);
        }
        auto target = Bitmap::createWithPointSize(UIScreen::mainScreen()->bounds().size, 2);
        // The first frame fills the target completely. Every step afterwards draws into the same
        // bitmap.
        UIRenderScreenInto(*target);
        for (const Step& step : steps) {
            SCOPED_TRACE(step.name);
            // The counter is cumulative, so only its change across this one frame is checked.
            const auto before = UIRenderScrollPictureStats();
            step.apply(*scroll, rows);
            // Layout is brought up to date before each frame is drawn into the kept target.
            window->layoutIfNeeded();
            UIRenderScreenInto(*target);
            EXPECT_EQ(UIRenderScrollPictureStats().reused - before.reused, step.reused ? 1u : 0u);
            auto fresh = drawnAfresh();
            // Over the opaque background the result must match exactly. Over the clear one, the
            // kept picture is blended with the window as a single layer, so channel values may
            // differ by 1.
            if (opaque)
                EXPECT_EQ(differingPixels(*target, *fresh), 0);
            else
                EXPECT_LE(largestDifference(*target, *fresh), 1);
        }
        window->setHidden(true);
        NSRunLoop::mainRunLoop().advance(2);
    }
}

} // namespace
