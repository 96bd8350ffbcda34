#pragma once

#include "Platform/UIKit/UIGestureRecognizer.h"

// Recognizes a number of quick taps with a number of fingers. Each tap must
// lift within the movement tolerance; the next tap must land soon after.
class UITapGestureRecognizer : public UIGestureRecognizer {
public:
    unsigned numberOfTapsRequired() const { return _numberOfTapsRequired; }
    void setNumberOfTapsRequired(unsigned n) { _numberOfTapsRequired = n ? n : 1; }
    unsigned numberOfTouchesRequired() const { return _numberOfTouchesRequired; }
    void setNumberOfTouchesRequired(unsigned n) { _numberOfTouchesRequired = n ? n : 1; }

    bool isDiscrete() const override { return true; }
    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void touchesMoved(const UITouchSet& touches, UIEvent* event) override;
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;
    void reset() override;

private:
    // How far a finger may drift and still tap, and how long the next tap of
    // a multiple tap may take to land.
    static constexpr double kAllowableMovement = 10;
    static constexpr double kMaximumIntervalBetweenTaps = 0.35;

    unsigned _numberOfTapsRequired = 1;
    unsigned _numberOfTouchesRequired = 1;
    unsigned _taps = 0;
    size_t _fingersDown = 0;
    size_t _fingersThisTap = 0;
    CGPoint _start;
};
