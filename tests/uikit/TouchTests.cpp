/*
 * Tests how the application routes finger touches and scroll-wheel turns to views, how gesture
 * recognizers move through their states, and how controls turn a finger's path into control
 * events. Time comes from the manual run-loop clock, so each test drives the shared application's
 * touchBegan, touchMoved and touchEnded by hand and advances the loop between steps. TouchTest
 * gives every test a window holding a 320x480 logging view. attach hooks a recognizer to a view
 * and records each of its actions as "state@seconds". ControlTest adds a control and logs every
 * control event it sends.
 */
#include "UIKitTestSupport.h"

#include "Platform/UIKit/UIControl.h"
#include "Platform/UIKit/UIEvent.h"
#include "Platform/UIKit/UILongPressGestureRecognizer.h"
#include "Platform/UIKit/UIPanGestureRecognizer.h"
#include "Platform/UIKit/UISwipeGestureRecognizer.h"
#include "Platform/UIKit/UITapGestureRecognizer.h"
#include "Platform/UIKit/UITouch.h"

#include <cmath>

namespace {

using State = UIGestureRecognizerState;

// Turns a state into the word used in the action logs. The switch has no default, so "?" is
// returned only for a value outside the listed states.
const char* name(State s)
{
    switch (s) {
    case State::Possible:
        return "possible";
    case State::Began:
        return "began";
    case State::Changed:
        return "changed";
    case State::Ended:
        return "ended";
    case State::Cancelled:
        return "cancelled";
    case State::Failed:
        return "failed";
    }
    return "?";
}

// A view that logs the touches it is handed.
class TouchLogView : public UIView {
public:
    using UIView::UIView;
    // Entries are appended in delivery order, and tests compare the whole vector, so an extra or
    // missing phase fails a test.
    std::vector<std::string> log;
    void touchesBegan(const UITouchSet&, UIEvent*) override { log.push_back("began"); }
    void touchesMoved(const UITouchSet&, UIEvent*) override { log.push_back("moved"); }
    void touchesEnded(const UITouchSet&, UIEvent*) override { log.push_back("ended"); }
    void touchesCancelled(const UITouchSet&, UIEvent*) override { log.push_back("cancelled"); }
};

// A view that logs the scroll wheel turns it takes, where, and how far.
class WheelLogView : public UIView {
public:
    using UIView::UIView;
    // Each pair holds the pointer location in this view's own coordinates and the scroll delta, in
    // the order the turns arrived.
    std::vector<std::pair<CGPoint, CGPoint>> turns;
    void scrollWheel(UIEvent* event) override
    {
        // An ASSERT inside a void method returns from scrollWheel on failure, so an event of the
        // wrong type is reported and never logged.
        ASSERT_EQ(event->type(), UIEventType::Scroll);
        turns.emplace_back(event->locationInView(this), event->scrollDelta());
    }
};

class TouchTest : public UIKitTest {
public:
    void SetUp() override
    {
        UIKitTest::SetUp();
        window = makeWindow();
        // The logging view fills the 320x480 area from the origin, so any touch that no later
        // subview covers lands on it.
        view = std::make_shared<TouchLogView>(CGRectMake(0, 0, 320, 480));
        window->addSubview(view);
    }

    // Records each action with the state and the time since the test began.
    template <class R>
    std::shared_ptr<R> attach(std::vector<std::string>& actions, std::shared_ptr<UIView> to = nullptr)
    {
        auto recognizer = std::make_shared<R>();
        // The start time is read when attach runs, so a stamp like "@0.10" means 0.10 s after the
        // recognizer was attached, not after the test began.
        double start = now();
        // The action captures the caller's vector by reference, so that vector must outlive every
        // action the recognizer sends.
        recognizer->addTarget(std::weak_ptr<NSObject>(), [&actions, start](UIGestureRecognizer* r) {
            char at[32];
            // Two decimals absorb the clock's rounding error; for example, 0.1 s of elapsed time
            // prints as "@0.10".
            std::snprintf(at, sizeof at, "@%.2f", NSRunLoop::mainRunLoop().now() - start);
            actions.push_back(std::string(name(r->state())) + at);
        });
        (to ? to : view)->addGestureRecognizer(recognizer);
        return recognizer;
    }

    UIApplication& app() { return *UIApplication::sharedApplication(); }

    // A finger stroke in `steps` moves over `seconds`.
    void stroke(CGPoint from, CGPoint to, double seconds, int steps)
    {
        // The returned id names this finger in later calls; tests elsewhere show that a refused
        // touch yields 0.
        auto id = app().touchBegan(from);
        for (int i = 1; i <= steps; ++i) {
            loop().advance(seconds / steps);
            double f = double(i) / steps;
            app().touchMoved(id, CGPointMake(from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f));
        }
        app().touchEnded(id, to);
    }

    std::shared_ptr<UIWindow> window;
    std::shared_ptr<TouchLogView> view;
};

TEST_F(TouchTest, TheHitViewKeepsItsTouchAndSeesEveryPhase)
{
    auto id = app().touchBegan(CGPointMake(10, 10));
    app().touchMoved(id, CGPointMake(300, 400));
    app().touchEnded(id, CGPointMake(300, 400));
    EXPECT_EQ(view->log, (std::vector<std::string> { "began", "moved", "ended" }));
    auto other = app().touchBegan(CGPointMake(10, 10));
    app().touchCancelled(other);
    EXPECT_EQ(view->log.back(), "cancelled");
    // The cancel retired this id, so the move reaches no view and the log stays at began, moved,
    // ended, began, cancelled.
    app().touchMoved(other, CGPointMake(1, 1)); // gone: ignored
    EXPECT_EQ(view->log.size(), 5u);
}

TEST_F(TouchTest, ExclusiveAndSingleTouchViewsKeepSecondFingersOut)
{
    // The exclusive view covers the top-left 100x100 corner of the plain view, so a touch at
    // (50,50) lands on it and one at (200,200) lands on the plain view.
    auto exclusive = std::make_shared<TouchLogView>(CGRectMake(0, 0, 100, 100));
    exclusive->setExclusiveTouch(true);
    window->addSubview(exclusive);
    auto first = app().touchBegan({ 50, 50 });
    // A refused touch gets id 0 and is never delivered.
    EXPECT_EQ(app().touchBegan({ 200, 200 }), 0u) << "another view while the exclusive one is touched";
    app().touchEnded(first, { 50, 50 });
    auto other = app().touchBegan({ 200, 200 });
    EXPECT_EQ(app().touchBegan({ 50, 50 }), 0u) << "the exclusive view while another is touched";
    // The application accepts this second finger, but the plain view is already touched, so the
    // logs below show it never reaches the view.
    auto second = app().touchBegan({ 210, 210 });
    app().touchEnded(second, { 210, 210 });
    app().touchEnded(other, { 200, 200 });
    EXPECT_EQ(exclusive->log, (std::vector<std::string> { "began", "ended" }));
    EXPECT_EQ(view->log, (std::vector<std::string> { "began", "ended" })) << "one touch at a time for a plain view";
}

TEST_F(TouchTest, TapCountGrowsForQuickTapsInOnePlace)
{
    std::vector<unsigned> counts;
    class CountingView : public UIView {
    public:
        using UIView::UIView;
        std::vector<unsigned>* counts;
        // Each stroke here has a single finger, so the front of the set is that touch.
        void touchesBegan(const UITouchSet& t, UIEvent*) override { counts->push_back(t.front()->tapCount()); }
    };
    auto counter = std::make_shared<CountingView>(CGRectMake(0, 0, 100, 100));
    counter->counts = &counts;
    window->addSubview(counter);
    // Each tap begins and ends at the same instant, so each wait is the full gap between taps.
    // Gaps of 0.2 s keep the count growing 1, 2, 3, and the 0.5 s gap starts it again at 1.
    for (double wait : { 0.0, 0.2, 0.2, 0.5 }) {
        loop().advance(wait);
        auto id = app().touchBegan(CGPointMake(50, 50));
        app().touchEnded(id, CGPointMake(50, 50));
    }
    EXPECT_EQ(counts, (std::vector<unsigned> { 1, 2, 3, 1 }));
}

TEST_F(TouchTest, TouchesGoToTheTopmostWindowThatTakesThem)
{
    // makeWindow also makes this alert-level window key, so the next line hands key status back to
    // the normal window to show that level, not key status, picks the target.
    auto alert = makeWindow(UIWindowLevelAlert);
    auto panel = std::make_shared<TouchLogView>(CGRectMake(0, 0, 100, 100));
    alert->addSubview(panel);
    window->makeKeyWindow(); // key status does not decide where touches go
    auto id = app().touchBegan(CGPointMake(50, 50));
    app().touchEnded(id, CGPointMake(50, 50));
    EXPECT_EQ(panel->log.size(), 2u);
    EXPECT_TRUE(view->log.empty()) << "the alert window covers the screen";
    // Once the alert window refuses interaction, hit-testing falls through to the normal window
    // beneath it.
    alert->setUserInteractionEnabled(false);
    id = app().touchBegan(CGPointMake(50, 50));
    app().touchEnded(id, CGPointMake(50, 50));
    EXPECT_EQ(view->log.size(), 2u);
    app().beginIgnoringInteractionEvents();
    // While the application ignores interaction events, a new touch is refused with id 0.
    EXPECT_EQ(app().touchBegan(CGPointMake(50, 50)), 0u);
    app().endIgnoringInteractionEvents();
}

TEST_F(TouchTest, TheWheelGoesToTheViewUnderThePointerAndUpItsResponderChain)
{
    // The wheel view spans (100,200) to (250,350). The point (120,210) becomes (20,10) in its
    // coordinates, and (115,225) becomes (15,25).
    auto wheel = std::make_shared<WheelLogView>(CGRectMake(100, 200, 150, 150));
    window->addSubview(wheel);
    // (115,225) lands inside this inner view, which spans (110,220) to (160,270) in window
    // coordinates; the inner view passes the turn up to the wheel view.
    auto inner = std::make_shared<UIView>(CGRectMake(10, 20, 50, 50)); // takes no wheel itself
    wheel->addSubview(inner);
    // Unhidden, this view would cover both pointer positions used below, so hiding it proves that
    // hit-testing skips hidden views.
    auto cover = std::make_shared<UIView>(CGRectMake(100, 200, 40, 40));
    cover->setHidden(true);
    window->addSubview(cover);

    EXPECT_TRUE(app().scrollWheel(CGPointMake(120, 210), CGPointMake(0, 1)));
    EXPECT_TRUE(app().scrollWheel(CGPointMake(115, 225), CGPointMake(-0.5, -2))) << "through the inner view";
    ASSERT_EQ(wheel->turns.size(), 2u) << "a hidden view takes no wheel";
    EXPECT_EQ(wheel->turns[0].first, CGPointMake(20, 10));
    EXPECT_EQ(wheel->turns[0].second, CGPointMake(0, 1));
    EXPECT_EQ(wheel->turns[1].first, CGPointMake(15, 25));
    EXPECT_EQ(wheel->turns[1].second, CGPointMake(-0.5, -2));

    // (20,20) hits only the logging view, which has no wheel handler, yet the call still reports
    // the turn as taken.
    EXPECT_TRUE(app().scrollWheel(CGPointMake(20, 20), CGPointMake(0, 1))) << "the view behind takes and drops it";
    EXPECT_TRUE(view->log.empty()) << "a wheel is no touch";
    app().beginIgnoringInteractionEvents();
    EXPECT_FALSE(app().scrollWheel(CGPointMake(120, 210), CGPointMake(0, 1)));
    app().endIgnoringInteractionEvents();
    // A NaN delta is refused, and no turn is recorded.
    EXPECT_FALSE(app().scrollWheel(CGPointMake(120, 210), CGPointMake(0, NAN)));
    EXPECT_EQ(wheel->turns.size(), 2u);
}

TEST_F(TouchTest, RecognizerStateSequencesForEachKindOfGesture)
{
    // make builds a recognizer and attaches it, perform drives the finger, and actions lists the
    // expected "state@seconds" entries, where empty means the recognizer never fired.
    struct Case {
        const char* gesture;
        std::function<std::shared_ptr<UIGestureRecognizer>(TouchTest&, std::vector<std::string>&)> make;
        std::function<void(TouchTest&)> perform;
        std::vector<std::string> actions;
    };
    const std::vector<Case> cases = {
        { "tap", [](TouchTest& t, auto& a) { return t.attach<UITapGestureRecognizer>(a); },
            [](TouchTest& t) { t.stroke({ 10, 10 }, { 14, 13 }, 0.1, 2); }, { "ended@0.10" } },
        { "tap that drifts too far", [](TouchTest& t, auto& a) { return t.attach<UITapGestureRecognizer>(a); },
            [](TouchTest& t) { t.stroke({ 10, 10 }, { 25, 10 }, 0.1, 2); }, {} },
        { "double tap", [](TouchTest& t, auto& a) {
             auto r = t.attach<UITapGestureRecognizer>(a);
             r->setNumberOfTapsRequired(2);
             return r;
         },
            [](TouchTest& t) {
                t.stroke({ 10, 10 }, { 10, 10 }, 0.05, 1);
                t.loop().advance(0.2);
                t.stroke({ 12, 10 }, { 12, 10 }, 0.05, 1);
            },
            { "ended@0.30" } },
        { "double tap too slow", [](TouchTest& t, auto& a) {
             auto r = t.attach<UITapGestureRecognizer>(a);
             r->setNumberOfTapsRequired(2);
             return r;
         },
            [](TouchTest& t) {
                t.stroke({ 10, 10 }, { 10, 10 }, 0.05, 1);
                t.loop().advance(0.4);
                t.stroke({ 10, 10 }, { 10, 10 }, 0.05, 1);
            },
            {} },
        { "long press held", [](TouchTest& t, auto& a) { return t.attach<UILongPressGestureRecognizer>(a); },
            [](TouchTest& t) {
                auto id = t.app().touchBegan({ 100, 100 });
                // The long press begins at 0.50 while the finger is still down. The move at 0.70
                // and the lift at 0.80 then add changed and ended.
                t.loop().advance(0.7);
                t.app().touchMoved(id, { 150, 100 });
                t.loop().advance(0.1);
                t.app().touchEnded(id, { 150, 100 });
            },
            { "began@0.50", "changed@0.70", "ended@0.80" } },
        { "long press lifted early", [](TouchTest& t, auto& a) { return t.attach<UILongPressGestureRecognizer>(a); },
            [](TouchTest& t) { t.stroke({ 100, 100 }, { 100, 100 }, 0.45, 1); }, {} },
        { "long press that moves first", [](TouchTest& t, auto& a) { return t.attach<UILongPressGestureRecognizer>(a); },
            [](TouchTest& t) { t.stroke({ 100, 100 }, { 100, 111 }, 0.45, 3); }, {} },
        { "swipe right", [](TouchTest& t, auto& a) { return t.attach<UISwipeGestureRecognizer>(a); },
            [](TouchTest& t) { t.stroke({ 100, 100 }, { 180, 110 }, 0.12, 4); }, { "ended@0.09" } },
        { "swipe the wrong way", [](TouchTest& t, auto& a) { return t.attach<UISwipeGestureRecognizer>(a); },
            [](TouchTest& t) { t.stroke({ 200, 100 }, { 100, 100 }, 0.1, 4); }, {} },
        { "swipe too slow", [](TouchTest& t, auto& a) { return t.attach<UISwipeGestureRecognizer>(a); },
            [](TouchTest& t) { t.stroke({ 100, 100 }, { 180, 100 }, 0.8, 8); }, {} },
        { "swipe up", [](TouchTest& t, auto& a) {
             auto r = t.attach<UISwipeGestureRecognizer>(a);
             // With both vertical directions allowed, the first 50 pt upward move, at 0.05 s, is
             // enough.
             r->setDirection(UISwipeGestureRecognizerDirectionUp | UISwipeGestureRecognizerDirectionDown);
             return r;
         },
            [](TouchTest& t) { t.stroke({ 100, 300 }, { 100, 200 }, 0.1, 2); }, { "ended@0.05" } },
        { "pan", [](TouchTest& t, auto& a) { return t.attach<UIPanGestureRecognizer>(a); },
            [](TouchTest& t) { t.stroke({ 100, 100 }, { 100, 140 }, 0.4, 8); },
            { "began@0.10", "changed@0.15", "changed@0.20", "changed@0.25", "changed@0.30", "changed@0.35",
                "changed@0.40", "ended@0.40" } },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.gesture);
        // attach reads its start time after this reset, so each case's stamps count from its own
        // start.
        resetTestRunLoop();
        std::vector<std::string> actions;
        auto recognizer = c.make(*this, actions);
        c.perform(*this);
        // One idle second lets any pending timer fire, such as the double tap's wait or the long
        // press's delay, before the state is checked.
        loop().advance(1);
        EXPECT_EQ(actions, c.actions);
        EXPECT_EQ(recognizer->state(), State::Possible) << "back to possible once the fingers are up";
        // Removing the recognizer keeps it from seeing the next case's touches.
        view->removeGestureRecognizer(recognizer.get());
    }
}

TEST_F(TouchTest, PanReportsTranslationAndVelocity)
{
    std::vector<std::string> actions;
    auto pan = attach<UIPanGestureRecognizer>(actions);
    auto inner = makeView(100, 100, 50, 50);
    // Scaling inner by 2 halves any distance measured in its coordinates: 50 pt in the logging
    // view is 25 in inner.
    inner->setTransform(CGAffineTransformMakeScale(2, 2));
    view->addSubview(inner);
    std::vector<CGPoint> translations;
    // This second target records translation at every action; its first entry is taken when the
    // pan begins.
    pan->addTarget(std::weak_ptr<NSObject>(), [&](UIGestureRecognizer*) { translations.push_back(pan->translationInView(view.get())); });

    auto id = app().touchBegan({ 50, 50 });
    for (int i = 1; i <= 10; ++i) {
        loop().advance(0.01);
        app().touchMoved(id, { 50.0 + 5 * i, 50 });
    }
    EXPECT_EQ(pan->state(), State::Changed);
    EXPECT_POINT_NEAR(pan->translationInView(view.get()), 50, 0);
    EXPECT_POINT_NEAR(pan->translationInView(inner.get()), 25, 0);
    CGPoint v = pan->velocityInView(view.get());
    // Each move covers 5 pt in 0.01 s, which is a speed of 500 pt/s along x.
    EXPECT_NEAR(v.x, 500, 1);
    EXPECT_NEAR(v.y, 0, 1e-6);
    pan->setTranslation(CGPointZero, view.get());
    loop().advance(0.01);
    app().touchMoved(id, { 100, 60 });
    // After the reset the finger moves from (100,50) to (100,60), so the new translation is just
    // (0,10).
    EXPECT_POINT_NEAR(pan->translationInView(view.get()), 0, 10);
    // Resting before lifting: the old speed has died away.
    loop().advance(0.5);
    app().touchEnded(id, { 100, 60 });
    EXPECT_EQ(actions.back().substr(0, 5), "ended");
    // The pan began on the second move, at x=60, which is 10 pt from where the finger landed.
    EXPECT_POINT_NEAR(translations.front(), 10, 0);
}

TEST_F(TouchTest, RecognizingCancelsTheViewsTouchUnlessTold)
{
    std::vector<std::string> actions;
    auto tap = attach<UITapGestureRecognizer>(actions);
    stroke({ 10, 10 }, { 12, 10 }, 0.05, 1);
    // The tap is recognized when the finger lifts, so the view gets cancelled instead of ended.
    EXPECT_EQ(view->log, (std::vector<std::string> { "began", "moved", "cancelled" }));
    view->log.clear();
    tap->setCancelsTouchesInView(false);
    stroke({ 10, 10 }, { 12, 10 }, 0.05, 1);
    EXPECT_EQ(view->log, (std::vector<std::string> { "began", "moved", "ended" }));
    EXPECT_EQ(actions.size(), 2u);
}

TEST_F(TouchTest, AnUndecidedRecognizerHoldsTheEndBackUntilItFails)
{
    std::vector<std::string> actions;
    auto doubleTap = attach<UITapGestureRecognizer>(actions);
    doubleTap->setNumberOfTapsRequired(2);
    auto id = app().touchBegan({ 10, 10 });
    app().touchEnded(id, { 10, 10 });
    // A double tap is still possible, so the view's ended is held back rather than delivered.
    EXPECT_EQ(view->log, (std::vector<std::string> { "began" }));
    loop().advance(0.35);
    // After 0.35 s the double tap has failed, and the held ended is released to the view.
    EXPECT_EQ(view->log, (std::vector<std::string> { "began", "ended" }));
    EXPECT_TRUE(actions.empty());

    view->log.clear();
    doubleTap->setDelaysTouchesBegan(true);
    id = app().touchBegan({ 10, 10 });
    // With delaysTouchesBegan set, even began is held back while the recognizer is undecided.
    EXPECT_TRUE(view->log.empty());
    app().touchEnded(id, { 10, 10 });
    loop().advance(0.1);
    id = app().touchBegan({ 10, 10 });
    app().touchEnded(id, { 10, 10 });
    EXPECT_TRUE(view->log.empty()) << "the view never hears of a recognized double tap";
    EXPECT_EQ(actions.size(), 1u);
}

TEST_F(TouchTest, ASingleTapWaitsForTheDoubleTapToFail)
{
    // Both orders of attaching are run, which shows the failure requirement, not the order of
    // attaching, decides which recognizer goes first.
    for (bool doubleFirst : { false, true }) {
        SCOPED_TRACE(doubleFirst ? "double tap added first" : "single tap added first");
        resetTestRunLoop();
        std::vector<std::string> singles, doubles;
        std::shared_ptr<UITapGestureRecognizer> single, twice;
        if (doubleFirst)
            twice = attach<UITapGestureRecognizer>(doubles);
        single = attach<UITapGestureRecognizer>(singles);
        if (!doubleFirst)
            twice = attach<UITapGestureRecognizer>(doubles);
        twice->setNumberOfTapsRequired(2);
        single->requireGestureRecognizerToFail(twice);

        stroke({ 10, 10 }, { 10, 10 }, 0.05, 1);
        EXPECT_TRUE(singles.empty());
        loop().advance(0.35);
        // The first tap lifts at 0.05, and the single tap fires 0.35 s later at 0.40, once the
        // double tap has failed.
        EXPECT_EQ(singles, (std::vector<std::string> { "ended@0.40" }));

        singles.clear();
        loop().advance(1);
        stroke({ 10, 10 }, { 10, 10 }, 0.05, 1);
        loop().advance(0.1);
        stroke({ 10, 10 }, { 10, 10 }, 0.05, 1);
        loop().advance(1);
        EXPECT_TRUE(singles.empty());
        EXPECT_EQ(doubles.size(), 1u);
        view->removeGestureRecognizer(single.get());
        view->removeGestureRecognizer(twice.get());
    }
}

// These flags set the delegate's answers for whether a recognizer may begin, whether it receives a
// touch, and whether it may recognize alongside another.
class Simultaneous : public UIGestureRecognizerDelegate {
public:
    bool together = false;
    bool begin = true;
    bool receive = true;
    bool gestureRecognizerShouldBegin(UIGestureRecognizer*) override { return begin; }
    bool gestureRecognizerShouldReceiveTouch(UIGestureRecognizer*, UITouch*) override { return receive; }
    bool gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(UIGestureRecognizer*, UIGestureRecognizer*) override
    {
        return together;
    }
};

TEST_F(TouchTest, TheNearestRecognizerWinsUnlessADelegateLetsThemShare)
{
    auto child = makeView(0, 0, 100, 100);
    view->addSubview(child);
    std::vector<std::string> inner, outer;
    auto innerTap = attach<UITapGestureRecognizer>(inner, child);
    auto outerTap = attach<UITapGestureRecognizer>(outer, view);
    stroke({ 10, 10 }, { 10, 10 }, 0.05, 1);
    // By default only the recognizer on the child, which is nearer the touch, fires.
    EXPECT_EQ(inner.size(), 1u);
    EXPECT_TRUE(outer.empty());

    auto delegate = std::make_shared<Simultaneous>();
    delegate->together = true;
    innerTap->setDelegate(delegate);
    stroke({ 10, 10 }, { 10, 10 }, 0.05, 1);
    EXPECT_EQ(inner.size(), 2u);
    EXPECT_EQ(outer.size(), 1u);

    // The inner tap may not begin, so the outer tap recognizes alone.
    delegate->begin = false;
    stroke({ 10, 10 }, { 10, 10 }, 0.05, 1);
    EXPECT_EQ(inner.size(), 2u);
    EXPECT_EQ(outer.size(), 2u);

    delegate->begin = true;
    // The inner tap never receives the touch, so again only the outer one fires.
    delegate->receive = false;
    stroke({ 10, 10 }, { 10, 10 }, 0.05, 1);
    EXPECT_EQ(inner.size(), 2u);
    EXPECT_EQ(outer.size(), 3u);
}

TEST_F(TouchTest, LongPressCancelsTheRowsTouchAtHalfASecond)
{
    std::vector<std::string> actions;
    attach<UILongPressGestureRecognizer>(actions);
    auto id = app().touchBegan({ 50, 50 });
    loop().advance(0.49);
    // At 0.49 s the long press has not begun, so the view still holds its touch.
    EXPECT_EQ(view->log, (std::vector<std::string> { "began" }));
    loop().advance(0.01);
    EXPECT_EQ(view->log, (std::vector<std::string> { "began", "cancelled" }));
    app().touchEnded(id, { 50, 50 });
    EXPECT_EQ(view->log.size(), 2u);
    // The finger lifts at the same 0.50 s mark the press began, so both actions carry the same
    // stamp.
    EXPECT_EQ(actions, (std::vector<std::string> { "began@0.50", "ended@0.50" }));
}

// ---------------------------------------------------------------------------
// Controls

class Receiver : public NSObject {
public:
    // Counts every call to onTap.
    int taps = 0;
    void onTap(NSObject*) { ++taps; }
};

class ControlTest : public TouchTest {
protected:
    void SetUp() override
    {
        TouchTest::SetUp();
        // The control spans (100,100) to (200,140) inside the logging view.
        control = std::make_shared<UIControl>(CGRectMake(100, 100, 100, 40));
        view->addSubview(control);
        static const std::pair<UIControlEvents, const char*> names[] = {
            { UIControlEventTouchDown, "down" },
            { UIControlEventTouchDownRepeat, "downRepeat" },
            { UIControlEventTouchDragInside, "dragInside" },
            { UIControlEventTouchDragOutside, "dragOutside" },
            { UIControlEventTouchDragEnter, "enter" },
            { UIControlEventTouchDragExit, "exit" },
            { UIControlEventTouchUpInside, "upInside" },
            { UIControlEventTouchUpOutside, "upOutside" },
            { UIControlEventTouchCancel, "cancel" },
        };
        for (auto& [event, label] : names) {
            std::string text = label;
            // Each listed event gets its own lambda target, which logs the event's label with "+"
            // when the control is highlighted at send time.
            control->addTarget(std::weak_ptr<NSObject>(),
                [this, text](NSObject&, UIControl* c, UIEvent*) {
                    events.push_back(text + (c->isHighlighted() ? "+" : ""));
                },
                event);
        }
    }
    std::shared_ptr<UIControl> control;
    std::vector<std::string> events;
};

TEST_F(ControlTest, TouchEventsFollowTheFingerWithTheTrackingSlop)
{
    struct Case {
        const char* what;
        std::vector<CGPoint> path; // first lands, last lifts
        std::vector<std::string> expected;
    };
    // A point 60 pt right of the control's right edge, (260,120), still counts as inside. A point
    // 80 pt past it, (280,120), counts as outside and fires exit.
    const std::vector<Case> cases = {
        { "tap", { { 150, 120 }, { 150, 120 } }, { "down+", "upInside" } },
        { "drag within the slop", { { 150, 120 }, { 260, 120 }, { 260, 120 } }, { "down+", "dragInside+", "upInside" } },
        { "drag out and lift", { { 150, 120 }, { 280, 120 }, { 280, 120 } },
            { "down+", "exit", "dragOutside", "upOutside" } },
        { "out and back in", { { 150, 120 }, { 150, 300 }, { 150, 130 }, { 150, 130 } },
            { "down+", "exit", "dragOutside", "enter+", "dragInside+", "upInside" } },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        events.clear();
        // A second between cases keeps a new touch from counting as a repeat of the last one.
        loop().advance(1);
        auto id = app().touchBegan(c.path.front());
        // Only the middle points are moves; the first point lands the finger and the last one
        // lifts it.
        for (size_t i = 1; i + 1 < c.path.size(); ++i)
            app().touchMoved(id, c.path[i]);
        app().touchEnded(id, c.path.back());
        EXPECT_EQ(events, c.expected);
        EXPECT_FALSE(control->isHighlighted());
    }
}

TEST_F(ControlTest, TargetsAreWeakAndRemovable)
{
    auto receiver = std::make_shared<Receiver>();
    control->addTarget(receiver, &Receiver::onTap, UIControlEventTouchUpInside);
    control->addTarget(receiver, &Receiver::onTap, UIControlEventTouchUpInside); // once only
    control->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_EQ(receiver->taps, 1);
    control->removeTarget(receiver.get(), &Receiver::onTap, UIControlEventTouchUpInside);
    control->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_EQ(receiver->taps, 1);
    control->addTarget(receiver, &Receiver::onTap, UIControlEventTouchUpInside);
    receiver.reset();
    control->sendActionsForControlEvents(UIControlEventTouchUpInside); // the target is gone: nothing runs
    // The count is 2: the lambda target from SetUp and the receiver's re-added entry, which stays
    // registered after the receiver is gone.
    EXPECT_EQ(control->actionCountForControlEvents(UIControlEventTouchUpInside), 2u);
}

TEST_F(ControlTest, DisabledControlsPassTouchesOnAndControlsBeatSuperviewTaps)
{
    control->setEnabled(false);
    stroke({ 150, 120 }, { 152, 120 }, 0.05, 1);
    EXPECT_TRUE(events.empty());
    // A disabled control does not track the touch, so all of the touch's phases go to its
    // superview.
    EXPECT_EQ(view->log, (std::vector<std::string> { "began", "moved", "ended" })) << "up the responder chain";
    // This gap keeps the next tap from counting as a repeat.
    loop().advance(1);

    control->setEnabled(true);
    std::vector<std::string> taps;
    attach<UITapGestureRecognizer>(taps);
    stroke({ 150, 120 }, { 150, 120 }, 0.05, 1);
    EXPECT_EQ(events, (std::vector<std::string> { "down+", "upInside" }));
    // The tap recognizer on the superview does not fire for a tap on the control.
    EXPECT_TRUE(taps.empty());
    stroke({ 10, 10 }, { 10, 10 }, 0.05, 1);
    EXPECT_EQ(taps.size(), 1u);
}

TEST_F(ControlTest, ARecognizerOnTheControlCancelsItsTracking)
{
    std::vector<std::string> holds;
    attach<UILongPressGestureRecognizer>(holds, control);
    auto id = app().touchBegan({ 150, 120 });
    loop().advance(0.6);
    app().touchEnded(id, { 150, 120 });
    // The long press on the control begins at 0.5 s and cancels the control's tracking, so the
    // control sends cancel, and no upInside, when the finger lifts.
    EXPECT_EQ(events, (std::vector<std::string> { "down+", "cancel" }));
    EXPECT_EQ(holds.size(), 2u);
}

} // namespace
