/*
 * Implements the on/off switch. The constructor pins the frame to the natural size and adds a knob
 * subview that takes no touches. Touch tracking either flips the switch on a tap or drags the
 * knob, clamped by knobFrame, and then decides the value by where the knob's centre is. placeKnob
 * moves the knob to the side that _on names, and drawContent paints the track from _on. Only
 * changes made through userSetOn send value-changed actions.
 */
#include "Platform/UIKit/UISwitch.h"

#include "Platform/Render/RenderContext.h"
#include "Platform/UIKit/UITouch.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kKnobInset = 2;
// A finger that moves less than this counts as a tap, not a drag.
constexpr double kDragThreshold = 4;
const UIColor kDefaultOnTint = UIColor::colorWithRed(0.30, 0.85, 0.39, 1);
const UIColor kOffBorder = UIColor::colorWithWhite(0.89, 1);

class SwitchKnob : public UIView {
public:
    using UIView::UIView;
    // Draws a faint shadow one point lower, then the white knob over it, then a thin outline just
    // inside its edge.
    void drawContent(RenderContext& context, CGRect bounds) override
    {
        CGRect shadow = bounds;
        shadow.origin.y += 1;
        context.fillEllipse(shadow, UIColor::colorWithWhite(0, 0.15));
        context.fillEllipse(bounds, UIColor::whiteColor());
        context.strokeEllipse(CGRectInset(bounds, 0.25, 0.25), UIColor::colorWithWhite(0, 0.08));
    }
};

} // namespace

UISwitch::UISwitch(CGRect frame)
    : UIControl(CGRect { frame.origin, kNaturalSize })
{
    setBackgroundColor(UIColor::clearColor());
    // With the natural height of 31 and an inset of 2, the knob's side is 27.
    double side = kNaturalSize.height - 2 * kKnobInset;
    _knob = std::make_shared<SwitchKnob>(CGRect { kKnobInset, kKnobInset, side, side });
    // The knob ignores touches, so they fall through to the switch's own tracking.
    _knob->setUserInteractionEnabled(false);
    _knob->setBackgroundColor(UIColor::clearColor());
    addSubview(_knob);
}

void UISwitch::setFrame(CGRect frame)
{
    // The size passed in is dropped, so the switch always keeps its natural size.
    frame.size = kNaturalSize;
    UIControl::setFrame(frame);
}

CGRect UISwitch::knobFrame(double x) const
{
    double side = kNaturalSize.height - 2 * kKnobInset;
    // maxX is 51 - 2 - 27 = 22, so x is kept between 2 (off) and 22 (on).
    double maxX = kNaturalSize.width - kKnobInset - side;
    return CGRect { std::clamp(x, kKnobInset, maxX), kKnobInset, side, side };
}

void UISwitch::placeKnob(bool animated)
{
    // Passing the full width or 0 relies on the clamp in knobFrame to give 22 or 2.
    CGRect target = knobFrame(_on ? kNaturalSize.width : 0);
    if (!animated) {
        _knob->setFrame(target);
        setNeedsDisplay();
        return;
    }
    // The lambda holds its own shared pointer, which keeps the knob alive until the animation has
    // run.
    auto knob = _knob;
    UIView::animateWithDuration(kAnimationDuration, 0, UIViewAnimationOptionCurveEaseInOut,
        [knob, target] { knob->setFrame(target); }, nullptr);
    setNeedsDisplay();
}

void UISwitch::setOn(bool on, bool animated)
{
    _on = on;
    placeKnob(animated);
}

void UISwitch::userSetOn(bool on)
{
    // This is computed before setOn, because setOn overwrites _on.
    bool changed = on != _on;
    setOn(on, true);
    if (changed)
        sendActionsForControlEvents(UIControlEventValueChanged);
}

bool UISwitch::beginTrackingWithTouch(UITouch* touch, UIEvent* event)
{
    _touchStartX = touch->locationInView(this).x;
    // Later drag positions are measured from where the knob started, not from the finger's
    // absolute x.
    _knobStartX = _knob->frame().origin.x;
    _dragged = false;
    return true;
}

bool UISwitch::continueTrackingWithTouch(UITouch* touch, UIEvent* event)
{
    double dx = touch->locationInView(this).x - _touchStartX;
    // Nothing moves until the finger has gone 4 points. From then on _dragged stays set, even if
    // the finger comes back.
    if (!_dragged && std::abs(dx) < kDragThreshold)
        return true;
    _dragged = true;
    _knob->setFrame(knobFrame(_knobStartX + dx));
    return true;
}

void UISwitch::endTrackingWithTouch(UITouch* touch, UIEvent* event)
{
    if (!_dragged) {
        userSetOn(!_on);
        return;
    }
    // A drag leaves the switch on the side the knob's centre is on.
    CGRect knob = _knob->frame();
    // The knob's centre is x + 13.5, compared with 25.5. A knob at x = 13 has its centre at 26.5,
    // so the switch turns on.
    userSetOn(knob.origin.x + knob.size.width / 2 > kNaturalSize.width / 2);
}

// A cancelled touch puts the knob back on the side _on already names, and sends no actions.
void UISwitch::cancelTrackingWithEvent(UIEvent* event) { placeKnob(true); }

void UISwitch::drawContent(RenderContext& context, CGRect bounds)
{
    double radius = bounds.size.height / 2;
    if (_on) {
        context.fillRoundedRect(bounds, radius, _onTintColor.value_or(kDefaultOnTint));
    } else {
        // When off, the switch draws a grey track and then a white one inset by 1.5, which leaves
        // a grey border.
        context.fillRoundedRect(bounds, radius, kOffBorder);
        context.fillRoundedRect(CGRectInset(bounds, 1.5, 1.5), radius - 1.5, UIColor::whiteColor());
    }
}
