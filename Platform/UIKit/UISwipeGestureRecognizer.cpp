/*
 * Recognizes a swipe. touchesBegan records where the fingers start and arms a failure timer.
 * touchesMoved decides once the stroke has covered kMinimumDistance along its dominant axis.
 * touchesEnded fails any gesture that is still undecided.
 */
#include "Platform/UIKit/UISwipeGestureRecognizer.h"

#include <cmath>

void UISwipeGestureRecognizer::touchesBegan(const UITouchSet&, UIEvent*)
{
    // Having more fingers down than required fails at once, so an extra finger never turns into a
    // swipe with fewer fingers.
    if (numberOfTouches() > _numberOfTouchesRequired) {
        setState(UIGestureRecognizerState::Failed);
        return;
    }
    _start = locationInView(nullptr);
    // Too slow a stroke is no swipe.
    if (numberOfTouches() == 1)
        failAfter(kMaximumDuration);
}

void UISwipeGestureRecognizer::touchesMoved(const UITouchSet&, UIEvent*)
{
    if (state() != UIGestureRecognizerState::Possible || numberOfTouches() != _numberOfTouchesRequired)
        return;
    CGPoint p = locationInView(nullptr);
    double dx = p.x - _start.x, dy = p.y - _start.y;
    // A tie counts as horizontal. For example, dx = 30 and dy = -30 gives a horizontal stroke with
    // a primary distance of 30.
    bool horizontal = std::abs(dx) >= std::abs(dy);
    double primary = horizontal ? std::abs(dx) : std::abs(dy);
    if (primary < kMinimumDistance)
        return;
    // For example, dx = -60 and dy = 10 gives Left, and the swipe is recognized only if the Left
    // bit is set in _direction.
    unsigned way = horizontal ? (dx > 0 ? UISwipeGestureRecognizerDirectionRight : UISwipeGestureRecognizerDirectionLeft)
                              : (dy > 0 ? UISwipeGestureRecognizerDirectionDown : UISwipeGestureRecognizerDirectionUp);
    // The timer is stopped before deciding, so it cannot fail a gesture that is already settled.
    cancelTimer();
    setState((way & _direction) ? UIGestureRecognizerState::Recognized : UIGestureRecognizerState::Failed);
}

void UISwipeGestureRecognizer::touchesEnded(const UITouchSet&, UIEvent*)
{
    cancelTimer();
    if (state() == UIGestureRecognizerState::Possible)
        setState(UIGestureRecognizerState::Failed);
}

void UISwipeGestureRecognizer::reset() { cancelTimer(); }
