/*
 * Runs a gesture recognizer's state machine for touches that arrive in batches. Each batch goes
 * through deliverTouches, which sorts touches by phase, calls the subclass hooks, and keeps both
 * the touches still down and every touch of the gesture. Subclasses answer through setState.
 * setState lets a start happen only if the delegate, the views under the touches and the
 * recognizers this one waits for all allow it, and may park the wish in _pendingState. applyState
 * then fails competing peers, cancels touches in views, fires actions, tells dependents, and
 * resets finished recognizers. While a beginDelivery/endDelivery pair is open, those resets are
 * held back.
 */
#include "Platform/UIKit/UIGestureRecognizer.h"

#include "Platform/UIKit/UIEvent.h"
#include "Platform/UIKit/UITouch.h"
#include "Platform/UIKit/UIView.h"
#include "Platform/UIKit/UIWindow.h"

#include <algorithm>

namespace {

bool isRecognizing(UIGestureRecognizerState s)
{
    // Ended counts as recognizing, so a required recognizer that has already ended makes its
    // dependent fail in setState.
    return s == UIGestureRecognizerState::Began || s == UIGestureRecognizerState::Changed
        || s == UIGestureRecognizerState::Ended;
}

bool isFinished(UIGestureRecognizerState s)
{
    // In these states deliverTouches stops calling the subclass hooks, and resetIfFinished may
    // return the recognizer to Possible.
    return s == UIGestureRecognizerState::Ended || s == UIGestureRecognizerState::Cancelled
        || s == UIGestureRecognizerState::Failed;
}

// Nesting count shared by every recognizer. While it is above zero, applyState leaves finished
// recognizers finished.
int gDeliveryDepth = 0;

bool touchIsOver(const UITouch& t)
{
    // Began, Moved and Stationary touches still count as down.
    return t.phase() == UITouchPhase::Ended || t.phase() == UITouchPhase::Cancelled;
}

} // namespace

// Destroying the recognizer removes its scheduled call from the main run loop.
UIGestureRecognizer::~UIGestureRecognizer() { cancelTimer(); }

void UIGestureRecognizer::startTimer(double delay, std::function<void()> fire)
{
    // There is only one timer: a new call replaces any pending one.
    cancelTimer();
    std::weak_ptr<UIGestureRecognizer> weak = weakSelf<UIGestureRecognizer>();
    // The callback holds only a weak reference, so a recognizer freed before the delay simply
    // drops the call. _timer is zeroed before fire runs, so fire may start another timer.
    _timer = NSRunLoop::mainRunLoop().scheduleAfter(delay, [weak, fire = std::move(fire)] {
        if (auto self = weak.lock()) {
            self->_timer = 0;
            fire();
        }
    });
}

void UIGestureRecognizer::cancelTimer()
{
    if (_timer)
        NSRunLoop::mainRunLoop().cancel(_timer);
    _timer = 0;
}

void UIGestureRecognizer::failAfter(double delay)
{
    // Only a recognizer still in Possible fails. One that began or was decided in the meantime is
    // left alone.
    startTimer(delay, [this] {
        if (_state == UIGestureRecognizerState::Possible)
            setState(UIGestureRecognizerState::Failed);
    });
}

void UIGestureRecognizer::addTarget(std::weak_ptr<NSObject> target, Action action)
{
    // Records whether a live target was given. An action added with an empty pointer always runs,
    // while one whose target later dies is skipped by sendActions.
    bool hasTarget = !target.expired();
    _targets.push_back({ std::move(target), hasTarget, std::move(action) });
}

void UIGestureRecognizer::removeTarget(const NSObject* target)
{
    // A null target matches every entry. Otherwise, entries whose target has expired lock to null
    // and are kept.
    _targets.erase(std::remove_if(_targets.begin(), _targets.end(),
                       [&](const Target& t) { return !target || t.target.lock().get() == target; }),
        _targets.end());
}

void UIGestureRecognizer::setEnabled(bool enabled)
{
    if (_enabled == enabled)
        return;
    _enabled = enabled;
    if (!enabled) {
        // Keeps the recognizer alive while applyState runs actions and notifies others.
        auto keep = self<UIGestureRecognizer>();
        // A running gesture sends Cancelled to its actions, and an undecided one with touches down
        // fails. Calling applyState directly skips the delegate and required-to-fail checks.
        if (_state == UIGestureRecognizerState::Began || _state == UIGestureRecognizerState::Changed)
            applyState(UIGestureRecognizerState::Cancelled);
        else if (_state == UIGestureRecognizerState::Possible && !_touches.empty())
            applyState(UIGestureRecognizerState::Failed);
        _touches.clear();
        _gestureTouches.clear();
        _pendingState.reset();
        // Then forces Possible with all tracking dropped, whatever applyState left behind.
        _state = UIGestureRecognizerState::Possible;
        reset();
    }
}

void UIGestureRecognizer::attachToView(UIView* view)
{
    // Stores a weak pointer taken from the view's own shared ownership. A view not owned by a
    // shared_ptr yields null.
    _view = view ? std::dynamic_pointer_cast<UIView>(view->weak_from_this().lock()) : nullptr;
}

void UIGestureRecognizer::requireGestureRecognizerToFail(const std::shared_ptr<UIGestureRecognizer>& other)
{
    // Ignores null and a recognizer waiting on itself.
    if (!other || other.get() == this)
        return;
    _requiredToFail.push_back(other);
    // The link is kept weakly on both sides: this one reads _requiredToFail before starting, and
    // other walks _dependents to report that it failed or recognized.
    other->_dependents.push_back(weakSelf<UIGestureRecognizer>());
}

CGPoint UIGestureRecognizer::locationInView(const UIView* view) const
{
    // With no touch down, it uses the centroid saved by rememberLocation, converted from the
    // window it was recorded in.
    if (_touches.empty()) {
        if (!view)
            return _lastLocation;
        return view->convertPointFromView(_lastLocation, _lastWindow.lock().get());
    }
    // A plain average of the touch positions: touches at (0,0) and (10,20) give (5,10).
    CGFloat x = 0, y = 0;
    for (auto& t : _touches) {
        CGPoint p = t->locationInView(view);
        x += p.x;
        y += p.y;
    }
    return CGPointMake(x / double(_touches.size()), y / double(_touches.size()));
}

void UIGestureRecognizer::touchesCancelled(const UITouchSet&, UIEvent*)
{
    // A running continuous gesture is cancelled, an undecided one fails, and finished states are
    // kept.
    if (_state == UIGestureRecognizerState::Began || _state == UIGestureRecognizerState::Changed)
        setState(UIGestureRecognizerState::Cancelled);
    else if (_state == UIGestureRecognizerState::Possible)
        setState(UIGestureRecognizerState::Failed);
}

bool UIGestureRecognizer::isTracking(const UITouch* touch) const
{
    return std::any_of(_touches.begin(), _touches.end(), [&](auto& t) { return t.get() == touch; });
}

bool UIGestureRecognizer::isPartOfGesture(const UITouch* touch) const
{
    return std::any_of(_gestureTouches.begin(), _gestureTouches.end(), [&](auto& t) { return t.get() == touch; });
}

void UIGestureRecognizer::beginDelivery() { ++gDeliveryDepth; }
void UIGestureRecognizer::endDelivery() { --gDeliveryDepth; }

std::vector<std::shared_ptr<UIGestureRecognizer>> UIGestureRecognizer::peers() const
{
    // Collects every other recognizer attached to any touch of the gesture, once each, in the
    // order met.
    std::vector<std::shared_ptr<UIGestureRecognizer>> result;
    for (auto& t : _gestureTouches)
        for (auto& r : t->gestureRecognizers())
            if (r.get() != this && std::find(result.begin(), result.end(), r) == result.end())
                result.push_back(r);
    return result;
}

void UIGestureRecognizer::deliverTouches(UITouchSet touches, UIEvent* event)
{
    // Finished recognizers ignore touches until resetIfFinished returns them to Possible.
    if (!_enabled || touches.empty())
        return;
    if (_state != UIGestureRecognizerState::Possible && _state != UIGestureRecognizerState::Began
        && _state != UIGestureRecognizerState::Changed)
        return;
    auto keep = self<UIGestureRecognizer>();
    UITouchSet began, moved, ended, cancelled;
    for (auto& t : touches) {
        switch (t->phase()) {
        case UITouchPhase::Began:
            // A Began touch seen again is not added twice. _gestureTouches keeps it after it
            // lifts, while _touches drops it at the end of this call.
            if (!isTracking(t.get()))
                _touches.push_back(t);
            if (std::find(_gestureTouches.begin(), _gestureTouches.end(), t) == _gestureTouches.end())
                _gestureTouches.push_back(t);
            began.push_back(t);
            break;
        case UITouchPhase::Moved:
            moved.push_back(t);
            break;
        case UITouchPhase::Ended:
            ended.push_back(t);
            break;
        case UITouchPhase::Cancelled:
            cancelled.push_back(t);
            break;
        // Stationary touches reach no hook but stay tracked.
        case UITouchPhase::Stationary:
            break;
        }
    }
    if (!touches.empty()) {
        _lastWindow = touches.front()->window();
    }
    // Hooks run in the order began, moved, ended, cancelled. Once a hook finishes the gesture, the
    // later hooks are skipped: a tap recognized in touchesEnded gets no touchesCancelled from the
    // same batch.
    if (!began.empty())
        touchesBegan(began, event);
    if (!moved.empty() && !isFinished(_state))
        touchesMoved(moved, event);
    if (!ended.empty() && !isFinished(_state))
        touchesEnded(ended, event);
    if (!cancelled.empty() && !isFinished(_state))
        touchesCancelled(cancelled, event);
    // Saves the centroid before lifted touches are removed, so locationInView still answers after
    // the last finger lifts.
    rememberLocation();
    // Lifted touches no longer count.
    _touches.erase(std::remove_if(_touches.begin(), _touches.end(), [](auto& t) { return touchIsOver(*t); }),
        _touches.end());
}

void UIGestureRecognizer::rememberLocation()
{
    if (_touches.empty())
        return;
    _lastLocation = locationInView(nullptr);
    _lastWindow = _touches.front()->window();
}

void UIGestureRecognizer::resetIfFinished()
{
    if (!isFinished(_state))
        return;
    // A recognizer that failed with a finger still down stays failed until every tracked touch has
    // lifted.
    if (std::any_of(_touches.begin(), _touches.end(), [](auto& t) { return !touchIsOver(*t); }))
        return;
    auto keep = self<UIGestureRecognizer>();
    _touches.clear();
    _gestureTouches.clear();
    _pendingState.reset();
    // Sets the state directly, so the return to Possible fires no actions and no notices to
    // dependents.
    _state = UIGestureRecognizerState::Possible;
    reset();
}

bool UIGestureRecognizer::mayRecognizeSimultaneouslyWith(UIGestureRecognizer* other)
{
    // Either side's delegate can let both run, and each is asked with itself as the first
    // argument.
    if (auto d = delegate(); d && d->gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(this, other))
        return true;
    if (auto d = other->delegate(); d && d->gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(other, this))
        return true;
    return false;
}

void UIGestureRecognizer::setState(UIGestureRecognizerState state)
{
    auto keep = self<UIGestureRecognizer>();
    // Only the first step out of Possible, to Began or to Ended for discrete gestures, is gated.
    // Later steps skip these checks.
    if (_state == UIGestureRecognizerState::Possible
        && (state == UIGestureRecognizerState::Began || state == UIGestureRecognizerState::Ended)) {
        bool allowed = true;
        if (auto d = delegate(); d && !d->gestureRecognizerShouldBegin(this))
            allowed = false;
        // The views under the touches have a say too (a control keeps its
        // own taps from a tap recognizer on a superview).
        for (auto& t : _touches) {
            auto v = t->view();
            if (allowed && v && !v->gestureRecognizerShouldBegin(this))
                allowed = false;
        }
        // A veto fails the recognizer directly, which still notifies its dependents.
        if (!allowed) {
            applyState(UIGestureRecognizerState::Failed);
            return;
        }
        // Checks in order. Any required recognizer that is already recognizing fails this one. The
        // first one still undecided with touches parks the wish, and nothing is applied yet.
        // Required recognizers that have failed or were cancelled are passed over.
        for (auto& weak : _requiredToFail) {
            auto other = weak.lock();
            if (!other)
                continue;
            if (isRecognizing(other->_state)) {
                applyState(UIGestureRecognizerState::Failed);
                return;
            }
            if (other->_state == UIGestureRecognizerState::Possible && !other->_gestureTouches.empty()) {
                _pendingState = state;
                return;
            }
        }
    }
    // While a wish is parked, Failed or Cancelled falls through, is applied and drops the wish.
    // Changed keeps the parked Began, and any other state replaces it: Began followed by Ended
    // parks Ended.
    if (_pendingState && state != UIGestureRecognizerState::Failed && state != UIGestureRecognizerState::Cancelled) {
        // Still waiting: the newest wish is kept.
        if (state != UIGestureRecognizerState::Changed)
            _pendingState = state;
        return;
    }
    _pendingState.reset();
    applyState(state);
}

void UIGestureRecognizer::applyState(UIGestureRecognizerState state)
{
    auto keep = self<UIGestureRecognizer>();
    UIGestureRecognizerState old = _state;
    _state = state;
    // True only for the first step out of Possible into Began or Ended.
    bool starts = old == UIGestureRecognizerState::Possible
        && (state == UIGestureRecognizerState::Began || state == UIGestureRecognizerState::Ended);
    if (starts) {
        // Each undecided peer fails unless a delegate lets both run or either side's prevent
        // override declines. Its parked wish is dropped so it cannot start later.
        for (auto& peer : peers()) {
            if (peer->_state != UIGestureRecognizerState::Possible)
                continue;
            if (mayRecognizeSimultaneouslyWith(peer.get()))
                continue;
            if (!canPreventGestureRecognizer(peer.get()) || !peer->canBePreventedByGestureRecognizer(this))
                continue;
            peer->_pendingState.reset();
            peer->applyState(UIGestureRecognizerState::Failed);
        }
        if (_cancelsTouchesInView)
            cancelTouchesInView();
    }
    // Actions fire for Began, Changed, Ended and Cancelled.
    if (state != UIGestureRecognizerState::Failed && state != UIGestureRecognizerState::Possible)
        sendActions();
    // Recognizers that wait for this one learn the outcome.
    if (state == UIGestureRecognizerState::Failed || starts) {
        // Walks a copy, so changes to _dependents made during the callbacks do not disturb the
        // loop.
        auto dependents = _dependents;
        for (auto& weak : dependents)
            if (auto d = weak.lock()) {
                if (state == UIGestureRecognizerState::Failed)
                    d->otherDidFail(this);
                else
                    d->otherDidRecognize(this);
            }
    }
    if (state != UIGestureRecognizerState::Possible)
        UIWindowReleaseHeldTouches();
    // Outside a delivery, a finished recognizer whose touches have all lifted returns to Possible
    // at once.
    if (gDeliveryDepth == 0)
        resetIfFinished();
}

void UIGestureRecognizer::otherDidFail(UIGestureRecognizer*)
{
    // Only a recognizer with a parked wish reacts.
    if (!_pendingState)
        return;
    // Every recognizer this one waits for must have failed.
    for (auto& weak : _requiredToFail)
        if (auto other = weak.lock(); other && other->_state == UIGestureRecognizerState::Possible && !other->_gestureTouches.empty())
            return;
    auto wish = *_pendingState;
    _pendingState.reset();
    // Goes through setState again, so the delegate, the view checks and the required-to-fail list
    // are consulted once more before the wish applies.
    setState(wish);
}

void UIGestureRecognizer::otherDidRecognize(UIGestureRecognizer*)
{
    // An already decided recognizer keeps its state. An undecided one fails even if it had parked
    // a wish.
    if (_state != UIGestureRecognizerState::Possible)
        return;
    _pendingState.reset();
    applyState(UIGestureRecognizerState::Failed);
}

void UIGestureRecognizer::cancelTouchesInView()
{
    // One event is reused for every touch, stamped with the run loop's current time.
    UIEvent event;
    event.setTimestamp(NSRunLoop::mainRunLoop().now());
    for (auto& t : _gestureTouches) {
        // Each touch is cancelled in its view at most once, and its held begin and end are
        // dropped. The view is told only if it already saw the touch begin.
        if (t->isCancelledInView())
            continue;
        t->setCancelledInView(true);
        t->setBeganHeld(false);
        t->setEndHeld(false);
        if (t->isBeganDeliveredToView())
            if (auto v = t->view()) {
                event.setTouches({ t });
                v->touchesCancelled({ t }, &event);
            }
    }
}

void UIGestureRecognizer::sendActions()
{
    auto keep = self<UIGestureRecognizer>();
    // Walks a copy, so actions may add or remove targets without disturbing the loop.
    auto targets = _targets;
    for (auto& t : targets) {
        // Entries added with a live target are skipped once that target dies. Entries added
        // without one always run.
        if (t.hasTarget && t.target.expired())
            continue;
        // Holds the target alive while its action runs.
        auto strongTarget = t.target.lock();
        if (t.action)
            t.action(this);
    }
}
