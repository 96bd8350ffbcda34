#pragma once

#include "Platform/UIKit/UIGestureRecognizer.h"

#include <deque>

// Begins once the fingers have moved kHysteresis points; reports the
// translation since they landed and the velocity of the last moments.
class UIPanGestureRecognizer : public UIGestureRecognizer {
public:
    static constexpr double kHysteresis = 10;

    void setMaximumNumberOfTouches(unsigned n) { _maximumNumberOfTouches = n; }

    // In the coordinates of `view` (nullptr: the window's).
    CGPoint translationInView(const UIView* view) const;
    void setTranslation(CGPoint translation, const UIView* view);
    // Points per second.
    CGPoint velocityInView(const UIView* view) const;

    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void touchesMoved(const UITouchSet& touches, UIEvent* event) override;
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;
    void reset() override;

private:
    // Velocity is measured over the movement of this last span of time.
    static constexpr double kVelocityWindow = 0.1;

    struct Sample {
        double time;
        CGPoint point; // window coordinates
    };
    void addSample(double time);
    // Converts a window-space vector into a view's space.
    CGPoint vectorInView(CGPoint vector, const UIView* view) const;

    unsigned _minimumNumberOfTouches = 1;
    unsigned _maximumNumberOfTouches = ~0u;
    CGPoint _origin;      // window point the translation counts from
    std::deque<Sample> _samples;
};
