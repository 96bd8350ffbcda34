#pragma once

#include "Platform/UIKit/UIGestureRecognizer.h"

// Begins when the fingers have stayed down (within allowableMovement) for
// minimumPressDuration on the run loop's clock; changes as they move; ends
// when they lift.
class UILongPressGestureRecognizer : public UIGestureRecognizer {
public:
    double minimumPressDuration() const { return _minimumPressDuration; }
    double allowableMovement() const { return _allowableMovement; }
    unsigned numberOfTouchesRequired() const { return _numberOfTouchesRequired; }
    void setNumberOfTouchesRequired(unsigned n) { _numberOfTouchesRequired = n ? n : 1; }

    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void touchesMoved(const UITouchSet& touches, UIEvent* event) override;
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;
    void reset() override;

private:
    double _minimumPressDuration = 0.5;
    double _allowableMovement = 10;
    unsigned _numberOfTouchesRequired = 1;
    CGPoint _start;
};
