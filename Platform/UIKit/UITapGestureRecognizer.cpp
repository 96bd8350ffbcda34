/*
 * Counts taps as groups of fingers that all lift, failing on too many fingers, too much drift or
 * too slow a next tap, and recognizing when the last required tap ends.
 */
#include "Platform/UIKit/UITapGestureRecognizer.h"

#include <cmath>

void UITapGestureRecognizer::touchesBegan(const UITouchSet& touches, UIEvent*)
{
    // A landing finger stops the wait for the next tap that touchesEnded started.
    cancelTimer();
    // The start point is taken only when the first finger of a tap lands.
    if (_fingersThisTap == 0)
        _start = locationInView(nullptr);
    _fingersDown += touches.size();
    // Keeps the most fingers down at once during this tap.
    _fingersThisTap = std::max(_fingersThisTap, _fingersDown);
    if (_fingersDown > _numberOfTouchesRequired)
        setState(UIGestureRecognizerState::Failed);
}

void UITapGestureRecognizer::touchesMoved(const UITouchSet&, UIEvent*)
{
    CGPoint p = locationInView(nullptr);
    if (std::hypot(p.x - _start.x, p.y - _start.y) > kAllowableMovement)
        setState(UIGestureRecognizerState::Failed);
}

void UITapGestureRecognizer::touchesEnded(const UITouchSet& touches, UIEvent*)
{
    // A tap ends only when every finger has lifted; the count is clamped at zero.
    _fingersDown = touches.size() >= _fingersDown ? 0 : _fingersDown - touches.size();
    if (_fingersDown > 0)
        return;
    if (_fingersThisTap != _numberOfTouchesRequired) {
        setState(UIGestureRecognizerState::Failed);
        return;
    }
    _fingersThisTap = 0;
    if (++_taps >= _numberOfTapsRequired) {
        setState(UIGestureRecognizerState::Recognized);
        return;
    }
    // Waits for the next tap; none in time is a failure.
    failAfter(kMaximumIntervalBetweenTaps);
}

void UITapGestureRecognizer::reset()
{
    cancelTimer();
    _taps = 0;
    _fingersDown = 0;
    _fingersThisTap = 0;
}
