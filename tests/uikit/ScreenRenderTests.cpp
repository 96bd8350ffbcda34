#include "UIKitTestSupport.h"

#include "Platform/UIKit/UIGraphics.h"
#include "Platform/UIKit/UIRenderer.h"

#include <optional>

namespace {

class ScreenRenderTest : public UIKitTest { };

BitmapPixel rgb(int r, int g, int b) { return { std::uint8_t(r), std::uint8_t(g), std::uint8_t(b), 255 }; }

// Channels within a rounding step of each other.
::testing::AssertionResult near(BitmapPixel actual, BitmapPixel expected)
{
    auto close = [](int a, int b) { return std::abs(a - b) <= 2; };
    if (close(actual.red, expected.red) && close(actual.green, expected.green) && close(actual.blue, expected.blue)
        && close(actual.alpha, expected.alpha))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got rgba(" << int(actual.red) << "," << int(actual.green) << ","
                                         << int(actual.blue) << "," << int(actual.alpha) << ")";
}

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

    auto screen = UIRenderScreen(2);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->pixelWidth(), 640);
    EXPECT_EQ(screen->pixelHeight(), 960);
    EXPECT_TRUE(near(screen->pixelAtPoint({ 50, 50 }), rgb(128, 0, 0))) << "red under half black";
    EXPECT_TRUE(near(screen->pixelAtPoint({ 225, 25 }), rgb(0, 0, 255)));
    EXPECT_TRUE(near(screen->pixelAtPoint({ 150, 300 }), rgb(0, 0, 0)));
    overlay->setHidden(true);
    screen = UIRenderScreen(1);
    EXPECT_TRUE(near(screen->pixelAtPoint({ 50, 50 }), rgb(255, 0, 0)));
}

TEST_F(ScreenRenderTest, ClippingCornersAlphaTransformAndMask)
{
    auto window = makeWindow();
    window->setBackgroundColor(UIColor::whiteColor());

    auto clipper = colored(CGRectMake(0, 0, 100, 100), UIColor::clearColor());
    clipper->setClipsToBounds(true);
    clipper->addSubview(colored(CGRectMake(50, 50, 100, 100), UIColor::greenColor()));
    window->addSubview(clipper);

    auto rounded = colored(CGRectMake(0, 200, 100, 100), UIColor::blackColor());
    rounded->layer()->setCornerRadius(30);
    window->addSubview(rounded);

    // Opacity applies to the group: overlapping children do not show through each other.
    auto faded = colored(CGRectMake(200, 0, 100, 100), UIColor::clearColor());
    faded->setAlpha(0.5);
    faded->addSubview(colored(CGRectMake(0, 0, 100, 100), UIColor::blackColor()));
    faded->addSubview(colored(CGRectMake(0, 0, 100, 100), UIColor::blackColor()));
    window->addSubview(faded);

    auto scaled = colored(CGRectMake(200, 200, 20, 20), UIColor::blueColor());
    scaled->setTransform(CGAffineTransformMakeScale(3, 3)); // covers 180...240
    window->addSubview(scaled);

    auto masked = colored(CGRectMake(0, 380, 100, 100), UIColor::redColor());
    auto mask = CALayer::layer();
    mask->setFrame(CGRectMake(0, 0, 50, 100));
    mask->setBackgroundColor(UIColor::blackColor());
    masked->layer()->setMask(mask);
    masked->layer()->setBorderWidth(4);
    masked->layer()->setBorderColor(UIColor::blueColor());
    window->addSubview(masked);

    auto hidden = colored(CGRectMake(150, 150, 20, 20), UIColor::redColor());
    hidden->setHidden(true);
    window->addSubview(hidden);

    auto screen = UIRenderScreen(1);
    EXPECT_TRUE(near(screen->pixelAtPoint({ 75, 75 }), rgb(0, 255, 0)));
    EXPECT_TRUE(near(screen->pixelAtPoint({ 120, 75 }), rgb(255, 255, 255))) << "clipped away";
    EXPECT_TRUE(near(screen->pixelAtPoint({ 2, 202 }), rgb(255, 255, 255))) << "rounded corner";
    EXPECT_TRUE(near(screen->pixelAtPoint({ 50, 250 }), rgb(0, 0, 0)));
    EXPECT_TRUE(near(screen->pixelAtPoint({ 250, 50 }), rgb(128, 128, 128)));
    EXPECT_TRUE(near(screen->pixelAtPoint({ 185, 235 }), rgb(0, 0, 255)));
    EXPECT_TRUE(near(screen->pixelAtPoint({ 20, 430 }), rgb(255, 0, 0)));
    EXPECT_TRUE(near(screen->pixelAtPoint({ 1, 430 }), rgb(0, 0, 255))) << "border over the content";
    EXPECT_TRUE(near(screen->pixelAtPoint({ 80, 430 }), rgb(255, 255, 255))) << "masked out";
    EXPECT_TRUE(near(screen->pixelAtPoint({ 160, 160 }), rgb(255, 255, 255)));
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
    loop().advance(0.5);
    auto screen = UIRenderScreen(1);
    EXPECT_TRUE(near(screen->pixelAtPoint({ 125, 125 }), rgb(255, 0, 0)));
    EXPECT_TRUE(near(screen->pixelAtPoint({ 225, 125 }), rgb(255, 255, 255)));

    auto capture = Bitmap::createWithPointSize(holder->bounds().size, 2);
    RenderContext context(*capture);
    holder->renderInContext(context);
    EXPECT_TRUE(near(capture->pixelAtPoint({ 225, 25 }), rgb(255, 0, 0)));
    EXPECT_TRUE(near(capture->pixelAtPoint({ 125, 25 }), rgb(255, 255, 255)));
}

TEST_F(ScreenRenderTest, CrossDissolveFadesTheOldContentOverTheNew)
{
    auto window = makeWindow();
    auto panel = colored(CGRectMake(0, 0, 100, 100), UIColor::redColor());
    window->addSubview(panel);
    std::optional<bool> done;
    UIView::transitionWithView(panel, 1.0, UIViewAnimationOptionTransitionCrossDissolve | UIViewAnimationOptionCurveLinear,
        [&] { panel->setBackgroundColor(UIColor::blueColor()); }, [&](bool finished) { done = finished; });
    EXPECT_EQ(panel->backgroundColor(), UIColor::blueColor());
    EXPECT_TRUE(near(UIRenderScreen(1)->pixelAtPoint({ 50, 50 }), rgb(255, 0, 0)));
    loop().advance(0.5);
    EXPECT_TRUE(near(UIRenderScreen(1)->pixelAtPoint({ 50, 50 }), rgb(128, 0, 128)));
    loop().advance(0.5);
    ASSERT_TRUE(done);
    EXPECT_TRUE(*done);
    EXPECT_TRUE(near(UIRenderScreen(1)->pixelAtPoint({ 50, 50 }), rgb(0, 0, 255)));
    EXPECT_TRUE(panel->layer()->sublayers().empty()) << "the old picture is gone";
}

class CustomDrawing : public UIView {
public:
    using UIView::UIView;
    int draws = 0;
    bool overridesDrawRect() const override { return true; }
    void drawRect(CGRect rect) override
    {
        ++draws;
        RenderContext* context = UIGraphicsGetCurrentContext();
        ASSERT_TRUE(context);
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
    EXPECT_TRUE(near(screen->pixelAtPoint({ 110, 120 }), rgb(0, 255, 0)));
    EXPECT_TRUE(near(screen->pixelAtPoint({ 130, 120 }), rgb(0, 0, 0)));
    EXPECT_FALSE(UIGraphicsGetCurrentContext()) << "the drawing context is popped again";
}

} // namespace
