/*
 * Keeps a list of target–action entries and calls the matching ones when control events are sent.
 * Each entry holds a weakly held target (or none), a callable, a bitmask of events and an optional
 * method tag. The touch overrides produce those events: a touch going down highlights and sends
 * TouchDown, moving sends drag events, lifting sends TouchUpInside or TouchUpOutside, and a cancel
 * sends TouchCancel. "Inside" means within the bounds widened by kTrackingSlop. While _tracking
 * holds, the overrides also call the subclass tracking hooks; a disabled control passes touches to
 * UIView instead.
 */
#include "Platform/UIKit/UIControl.h"

#include "Platform/UIKit/UIEvent.h"
#include "Platform/UIKit/UITapGestureRecognizer.h"
#include "Platform/UIKit/UITouch.h"

#include <algorithm>

// Without a tag every call appends a new entry. With a tag, an entry with the same tag, locked
// target and hasTarget only gains the new event bits: adding one method for TouchDown and then
// TouchUpInside leaves one entry for both.
void UIControl::addTarget(std::weak_ptr<NSObject> target, Action action, UIControlEvents events, const void* tag)
{
    // Taken before the target is moved into the entry, so an entry whose target later expires
    // still has hasTarget set and is skipped on send rather than sent to the control.
    bool hasTarget = !target.expired();
    // The same target and method for the same events is added once.
    if (tag)
        for (auto& e : _actions)
            if (e.tag == tag && e.target.lock() == target.lock() && e.hasTarget == hasTarget) {
                e.events |= events;
                return;
            }
    _actions.push_back({ std::move(target), hasTarget, std::move(action), unsigned(events), tag });
}

// Clears the event bits from every entry matching both filters, where a null filter matches
// everything. Removing TouchDown from an entry for TouchDown|TouchUpInside keeps the entry for
// TouchUpInside.
void UIControl::removeTargetAction(const NSObject* target, const void* tag, UIControlEvents events)
{
    for (auto& e : _actions)
        if ((!target || e.target.lock().get() == target) && (!tag || e.tag == tag))
            e.events &= ~unsigned(events);
    // Only entries left with no event bits are dropped, so partial removals keep the rest.
    _actions.erase(std::remove_if(_actions.begin(), _actions.end(), [](auto& e) { return e.events == 0; }),
        _actions.end());
}

void UIControl::removeTarget(const NSObject* target, UIControlEvents events) { removeTargetAction(target, nullptr, events); }

size_t UIControl::actionCountForControlEvents(UIControlEvents events) const
{
    // An entry counts when it shares any bit with events, not all of them.
    return size_t(std::count_if(_actions.begin(), _actions.end(), [&](auto& e) { return e.events & events; }));
}

UIControlEvents UIControl::allControlEvents() const
{
    unsigned all = 0;
    for (auto& e : _actions)
        all |= e.events;
    return UIControlEvents(all);
}

void UIControl::sendActionsForControlEvents(UIControlEvents events, UIEvent* event)
{
    // Holds the control alive while actions run, since an action may drop the last other owner.
    auto keep = weak_from_this().lock();
    // Dispatch walks a copy, so actions that add or remove targets change only later sends.
    auto actions = _actions;
    for (auto& e : actions) {
        if (!(e.events & events))
            continue;
        auto target = e.target.lock();
        if (e.hasTarget && !target)
            continue;
        // Actions without a target get the control itself.
        NSObject& receiver = target ? *target : *this;
        e.action(receiver, this, event);
    }
}

// UIControlStateNormal is 0, so an enabled, unselected, unhighlighted control reports 0 and the
// other states are ORed bits.
unsigned UIControl::state() const
{
    unsigned s = UIControlStateNormal;
    if (_highlighted)
        s |= UIControlStateHighlighted;
    if (!_enabled)
        s |= UIControlStateDisabled;
    if (_selected)
        s |= UIControlStateSelected;
    return s;
}

void UIControl::setEnabled(bool enabled)
{
    if (_enabled == enabled)
        return;
    _enabled = enabled;
    // Clearing _highlighted directly lets one stateDidChange cover both changes.
    if (!enabled)
        _highlighted = false;
    stateDidChange();
    setNeedsDisplay();
}

void UIControl::setSelected(bool selected)
{
    if (_selected == selected)
        return;
    _selected = selected;
    stateDidChange();
    setNeedsDisplay();
}

void UIControl::setHighlighted(bool highlighted)
{
    if (_highlighted == highlighted)
        return;
    _highlighted = highlighted;
    stateDidChange();
    setNeedsDisplay();
}

void UIControl::setContentHorizontalAlignment(UIControlContentHorizontalAlignment a)
{
    _contentHorizontalAlignment = a;
    setNeedsLayout();
}

bool UIControl::isInsideWithSlop(CGPoint p) const
{
    // The bounds grow by kTrackingSlop on each side: a 100×40 control tracks inside a 240×180
    // rectangle.
    return CGRectContainsPoint(CGRectInset(bounds(), -kTrackingSlop, -kTrackingSlop), p);
}

void UIControl::touchesBegan(const UITouchSet& touches, UIEvent* event)
{
    if (!_enabled) {
        UIView::touchesBegan(touches, event);
        return;
    }
    auto keep = weak_from_this().lock();
    // Only the first touch of the set is followed.
    UITouch* touch = touches.front().get();
    _touchInside = true;
    _tracking = beginTrackingWithTouch(touch, event);
    setHighlighted(true);
    UIControlEvents events = UIControlEventTouchDown;
    // A repeated tap sends TouchDown|TouchDownRepeat in one call, reaching entries for either
    // event.
    if (touch->tapCount() > 1)
        events = events | UIControlEventTouchDownRepeat;
    sendActionsForControlEvents(events, event);
}

void UIControl::touchesMoved(const UITouchSet& touches, UIEvent* event)
{
    if (!_enabled) {
        UIView::touchesMoved(touches, event);
        return;
    }
    auto keep = weak_from_this().lock();
    UITouch* touch = touches.front().get();
    bool wasInside = _touchInside;
    _touchInside = isInsideWithSlop(touch->locationInView(this));
    setHighlighted(_touchInside);
    if (_tracking)
        _tracking = continueTrackingWithTouch(touch, event);
    // Enter and Exit go out only when the inside state flips; DragInside or DragOutside goes out
    // on every move.
    if (wasInside != _touchInside)
        sendActionsForControlEvents(_touchInside ? UIControlEventTouchDragEnter : UIControlEventTouchDragExit, event);
    sendActionsForControlEvents(_touchInside ? UIControlEventTouchDragInside : UIControlEventTouchDragOutside, event);
}

void UIControl::touchesEnded(const UITouchSet& touches, UIEvent* event)
{
    if (!_enabled) {
        UIView::touchesEnded(touches, event);
        return;
    }
    auto keep = weak_from_this().lock();
    UITouch* touch = touches.front().get();
    // Inside is judged from the lift location, then reset after sending so the next touch starts
    // clear.
    _touchInside = isInsideWithSlop(touch->locationInView(this));
    setHighlighted(false);
    if (_tracking)
        endTrackingWithTouch(touch, event);
    _tracking = false;
    sendActionsForControlEvents(_touchInside ? UIControlEventTouchUpInside : UIControlEventTouchUpOutside, event);
    _touchInside = false;
}

void UIControl::touchesCancelled(const UITouchSet& touches, UIEvent* event)
{
    if (!_enabled) {
        UIView::touchesCancelled(touches, event);
        return;
    }
    auto keep = weak_from_this().lock();
    setHighlighted(false);
    if (_tracking)
        cancelTrackingWithEvent(event);
    _tracking = false;
    _touchInside = false;
    sendActionsForControlEvents(UIControlEventTouchCancel, event);
}

bool UIControl::gestureRecognizerShouldBegin(UIGestureRecognizer* recognizer)
{
    auto tap = dynamic_cast<UITapGestureRecognizer*>(recognizer);
    // Only a one-tap, one-touch recognizer on another view is declined, and only while some entry
    // listens for a touch event.
    if (tap && tap->view().get() != this && tap->numberOfTapsRequired() == 1 && tap->numberOfTouchesRequired() == 1
        && (allControlEvents() & UIControlEventAllTouchEvents))
        return false;
    return true;
}
