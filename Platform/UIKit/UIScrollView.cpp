#include "Platform/UIKit/UIScrollView.h"

#include "Platform/UIKit/UIControl.h"
#include "Platform/UIKit/UIEvent.h"
#include "Platform/UIKit/UITouch.h"

#include <algorithm>
#include <utility>
#include <cmath>

namespace {

constexpr double kIndicatorThickness = 2.5;
constexpr double kIndicatorMargin = 2.5;
constexpr double kIndicatorMinimumLength = 7;
constexpr double kIndicatorFadeDuration = 0.25;
// How far past an edge the content goes for a given pull, as a share of the
// view's size.
constexpr double kRubberBandCoefficient = 0.55;
// A glide ends once less than this is left to go.
constexpr double kGlideResolution = 0.5;
constexpr double kLongestGlide = 4.0;
// A release slower than this (points per millisecond) settles on the
// nearest page rather than moving on.
constexpr double kPagingVelocityThreshold = 0.05;

double rubberBand(double pull, double dimension)
{
    if (dimension <= 0)
        return 0;
    return (1 - 1 / (pull * kRubberBandCoefficient / dimension + 1)) * dimension;
}

bool touchIsDown(const UITouch& t) { return t.phase() != UITouchPhase::Ended && t.phase() != UITouchPhase::Cancelled; }

// Recognizers are made before their scroll view is owned by a shared_ptr, so
// they may not know their view yet; the touches lead to it.
std::shared_ptr<UIScrollView> owningScrollView(UIGestureRecognizer* recognizer, const UITouchSet& touches)
{
    if (auto view = std::dynamic_pointer_cast<UIScrollView>(recognizer->view()))
        return view;
    for (auto& t : touches)
        for (auto v = t->view(); v; v = v->superview())
            for (auto& r : v->gestureRecognizers())
                if (r.get() == recognizer) {
                    recognizer->attachToView(v.get());
                    return std::dynamic_pointer_cast<UIScrollView>(v);
                }
    return nullptr;
}

// The scroll view's own pan: it only starts along an axis the view can
// scroll, and only when the content may lose the touch.
class ScrollViewPanGestureRecognizer final : public UIPanGestureRecognizer {
public:
    void touchesBegan(const UITouchSet& touches, UIEvent* event) override
    {
        auto scrollView = owningScrollView(this, touches);
        if (!scrollView) {
            setState(UIGestureRecognizerState::Failed);
            return;
        }
        bool firstFinger = state() == UIGestureRecognizerState::Possible && numberOfTouches() == touches.size();
        if (firstFinger) {
            // A scroll view that may not be dragged lets its glide run on:
            // the touch belongs to the content.
            if (!scrollView->dragsScroll()) {
                setState(UIGestureRecognizerState::Failed);
                return;
            }
            if (scrollView->trackingDidBegin()) {
                // The finger that stops a glide is the scroll view's alone.
                for (auto& t : touches)
                    if (!t->isBeganDeliveredToView())
                        t->setCancelledInView(true);
            }
        }
        UIPanGestureRecognizer::touchesBegan(touches, event);
    }

    void touchesMoved(const UITouchSet& touches, UIEvent* event) override
    {
        if (state() == UIGestureRecognizerState::Possible) {
            auto scrollView = std::dynamic_pointer_cast<UIScrollView>(view());
            if (!scrollView) {
                setState(UIGestureRecognizerState::Failed);
                return;
            }
            CGPoint moved = translationInView(scrollView.get());
            if (std::hypot(moved.x, moved.y) >= kHysteresis
                && (!scrollView->canStartDragAlong(moved) || !contentLetsGo(*scrollView))) {
                setState(UIGestureRecognizerState::Failed);
                return;
            }
        }
        UIPanGestureRecognizer::touchesMoved(touches, event);
    }

    void touchesEnded(const UITouchSet& touches, UIEvent* event) override
    {
        UIPanGestureRecognizer::touchesEnded(touches, event);
        endTrackingIfLifted();
    }

    void touchesCancelled(const UITouchSet& touches, UIEvent* event) override
    {
        UIPanGestureRecognizer::touchesCancelled(touches, event);
        endTrackingIfLifted();
    }

    void reset() override
    {
        UIPanGestureRecognizer::reset();
        if (auto scrollView = std::dynamic_pointer_cast<UIScrollView>(view()))
            scrollView->trackingDidEnd();
    }

private:
    void endTrackingIfLifted()
    {
        if (std::none_of(touches().begin(), touches().end(), [](auto& t) { return touchIsDown(*t); }))
            if (auto scrollView = std::dynamic_pointer_cast<UIScrollView>(view()))
                scrollView->trackingDidEnd();
    }

    // A touch the content already has goes to the drag only when the scroll
    // view may take it back.
    bool contentLetsGo(UIScrollView& scrollView)
    {
        for (auto& t : touches()) {
            auto content = t->view();
            if (!content || content.get() == &scrollView || !t->isBeganDeliveredToView() || t->isCancelledInView())
                continue;
            if (!scrollView.canCancelContentTouches() || !scrollView.touchesShouldCancelInContentView(content.get()))
                return false;
        }
        return true;
    }
};

// Holds a new touch back from the content until it has rested a moment or
// lifted, so that a drag starting at once never reaches the content. It
// never recognizes, and nothing makes it fail early but the touch's end.
class ContentTouchDelayRecognizer final : public UIGestureRecognizer {
public:
    ContentTouchDelayRecognizer()
    {
        setDelaysTouchesBegan(true);
        setDelaysTouchesEnded(false);
        setCancelsTouchesInView(false);
    }

    void touchesBegan(const UITouchSet& touches, UIEvent*) override
    {
        auto scrollView = owningScrollView(this, touches);
        if (!scrollView || !scrollView->delaysContentTouches() || !scrollView->dragsScroll()) {
            setState(UIGestureRecognizerState::Failed);
            return;
        }
        if (numberOfTouches() == touches.size())
            failAfter(UIScrollView::kContentTouchDelay);
    }
    void touchesEnded(const UITouchSet&, UIEvent*) override { setState(UIGestureRecognizerState::Failed); }
    void touchesCancelled(const UITouchSet&, UIEvent*) override { setState(UIGestureRecognizerState::Failed); }
    void reset() override { cancelTimer(); }
    bool canPreventGestureRecognizer(const UIGestureRecognizer*) const override { return false; }
    bool canBePreventedByGestureRecognizer(const UIGestureRecognizer*) const override { return false; }
};

} // namespace

UIScrollView::UIScrollView(CGRect frame)
    : UIView(frame)
{
    setClipsToBounds(true);
    auto pan = std::make_shared<ScrollViewPanGestureRecognizer>();
    // No target object: the action finds the scroll view through the
    // recognizer, which is never called once the view is gone.
    pan->addTarget(std::weak_ptr<NSObject>(), [](UIGestureRecognizer* recognizer) {
        if (auto view = std::dynamic_pointer_cast<UIScrollView>(recognizer->view()))
            view->handlePan(static_cast<UIPanGestureRecognizer*>(recognizer));
    });
    _pan = pan;
    _touchDelay = std::make_shared<ContentTouchDelayRecognizer>();
    addGestureRecognizer(_touchDelay);
    addGestureRecognizer(_pan);
}

UIScrollView::~UIScrollView()
{
    if (_motion && _motion->token)
        NSRunLoop::mainRunLoop().cancel(_motion->token);
    if (_indicatorHideToken)
        NSRunLoop::mainRunLoop().cancel(_indicatorHideToken);
}

void UIScrollView::attachRecognizers()
{
    if (_pan->view().get() == this)
        return;
    if (weak_from_this().expired())
        return;
    _pan->attachToView(this);
    _touchDelay->attachToView(this);
}

void UIScrollView::didMoveToSuperview() { attachRecognizers(); }

void UIScrollView::addContentSubview(const std::shared_ptr<UIView>& view)
{
    for (auto& indicator : { _horizontalIndicator, _verticalIndicator })
        if (indicator && indicator->superview().get() == this) {
            insertSubviewBelowSubview(view, indicator.get());
            return;
        }
    addSubview(view);
}

// ---------------------------------------------------------------------------
// Geometry

void UIScrollView::setContentSize(CGSize size)
{
    if (size == _contentSize)
        return;
    _contentSize = size;
    layoutIndicators();
}

void UIScrollView::setContentInset(UIEdgeInsets inset)
{
    _contentInset = inset;
    layoutIndicators();
}

CGPoint UIScrollView::minimumContentOffset() const { return CGPointMake(-_contentInset.left, -_contentInset.top); }

CGPoint UIScrollView::maximumContentOffset() const
{
    CGSize size = bounds().size;
    CGPoint lowest = minimumContentOffset();
    return CGPointMake(std::max(lowest.x, _contentSize.width + _contentInset.right - size.width),
        std::max(lowest.y, _contentSize.height + _contentInset.bottom - size.height));
}

CGPoint UIScrollView::clampedOffset(CGPoint offset) const
{
    CGPoint lo = minimumContentOffset(), hi = maximumContentOffset();
    return CGPointMake(std::clamp(offset.x, lo.x, hi.x), std::clamp(offset.y, lo.y, hi.y));
}

bool UIScrollView::canScrollHorizontally() const
{
    return _alwaysBounceHorizontal
        || _contentSize.width + _contentInset.left + _contentInset.right > bounds().size.width;
}

bool UIScrollView::canScrollVertically() const
{
    return _alwaysBounceVertical
        || _contentSize.height + _contentInset.top + _contentInset.bottom > bounds().size.height;
}

bool UIScrollView::canStartDragAlong(CGPoint movement) const
{
    double dx = std::abs(movement.x), dy = std::abs(movement.y);
    if (dx > dy)
        return canScrollHorizontally();
    if (dy > dx)
        return canScrollVertically();
    return canScrollHorizontally() || canScrollVertically();
}

void UIScrollView::setBounds(CGRect newBounds)
{
    CGPoint old = bounds().origin;
    UIView::setBounds(newBounds);
    if (bounds().origin == old)
        return;
    auto keep = weak_from_this().lock();
    // Subclasses lay out what scrolled into view, as on the platform.
    setNeedsLayout();
    contentOffsetDidChange();
    layoutIndicators();
    if (auto d = delegate())
        d->scrollViewDidScroll(this);
}

void UIScrollView::setOffsetFromScrolling(CGPoint offset)
{
    CGRect b = bounds();
    b.origin = offset;
    setBounds(b);
}

void UIScrollView::setContentOffset(CGPoint offset)
{
    // Where the owner puts the content wins over a glide a finger stopped.
    _caughtMotion.reset();
    stopMotion();
    setOffsetFromScrolling(offset);
}

void UIScrollView::setContentOffset(CGPoint offset, bool animated)
{
    if (!animated || offset == contentOffset()) {
        setContentOffset(offset);
        return;
    }
    _caughtMotion.reset();
    startMotion(MotionKind::Animation, offset, kAnimationDuration, _decelerationRate);
}

void UIScrollView::scrollRectToVisible(CGRect rect, bool animated)
{
    rect = CGRectStandardize(rect);
    CGRect visible = bounds();
    auto axis = [](double offset, double visibleLength, double lo, double length) {
        if (lo < offset || length > visibleLength)
            return lo;
        if (lo + length > offset + visibleLength)
            return lo + length - visibleLength;
        return offset;
    };
    CGPoint target = CGPointMake(axis(visible.origin.x, visible.size.width, rect.origin.x, rect.size.width),
        axis(visible.origin.y, visible.size.height, rect.origin.y, rect.size.height));
    setContentOffset(clampedOffset(target), animated);
}

bool UIScrollView::touchesShouldCancelInContentView(UIView* view) { return !dynamic_cast<UIControl*>(view); }

// ---------------------------------------------------------------------------
// Dragging

bool UIScrollView::trackingDidBegin()
{
    // A finger stops whatever glide or animation is under way.
    bool moving = _motion.has_value();
    if (moving)
        _caughtMotion = *_motion;
    else
        _caughtMotion.reset();
    stopMotion();
    if (moving)
        hideIndicatorsSoon();
    _tracking = true;
    return moving;
}

void UIScrollView::trackingDidEnd()
{
    _tracking = false;
    // A finger that stopped a glide and lifted without dragging lets it go on
    // to where it was headed: a target chosen by the delegate (a page, a
    // step) is never left half-way.
    auto caught = std::exchange(_caughtMotion, std::nullopt);
    if (!caught || !caught->settles || _dragging || _motion || contentOffset() == caught->to)
        return;
    if (caught->kind == MotionKind::Deceleration) {
        glideTo(caught->to, caught->rate, true);
    } else {
        startMotion(MotionKind::Animation, caught->to, kAnimationDuration, caught->rate);
        if (_motion)
            _motion->toTop = caught->toTop;
    }
}

void UIScrollView::handlePan(UIPanGestureRecognizer* pan)
{
    auto keep = weak_from_this().lock();
    auto d = delegate();
    switch (pan->state()) {
    case UIGestureRecognizerState::Began: {
        stopMotion();
        _caughtMotion.reset();
        _dragStartOffset = contentOffset();
        CGPoint moved = pan->translationInView(this);
        _dragsX = canScrollHorizontally();
        _dragsY = canScrollVertically();
        if (_directionalLockEnabled && _dragsX && _dragsY) {
            // A movement clearly along one axis keeps to it.
            if (std::abs(moved.x) > 2 * std::abs(moved.y))
                _dragsY = false;
            else if (std::abs(moved.y) > 2 * std::abs(moved.x))
                _dragsX = false;
        }
        _dragging = true;
        showIndicators();
        if (d)
            d->scrollViewWillBeginDragging(this);
        [[fallthrough]];
    }
    case UIGestureRecognizerState::Changed: {
        if (!_dragging)
            return;
        CGPoint moved = pan->translationInView(this);
        CGPoint current = contentOffset();
        CGPoint lo = minimumContentOffset(), hi = maximumContentOffset();
        CGSize size = bounds().size;
        auto follow = [&](bool drags, double start, double delta, double now, double low, double high, double dim) {
            if (!drags)
                return now;
            double wanted = start - delta;
            if (wanted < low)
                return _bounces ? low - rubberBand(low - wanted, dim) : low;
            if (wanted > high)
                return _bounces ? high + rubberBand(wanted - high, dim) : high;
            return wanted;
        };
        setOffsetFromScrolling(CGPointMake(
            follow(_dragsX, _dragStartOffset.x, moved.x, current.x, lo.x, hi.x, size.width),
            follow(_dragsY, _dragStartOffset.y, moved.y, current.y, lo.y, hi.y, size.height)));
        break;
    }
    case UIGestureRecognizerState::Ended:
    case UIGestureRecognizerState::Cancelled: {
        if (!_dragging)
            return;
        CGPoint fingerVelocity = pan->state() == UIGestureRecognizerState::Ended ? pan->velocityInView(this) : CGPointZero;
        // The content moves against the finger; points per millisecond.
        CGPoint velocity = CGPointMake(_dragsX ? -fingerVelocity.x / 1000 : 0, _dragsY ? -fingerVelocity.y / 1000 : 0);
        const CGPoint natural = dragTarget(velocity);
        CGPoint target = natural;
        if (d)
            d->scrollViewWillEndDragging(this, velocity, &target);
        // A glide to a page, to a place the delegate picked or against an
        // edge ends there whatever happens on the way; a free glide ends
        // wherever its speed runs out.
        const CGPoint lo = minimumContentOffset(), hi = maximumContentOffset();
        const bool atEdge = (_dragsX && (target.x <= lo.x || target.x >= hi.x))
            || (_dragsY && (target.y <= lo.y || target.y >= hi.y));
        const bool chosen = _pagingEnabled || target != natural || atEdge;
        // A target beyond the content would leave it hanging past an edge.
        target = clampedOffset(target);
        _dragging = false;
        bool decelerate = target != contentOffset();
        if (d)
            d->scrollViewDidEndDragging(this, decelerate);
        if (!decelerate) {
            hideIndicatorsSoon();
            return;
        }
        glideTo(target, _pagingEnabled ? UIScrollViewDecelerationRateFast : _decelerationRate, chosen);
        break;
    }
    default:
        break;
    }
}

void UIScrollView::glideTo(CGPoint target, double rate, bool settles)
{
    CGPoint from = contentOffset();
    double distance = std::max(std::abs(target.x - from.x), std::abs(target.y - from.y));
    double perSecond = -std::log(std::clamp(rate, 0.5, 0.99999)) * 1000;
    double duration = std::clamp(std::log(std::max(distance, kGlideResolution) / kGlideResolution) / perSecond,
        kFrameInterval, kLongestGlide);
    _decelerating = true;
    startMotion(MotionKind::Deceleration, target, duration, rate);
    if (_motion)
        _motion->settles = settles;
    if (auto d = delegate(); d && _decelerating)
        d->scrollViewWillBeginDecelerating(this);
}

CGPoint UIScrollView::dragTarget(CGPoint velocity) const
{
    CGPoint current = contentOffset();
    CGPoint target = current;
    if (_pagingEnabled) {
        CGSize page = bounds().size;
        auto settle = [](double offset, double pageLength, double v) {
            if (pageLength <= 0)
                return offset;
            double index = offset / pageLength;
            if (v > kPagingVelocityThreshold)
                index = std::ceil(index);
            else if (v < -kPagingVelocityThreshold)
                index = std::floor(index);
            else
                index = std::round(index);
            return index * pageLength;
        };
        if (_dragsX)
            target.x = settle(current.x, page.width, velocity.x);
        if (_dragsY)
            target.y = settle(current.y, page.height, velocity.y);
    } else {
        // Where a glide that loses (1 − rate) of its speed each millisecond
        // comes to rest.
        double reach = _decelerationRate / (1 - _decelerationRate);
        if (_dragsX)
            target.x = current.x + velocity.x * reach;
        if (_dragsY)
            target.y = current.y + velocity.y * reach;
    }
    CGPoint clamped = clampedOffset(target);
    return CGPointMake(_dragsX ? clamped.x : target.x, _dragsY ? clamped.y : target.y);
}

// ---------------------------------------------------------------------------
// The scroll wheel

bool UIScrollView::isHeldByFinger() const
{
    const auto& touches = _pan->touches();
    return std::any_of(touches.begin(), touches.end(), [](auto& t) { return touchIsDown(*t); });
}

void UIScrollView::scrollWheel(UIEvent* event)
{
    if (!event || event->type() != UIEventType::Scroll) {
        UIView::scrollWheel(event);
        return;
    }
    const CGPoint delta = event->scrollDelta();
    const bool alongX = delta.x != 0 && canScrollHorizontally();
    const bool alongY = delta.y != 0 && canScrollVertically();
    if (!wheelScrolls() || (!alongX && !alongY)) {
        UIView::scrollWheel(event);
        return;
    }
    // The wheel never moves what a finger holds, nor fights a drag.
    if (isHeldByFinger() || _dragging)
        return;
    // Turned away from the user the wheel shows what is above; turned right,
    // what is on the right.
    dragByWheel(CGPointMake(alongX ? delta.x : 0, alongY ? -delta.y : 0));
}

void UIScrollView::dragByWheel(CGPoint steps)
{
    auto keep = weak_from_this().lock();
    // Quick turns add up: a step starts where the motion under way was going
    // to rest, not half-way there.
    const CGPoint from = _motion && _motion->settles ? _motion->to : contentOffset();
    CGPoint to = from;
    if (_pagingEnabled) {
        // A page a step; touchpads send fractions of a step, which add up.
        auto page = [](double& pending, double turned, double offset, double length) {
            if (turned == 0 || length <= 0)
                return offset;
            if (pending * turned < 0)
                pending = 0;
            pending += turned;
            const double whole = std::trunc(pending);
            pending -= whole;
            return (std::round(offset / length) + whole) * length;
        };
        to.x = page(_wheelPageSteps.x, steps.x, from.x, bounds().size.width);
        to.y = page(_wheelPageSteps.y, steps.y, from.y, bounds().size.height);
    } else {
        to.x += steps.x * wheelStepLength();
        to.y += steps.y * wheelStepLength();
    }
    to = clampedOffset(to);
    if (to == from)
        return;
    _caughtMotion.reset();
    stopMotion();
    auto d = delegate();
    _dragStartOffset = contentOffset();
    _dragsX = steps.x != 0;
    _dragsY = steps.y != 0;
    _dragging = true;
    showIndicators();
    if (d)
        d->scrollViewWillBeginDragging(this);
    setOffsetFromScrolling(to);
    // Released at rest, as a finger that stopped before lifting: the
    // delegate may still rest the view on a step of its own (a cell, a page).
    CGPoint target = contentOffset();
    if (d)
        d->scrollViewWillEndDragging(this, CGPointZero, &target);
    target = clampedOffset(target);
    _dragging = false;
    const bool decelerate = target != contentOffset();
    if (d)
        d->scrollViewDidEndDragging(this, decelerate);
    if (!decelerate) {
        hideIndicatorsSoon();
        return;
    }
    glideTo(target, UIScrollViewDecelerationRateFast, true);
}

// ---------------------------------------------------------------------------
// Glides and animated scrolls

void UIScrollView::startMotion(MotionKind kind, CGPoint to, double duration, double rate)
{
    bool decelerating = _decelerating;
    stopMotion();
    _decelerating = decelerating && kind == MotionKind::Deceleration;
    auto& loop = NSRunLoop::mainRunLoop();
    if (weak_from_this().expired()) {
        // Nothing can hold a view nobody owns across frames: jump.
        _decelerating = false;
        setOffsetFromScrolling(to);
        return;
    }
    // An animated offset was asked for; a glide is told by its caller.
    _motion = Motion { kind, contentOffset(), to, loop.now(), duration, rate, 0, false, kind == MotionKind::Animation };
    showIndicators();
    scheduleMotionTick();
}

void UIScrollView::scheduleMotionTick()
{
    auto& loop = NSRunLoop::mainRunLoop();
    // The last frame falls exactly on the end, so that advancing the clock by
    // the duration finishes the motion.
    double next = std::min(loop.now() + kFrameInterval, _motion->start + _motion->duration);
    std::weak_ptr<UIScrollView> weak = weakSelf<UIScrollView>();
    _motion->token = loop.scheduleAt(next, [weak] {
        if (auto view = weak.lock())
            view->motionTick();
    });
}

void UIScrollView::motionTick()
{
    if (!_motion)
        return;
    auto keep = self<UIScrollView>();
    _motion->token = 0;
    Motion motion = *_motion;
    unsigned long generation = _motionGeneration;
    double now = NSRunLoop::mainRunLoop().now();
    double elapsed = now - motion.start;
    bool done = now >= motion.start + motion.duration;
    double progress = 1;
    if (!done) {
        double f = elapsed / motion.duration;
        if (motion.kind == MotionKind::Animation) {
            progress = CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseInEaseOut).solve(f);
        } else {
            // Speed falls by the same share every moment, scaled so that the
            // glide lands on its target when its time is up.
            double k = -std::log(motion.rate) * 1000;
            progress = (1 - std::exp(-k * elapsed)) / (1 - std::exp(-k * motion.duration));
        }
    }
    setOffsetFromScrolling(CGPointMake(motion.from.x + (motion.to.x - motion.from.x) * progress,
        motion.from.y + (motion.to.y - motion.from.y) * progress));
    if (generation != _motionGeneration || !_motion)
        return; // the delegate started or stopped something else
    if (!done) {
        scheduleMotionTick();
        return;
    }
    _motion.reset();
    ++_motionGeneration;
    hideIndicatorsSoon();
    auto d = delegate();
    if (motion.kind == MotionKind::Deceleration) {
        _decelerating = false;
        if (d)
            d->scrollViewDidEndDecelerating(this);
    } else if (motion.toTop) {
        if (d)
            d->scrollViewDidScrollToTop(this);
    } else if (d) {
        d->scrollViewDidEndScrollingAnimation(this);
    }
}

void UIScrollView::stopMotion()
{
    _decelerating = false;
    if (!_motion)
        return;
    if (_motion->token)
        NSRunLoop::mainRunLoop().cancel(_motion->token);
    _motion.reset();
    ++_motionGeneration;
}

// ---------------------------------------------------------------------------
// Indicators

std::shared_ptr<UIView> UIScrollView::makeIndicator()
{
    auto indicator = std::make_shared<UIView>();
    indicator->setUserInteractionEnabled(false);
    indicator->layer()->setCornerRadius(kIndicatorThickness / 2);
    indicator->setAlpha(0);
    addSubview(indicator);
    return indicator;
}

void UIScrollView::showIndicators()
{
    if (_indicatorHideToken) {
        NSRunLoop::mainRunLoop().cancel(_indicatorHideToken);
        _indicatorHideToken = 0;
    }
    if (weak_from_this().expired())
        return;
    bool showH = _showsHorizontalScrollIndicator && canScrollHorizontally();
    bool showV = _showsVerticalScrollIndicator && canScrollVertically();
    if (showH && !_horizontalIndicator)
        _horizontalIndicator = makeIndicator();
    if (showV && !_verticalIndicator)
        _verticalIndicator = makeIndicator();
    UIColor colour = _indicatorStyle == UIScrollViewIndicatorStyle::White ? UIColor::colorWithWhite(1, 0.5)
                                                                          : UIColor::colorWithWhite(0, 0.35);
    for (auto& [indicator, shown] : { std::pair { _horizontalIndicator, showH }, std::pair { _verticalIndicator, showV } }) {
        if (!indicator)
            continue;
        indicator->layer()->removeAnimationForKey("opacity");
        // Named apart: clang before 16 (the fuzz build's) cannot capture a
        // structured binding in a lambda.
        UIView& view = *indicator;
        const bool visible = shown;
        UIView::performWithoutAnimation([&] {
            view.setBackgroundColor(colour);
            view.setAlpha(visible ? 1 : 0);
        });
        if (shown)
            bringSubviewToFront(indicator.get());
    }
    layoutIndicators();
}

void UIScrollView::hideIndicatorsSoon()
{
    auto fade = [](const std::shared_ptr<UIView>& indicator) {
        if (indicator && indicator->alpha() > 0)
            UIView::animateWithDuration(kIndicatorFadeDuration, 0,
                UIViewAnimationOptions(UIViewAnimationOptionAllowUserInteraction | UIViewAnimationOptionCurveEaseOut),
                [indicator] { indicator->setAlpha(0); }, nullptr);
    };
    fade(_horizontalIndicator);
    fade(_verticalIndicator);
}

void UIScrollView::flashScrollIndicators()
{
    showIndicators();
    std::weak_ptr<UIScrollView> weak = weakSelf<UIScrollView>();
    _indicatorHideToken = NSRunLoop::mainRunLoop().scheduleAfter(0.5, [weak] {
        if (auto view = weak.lock()) {
            view->_indicatorHideToken = 0;
            if (!view->_dragging && !view->_motion)
                view->hideIndicatorsSoon();
        }
    });
}

void UIScrollView::layoutIndicators()
{
    if (!_horizontalIndicator && !_verticalIndicator)
        return;
    CGRect b = bounds();
    UIEdgeInsets in = _scrollIndicatorInsets;
    CGPoint offset = b.origin, lo = minimumContentOffset(), hi = maximumContentOffset();
    bool both = _horizontalIndicator && _horizontalIndicator->alpha() > 0 && _verticalIndicator
        && _verticalIndicator->alpha() > 0;
    // Track position and length along one axis; past an edge the indicator
    // shrinks by the overshoot.
    auto place = [&](double track, double visible, double content, double at, double low, double high) {
        double length = content > 0 ? std::max(track * std::min(1.0, visible / content), kIndicatorMinimumLength) : track;
        double fraction = high > low ? (at - low) / (high - low) : 0;
        if (fraction < 0) {
            length = std::max(length - (low - at), kIndicatorThickness * 2);
            fraction = 0;
        } else if (fraction > 1) {
            length = std::max(length - (at - high), kIndicatorThickness * 2);
            fraction = 1;
        }
        return std::pair { fraction * (track - length), length };
    };
    UIView::performWithoutAnimation([&] {
        if (_verticalIndicator) {
            double track = b.size.height - in.top - in.bottom - 2 * kIndicatorMargin - (both ? kIndicatorThickness : 0);
            auto [pos, length] = place(std::max(track, 0.0), b.size.height,
                _contentSize.height + _contentInset.top + _contentInset.bottom, offset.y, lo.y, hi.y);
            _verticalIndicator->setFrame(CGRectMake(b.origin.x + b.size.width - in.right - kIndicatorMargin - kIndicatorThickness,
                b.origin.y + in.top + kIndicatorMargin + pos, kIndicatorThickness, length));
        }
        if (_horizontalIndicator) {
            double track = b.size.width - in.left - in.right - 2 * kIndicatorMargin - (both ? kIndicatorThickness : 0);
            auto [pos, length] = place(std::max(track, 0.0), b.size.width,
                _contentSize.width + _contentInset.left + _contentInset.right, offset.x, lo.x, hi.x);
            _horizontalIndicator->setFrame(CGRectMake(b.origin.x + in.left + kIndicatorMargin + pos,
                b.origin.y + b.size.height - in.bottom - kIndicatorMargin - kIndicatorThickness, length, kIndicatorThickness));
        }
    });
}
