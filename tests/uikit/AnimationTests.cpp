/*
 * Checks the animation layer against the run loop's manual clock. Each test builds views, starts
 * UIView block animations or explicit CABasicAnimation objects, then steps time with
 * loop().advance and compares the model value, the layer's presentationState and when completion
 * handlers run. The AnimationTest fixture supplies makeView, now() and loop(); Stop records what a
 * completion reported and how long after the start it ran. Cases use the linear curve unless they
 * name another, so most expected numbers can be worked out by hand from the durations and the
 * advances.
 */
#include "UIKitTestSupport.h"

#include "Platform/UIKit/CAAnimation.h"
#include "Platform/UIKit/CALayer.h"

#include <optional>

namespace {

class AnimationTest : public UIKitTest { };

// What a completion handler saw: the finished flag it was passed, and the clock time since the
// test's start when it ran.
struct Stop {
    bool finished;
    double at;
};

TEST(TimingFunctionTest, NamedCurvesMatchThePlatformBeziers)
{
    struct Case {
        const char* name;
        double at25, at50, at75;
    };
    // Each named curve is sampled at a quarter, a half and three quarters of its time; ease-in and
    // ease-out mirror each other, so 0.093465 and 0.906535 sum to 1.
    const Case cases[] = {
        { kCAMediaTimingFunctionLinear, 0.25, 0.5, 0.75 },
        { kCAMediaTimingFunctionEaseIn, 0.093465, 0.315357, 0.621862 },
        { kCAMediaTimingFunctionEaseOut, 0.378138, 0.684643, 0.906535 },
        { kCAMediaTimingFunctionEaseInEaseOut, 0.129162, 0.5, 0.870838 },
        { kCAMediaTimingFunctionDefault, 0.408511, 0.802403, 0.960459 },
    };
    for (auto& c : cases) {
        auto f = CAMediaTimingFunction::functionWithName(c.name);
        SCOPED_TRACE(c.name);
        // Both ends are compared exactly, not near: every curve has to pass through (0,0) and
        // (1,1) with no rounding.
        EXPECT_EQ(f.solve(0), 0);
        EXPECT_EQ(f.solve(1), 1);
        EXPECT_NEAR(f.solve(0.25), c.at25, 1e-5);
        EXPECT_NEAR(f.solve(0.5), c.at50, 1e-5);
        EXPECT_NEAR(f.solve(0.75), c.at75, 1e-5);
    }
}

TEST_F(AnimationTest, ModelChangesAtOncePresentationFollowsTheClock)
{
    auto view = makeView(0, 0, 100, 100);
    std::optional<Stop> stop;
    double start = now();
    UIView::animateWithDuration(1.0, 0, UIViewAnimationOptionCurveLinear,
        [&] {
            view->setCenter(CGPointMake(150, 50));
            view->setAlpha(0.5);
        },
        [&](bool finished) { stop = Stop { finished, now() - start }; });

    // The model takes the new values inside the block, before any time passes, while the
    // presentation still shows the old position of 50.
    EXPECT_POINT_NEAR(view->center(), 150, 50);
    EXPECT_EQ(view->alpha(), 0.5);
    EXPECT_POINT_NEAR(view->layer()->presentationState().position, 50, 50);

    loop().advance(0.25);
    // A quarter of the way along the linear curve: x = 50 + 0.25 * (150 - 50) = 75, and opacity =
    // 1 + 0.25 * (0.5 - 1) = 0.875.
    EXPECT_POINT_NEAR(view->layer()->presentationState().position, 75, 50);
    EXPECT_NEAR(view->layer()->presentationState().opacity, 0.875, 1e-6);
    EXPECT_FALSE(stop);

    loop().advance(0.75);
    ASSERT_TRUE(stop);
    EXPECT_TRUE(stop->finished);
    // The completion runs on the turn that reaches the one-second end, so its time is 1.0 and not
    // later.
    EXPECT_NEAR(stop->at, 1.0, 1e-6);
    EXPECT_POINT_NEAR(view->layer()->presentationState().position, 150, 50);
    // A finished animation leaves the layer, so the presentation falls back to the model value.
    EXPECT_FALSE(view->layer()->hasAnimations());
}

TEST_F(AnimationTest, FrameChangeAnimatesPositionAndBoundsAndEasesByOption)
{
    auto view = makeView(0, 0, 100, 100);
    UIView::animateWithDuration(1.0, 0, UIViewAnimationOptionCurveEaseIn,
        [&] { view->setFrame(CGRectMake(100, 0, 200, 100)); }, nullptr);
    loop().advance(0.5);
    double eased = CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseIn).solve(0.5);
    CALayerState shown = view->layer()->presentationState();
    // setFrame is animated as a position and a bounds change on one ease-in curve: the origin
    // moves 0 to 100 and the width grows 100 to 200, each by the same eased fraction at half time.
    EXPECT_NEAR(shown.frame().origin.x, 100 * eased, 1e-6);
    EXPECT_NEAR(shown.frame().size.width, 100 + 100 * eased, 1e-6);
    EXPECT_RECT_NEAR(view->frame(), 100, 0, 200, 100);
}

TEST_F(AnimationTest, InterruptionReportsUnfinishedAndStartsFromOldModelOrScreen)
{
    struct Case {
        UIViewAnimationOptions options;
        double startAlpha; // what the second animation starts from
    };
    // The first animation fades alpha 1 to 0 linearly and is interrupted at 0.3 s, when the screen
    // shows 0.7. Without BeginFromCurrentState the second starts from the model value the first
    // had set, 0; with it, it starts from the 0.7 on screen.
    const Case cases[] = {
        { UIViewAnimationOptionCurveLinear, 0.0 }, // the value before the change
        { UIViewAnimationOptionCurveLinear | UIViewAnimationOptionBeginFromCurrentState, 0.7 },
    };
    for (auto& c : cases) {
        // Each case restarts the manual clock so that now() and the advances begin again from the
        // same time.
        resetTestRunLoop();
        auto view = makeView(0, 0, 10, 10);
        double start = now();
        std::vector<Stop> stops;
        UIView::animateWithDuration(1.0, 0, UIViewAnimationOptionCurveLinear, [&] { view->setAlpha(0); },
            [&](bool finished) { stops.push_back({ finished, now() - start }); });
        loop().advance(0.3);
        UIView::animateWithDuration(1.0, 0, c.options, [&] { view->setAlpha(1); },
            [&](bool finished) { stops.push_back({ finished, now() - start }); });
        EXPECT_TRUE(stops.empty()) << "the interrupted completion runs on a later turn, not inside the block";
        EXPECT_NEAR(view->layer()->presentationState().opacity, c.startAlpha, 1e-6);
        // An advance of zero runs one turn without moving the clock; that is where the interrupted
        // completion is delivered, with finished false at 0.3 s.
        loop().advance(0);
        ASSERT_EQ(stops.size(), 1u);
        EXPECT_FALSE(stops[0].finished);
        EXPECT_NEAR(stops[0].at, 0.3, 1e-6);
        loop().advance(1.0);
        ASSERT_EQ(stops.size(), 2u);
        EXPECT_TRUE(stops[1].finished);
        // The second animation starts at 0.3 s and lasts one second, so it ends at 1.3.
        EXPECT_NEAR(stops[1].at, 1.3, 1e-6);
    }
}

TEST_F(AnimationTest, CompletionWaitsForEveryAnimationOfItsBlock)
{
    auto a = makeView(0, 0, 10, 10);
    auto b = makeView(0, 0, 10, 10);
    int calls = 0;
    bool result = true;
    UIView::animateWithDuration(1.0, [&] {
        a->setAlpha(0);
        b->setAlpha(0);
    }, [&](bool finished) {
        ++calls;
        result = finished;
    });
    // Both fades started together; halfway through, b alone is taken over by a 0.2 s animation.
    loop().advance(0.5);
    // One of the two is interrupted: the block did not finish.
    UIView::animateWithDuration(0.2, [&] { b->setAlpha(1); });
    loop().advance(0.1);
    // At 0.6 s, a's animation still has 0.4 s to run, so the shared completion waits.
    EXPECT_EQ(calls, 0);
    loop().advance(0.5);
    EXPECT_EQ(calls, 1);
    // It runs once, when a ends at 1.0 s, and reports false because b's part of the block was
    // interrupted.
    EXPECT_FALSE(result);
}

TEST_F(AnimationTest, NothingToAnimateCompletesFinishedOnTheNextTurn)
{
    auto view = makeView(0, 0, 10, 10);
    std::optional<bool> finished;
    // Setting alpha to the 1 it already has gives nothing to animate, yet the completion still
    // waits for a later turn of the loop.
    UIView::animateWithDuration(1.0, [&] { view->setAlpha(1); }, [&](bool f) { finished = f; });
    EXPECT_FALSE(finished);
    loop().drain();
    ASSERT_TRUE(finished);
    EXPECT_TRUE(*finished);
}

TEST_F(AnimationTest, RemoveAllAnimationsStopsUnfinished)
{
    auto view = makeView(0, 0, 10, 10);
    std::optional<bool> finished;
    UIView::animateWithDuration(1.0, [&] { view->setCenter(CGPointMake(100, 100)); }, [&](bool f) { finished = f; });
    loop().advance(0.2);
    view->layer()->removeAllAnimations();
    // Removing the animation shows the model position at once, and the completion is told it did
    // not finish.
    EXPECT_POINT_NEAR(view->layer()->presentationState().position, 100, 100);
    loop().drain();
    ASSERT_TRUE(finished);
    EXPECT_FALSE(*finished);
}

TEST_F(AnimationTest, DelayHoldsTheStartValueThenRuns)
{
    auto view = makeView(0, 0, 10, 10);
    double start = now();
    double doneAt = 0;
    UIView::animateWithDuration(1.0, 0.5, UIViewAnimationOptionCurveLinear, [&] { view->setAlpha(0); },
        [&](bool) { doneAt = now() - start; });
    loop().advance(0.4);
    // During the half-second delay the presentation stays at the starting opacity of 1.
    EXPECT_EQ(view->layer()->presentationState().opacity, 1);
    loop().advance(0.6);
    // After 1.0 s the animation is 0.5 s into its one-second fade, so opacity is 0.5; the
    // completion comes at 0.5 + 1.0 = 1.5 s.
    EXPECT_NEAR(view->layer()->presentationState().opacity, 0.5, 1e-6);
    loop().advance(1);
    EXPECT_NEAR(doneAt, 1.5, 1e-6);
}

TEST_F(AnimationTest, LayerSpeedScalesTheWholeSubtree)
{
    auto parent = makeView(0, 0, 100, 100);
    auto child = makeView(0, 0, 10, 10);
    parent->addSubview(child);
    // A speed of 2.5 on the parent also runs the child's time 2.5 times faster.
    parent->layer()->setSpeed(2.5);
    double start = now();
    double doneAt = 0;
    UIView::animateWithDuration(1.0, 0, UIViewAnimationOptionCurveLinear, [&] { child->setAlpha(0); },
        [&](bool finished) {
            EXPECT_TRUE(finished);
            doneAt = now() - start;
        });
    loop().advance(0.2);
    // 0.2 s on the clock is 0.5 s of layer time, halfway through the fade; the full second of
    // layer time takes 1.0 / 2.5 = 0.4 s.
    EXPECT_NEAR(child->layer()->presentationState().opacity, 0.5, 1e-6);
    loop().advance(1);
    EXPECT_NEAR(doneAt, 0.4, 1e-6);
}

TEST_F(AnimationTest, ChangingSpeedMidwayRetimesTheEnd)
{
    auto view = makeView(0, 0, 10, 10);
    double start = now();
    double doneAt = 0;
    UIView::animateWithDuration(1.0, 0, UIViewAnimationOptionCurveLinear, [&] { view->setAlpha(0); },
        [&](bool) { doneAt = now() - start; });
    loop().advance(0.5);
    // Pausing and resuming the way Core Animation wants it: freeze the
    // layer's time, then move its begin time by the pause.
    CALayer* layer = view->layer();
    // The layer's local time at the moment of the pause, here 0.5 s into the fade.
    double paused = layer->localTime();
    layer->setSpeed(0);
    layer->setTimeOffset(paused);
    loop().advance(5);
    EXPECT_EQ(doneAt, 0);
    EXPECT_NEAR(layer->presentationState().opacity, 0.5, 1e-6);
    layer->setSpeed(1);
    layer->setTimeOffset(0);
    layer->setBeginTime(0);
    // The begin time is first cleared so that localTime() is read without the old offset, then
    // moved back by the paused amount, so the fade picks up at 0.5 after the five-second pause.
    layer->setBeginTime(layer->localTime() - paused);
    loop().advance(0.25);
    EXPECT_NEAR(layer->presentationState().opacity, 0.25, 1e-6);
    loop().advance(0.25);
    // 0.5 s before the pause, 5 s paused and 0.5 s after it make the 6.0 s at which the fade
    // completes.
    EXPECT_NEAR(doneAt, 6.0, 1e-6);
}

TEST_F(AnimationTest, NestedBlocksInheritDurationUnlessOverridden)
{
    auto a = makeView(0, 0, 10, 10);
    auto b = makeView(0, 0, 10, 10);
    double start = now();
    double innerAt = 0, overriddenAt = 0;
    UIView::animateWithDuration(2.0, [&] {
        UIView::animateWithDuration(0.5, [&] { a->setAlpha(0); }, [&](bool) { innerAt = now() - start; });
        UIView::animateWithDuration(0.5, 0, UIViewAnimationOptionOverrideInheritedDuration, [&] { b->setAlpha(0); },
            [&](bool) { overriddenAt = now() - start; });
    });
    loop().advance(3);
    // Blocks nested in an animation block take the outer block's 2.0 s, not their own 0.5 s,
    // unless they set OverrideInheritedDuration.
    EXPECT_NEAR(innerAt, 2.0, 1e-6);
    EXPECT_NEAR(overriddenAt, 0.5, 1e-6);
}

TEST_F(AnimationTest, DisabledAnimationsAndPerformWithoutAnimationChangeAtOnce)
{
    auto view = makeView(0, 0, 10, 10);
    UIView::animateWithDuration(1.0, [&] {
        // performWithoutAnimation wins over the animation block around it, so the alpha change
        // adds no animation.
        UIView::performWithoutAnimation([&] { view->setAlpha(0.2); });
    });
    EXPECT_FALSE(view->layer()->hasAnimations());
    UIView::setAnimationsEnabled(false);
    bool done = false;
    // With animations turned off the change applies at once, yet the completion still runs on a
    // later turn and reports finished.
    UIView::animateWithDuration(1.0, [&] { view->setAlpha(0.8); }, [&](bool f) { done = f; });
    EXPECT_FALSE(view->layer()->hasAnimations());
    EXPECT_EQ(view->layer()->presentationState().opacity, 0.8);
    loop().drain();
    EXPECT_TRUE(done);
}

TEST_F(AnimationTest, RepeatingAutoreversingAnimationSwingsAndNeverCompletes)
{
    auto view = makeView(0, 0, 10, 10);
    bool completed = false;
    UIView::animateWithDuration(1.0, 0,
        UIViewAnimationOptionCurveLinear | UIViewAnimationOptionRepeat | UIViewAnimationOptionAutoreverse,
        [&] { view->setAlpha(0); }, [&](bool) { completed = true; });
    loop().advance(0.25);
    // A quarter of the forward pass takes opacity from 1 to 0.75; at 1.25 s it is a quarter of the
    // way back from 0, so 0.25. A repeating animation never calls its completion.
    EXPECT_NEAR(view->layer()->presentationState().opacity, 0.75, 1e-6);
    loop().advance(1.0); // 0.25 into the way back
    EXPECT_NEAR(view->layer()->presentationState().opacity, 0.25, 1e-6);
    loop().advance(100);
    EXPECT_FALSE(completed);
}

// Counts animationDidStart calls and keeps the finished flag of each animationDidStop call, in
// order.
class RecordingDelegate : public CAAnimationDelegate {
public:
    std::vector<bool> stops;
    int starts = 0;
    void animationDidStart(CAAnimation*) override { ++starts; }
    void animationDidStop(CAAnimation*, bool finished) override { stops.push_back(finished); }
};

TEST_F(AnimationTest, BasicAnimationOfTransformScaleHeldForwards)
{
    auto view = makeView(0, 0, 100, 100);
    auto delegate = std::make_shared<RecordingDelegate>();
    auto pulse = CABasicAnimation::animationWithKeyPath("transform.scale");
    pulse->setFromValue(1.0);
    pulse->setToValue(2.0);
    pulse->setDuration(0.5);
    pulse->setFillMode(kCAFillModeForwards);
    pulse->setRemovedOnCompletion(false);
    pulse->setDelegate(delegate);
    view->layer()->addAnimation(pulse, "pulse");
    // Changing the animation after addAnimation leaves the running one untouched, so it still ends
    // at 2.0 and not 9.0.
    pulse->setToValue(9.0); // the layer holds its own copy

    loop().advance(0.25);
    // A quarter second into the half-second scale from 1 to 2 gives 1.5 on the transform's a
    // entry.
    EXPECT_NEAR(view->layer()->presentationState().transform.a, 1.5, 1e-6);
    EXPECT_EQ(delegate->starts, 1);
    loop().advance(1);
    EXPECT_NEAR(view->layer()->presentationState().transform.d, 2.0, 1e-9);
    // Fill mode forwards keeps the end scale on screen while the view's own transform stays the
    // identity.
    EXPECT_TRUE(CGAffineTransformIsIdentity(view->transform()));
    EXPECT_EQ(delegate->stops, std::vector<bool>({ true }));
    ASSERT_TRUE(view->layer()->animationForKey("pulse"));
    view->layer()->removeAnimationForKey("pulse");
    loop().drain();
    EXPECT_EQ(delegate->stops, std::vector<bool>({ true })) << "a stopped animation is not reported twice";
    // Once the held animation is removed, the presentation falls back to the model's scale of 1.
    EXPECT_NEAR(view->layer()->presentationState().transform.a, 1.0, 1e-9);
}

TEST_F(AnimationTest, PositionXByValueAndRepeatCount)
{
    auto view = makeView(0, 0, 100, 100);
    // The view's position x is 50, the centre of its 100-point frame, and byValue moves it 10
    // points from there.
    auto nudge = CABasicAnimation::animationWithKeyPath("position.x");
    nudge->setByValue(10.0);
    nudge->setDuration(0.2);
    nudge->setRepeatCount(2);
    view->layer()->addAnimation(nudge, "");
    loop().advance(0.1);
    // Halfway through each 0.2 s pass it shows 55: at 0.1 s in the first pass and at 0.3 s in the
    // second.
    EXPECT_NEAR(view->layer()->presentationState().position.x, 55, 1e-5);
    loop().advance(0.2);
    EXPECT_NEAR(view->layer()->presentationState().position.x, 55, 1e-5);
    loop().advance(0.2);
    // After two passes, at 0.5 s, the animation is gone and x is back at 50.
    EXPECT_NEAR(view->layer()->presentationState().position.x, 50, 1e-5);
    EXPECT_FALSE(view->layer()->hasAnimations());
}

TEST_F(AnimationTest, MaskSlidesOnTheMaskedLayersTimeAndHoldsUntilRemoved)
{
    auto button = makeView(0, 0, 80, 40);
    auto mask = CALayer::layer();
    // The mask's frame puts its position x at 80 + 80 / 2 = 120, the animation's from value.
    mask->setFrame(CGRectMake(80, 0, 80, 40));
    button->layer()->setMask(mask);
    // The mask runs on its masked layer's speed of 2, so 0.05 s on the clock is 0.1 s of mask
    // time, halfway: 120 - 80 / 2 = 80.
    button->layer()->setSpeed(2);
    auto slide = CABasicAnimation::animationWithKeyPath("position.x");
    slide->setFromValue(120.0);
    slide->setByValue(-80.0);
    slide->setDuration(0.2);
    slide->setTimingFunction(CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionLinear));
    slide->setRemovedOnCompletion(false);
    slide->setFillMode(kCAFillModeForwards);
    mask->addAnimation(slide, "show");
    loop().advance(0.05);
    EXPECT_NEAR(mask->presentationState().position.x, 80, 1e-3);
    loop().advance(1);
    EXPECT_NEAR(mask->presentationState().position.x, 40, 1e-3);
    // The mask is held at its end value of 40 on screen while its model position stays 120.
    EXPECT_NEAR(mask->position().x, 120, 1e-9);
    mask->removeAllAnimations();
    EXPECT_NEAR(mask->presentationState().position.x, 120, 1e-9);
}

TEST_F(AnimationTest, AnimatingViewsTakeNoTouchesUnlessAllowed)
{
    auto window = makeWindow();
    auto blocked = makeView(0, 0, 100, 100);
    auto allowed = makeView(0, 200, 100, 100);
    window->addSubview(blocked);
    window->addSubview(allowed);
    UIView::animateWithDuration(1.0, [&] { blocked->setAlpha(0.5); });
    UIView::animateWithDuration(1.0, 0, UIViewAnimationOptionAllowUserInteraction, [&] { allowed->setAlpha(0.5); },
        nullptr);
    // A point on the animating view without AllowUserInteraction hits the window behind it; once
    // the animation ends, the view takes touches again.
    EXPECT_EQ(window->hitTest(CGPointMake(50, 50), nullptr), window);
    EXPECT_EQ(window->hitTest(CGPointMake(50, 250), nullptr), allowed);
    loop().advance(1);
    EXPECT_EQ(window->hitTest(CGPointMake(50, 50), nullptr), blocked);
}

TEST_F(AnimationTest, TransformAnimationInterpolatesRotationTheShortWay)
{
    auto view = makeView(0, 0, 100, 100);
    view->setTransform(CGAffineTransformMakeRotation(0.1));
    UIView::animateWithDuration(1.0, 0, UIViewAnimationOptionCurveLinear,
        [&] { view->setTransform(CGAffineTransformScale(CGAffineTransformMakeRotation(-0.3), 2, 2)); }, nullptr);
    loop().advance(0.5);
    // Halfway, the angle goes from 0.1 to -0.3 through -0.1 and the scale from 1 to 2 through 1.5.
    CAAffineDecomposition d = CAAffineDecompose(view->layer()->presentationState().transform);
    EXPECT_NEAR(d.angle, -0.1, 1e-6);
    EXPECT_NEAR(d.sx, 1.5, 1e-6);
    EXPECT_NEAR(d.sy, 1.5, 1e-6);
}

} // namespace

namespace {

TEST(AnimationResetTest, ResettingTheApplicationFreesViewsHeldByUnfinishedCompletions)
{
    std::weak_ptr<UIView> weak;
    {
        auto view = makeView(0, 0, 10, 10);
        weak = view;
        // The completion holds the view, the view's layer holds the animation.
        UIView::animateWithDuration(10, [view] { view->setAlpha(0); }, [view](bool) { view->setAlpha(1); });
    }
    EXPECT_FALSE(weak.expired());
    // Resetting the application drops the unfinished animation with its completion, and with it
    // the last owner of the view.
    UIApplication::resetSharedApplication();
    EXPECT_TRUE(weak.expired());
}

} // namespace
