#pragma once

#include "Platform/UIKit/UIGestureRecognizer.h"

enum UISwipeGestureRecognizerDirection : unsigned {
    UISwipeGestureRecognizerDirectionRight = 1 << 0,
    UISwipeGestureRecognizerDirectionLeft = 1 << 1,
    UISwipeGestureRecognizerDirectionUp = 1 << 2,
    UISwipeGestureRecognizerDirectionDown = 1 << 3,
};

// Recognizes a quick stroke in one of the allowed directions: the fingers
// travel kMinimumDistance along it, mostly straight, before
// kMaximumDuration has passed. Recognized while the fingers still move.
class UISwipeGestureRecognizer : public UIGestureRecognizer {
public:
    unsigned direction() const { return _direction; }
    void setDirection(unsigned direction) { _direction = direction; }
    unsigned numberOfTouchesRequired() const { return _numberOfTouchesRequired; }
    void setNumberOfTouchesRequired(unsigned n) { _numberOfTouchesRequired = n ? n : 1; }

    bool isDiscrete() const override { return true; }
    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void touchesMoved(const UITouchSet& touches, UIEvent* event) override;
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;
    void reset() override;

private:
    static constexpr double kMinimumDistance = 50;
    static constexpr double kMaximumDuration = 0.5;

    unsigned _direction = UISwipeGestureRecognizerDirectionRight;
    unsigned _numberOfTouchesRequired = 1;
    CGPoint _start;
};
