/*
 * Drives scroll views through simulated touches and wheel steps sent to the shared application,
 * with a run loop advanced by hand, and then checks offsets, state flags and the order of delegate
 * calls. A fixture puts a 160 × 200 scroll view in a window with a logging delegate. The
 * delegate's retarget hook can read the offset at release or change where the glide ends. drag and
 * line script a finger through evenly spaced points. The cases cover paging, deceleration targets,
 * animated offsets, scrollRectToVisible, delay and cancelling of content touches, rubber-banding,
 * nested scroll views, indicators, directional lock and the scroll wheel.
 */
#include "UIKitTestSupport.h"

#include "Platform/UIKit/UIControl.h"
#include "Platform/UIKit/UIScrollView.h"
#include "Platform/UIKit/UITouch.h"

#include <cmath>
#include <sstream>

namespace {

// Logs every delegate call; optionally moves the glide's target.
class ScrollLog : public UIScrollViewDelegate {
public:
    // Holds the names of delegate calls in order. didScroll is kept out of this list and goes to
    // scrolledTo, so each scroll frame does not flood the call order.
    std::vector<std::string> calls;
    std::vector<CGPoint> scrolledTo;
    // The velocity passed at the most recent willEndDragging. Its sign is what the paging test
    // checks.
    CGPoint lastVelocity;
    // When set, called from willEndDragging with a writable target offset. Tests use it to read
    // the offset at release or to choose where the glide ends.
    std::function<void(CGPoint velocity, CGPoint* target)> retarget;

    void scrollViewDidScroll(UIScrollView* v) override { scrolledTo.push_back(v->contentOffset()); }
    void scrollViewWillBeginDragging(UIScrollView* v) override
    {
        // The dragging flag must already be set by the time the delegate hears that a drag begins.
        EXPECT_TRUE(v->isDragging());
        calls.push_back("willBeginDragging");
    }
    void scrollViewWillEndDragging(UIScrollView*, CGPoint velocity, CGPoint* target) override
    {
        lastVelocity = velocity;
        calls.push_back("willEndDragging");
        if (retarget)
            retarget(velocity, target);
    }
    void scrollViewDidEndDragging(UIScrollView*, bool decelerate) override
    {
        calls.push_back(decelerate ? "didEndDragging(decelerate)" : "didEndDragging");
    }
    void scrollViewWillBeginDecelerating(UIScrollView*) override { calls.push_back("willBeginDecelerating"); }
    void scrollViewDidEndDecelerating(UIScrollView* v) override
    {
        // The decelerating flag must already be cleared when the end of deceleration is reported.
        EXPECT_FALSE(v->isDecelerating());
        calls.push_back("didEndDecelerating");
    }
    void scrollViewDidEndScrollingAnimation(UIScrollView*) override { calls.push_back("didEndScrollingAnimation"); }

    // Joins the calls with single spaces and gives an empty string when there were none, so a
    // whole sequence can be compared in one expectation.
    std::string joined() const
    {
        std::string s;
        for (auto& c : calls)
            s += (s.empty() ? "" : " ") + c;
        return s;
    }
};

class TouchLogView : public UIView {
public:
    using UIView::UIView;
    std::vector<std::string> log;
    void touchesBegan(const UITouchSet&, UIEvent*) override { log.push_back("began"); }
    void touchesMoved(const UITouchSet&, UIEvent*) override
    {
        // Consecutive moves collapse into a single entry, so the log does not depend on how many
        // move events arrive.
        if (log.empty() || log.back() != "moved")
            log.push_back("moved");
    }
    void touchesEnded(const UITouchSet&, UIEvent*) override { log.push_back("ended"); }
    void touchesCancelled(const UITouchSet&, UIEvent*) override { log.push_back("cancelled"); }
    std::string joined() const
    {
        std::string s;
        for (auto& c : log)
            s += (s.empty() ? "" : " ") + c;
        return s;
    }
};

class ScrollViewTest : public UIKitTest {
public:
    void SetUp() override
    {
        // The base setup runs first, so the window below is made within the base test's
        // environment.
        UIKitTest::SetUp();
        window = makeWindow();
        scroll = std::make_shared<UIScrollView>(CGRectMake(0, 0, 160, 200));
        window->addSubview(scroll);
        delegate = std::make_shared<ScrollLog>();
        scroll->setDelegate(delegate);
    }

    UIApplication& app() { return *UIApplication::sharedApplication(); }

    // A finger: lands at the first point, then visits each following point
    // `step` seconds apart, rests `rest` seconds and lifts where it is.
    void drag(std::vector<CGPoint> points, double step = 0.02, double rest = 0)
    {
        // The finger lifts at its last point. A positive rest holds it still before lifting, which
        // is how cases produce a release at zero velocity.
        auto id = app().touchBegan(points.front());
        for (size_t i = 1; i < points.size(); ++i) {
            loop().advance(step);
            app().touchMoved(id, points[i]);
        }
        if (rest > 0)
            loop().advance(rest);
        app().touchEnded(id, points.back());
    }

    // Finger points moving horizontally by `dx` in `n` equal steps from x0.
    static std::vector<CGPoint> line(double x0, double dx, int n, double y = 100)
    {
        std::vector<CGPoint> p;
        // Returns n + 1 points with both ends included. For example, line(155, −150, 6) gives x =
        // 155, 130, …, 5.
        for (int i = 0; i <= n; ++i)
            p.push_back(CGPointMake(x0 + dx * i / n, y));
        return p;
    }

    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UIScrollView> scroll;
    std::shared_ptr<ScrollLog> delegate;
};

TEST_F(ScrollViewTest, PagingSettlesOnThePageTheReleaseVelocityPointsTo)
{
    struct Case {
        const char* name;
        std::vector<CGPoint> finger; // from an offset of 0
        double rest;
        double releasedAt;
        // The content moves opposite to the finger. Pulling the finger left scrolls the content
        // right, which gives +1 here.
        int velocitySign; // of the content's velocity
        double settlesAt;
    };
    auto back = [](std::vector<CGPoint> p, double dx) {
        // After the pull, a pause (a repeated point moves nothing) and a
        // quick flick back by dx.
        CGPoint last = p.back();
        // Five repeats of the last point make the pause, because a move to the same point changes
        // nothing.
        p.insert(p.end(), 5, last);
        for (int i = 1; i <= 3; ++i)
            p.push_back(CGPointMake(last.x + dx * i / 3, last.y));
        return p;
    };
    // Pages are 160 wide over 480 points of content, so the page offsets are 0, 160 and 320. At
    // rest the nearest page wins: 70 goes to 0 and 90 goes to 160. In motion, the sign of the
    // velocity picks the next page that way, so even a 40-point flick reaches 160. The finger
    // pulled 170 left and then flicked 20 back releases at 150 moving back, so it settles at 0.
    std::vector<Case> cases = {
        { "pulled left, still moving", line(155, -150, 6), 0, 150, +1, 160 },
        { "pulled past, flicked back", back(line(155, -170, 6), 20), 0, 150, -1, 0 },
        { "rested at 150", line(155, -150, 6), 0.3, 150, 0, 160 },
        { "rested at 70", line(155, -70, 4), 0.3, 70, 0, 0 },
        { "rested at 90", line(155, -90, 4), 0.3, 90, 0, 160 },
        { "short flick left", line(155, -40, 2), 0, 40, +1, 160 },
        { "flick right from 0", line(5, 40, 2), 0, -40, -1, 0 },
    };
    scroll->setContentSize(CGSizeMake(480, 200));
    scroll->setPagingEnabled(true);
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        scroll->setContentOffset(CGPointZero);
        delegate->calls.clear();
        // NaN makes EXPECT_NEAR fail if willEndDragging never fires.
        double releasedAt = NAN;
        delegate->retarget = [&](CGPoint, CGPoint*) { releasedAt = scroll->contentOffset().x; };
        drag(c.finger, 0.02, c.rest);
        // A negative expected value marks the case that is released past the left edge, where only
        // the sign of the offset is checked.
        if (c.releasedAt >= 0)
            EXPECT_NEAR(releasedAt, c.releasedAt, 1e-6);
        else // past the left edge the content lags the finger
            EXPECT_LT(releasedAt, 0);
        // (v > 0) − (v < 0) reduces the velocity to −1, 0 or +1.
        EXPECT_EQ(c.velocitySign, (delegate->lastVelocity.x > 0) - (delegate->lastVelocity.x < 0))
            << delegate->lastVelocity.x;
        EXPECT_EQ(delegate->lastVelocity.y, 0);
        // Five seconds is long enough for any glide to end before the resting offset is checked.
        loop().advance(5);
        EXPECT_POINT_NEAR(scroll->contentOffset(), c.settlesAt, 0);
        EXPECT_FALSE(scroll->isDecelerating());
        // Every case decelerates, even those released at rest, because paging still has to move to
        // a page.
        EXPECT_EQ(delegate->joined(),
            "willBeginDragging willEndDragging didEndDragging(decelerate) willBeginDecelerating didEndDecelerating");
    }
}

TEST_F(ScrollViewTest, TheDelegatesTargetIsWhereTheGlideEnds)
{
    scroll->setContentSize(CGSizeMake(640, 200));
    scroll->setContentOffset(CGPointMake(160, 0));
    // The main screen's rule: round the offset to steps of 160 by the
    // velocity's sign.
    delegate->retarget = [&](CGPoint velocity, CGPoint* target) {
        // At release the offset is 190 with a positive velocity. 190 / 160 = 1.1875, rounded up to
        // 2, gives a target of 2 × 160 = 320.
        double steps = scroll->contentOffset().x / 160;
        steps = velocity.x > 0 ? std::ceil(steps) : velocity.x < 0 ? std::floor(steps) : std::round(steps);
        target->x = steps * 160;
    };
    drag(line(100, -30, 3)); // a fast flick: the natural glide would go far
    // Three 10-point finger steps move the content 30 points, from 160 to 190, by the time of
    // release.
    EXPECT_NEAR(scroll->contentOffset().x, 190, 1e-6);
    EXPECT_TRUE(scroll->isDecelerating());
    size_t before = delegate->scrolledTo.size();
    loop().advance(0.1);
    // More than three didScroll reports arrive within 0.1 s of gliding.
    EXPECT_GT(delegate->scrolledTo.size(), before + 3) << "the glide reports every frame";
    double mid = scroll->contentOffset().x;
    EXPECT_GT(mid, 190);
    EXPECT_LT(mid, 320);
    loop().advance(5);
    EXPECT_POINT_NEAR(scroll->contentOffset(), 320, 0);
    for (size_t i = before + 1; i < delegate->scrolledTo.size(); ++i)
        EXPECT_GE(delegate->scrolledTo[i].x, delegate->scrolledTo[i - 1].x) << "the glide never turns back";

    // A finger that stops that glide and lifts without dragging lets it go on
    // to the target (a free glide stays where it was stopped).
    scroll->setContentOffset(CGPointMake(160, 0));
    drag(line(100, -30, 3));
    loop().advance(0.05);
    // A new finger landing mid-glide stops it, and the offset is read at that moment.
    auto finger = app().touchBegan(CGPointMake(80, 100));
    double caught = scroll->contentOffset().x;
    EXPECT_GT(caught, 190);
    EXPECT_LT(caught, 320);
    loop().advance(0.3);
    // While the finger is held still, the content stays exactly where it was caught.
    EXPECT_EQ(scroll->contentOffset().x, caught);
    app().touchEnded(finger, CGPointMake(80, 100));
    loop().advance(5);
    // Lifting without a drag lets the delegate-chosen glide continue to 320.
    EXPECT_POINT_NEAR(scroll->contentOffset(), 320, 0);

    // A target past the content is kept inside it.
    delegate->retarget = [](CGPoint, CGPoint* target) { target->x = 5000; };
    // The 5000 target is clamped to the largest offset, 640 − 160 = 480.
    drag(line(100, -30, 3));
    loop().advance(5);
    EXPECT_POINT_NEAR(scroll->contentOffset(), 480, 0);
}

TEST_F(ScrollViewTest, AnimatedOffsetsReportEveryFrameAndTheirEnd)
{
    scroll->setContentSize(CGSizeMake(160, 1000));
    scroll->setContentOffset(CGPointMake(0, 300), true);
    // An animated set leaves the offset unchanged at the moment of the call.
    EXPECT_POINT_NEAR(scroll->contentOffset(), 0, 0);
    loop().advance(0.15);
    EXPECT_GT(scroll->contentOffset().y, 50);
    EXPECT_LT(scroll->contentOffset().y, 250);
    // didScroll reports go to scrolledTo, so calls stays empty until the animation ends.
    EXPECT_TRUE(delegate->calls.empty());
    loop().advance(0.15);
    EXPECT_POINT_NEAR(scroll->contentOffset(), 0, 300);
    EXPECT_EQ(delegate->joined(), "didEndScrollingAnimation");
    EXPECT_GE(delegate->scrolledTo.size(), 17u);

    // A direct set reports one scroll and no animation end; it also stops a
    // running animation, whose end is then never reported.
    delegate->calls.clear();
    delegate->scrolledTo.clear();
    scroll->setContentOffset(CGPointMake(0, 600), true);
    loop().advance(0.1);
    // The direct set lands the offset at 50 at once and cancels the running animation. Across the
    // next second, no further didScroll or end call arrives.
    scroll->setContentOffset(CGPointMake(0, 50));
    size_t reports = delegate->scrolledTo.size();
    loop().advance(1);
    EXPECT_POINT_NEAR(scroll->contentOffset(), 0, 50);
    EXPECT_EQ(delegate->scrolledTo.size(), reports);
    EXPECT_TRUE(delegate->calls.empty());

    // scrollRectToVisible moves as little as it must.
    struct Case {
        CGRect rect;
        double from, to;
    } cases[] = {
        { CGRectMake(0, 100, 10, 10), 50, 50 },   // already visible
        { CGRectMake(0, 400, 10, 20), 50, 220 },  // below: its bottom at the bottom
        { CGRectMake(0, 10, 10, 20), 50, 10 },    // above: its top at the top
        { CGRectMake(0, 990, 10, 100), 50, 800 }, // beyond the content: clamped
    };
    // The visible height is 200. A rect from 400 to 420 needs offset 420 − 200 = 220. The last
    // rect is clamped to the largest offset, 1000 − 200 = 800.
    for (auto& c : cases) {
        scroll->setContentOffset(CGPointMake(0, c.from));
        scroll->scrollRectToVisible(c.rect, false);
        EXPECT_POINT_NEAR(scroll->contentOffset(), 0, c.to);
    }
}

TEST_F(ScrollViewTest, ADragTakesTheTouchFromTheContentAndAStillTapReachesIt)
{
    scroll->setContentSize(CGSizeMake(160, 1000));
    auto content = std::make_shared<TouchLogView>(CGRectMake(0, 0, 160, 1000));
    scroll->addSubview(content);
    auto button = std::make_shared<UIControl>(CGRectMake(0, 900, 160, 100));
    scroll->addSubview(button);

    struct Case {
        const char* name;
        bool delays, canCancel;
        double restFirst;    // before the finger moves
        double dy;           // finger movement (up is negative)
        const char* content; // what the content saw
        bool scrolled;
    } cases[] = {
        { "still tap", true, true, 0.05, 0, "began ended", false },
        { "long still press", true, true, 0.5, 0, "began ended", false },
        { "immediate drag", true, true, 0, -60, "", true },
        { "drag after a rest", true, true, 0.3, -60, "began cancelled", true },
        { "drag after a rest, no cancelling", true, false, 0.3, -60, "began moved ended", false },
        { "immediate drag, no delay", false, true, 0, -60, "began cancelled", true },
        { "small wobble", true, true, 0, -5, "began ended", false },
    };
    // With delays on, the content sees nothing until the finger has rested or lifted without
    // dragging, and an immediate drag never reaches it. After a rest, the delayed touch was
    // already delivered, so a drag cancels it. With cancelling off, the content keeps the touch
    // and the scroll view stays put. Without delays, the touch is delivered at once and a drag
    // cancels it. A 5-point wobble stays a tap.
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        scroll->setContentOffset(CGPointMake(0, 100));
        scroll->setDelaysContentTouches(c.delays);
        scroll->setCanCancelContentTouches(c.canCancel);
        content->log.clear();
        auto id = app().touchBegan(CGPointMake(80, 150));
        EXPECT_TRUE(scroll->isTracking());
        // The content's log is empty right after the touch lands exactly when delivery to the
        // content is delayed.
        EXPECT_EQ(content->log.empty(), c.delays) << "a delayed touch reaches the content only later";
        if (c.restFirst > 0)
            loop().advance(c.restFirst);
        // Cases with dy = 0 send no moves at all.
        for (int i = 1; i <= 3 && c.dy != 0; ++i) {
            loop().advance(0.02);
            app().touchMoved(id, CGPointMake(80, 150 + c.dy * i / 3));
        }
        app().touchEnded(id, CGPointMake(80, 150 + c.dy));
        EXPECT_FALSE(scroll->isTracking());
        // Waiting 3 s lets any glide end before the offset is compared with 100.
        loop().advance(3);
        EXPECT_EQ(content->joined(), c.content);
        EXPECT_EQ(scroll->contentOffset().y != 100, c.scrolled) << scroll->contentOffset().y;
    }

    // A control keeps a touch it already has.
    scroll->setDelaysContentTouches(true);
    scroll->setCanCancelContentTouches(true);
    scroll->setContentOffset(CGPointMake(0, 800));
    // A UIControl refuses to have its touches cancelled, while a plain view allows it.
    EXPECT_FALSE(scroll->touchesShouldCancelInContentView(button.get()));
    EXPECT_TRUE(scroll->touchesShouldCancelInContentView(content.get()));
    // At offset 800, the point (80, 150) is content y 950, inside the button's 900 to 1000.
    auto id = app().touchBegan(CGPointMake(80, 150));
    loop().advance(0.3);
    for (int i = 1; i <= 3; ++i) {
        loop().advance(0.02);
        app().touchMoved(id, CGPointMake(80, 150 - 20 * i));
    }
    app().touchEnded(id, CGPointMake(80, 90));
    loop().advance(3);
    // The control keeps the touch, so the 60-point drag does not scroll.
    EXPECT_POINT_NEAR(scroll->contentOffset(), 0, 800);
}

TEST_F(ScrollViewTest, ScrollEnabledIsReadWhenATouchBegins)
{
    scroll->setContentSize(CGSizeMake(160, 1000));
    // The finger moves 20 and then 30 points up, with a call between the two moves, and rests 0.3
    // s so that no glide follows.
    auto pull = [&](std::function<void()> midway) {
        scroll->setContentOffset(CGPointMake(0, 100));
        auto id = app().touchBegan(CGPointMake(80, 150));
        loop().advance(0.02);
        app().touchMoved(id, CGPointMake(80, 130));
        midway();
        loop().advance(0.02);
        app().touchMoved(id, CGPointMake(80, 100));
        loop().advance(0.3);
        app().touchEnded(id, CGPointMake(80, 100));
        loop().advance(3);
        return scroll->contentOffset().y;
    };
    scroll->setScrollEnabled(false);
    // The scroll-enabled flag is read at touch begin. When it is off, the scroll view does not
    // track and does not move.
    EXPECT_EQ(pull([] { }), 100);
    EXPECT_FALSE(scroll->isTracking());
    // Enabling scrolling midway has no effect on a touch that began while scrolling was disabled.
    EXPECT_EQ(pull([&] { scroll->setScrollEnabled(true); }), 100) << "enabled after the touch began";
    // Disabling midway has no effect either: the full 50-point drag applies, 100 + 50 = 150.
    EXPECT_EQ(pull([&] { scroll->setScrollEnabled(false); }), 150) << "disabled after the touch began";
}

TEST_F(ScrollViewTest, PullingPastAnEdgeRubberBandsAndSnapsBack)
{
    scroll->setContentSize(CGSizeMake(160, 1000));
    scroll->setContentOffset(CGPointZero);
    double lowest = 0;
    // Records the offset at release and checks that the target is clamped inside the content.
    delegate->retarget = [&](CGPoint, CGPoint* target) {
        lowest = scroll->contentOffset().y;
        EXPECT_EQ(target->y, 0) << "the target lies inside the content";
    };
    // The finger moves 80 points down from the top edge, so the content is pulled past offset 0.
    drag({ CGPointMake(80, 20), CGPointMake(80, 60), CGPointMake(80, 100) }, 0.02, 0.2);
    EXPECT_LT(lowest, -10);
    EXPECT_GT(lowest, -80) << "the content lags the finger past the edge";
    loop().advance(5);
    EXPECT_POINT_NEAR(scroll->contentOffset(), 0, 0);
    EXPECT_EQ(delegate->joined(),
        "willBeginDragging willEndDragging didEndDragging(decelerate) willBeginDecelerating didEndDecelerating");

    scroll->setBounces(false);
    delegate->calls.clear();
    drag({ CGPointMake(80, 20), CGPointMake(80, 60), CGPointMake(80, 100) }, 0.02, 0.2);
    // Without bounce, the offset at release is 0, and no deceleration calls follow.
    EXPECT_EQ(lowest, 0);
    EXPECT_EQ(delegate->joined(), "willBeginDragging willEndDragging didEndDragging");

    // Content that fits does not move, unless it is told to bounce always.
    scroll->setBounces(true);
    // Content 100 high fits the 200-point view, so a drag is not even reported to the delegate.
    scroll->setContentSize(CGSizeMake(160, 100));
    delegate->calls.clear();
    drag({ CGPointMake(80, 20), CGPointMake(80, 60), CGPointMake(80, 100) }, 0.02, 0.2);
    EXPECT_TRUE(delegate->calls.empty());
    scroll->setAlwaysBounceVertical(true);
    // With alwaysBounceVertical, content that fits can still be pulled past the edge, and it
    // returns to 0.
    drag({ CGPointMake(80, 20), CGPointMake(80, 60), CGPointMake(80, 100) }, 0.02, 0.2);
    EXPECT_LT(lowest, -10);
    loop().advance(5);
    EXPECT_POINT_NEAR(scroll->contentOffset(), 0, 0);
}

TEST_F(ScrollViewTest, AMovementAlongAnAxisThatCannotScrollGoesToTheOuterScrollView)
{
    // A vertical list inside a horizontal pager, as the main screen has it.
    scroll->setContentSize(CGSizeMake(480, 200));
    auto inner = std::make_shared<UIScrollView>(CGRectMake(0, 0, 160, 200));
    inner->setContentSize(CGSizeMake(160, 1000));
    auto innerLog = std::make_shared<ScrollLog>();
    inner->setDelegate(innerLog);
    scroll->addSubview(inner);

    // A 60-point upward drag moves the inner list by 60. The pager's content is 200 high, the same
    // as its view, so it cannot move vertically.
    drag({ CGPointMake(80, 150), CGPointMake(80, 120), CGPointMake(80, 90) });
    EXPECT_POINT_NEAR(inner->contentOffset(), 0, 60);
    EXPECT_POINT_NEAR(scroll->contentOffset(), 0, 0);
    loop().advance(5);

    // A 60-point leftward drag, with 4 points of vertical drift, goes to the pager: x = 60.
    drag({ CGPointMake(120, 100), CGPointMake(90, 102), CGPointMake(60, 104) }, 0.02, 0.2);
    EXPECT_EQ(scroll->contentOffset().x, 60);
    // The five calls are the first drag's willBeginDragging, willEndDragging,
    // didEndDragging(decelerate), willBeginDecelerating and didEndDecelerating.
    EXPECT_EQ(innerLog->calls.size(), 5u) << "the inner view's one earlier drag only";
}

TEST_F(ScrollViewTest, AFingerStopsAGlideAndTheContentNeverSeesIt)
{
    scroll->setContentSize(CGSizeMake(160, 5000));
    auto content = std::make_shared<TouchLogView>(CGRectMake(0, 0, 160, 5000));
    scroll->addSubview(content);
    drag({ CGPointMake(80, 190), CGPointMake(80, 130), CGPointMake(80, 70) });
    loop().advance(0.2);
    EXPECT_TRUE(scroll->isDecelerating());
    double at = scroll->contentOffset().y;
    delegate->calls.clear();
    // A finger landing mid-glide stops the deceleration at once.
    auto id = app().touchBegan(CGPointMake(80, 100));
    EXPECT_FALSE(scroll->isDecelerating());
    loop().advance(0.5);
    app().touchEnded(id, CGPointMake(80, 100));
    loop().advance(1);
    EXPECT_EQ(scroll->contentOffset().y, at);
    // The stopping touch is held 0.5 s without moving, yet the content never receives it, and the
    // delegate hears nothing.
    EXPECT_TRUE(content->log.empty()) << content->joined();
    EXPECT_TRUE(delegate->calls.empty());
}

TEST_F(ScrollViewTest, IndicatorsShowWhileScrollingAndFadeAfter)
{
    scroll->setContentSize(CGSizeMake(160, 1000));
    // No indicator exists until the view first scrolls.
    EXPECT_EQ(scroll->verticalScrollIndicator(), nullptr);
    scroll->setContentOffset(CGPointMake(0, 400), true);
    auto indicator = scroll->verticalScrollIndicator();
    ASSERT_NE(indicator, nullptr);
    EXPECT_EQ(scroll->horizontalScrollIndicator(), nullptr) << "the content is no wider than the view";
    loop().advance(0.3);
    EXPECT_EQ(scroll->subviews().back(), indicator);
    CGRect f = indicator->frame();
    // 200 of 1000 points visible: a fifth of the track, two fifths down it.
    double track = 200 - 5;
    // The track is 195 = 200 − 5, and the indicator's height is 195 / 5 = 39. An offset of 400 out
    // of a maximum of 800 is halfway, so the top is 400 + 2.5 + 0.5 × (195 − 39) = 480.5 in
    // content coordinates.
    EXPECT_NEAR(f.size.height, track / 5, 1e-9);
    EXPECT_NEAR(f.origin.y, 400 + 2.5 + 0.5 * (track - track / 5), 1e-9);
    // The indicator's right edge sits 2.5 points inside the view's 160-point width.
    EXPECT_NEAR(CGRectGetMaxX(f), 160 - 2.5, 1e-9);
    loop().advance(1);
    // One second after scrolling stops, the indicator has faded to alpha 0. It takes no touches.
    EXPECT_EQ(indicator->alpha(), 0);
    EXPECT_FALSE(indicator->isUserInteractionEnabled());
}

TEST_F(ScrollViewTest, DirectionalLockKeepsADragToItsMainAxis)
{
    scroll->setContentSize(CGSizeMake(1000, 1000));
    scroll->setContentOffset(CGPointMake(300, 300));
    auto pull = [&](double dx, double dy) {
        scroll->setContentOffset(CGPointMake(300, 300));
        // The helper resets the offset to (300, 300) and drags in two equal steps, then rests 0.2
        // s so that no glide follows.
        drag({ CGPointMake(80, 100), CGPointMake(80 + dx / 2, 100 + dy / 2), CGPointMake(80 + dx, 100 + dy) }, 0.02, 0.2);
        return scroll->contentOffset();
    };
    // The content moves opposite to the finger: 40 left and 10 up give (340, 310).
    EXPECT_POINT_NEAR(pull(-40, -10), 340, 310); // free
    scroll->setDirectionalLockEnabled(true);
    EXPECT_POINT_NEAR(pull(-40, -10), 340, 300);
    EXPECT_POINT_NEAR(pull(-10, -40), 300, 340);
    // Equal components leave no main axis, so both axes move.
    EXPECT_POINT_NEAR(pull(-30, -30), 330, 330); // no main axis
}

} // namespace

// The wheel drags the view under the pointer as a finger would: a vertical
// list in a horizontal pager, as on the main screen.
TEST_F(ScrollViewTest, AWheelStepDragsTheViewUnderThePointerAlongItsAxis)
{
    enum class Pager { Free, Paging };
    enum class List { Scrolls, Disabled, HeldByAFinger };
    struct Case {
        const char* name;
        Pager pager;
        List list;
        // Negative y moves down the list and positive x moves the pager right.
        std::vector<CGPoint> steps; // wheel deltas: y away from the user, x to the right
        double listY, pagerX;
    };
    const double step = UIScrollView::kWheelStepLength;
    // The pager's content is 480 wide in a 160-point view, so its largest x offset is 320. The
    // list's content is 1000 tall in a 200-point view, so its largest y offset is 800.
    std::vector<Case> cases = {
        { "towards the user: down the list", Pager::Free, List::Scrolls, { { 0, -1 } }, step, 0 },
        { "down twice, up once", Pager::Free, List::Scrolls, { { 0, -1 }, { 0, -1 }, { 0, 1 } }, step, 0 },
        { "a touchpad's fraction", Pager::Free, List::Scrolls, { { 0, -0.25 } }, step / 4, 0 },
        { "past the end stops at the end, as a drag settles", Pager::Free, List::Scrolls, { { 0, -20 } }, 800, 0 },
        { "up at the top stays", Pager::Free, List::Scrolls, { { 0, 3 } }, 0, 0 },
        { "sideways goes to the pager", Pager::Free, List::Scrolls, { { 1, 0 } }, 0, step },
        { "sideways past its end", Pager::Free, List::Scrolls, { { 9, 0 } }, 0, 320 },
        { "a paging pager moves a page a step", Pager::Paging, List::Scrolls, { { 1, 0 } }, 0, 160 },
        { "two steps, two pages", Pager::Paging, List::Scrolls, { { 1, 0 }, { 1, 0 } }, 0, 320 },
        { "back a page", Pager::Paging, List::Scrolls, { { 1, 0 }, { 1, 0 }, { -1, 0 } }, 0, 160 },
        { "half steps add up to a page", Pager::Paging, List::Scrolls, { { 0.5, 0 }, { 0.5, 0 } }, 0, 160 },
        { "one half step is no page yet", Pager::Paging, List::Scrolls, { { 0.5, 0 } }, 0, 0 },
        { "a list that may not scroll passes it on", Pager::Free, List::Disabled, { { 0, -1 } }, 0, 0 },
        { "held by a finger, nothing moves", Pager::Free, List::HeldByAFinger, { { 0, -1 }, { 1, 0 } }, 0, 0 },
    };
    scroll->setContentSize(CGSizeMake(480, 200));
    auto list = std::make_shared<UIScrollView>(CGRectMake(0, 0, 160, 200));
    list->setContentSize(CGSizeMake(160, 1000));
    scroll->addSubview(list);
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        scroll->setContentOffset(CGPointZero);
        list->setContentOffset(CGPointZero);
        scroll->setPagingEnabled(c.pager == Pager::Paging);
        // A disabled list passes a vertical step to the pager, which cannot scroll vertically, so
        // nothing moves.
        list->setScrollEnabled(c.list != List::Disabled);
        std::optional<UIApplication::TouchID> finger;
        if (c.list == List::HeldByAFinger)
            finger = app().touchBegan(CGPointMake(80, 150));
        for (CGPoint delta : c.steps)
            EXPECT_TRUE(app().scrollWheel(CGPointMake(80, 100), delta));
        loop().advance(5);
        EXPECT_POINT_NEAR(list->contentOffset(), 0, c.listY);
        EXPECT_POINT_NEAR(scroll->contentOffset(), c.pagerX, 0);
        if (finger) {
            app().touchEnded(*finger, CGPointMake(80, 150));
            loop().advance(1);
            // The finger has been lifted, so a single downward step now moves the list.
            EXPECT_TRUE(app().scrollWheel(CGPointMake(80, 100), CGPointMake(0, -1)));
            EXPECT_NEAR(list->contentOffset().y, step, 1e-6) << "lifted, the finger lets the wheel scroll";
        }
    }
}

// The delegate hears a wheel step as a drag released at rest, and may rest
// the view on a step of its own; quick steps add up from where the view is
// heading.
TEST_F(ScrollViewTest, TheDelegateHearsAWheelStepAsADragAndMayChooseWhereItRests)
{
    scroll->setContentSize(CGSizeMake(160, 2000));
    delegate->retarget = [](CGPoint velocity, CGPoint* target) {
        EXPECT_EQ(velocity.y, 0) << "released at rest";
        // Rounds the target to the nearest multiple of 100, which stands in for a delegate that
        // picks its own resting points.
        target->y = std::round(target->y / 100) * 100;
    };
    EXPECT_TRUE(app().scrollWheel(CGPointMake(80, 100), CGPointMake(0, -1)));
    // The step moves the view immediately, before any glide.
    EXPECT_EQ(scroll->contentOffset().y, UIScrollView::kWheelStepLength) << "the drag itself";
    // The glide toward the rounded target has begun but not ended, so no didEndDecelerating has
    // been reported yet.
    EXPECT_EQ(delegate->joined(), "willBeginDragging willEndDragging didEndDragging(decelerate) willBeginDecelerating");
    EXPECT_FALSE(scroll->isDragging());
    // A second step before the glide ends goes on from where it was heading.
    EXPECT_TRUE(app().scrollWheel(CGPointMake(80, 100), CGPointMake(0, -1)));
    loop().advance(2);
    // The second step starts from where the first glide was heading, and after rounding the two
    // steps rest at 200.
    EXPECT_POINT_NEAR(scroll->contentOffset(), 0, 200);
    EXPECT_EQ(delegate->calls.back(), "didEndDecelerating");

    // Without a target of its own, the view rests where the step put it.
    delegate->retarget = nullptr;
    delegate->calls.clear();
    // Without retarget, an upward step ends the drag with no deceleration and rests exactly one
    // step up.
    EXPECT_TRUE(app().scrollWheel(CGPointMake(80, 100), CGPointMake(0, 1)));
    EXPECT_EQ(delegate->joined(), "willBeginDragging willEndDragging didEndDragging");
    EXPECT_POINT_NEAR(scroll->contentOffset(), 0, 200 - UIScrollView::kWheelStepLength);
}
