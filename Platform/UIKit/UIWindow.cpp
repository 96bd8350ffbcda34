/*
 * Manages a window's visibility, key status and root controller, handles escape, and delivers
 * touches. Showing or hiding wraps the root controller's appearance transition around the
 * application's bookkeeping and a notification. sendEvent gives each changed touch to its gesture
 * recognizers first and then to its view. A list at file scope holds back the began and ended
 * phases that a recognizer in the possible state delays. UIWindowReleaseHeldTouches sends them on
 * once nothing delays them, and UIWindowForgetHeldTouches drops them all.
 */
#include "Platform/UIKit/UIWindow.h"

#include "Platform/Foundation/NSNotificationCenter.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIEvent.h"
#include "Platform/UIKit/UIGestureRecognizer.h"
#include "Platform/UIKit/UITouch.h"
#include "Platform/UIKit/UIViewController.h"

#include <algorithm>

UIWindow::UIWindow(CGRect frame)
    : UIView(frame)
{
    // Calls the base class directly, so that none of the show and hide work in this class's
    // override runs while the window is being built.
    UIView::setHidden(true);
}

UIWindow::~UIWindow() = default;

void UIWindow::setWindowLevel(UIWindowLevel level)
{
    _windowLevel = level;
    // A level change alters the stacking, so the screen is marked dirty.
    CALayer::markScreenDirty();
}

void UIWindow::setHidden(bool hidden)
{
    // Does nothing when unchanged, so appearance callbacks and notifications fire once per change.
    if (hidden == isHidden())
        return;
    auto keep = self<UIWindow>();
    auto app = UIApplication::sharedApplication();
    // The root's will-callback runs before the window's state changes, and its did-callback runs
    // after the notification.
    if (_rootViewController)
        _rootViewController->beginAppearanceTransition(!hidden, false);
    UIView::setHidden(hidden);
    if (hidden)
        app->windowDidHide(this);
    else
        app->windowDidShow(keep);
    NSNotificationCenter::defaultCenter().postNotificationName(
        hidden ? UIWindowDidBecomeHiddenNotification : UIWindowDidBecomeVisibleNotification, keep);
    if (_rootViewController)
        _rootViewController->endAppearanceTransition();
}

void UIWindow::setModal(bool modal)
{
    if (modal == _modal)
        return;
    _modal = modal;
    UIApplication::sharedApplication()->windowDidChangeModal(*this);
}

void UIWindow::makeKeyAndVisible()
{
    auto keep = self<UIWindow>();
    if (isHidden())
        setHidden(false);
    else
        UIApplication::sharedApplication()->windowDidShow(keep); // to the front of its level
    makeKeyWindow();
}

void UIWindow::makeKeyWindow() { UIApplication::sharedApplication()->setKeyWindow(self<UIWindow>()); }

bool UIWindow::isKeyWindow() const { return UIApplication::sharedApplication()->keyWindow().get() == this; }

void UIWindow::becomeKeyWindow()
{
    NSNotificationCenter::defaultCenter().postNotificationName(UIWindowDidBecomeKeyNotification, self<UIWindow>());
}

void UIWindow::resignKeyWindow()
{
    NSNotificationCenter::defaultCenter().postNotificationName(UIWindowDidResignKeyNotification, self<UIWindow>());
}

void UIWindow::setRootViewController(std::shared_ptr<UIViewController> controller)
{
    if (controller == _rootViewController)
        return;
    bool visible = !isHidden();
    auto old = _rootViewController;
    if (old) {
        if (visible)
            old->beginAppearanceTransition(false, false);
        if (old->isViewLoaded())
            old->view()->removeFromSuperview();
        if (visible)
            old->endAppearanceTransition();
    }
    _rootViewController = std::move(controller);
    if (_rootViewController) {
        if (visible)
            _rootViewController->beginAppearanceTransition(true, false);
        auto view = _rootViewController->view();
        view->setFrame(bounds());
        view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        addSubview(view);
        if (visible)
            _rootViewController->endAppearanceTransition();
    }
}

std::shared_ptr<UIResponder> UIWindow::nextResponder() const { return UIApplication::sharedApplication(); }

bool UIWindow::performEscape()
{
    auto keep = self<UIWindow>();
    std::shared_ptr<UIView> front = keep;
    // Goes down from the window, at each level taking the frontmost subview that is visible, takes
    // touches and has alpha of at least 0.01.
    for (;;) {
        std::shared_ptr<UIView> next;
        const auto& subviews = front->subviews();
        for (auto it = subviews.rbegin(); it != subviews.rend() && !next; ++it)
            if (!(*it)->isHidden() && (*it)->isUserInteractionEnabled() && (*it)->alpha() >= 0.01)
                next = *it;
        if (!next)
            break;
        front = next;
    }
    // Escape is refused while that view or any ancestor is in an animation that blocks
    // interaction.
    for (UIView* view = front.get(); view; view = view->superview().get())
        if (view->isInteractionBlockedByAnimation())
            return false;
    for (std::shared_ptr<UIResponder> responder = front; responder; responder = responder->nextResponder()) {
        if (responder->accessibilityPerformEscape())
            return true;
        // The first controller on the chain is asked, and the search stops there.
        if (dynamic_cast<UIViewController*>(responder.get()))
            return false;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Touch delivery

namespace {

// Touches whose began or ended is held back from their view.
std::vector<std::shared_ptr<UITouch>> gHeldTouches;

// Returns true when an enabled recognizer that is still possible, and counts this touch as part of
// its gesture, delays this phase.
bool recognizerDelays(const UITouch& touch, bool began)
{
    for (auto& r : touch.gestureRecognizers()) {
        if (!r->isEnabled() || r->state() != UIGestureRecognizerState::Possible || !r->isPartOfGesture(&touch))
            continue;
        if (began ? r->delaysTouchesBegan() : r->delaysTouchesEnded())
            return true;
    }
    return false;
}

void sendToView(const std::shared_ptr<UITouch>& touch, UITouchPhase phase, UIEvent* event)
{
    auto view = touch->view();
    if (!view)
        return;
    // The view gets a set of one touch; a stationary touch reaches it through touchesMoved.
    UITouchSet one { touch };
    switch (phase) {
    case UITouchPhase::Began:
        // Marked before the call, so that later moved, ended and cancelled phases reach the view.
        touch->setBeganDeliveredToView(true);
        view->touchesBegan(one, event);
        break;
    case UITouchPhase::Moved:
    case UITouchPhase::Stationary:
        view->touchesMoved(one, event);
        break;
    case UITouchPhase::Ended:
        view->touchesEnded(one, event);
        break;
    case UITouchPhase::Cancelled:
        view->touchesCancelled(one, event);
        break;
    }
}

void hold(const std::shared_ptr<UITouch>& touch)
{
    // A touch appears in the list at most once.
    if (std::find(gHeldTouches.begin(), gHeldTouches.end(), touch) == gHeldTouches.end())
        gHeldTouches.push_back(touch);
}

void deliverToView(const std::shared_ptr<UITouch>& touch, UIEvent* event)
{
    // Once a touch has been cancelled in its view, no further phase reaches that view.
    if (touch->isCancelledInView())
        return;
    switch (touch->phase()) {
    case UITouchPhase::Began:
        if (recognizerDelays(*touch, true)) {
            touch->setBeganHeld(true);
            hold(touch);
        } else {
            sendToView(touch, UITouchPhase::Began, event);
        }
        break;
    case UITouchPhase::Moved:
    case UITouchPhase::Stationary:
        // Moves reach the view only after its began phase has, so moves are dropped while the
        // began is held.
        if (touch->isBeganDeliveredToView())
            sendToView(touch, UITouchPhase::Moved, event);
        break;
    case UITouchPhase::Ended:
        // An ended phase is held while its began is still held, so the view never sees an end
        // before a begin.
        if (touch->isBeganHeld() || recognizerDelays(*touch, false)) {
            touch->setEndHeld(true);
            hold(touch);
        } else if (touch->isBeganDeliveredToView()) {
            sendToView(touch, UITouchPhase::Ended, event);
        }
        break;
    case UITouchPhase::Cancelled:
        // Cancelling clears both holds, so the release step drops the touch. The view gets the
        // cancel only if it saw the began phase.
        touch->setBeganHeld(false);
        touch->setEndHeld(false);
        if (touch->isBeganDeliveredToView())
            sendToView(touch, UITouchPhase::Cancelled, event);
        touch->setCancelledInView(true);
        break;
    }
}

} // namespace

// Releases what recognizers no longer hold back: called whenever a
// recognizer leaves the possible state.
void UIWindowReleaseHeldTouches()
{
    // Walks a copy, since view callbacks may cause another release while this one is running.
    auto held = gHeldTouches;
    for (auto& touch : held) {
        if (touch->isCancelledInView()) {
            touch->setBeganHeld(false);
            touch->setEndHeld(false);
        }
        // The original event may be gone, so a new event carries the touch's timestamp.
        UIEvent event;
        event.setTimestamp(touch->timestamp());
        event.setTouches({ touch });
        if (touch->isBeganHeld() && !recognizerDelays(*touch, true)) {
            touch->setBeganHeld(false);
            sendToView(touch, UITouchPhase::Began, &event);
        }
        // If both phases were held and the recognizer failed, one pass sends the began phase and
        // then the ended phase, in that order.
        if (touch->isEndHeld() && !touch->isBeganHeld() && !recognizerDelays(*touch, false)) {
            touch->setEndHeld(false);
            if (!touch->isCancelledInView() && touch->isBeganDeliveredToView())
                sendToView(touch, UITouchPhase::Ended, &event);
        }
    }
    // Removes touches that no longer hold anything back.
    gHeldTouches.erase(std::remove_if(gHeldTouches.begin(), gHeldTouches.end(),
                           [](auto& t) { return !t->isBeganHeld() && !t->isEndHeld(); }),
        gHeldTouches.end());
}

void UIWindowForgetHeldTouches() { gHeldTouches.clear(); }

void UIWindow::sendEvent(UIEvent* event)
{
    if (!event)
        return;
    auto keep = self<UIWindow>();
    UITouchSet changed;
    // Touches of other windows and stationary touches are left out.
    for (auto& t : event->allTouches())
        if (t->window().get() == this && t->phase() != UITouchPhase::Stationary)
            changed.push_back(t);

    UIGestureRecognizer::beginDelivery();
    // Recognizers first, each with the changed touches it tracks.
    std::vector<std::shared_ptr<UIGestureRecognizer>> recognizers;
    // Gathers each recognizer once, in first-seen order.
    for (auto& t : changed)
        for (auto& r : t->gestureRecognizers())
            if (std::find(recognizers.begin(), recognizers.end(), r) == recognizers.end())
                recognizers.push_back(r);
    for (auto& r : recognizers) {
        UITouchSet mine;
        for (auto& t : changed) {
            auto& list = t->gestureRecognizers();
            if (std::find(list.begin(), list.end(), r) != list.end())
                mine.push_back(t);
        }
        r->deliverTouches(mine, event);
    }

    // Then the views that were hit.
    for (auto& t : changed)
        deliverToView(t, event);
    UIGestureRecognizer::endDelivery();

    // Finished recognizers are reset only after the views have received the event.
    for (auto& r : recognizers)
        r->resetIfFinished();
}
