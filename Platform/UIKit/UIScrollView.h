#pragma once

#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/UIKit/UIPanGestureRecognizer.h"
#include "Platform/UIKit/UIView.h"

#include <memory>
#include <optional>

class UIScrollView;

// How much of its speed a gliding scroll keeps per millisecond.
inline constexpr double UIScrollViewDecelerationRateNormal = 0.998;
inline constexpr double UIScrollViewDecelerationRateFast = 0.99;

enum class UIScrollViewIndicatorStyle { Default, Black, White };

// Everything a scroll view tells its delegate; every call is optional.
// Velocities are in points per millisecond, positive when the offset grows
// (the finger moves up or to the left).
class UIScrollViewDelegate {
public:
    virtual ~UIScrollViewDelegate() = default;
    // Every change of the offset: drags, glides, animated and direct sets.
    virtual void scrollViewDidScroll(UIScrollView* scrollView) { }
    virtual void scrollViewWillBeginDragging(UIScrollView* scrollView) { }
    // The finger lifts: `targetContentOffset` is where the glide will end;
    // the delegate may move it.
    virtual void scrollViewWillEndDragging(UIScrollView* scrollView, CGPoint velocity, CGPoint* targetContentOffset) { }
    virtual void scrollViewDidEndDragging(UIScrollView* scrollView, bool willDecelerate) { }
    virtual void scrollViewWillBeginDecelerating(UIScrollView* scrollView) { }
    virtual void scrollViewDidEndDecelerating(UIScrollView* scrollView) { }
    // Only after setContentOffset(…, true) and scrollRectToVisible(…, true).
    virtual void scrollViewDidEndScrollingAnimation(UIScrollView* scrollView) { }
    virtual void scrollViewDidScrollToTop(UIScrollView* scrollView) { }
};

// A view whose bounds origin (the content offset) moves over a larger
// content. A pan on it drags the content with the finger (the point of the
// content under the finger stays under it, rubber-banding past the edges when
// `bounces` is set); when the finger lifts, the content glides to a target
// (the projected stop, the page with `pagingEnabled`, or what the delegate
// chooses) on the run loop's clock.
//
// Touches on the content: with `delaysContentTouches` the content sees a
// touch only once it has rested kContentTouchDelay seconds or lifted; a
// drag that starts in that time takes the touch and the content never sees
// it. A drag that starts later cancels the content's touch when
// `canCancelContentTouches` is set and touchesShouldCancelInContentView
// agrees; otherwise the content keeps it and nothing scrolls. A pan only
// starts along an axis that can scroll, so a sideways swipe on a row of a
// vertical list reaches the row. `scrollEnabled` is read when a touch
// begins. A touch on a gliding view stops the glide and is not given to
// the content.
//
// The pointer's scroll wheel drags the view as a finger would: each step
// moves the content by wheelStepLength() along the wheel's axis (the
// vertical wheel for a vertical view, a horizontal one, or Shift with the
// vertical wheel as the host sends it, for a horizontal view), within the
// offsets a drag settles between, with the delegate hearing a drag begin and
// end (and choosing where it rests) as for a finger; a paging view moves one
// page a step. A view that may not be dragged, or cannot scroll along the
// wheel's axis, passes the turn on to the view around it, as a drag would;
// one a finger holds ignores it.
class UIScrollView : public UIView {
public:
    static constexpr double kContentTouchDelay = 0.15;
    // A wheel step drags about three rows of the platform's standard height.
    static constexpr double kWheelStepLength = 3 * 44;

    // Whether what the scroll view draws itself, under its subviews, does
    // not depend on the offset (a plain scroll view draws only its
    // background): a renderer may then move the pixels it drew for one offset
    // to show another. A view that draws content of its own answers no.
    virtual bool drawingMovesWithContent() const { return true; }

    explicit UIScrollView(CGRect frame = CGRectZero);
    ~UIScrollView() override;

    CGSize contentSize() const { return _contentSize; }
    void setContentSize(CGSize size);
    CGPoint contentOffset() const { return bounds().origin; }
    // Stops any glide or animated scroll.
    void setContentOffset(CGPoint offset);
    void setContentOffset(CGPoint offset, bool animated);
    UIEdgeInsets contentInset() const { return _contentInset; }
    void setContentInset(UIEdgeInsets inset);
    // Scrolls as little as needed to show the rectangle (content space).
    void scrollRectToVisible(CGRect rect, bool animated);
    // The offsets a drag settles between: from (−left, −top) to the content
    // size plus the right and bottom insets less the bounds size.
    CGPoint minimumContentOffset() const;
    CGPoint maximumContentOffset() const;

    std::shared_ptr<UIScrollViewDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<UIScrollViewDelegate> delegate) { _delegate = std::move(delegate); }

    bool isScrollEnabled() const { return _scrollEnabled; }
    void setScrollEnabled(bool enabled) { _scrollEnabled = enabled; }
    // Whether a drag that begins now scrolls: scrollEnabled, unless the
    // view keeps drags for itself (a text view selects while it edits).
    virtual bool dragsScroll() const { return _scrollEnabled; }
    // Whether the scroll wheel may scroll the view: scrollEnabled, unless the
    // view decides scrolling anew for every touch and the wheel is none.
    virtual bool wheelScrolls() const { return _scrollEnabled; }
    // How far one wheel step drags the content (a paging view moves a page).
    virtual double wheelStepLength() const { return kWheelStepLength; }
    bool isPagingEnabled() const { return _pagingEnabled; }
    void setPagingEnabled(bool enabled) { _pagingEnabled = enabled; }
    bool bounces() const { return _bounces; }
    void setBounces(bool bounces) { _bounces = bounces; }
    void setAlwaysBounceVertical(bool v) { _alwaysBounceVertical = v; }
    void setDirectionalLockEnabled(bool v) { _directionalLockEnabled = v; }
    bool delaysContentTouches() const { return _delaysContentTouches; }
    void setDelaysContentTouches(bool v) { _delaysContentTouches = v; }
    bool canCancelContentTouches() const { return _canCancelContentTouches; }
    void setCanCancelContentTouches(bool v) { _canCancelContentTouches = v; }

    bool showsHorizontalScrollIndicator() const { return _showsHorizontalScrollIndicator; }
    void setShowsHorizontalScrollIndicator(bool v) { _showsHorizontalScrollIndicator = v; }
    bool showsVerticalScrollIndicator() const { return _showsVerticalScrollIndicator; }
    void setShowsVerticalScrollIndicator(bool v) { _showsVerticalScrollIndicator = v; }
    // Shows the indicators for a moment.
    void flashScrollIndicators();
    // The indicator views while they exist (made the first time one shows);
    // alpha 1 while scrolling, faded out after.
    std::shared_ptr<UIView> horizontalScrollIndicator() const { return _horizontalIndicator; }
    std::shared_ptr<UIView> verticalScrollIndicator() const { return _verticalIndicator; }

    // A finger is down on the view (and scrolling is enabled).
    bool isTracking() const { return _tracking; }
    // The content follows a finger.
    bool isDragging() const { return _dragging; }
    // The content glides on after a drag.
    bool isDecelerating() const { return _decelerating; }

    // Asked before a starting drag takes a touch the content already has;
    // false leaves the touch to the content and the view does not scroll.
    // Controls keep their touches.
    virtual bool touchesShouldCancelInContentView(UIView* view);

    void setBounds(CGRect bounds) override;
    void scrollWheel(UIEvent* event) override;

    // Driven by the built-in pan when a finger lands or lifts; a landing
    // finger stops a glide or animated scroll and says whether it did. If it
    // lifts without dragging, a motion that was heading for a chosen place
    // (a page, the delegate's target, an animated offset) goes on to it; a
    // free glide stays stopped.
    bool trackingDidBegin();
    void trackingDidEnd();
    // Whether a drag may start along the movement (dx, dy).
    bool canStartDragAlong(CGPoint movement) const;

protected:
    void didMoveToSuperview() override;
    // The offset has just moved; runs before the delegate hears of it.
    virtual void contentOffsetDidChange() { }
    // Adds a view of the content beneath the scroll indicators.
    void addContentSubview(const std::shared_ptr<UIView>& view);

private:
    static constexpr double kAnimationDuration = 0.3;
    // Frame step of glides and animated scrolls.
    static constexpr double kFrameInterval = 1.0 / 60;
    // A finger is on the view, whether or not it drags it.
    bool isHeldByFinger() const;
    // Driven by the built-in pan.
    void handlePan(UIPanGestureRecognizer* pan);
    bool canScrollHorizontally() const;
    bool canScrollVertically() const;

    enum class MotionKind { Animation, Deceleration };
    struct Motion {
        MotionKind kind;
        CGPoint from, to;
        double start = 0, duration = 0;
        double rate = UIScrollViewDecelerationRateNormal;
        NSRunLoop::Token token = 0;
        bool toTop = false;
        // Heading for a place chosen for it (a page, the delegate's target,
        // an animated offset) rather than wherever its speed runs out.
        bool settles = false;
    };
    void attachRecognizers();
    // A drag by `steps` wheel steps along each axis, in the direction the
    // offset grows.
    void dragByWheel(CGPoint steps);
    void startMotion(MotionKind kind, CGPoint to, double duration, double rate);
    // A glide of the release's kind from here to the target.
    void glideTo(CGPoint target, double rate, bool settles);
    void scheduleMotionTick();
    void motionTick();
    // Stops a glide or animated scroll without telling the delegate.
    void stopMotion();
    void setOffsetFromScrolling(CGPoint offset);
    CGPoint dragTarget(CGPoint velocity) const;
    CGPoint clampedOffset(CGPoint offset) const;
    void showIndicators();
    void hideIndicatorsSoon();
    void layoutIndicators();
    std::shared_ptr<UIView> makeIndicator();

    CGSize _contentSize;
    UIEdgeInsets _contentInset;
    UIEdgeInsets _scrollIndicatorInsets;
    std::weak_ptr<UIScrollViewDelegate> _delegate;
    std::shared_ptr<UIPanGestureRecognizer> _pan;
    std::shared_ptr<UIGestureRecognizer> _touchDelay;
    std::optional<Motion> _motion;
    // The motion the finger now down stopped, until it drags or lifts.
    std::optional<Motion> _caughtMotion;
    unsigned long _motionGeneration = 0;
    std::shared_ptr<UIView> _horizontalIndicator, _verticalIndicator;
    NSRunLoop::Token _indicatorHideToken = 0;
    CGPoint _dragStartOffset;
    // Wheel steps turned towards the next page and not yet a whole one.
    CGPoint _wheelPageSteps;
    bool _dragsX = true, _dragsY = true;
    double _decelerationRate = UIScrollViewDecelerationRateNormal;
    UIScrollViewIndicatorStyle _indicatorStyle = UIScrollViewIndicatorStyle::Default;
    bool _scrollEnabled = true;
    bool _pagingEnabled = false;
    bool _bounces = true;
    bool _alwaysBounceVertical = false;
    bool _alwaysBounceHorizontal = false;
    bool _directionalLockEnabled = false;
    bool _scrollsToTop = true;
    bool _delaysContentTouches = true;
    bool _canCancelContentTouches = true;
    bool _showsHorizontalScrollIndicator = true;
    bool _showsVerticalScrollIndicator = true;
    bool _tracking = false;
    bool _dragging = false;
    bool _decelerating = false;
};
