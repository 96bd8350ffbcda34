/*
 * Recognizes a drag in window coordinates. The first touch records an origin; each move adds a
 * timed sample and turns Possible into Began once the move from the origin reaches kHysteresis,
 * then Changed. The end ends or fails the gesture when too few fingers remain. Translation is the
 * current location minus the origin, and velocity comes from the oldest and newest samples in a
 * short deque, both converted into a view's space.
 */
#include "Platform/UIKit/UIPanGestureRecognizer.h"

#include "Platform/UIKit/UITouch.h"
#include "Platform/UIKit/UIView.h"

#include <cmath>

void UIPanGestureRecognizer::addSample(double time)
{
    // Example with a 0.1 window and samples at 0.00, 0.05 and 0.12, adding 0.16: the cutoff is
    // 0.06, so sample 0.00 goes because 0.05 ≤ 0.06. Then 0.12 > 0.06 stops the loop, leaving 0.05
    // as the reference.
    _samples.push_back({ time, locationInView(nullptr) });
    // Keep one sample older than the window as the reference.
    while (_samples.size() > 2 && _samples[1].time <= time - kVelocityWindow)
        _samples.pop_front();
}

void UIPanGestureRecognizer::touchesBegan(const UITouchSet& touches, UIEvent*)
{
    // Too many fingers fail the gesture only before it is recognized; afterwards the extra touch
    // is ignored.
    if (numberOfTouches() > _maximumNumberOfTouches) {
        if (state() == UIGestureRecognizerState::Possible)
            setState(UIGestureRecognizerState::Failed);
        return;
    }
    // The origin is set only by the first touch of a gesture, because samples are never empty
    // after a begin until reset. A finger added later restarts velocity sampling but keeps the
    // origin.
    if (state() == UIGestureRecognizerState::Possible && _samples.empty())
        _origin = locationInView(nullptr);
    _samples.clear();
    addSample(touches.front()->timestamp());
}

void UIPanGestureRecognizer::touchesMoved(const UITouchSet& touches, UIEvent*)
{
    addSample(touches.front()->timestamp());
    if (state() == UIGestureRecognizerState::Possible) {
        if (numberOfTouches() < _minimumNumberOfTouches)
            return;
        CGPoint p = locationInView(nullptr);
        // Example: origin (0,0) and location (6,8) give a distance of 10, which begins the pan.
        if (std::hypot(p.x - _origin.x, p.y - _origin.y) >= kHysteresis)
            setState(UIGestureRecognizerState::Began);
    } else if (state() == UIGestureRecognizerState::Began || state() == UIGestureRecognizerState::Changed) {
        setState(UIGestureRecognizerState::Changed);
    }
}

void UIPanGestureRecognizer::touchesEnded(const UITouchSet& touches, UIEvent*)
{
    addSample(touches.front()->timestamp());
    // The pan goes on while enough fingers stay down.
    size_t remaining = 0;
    // Counts the tracked touches that are still down, not just the ones in this event.
    for (auto& t : this->touches())
        if (t->phase() != UITouchPhase::Ended && t->phase() != UITouchPhase::Cancelled)
            ++remaining;
    if (remaining >= _minimumNumberOfTouches)
        return;
    if (state() == UIGestureRecognizerState::Began || state() == UIGestureRecognizerState::Changed)
        setState(UIGestureRecognizerState::Ended);
    else if (state() == UIGestureRecognizerState::Possible)
        setState(UIGestureRecognizerState::Failed);
}

void UIPanGestureRecognizer::reset() { _samples.clear(); }

CGPoint UIPanGestureRecognizer::vectorInView(CGPoint v, const UIView* view) const
{
    if (!view)
        return v;
    // The difference of two converted points cancels the view's position, leaving only the vector.
    CGPoint a = view->convertPointFromView(CGPointZero, nullptr);
    CGPoint b = view->convertPointFromView(v, nullptr);
    return CGPointMake(b.x - a.x, b.y - a.y);
}

CGPoint UIPanGestureRecognizer::translationInView(const UIView* view) const
{
    CGPoint p = locationInView(nullptr);
    return vectorInView(CGPointMake(p.x - _origin.x, p.y - _origin.y), view);
}

// Moves the origin so that translationInView(view) returns `translation` from now on; for example,
// at location (100,50), setting (0,0) puts the origin at (100,50).
void UIPanGestureRecognizer::setTranslation(CGPoint translation, const UIView* view)
{
    // The window-space vector that reads as `translation` in the view.
    CGPoint w = translation;
    if (view) {
        CGPoint a = view->convertPointToView(CGPointZero, nullptr);
        CGPoint b = view->convertPointToView(translation, nullptr);
        w = CGPointMake(b.x - a.x, b.y - a.y);
    }
    CGPoint p = locationInView(nullptr);
    _origin = CGPointMake(p.x - w.x, p.y - w.y);
}

CGPoint UIPanGestureRecognizer::velocityInView(const UIView* view) const
{
    // Example: a reference at (0,0) at time 0.05 and the last sample at (22,0) at time 0.16 give
    // (200, 0) points per second. Fewer than two samples or no elapsed time give zero.
    if (_samples.size() < 2)
        return CGPointZero;
    const Sample& last = _samples.back();
    const Sample& ref = _samples.front();
    double dt = last.time - ref.time;
    if (dt <= 0)
        return CGPointZero;
    return vectorInView(CGPointMake((last.point.x - ref.point.x) / dt, (last.point.y - ref.point.y) / dt), view);
}
