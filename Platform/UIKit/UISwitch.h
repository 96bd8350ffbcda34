#pragma once

#include "Platform/UIKit/UIControl.h"

#include <memory>
#include <optional>

// An on/off switch of its natural size (51 x 31): a rounded track, green
// while on, with a round knob. A tap flips it; a drag moves the knob and
// the switch takes the side the knob is released on. Every change the user
// makes sends the value-changed actions; setOn from code sends none.
class UISwitch : public UIControl {
public:
    // The frame's size is always the natural size.
    explicit UISwitch(CGRect frame = CGRectZero);

    bool isOn() const { return _on; }
    void setOn(bool on, bool animated = false);

    // The knob, a view of its own that slides along the track.
    const std::shared_ptr<UIView>& knob() const { return _knob; }

    CGSize sizeThatFits(CGSize size) const override { return kNaturalSize; }
    void setFrame(CGRect frame) override;

    bool beginTrackingWithTouch(UITouch* touch, UIEvent* event) override;
    bool continueTrackingWithTouch(UITouch* touch, UIEvent* event) override;
    void endTrackingWithTouch(UITouch* touch, UIEvent* event) override;
    void cancelTrackingWithEvent(UIEvent* event) override;

    void drawContent(RenderContext& context, CGRect bounds) override;

private:
    static constexpr CGSize kNaturalSize { 51, 31 };
    static constexpr double kAnimationDuration = 0.2;

    // The knob's frame with its left edge `x` along the track, kept on it.
    CGRect knobFrame(double x) const;
    void placeKnob(bool animated);
    void userSetOn(bool on);

    bool _on = false;
    std::optional<UIColor> _onTintColor;
    std::shared_ptr<UIView> _knob;
    double _touchStartX = 0;
    double _knobStartX = 0;
    bool _dragged = false;
};
