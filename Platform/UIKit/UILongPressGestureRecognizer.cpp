/*
 * Recognizes a press held still by exactly the required number of touches. Reaching that count
 * arms a timer whose callback moves Possible to Began only if nothing failed first. Too many
 * touches or drifting past allowableMovement fails it, later movement reports Changed, and lifting
 * ends or fails it. The end, fail and reset paths cancel the timer.
 */
#include "Platform/UIKit/UILongPressGestureRecognizer.h"

#include <cmath>

void UILongPressGestureRecognizer::touchesBegan(const UITouchSet&, UIEvent*)
{
    if (state() != UIGestureRecognizerState::Possible)
        return;
    if (numberOfTouches() > _numberOfTouchesRequired) {
        cancelTimer();
        setState(UIGestureRecognizerState::Failed);
        return;
    }
    if (numberOfTouches() < _numberOfTouchesRequired)
        return;
    _start = locationInView(nullptr);
    startTimer(_minimumPressDuration, [this] {
        if (state() == UIGestureRecognizerState::Possible)
            setState(UIGestureRecognizerState::Began);
    });
}

void UILongPressGestureRecognizer::touchesMoved(const UITouchSet&, UIEvent*)
{
    if (state() == UIGestureRecognizerState::Possible) {
        CGPoint p = locationInView(nullptr);
        // The distance is straight-line from the point where the timer was armed, and only a
        // larger distance fails: with the default 10, a move of (6, 8) is exactly 10 and still
        // counts as held.
        if (std::hypot(p.x - _start.x, p.y - _start.y) > _allowableMovement) {
            cancelTimer();
            setState(UIGestureRecognizerState::Failed);
        }
    } else if (state() == UIGestureRecognizerState::Began || state() == UIGestureRecognizerState::Changed) {
        setState(UIGestureRecognizerState::Changed);
    }
}

void UILongPressGestureRecognizer::touchesEnded(const UITouchSet&, UIEvent*)
{
    cancelTimer();
    if (state() == UIGestureRecognizerState::Began || state() == UIGestureRecognizerState::Changed)
        setState(UIGestureRecognizerState::Ended);
    else if (state() == UIGestureRecognizerState::Possible)
        setState(UIGestureRecognizerState::Failed);
}

void UILongPressGestureRecognizer::reset() { cancelTimer(); }
