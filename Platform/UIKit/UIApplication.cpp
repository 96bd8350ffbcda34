/*
 * Holds the state that windows and touch hosts share: the shown windows with their order stamps,
 * the key window and its history, the modal-window rules, status bar values, URL and background
 * task hooks, and the touches currently down. UIWindow reports showing, hiding and modal changes
 * through windowDidShow, windowDidHide and windowDidChangeModal, and these keep the key window and
 * first responder in step with the frontmost modal window. Hosts inject touches with touchBegan,
 * touchMoved, touchEnded and touchCancelled. Each of these builds a UIEvent holding every active
 * touch through deliver and sends it to the windows those touches belong to.
 */
#include "Platform/UIKit/UIApplication.h"

#include "Platform/UIKit/CALayer.h"
#include "Platform/UIKit/UIEvent.h"
#include "Platform/UIKit/UIGestureRecognizer.h"
#include "Platform/UIKit/UIKeyboard.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UITouch.h"
#include "Platform/UIKit/UIWindow.h"

#include <algorithm>
#include <cmath>

namespace {

std::shared_ptr<UIApplication>& sharedSlot()
{
    // This function-local static exists from first use; sharedApplication fills it lazily and
    // resetSharedApplication empties it.
    static std::shared_ptr<UIApplication> app;
    return app;
}

// Two taps count as one multi-tap when the second lands this soon and this
// near after the first lifted.
constexpr double kMultiTapInterval = 0.35;
constexpr double kMultiTapDistance = 40;

// A window's coordinates are the screen's moved (and transformed) by its frame.
CGPoint screenToWindow(const UIWindow& window, CGPoint point)
{
    // Example: for a window whose layer transform is only a move to (0, 100), screen point (10,
    // 150) maps to (10, 50).
    return CGPointApplyAffineTransform(point, CGAffineTransformInvert(window.layer()->modelState().toSuperlayer()));
}

CGPoint touchWindowPoint(const UITouch& touch, CGPoint screenPoint)
{
    auto window = touch.window();
    // A touch with no window keeps the screen point as its location.
    return window ? screenToWindow(*window, screenPoint) : screenPoint;
}

} // namespace

std::shared_ptr<UIApplication> UIApplication::sharedApplication()
{
    auto& app = sharedSlot();
    if (!app)
        app = std::shared_ptr<UIApplication>(new UIApplication);
    return app;
}

void UIApplication::resetSharedApplication()
{
    // Held touches and layer animations are dropped even when there is no application to reset.
    UIWindowForgetHeldTouches();
    CALayer::discardAllAnimations();
    auto& app = sharedSlot();
    if (!app)
        return;
    // Windows are released after the slot is cleared, so that nothing they
    // do on the way out reaches the old application.
    auto old = std::move(app);
    app.reset();
    old->_activeTouches.clear();
    old->_windows.clear();
}

std::vector<std::shared_ptr<UIWindow>> UIApplication::windows() const
{
    auto list = _windows;
    // Sorting stably by level, then by order stamp, puts the most recently shown window of the
    // highest level last, which windowAtPoint and modalWindow treat as frontmost.
    std::stable_sort(list.begin(), list.end(), [](auto& a, auto& b) {
        if (a->windowLevel() != b->windowLevel())
            return a->windowLevel() < b->windowLevel();
        return a->orderStamp() < b->orderStamp();
    });
    return list;
}

void UIApplication::windowDidShow(const std::shared_ptr<UIWindow>& window)
{
    if (std::find(_windows.begin(), _windows.end(), window) == _windows.end())
        _windows.push_back(window);
    // Showing a window that is already listed adds no duplicate. It only gets a new, higher stamp,
    // which moves it to the front within its level.
    window->_orderStamp = _nextOrderStamp++;
    if (window->isModal())
        modalWindowDidShow(*window);
}

void UIApplication::windowDidHide(UIWindow* window)
{
    auto it = std::find_if(_windows.begin(), _windows.end(), [&](auto& w) { return w.get() == window; });
    if (it == _windows.end())
        return;
    // This copy keeps the window alive through resignKeyWindow after it leaves the list.
    auto keep = *it;
    _windows.erase(it);
    if (_keyWindow.lock() == keep) {
        // The key status goes back to the window that had it before, else
        // to the frontmost window still shown.
        std::shared_ptr<UIWindow> next;
        // Entries that are gone, hidden or the hiding window itself are popped from the back until
        // a usable one turns up.
        while (!_keyHistory.empty() && !next) {
            auto candidate = _keyHistory.back().lock();
            if (candidate && candidate != keep && !candidate->isHidden())
                next = candidate;
            else
                _keyHistory.pop_back();
        }
        // With no usable history, the frontmost remaining window becomes key; if no windows
        // remain, no window is key.
        if (!next) {
            auto remaining = windows();
            if (!remaining.empty())
                next = remaining.back();
        }
        // Key status is cleared before the hidden window resigns, so keyWindow() no longer returns
        // it during resignKeyWindow.
        _keyWindow.reset();
        keep->resignKeyWindow();
        if (next) {
            _keyWindow = next;
            next->becomeKeyWindow();
        }
    }
    if (keep->isModal())
        modalWindowDidHide();
}

void UIApplication::windowDidChangeModal(const UIWindow& window)
{
    // A hidden window's modal flag changes nothing now; windowDidShow applies it when the window
    // is shown.
    if (window.isHidden())
        return;
    if (window.isModal())
        modalWindowDidShow(window);
    else
        modalWindowDidHide();
}

void UIApplication::setKeyWindow(const std::shared_ptr<UIWindow>& window)
{
    auto old = _keyWindow.lock();
    // Asking for the current key window again does nothing, and nothing resigns.
    if (old == window)
        return;
    auto forget = [&](const UIWindow* w) {
        std::erase_if(_keyHistory, [&](auto& entry) {
            auto held = entry.lock();
            return !held || held.get() == w;
        });
    };
    // Expired entries and any earlier entry for the new window are removed, so each window appears
    // at most once in the history.
    forget(window.get());
    if (window && isBeneathModalWindow(window.get())) {
        // Key once the modal window hides: just before it in the history.
        auto modal = modalWindow();
        // The window is not made key now, and the current key window stays. It is inserted just
        // before the modal window's entry, or at the end if the modal window has none.
        auto at = std::find_if(_keyHistory.begin(), _keyHistory.end(),
            [&](auto& entry) { return entry.lock() == modal; });
        _keyHistory.insert(at, window);
        return;
    }
    if (window)
        _keyHistory.push_back(window);
    // The new key is recorded before the old window resigns and the new one becomes key, so both
    // callbacks see the updated keyWindow().
    _keyWindow = window;
    if (old)
        old->resignKeyWindow();
    if (window)
        window->becomeKeyWindow();
}

// ---------------------------------------------------------------------------
// Modal windows

std::shared_ptr<UIWindow> UIApplication::modalWindow() const
{
    // Walking windows() from the back finds the frontmost modal window first.
    auto list = windows();
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if ((*it)->isModal())
            return *it;
    return nullptr;
}

bool UIApplication::isBeneathModalWindow(const UIWindow* window) const
{
    auto list = windows();
    auto modal = std::find_if(list.rbegin(), list.rend(), [](auto& w) { return w->isModal(); });
    if (modal == list.rend())
        return false;
    // Windows in front of the modal one come before it in this walk.
    return std::find_if(list.rbegin(), modal + 1, [&](auto& w) { return w.get() == window; }) == modal + 1;
}

std::shared_ptr<UIWindow> UIApplication::windowOfResponder(const UIResponder& responder)
{
    // The chain starts at the responder itself, so a window passed in returns itself. const_cast
    // lets a shared pointer be taken from the const reference.
    for (auto r = const_cast<UIResponder&>(responder).self<UIResponder>(); r; r = r->nextResponder())
        if (auto window = std::dynamic_pointer_cast<UIWindow>(r))
            return window;
    return nullptr;
}

bool UIApplication::admitsFirstResponder(UIResponder& responder)
{
    if (!modalWindow())
        return true;
    auto window = windowOfResponder(responder);
    if (!isBeneathModalWindow(window.get()))
        return true;
    // One in no window at all asks again once it is in one.
    if (window)
        _deferredFirstResponder = responder.weakSelf<UIResponder>();
    return false;
}

void UIApplication::modalWindowDidShow(const UIWindow& window)
{
    // keep holds the application alive while touch cancellation and resigning run callbacks.
    auto keep = self<UIApplication>();
    // Touches that began beneath it end here.
    std::vector<TouchID> beneath;
    // Identifiers are collected first because touchCancelled erases from _activeTouches while this
    // loop would still be walking it.
    for (auto& [id, touch] : _activeTouches)
        if (isBeneathModalWindow(touch->window().get()))
            beneath.push_back(id);
    for (auto id : beneath)
        touchCancelled(id);
    // The keyboard leaves the responder beneath it, without asking, until
    // the window hides; a responder that asks later takes its place.
    auto current = UIResponder::currentFirstResponder();
    if (current && isBeneathModalWindow(windowOfResponder(*current).get())) {
        // A responder already waiting keeps its place; the current one is remembered only when
        // none is waiting.
        if (!_deferredFirstResponder.lock())
            _deferredFirstResponder = current;
        UIKeyboard::ForcedEndEditing forced;
        current->resignFirstResponder();
    }
}

void UIApplication::modalWindowDidHide()
{
    auto waiting = _deferredFirstResponder.lock();
    // Nothing happens if no responder waits, or if it still lies beneath a modal window that
    // remains; in that case it keeps waiting.
    if (!waiting || (modalWindow() && isBeneathModalWindow(windowOfResponder(*waiting).get())))
        return;
    // The waiting responder is forgotten even if its window is now hidden; it then never becomes
    // first responder.
    _deferredFirstResponder.reset();
    auto window = windowOfResponder(*waiting);
    if (window && !window->isHidden())
        waiting->becomeFirstResponder();
}

void UIApplication::setStatusBarHidden(bool hidden) { _statusBarHidden = hidden; }

CGRect UIApplication::statusBarFrame() const
{
    if (_statusBarHidden)
        return CGRectZero;
    CGRect screen = UIScreen::mainScreen()->bounds();
    // The bar spans the main screen's width at a fixed height of 20 points.
    return CGRectMake(0, 0, screen.size.width, 20);
}

void UIApplication::setStatusBarOrientation(UIInterfaceOrientation orientation)
{
    if (orientation == _statusBarOrientation)
        return;
    auto old = _statusBarOrientation;
    _statusBarOrientation = orientation;
    // The userInfo carries the previous orientation, not the new one.
    NSNotificationCenter::defaultCenter().postNotificationName(UIApplicationDidChangeStatusBarOrientationNotification,
        self<UIApplication>(), { { UIApplicationStatusBarOrientationUserInfoKey, old } });
}

bool UIApplication::openURL(const std::string& url)
{
    // Without a handler no URL opens. The handler gets open true here and false from canOpenURL.
    return _urlHandler ? _urlHandler(url, true) : false;
}

bool UIApplication::canOpenURL(const std::string& url) { return _urlHandler ? _urlHandler(url, false) : false; }

UIBackgroundTaskIdentifier UIApplication::beginBackgroundTaskWithExpirationHandler(std::function<void()> handler)
{
    // Identifiers start at 1 and only grow, so none equals UIBackgroundTaskInvalid.
    UIBackgroundTaskIdentifier id = _nextBackgroundTask++;
    _backgroundTasks.emplace(id, std::move(handler));
    return id;
}

void UIApplication::endBackgroundTask(UIBackgroundTaskIdentifier identifier) { _backgroundTasks.erase(identifier); }

void UIApplication::expireBackgroundTasks()
{
    auto keep = self<UIApplication>();
    // A handler usually ends its own task; each runs once.
    auto tasks = _backgroundTasks;
    for (auto& [id, handler] : tasks)
        if (_backgroundTasks.count(id) && handler)
            handler();
}

// ---------------------------------------------------------------------------
// Touches

std::shared_ptr<UIWindow> UIApplication::windowAtPoint(CGPoint point, UIEvent* event) const
{
    auto list = windows();
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        auto& window = *it;
        // Each window is hit-tested in its own coordinates, front to back, and the first hit wins.
        if (window->hitTest(screenToWindow(*window, point), event))
            return window;
        // Nothing beneath a modal window is reached, even where it is clear.
        if (window->isModal())
            break;
    }
    return nullptr;
}

void UIApplication::sendEvent(UIEvent* event)
{
    if (!event)
        return;
    std::vector<std::shared_ptr<UIWindow>> targets;
    // Each window with a touch in the event gets the event once, in the order its first touch
    // appears; touches without a window reach none.
    for (auto& t : event->allTouches())
        if (auto w = t->window(); w && std::find(targets.begin(), targets.end(), w) == targets.end())
            targets.push_back(w);
    for (auto& w : targets)
        w->sendEvent(event);
}

void UIApplication::deliver(UITouchSet changed)
{
    auto keep = self<UIApplication>();
    UIEvent event;
    event.setTimestamp(NSRunLoop::mainRunLoop().now());
    UITouchSet all;
    // Active touches outside this change are marked Stationary, so every event lists all touches
    // down, and only the changed ones keep their new phase.
    for (auto& [id, t] : _activeTouches) {
        if (std::find(changed.begin(), changed.end(), t) == changed.end())
            t->setPhase(UITouchPhase::Stationary);
        all.push_back(t);
    }
    // A changed touch that is no longer active still goes into the event.
    for (auto& t : changed)
        if (std::find(all.begin(), all.end(), t) == all.end())
            all.push_back(t);
    event.setTouches(all);
    sendEvent(&event);
}

UIApplication::TouchID UIApplication::touchBegan(CGPoint point)
{
    // 0 means no touch was started; real identifiers start at 1.
    if (isIgnoringInteractionEvents())
        return 0;
    auto keep = self<UIApplication>();
    double now = NSRunLoop::mainRunLoop().now();
    auto touch = std::make_shared<UITouch>();
    touch->setTimestamp(now);
    touch->setPhase(UITouchPhase::Began);
    // Example: the last touch lifted at 10.0 s at (100, 100) with tap count 1. A touch at 10.2 s
    // at (120, 110) is 0.2 s later and about 22 points away, within both limits, so its tap count
    // is 2. The initial _lastTapTime makes the first touch count 1.
    bool repeat = now - _lastTapTime <= kMultiTapInterval
        && std::hypot(point.x - _lastTapPoint.x, point.y - _lastTapPoint.y) <= kMultiTapDistance;
    touch->setTapCount(repeat ? _lastTapCount + 1 : 1);

    // A separate probe event serves the hit test before the touch's own event exists.
    UIEvent probe;
    probe.setTimestamp(now);
    auto window = windowAtPoint(point, &probe);
    if (!window)
        return 0;
    CGPoint local = screenToWindow(*window, point);
    auto view = window->hitTest(local, &probe);
    touch->setWindow(window);
    touch->setView(view);
    touch->setInitialWindowLocation(local);

    // An exclusive-touch view takes no touch while another view has one,
    // and while it has one no other view gets any.
    for (auto& [id, other] : _activeTouches) {
        auto otherView = other->view();
        if (otherView && otherView != view && (otherView->isExclusiveTouch() || (view && view->isExclusiveTouch())))
            return 0;
    }
    // A view that takes one touch at a time does not see a second one.
    if (view && !view->isMultipleTouchEnabled())
        for (auto& [id, other] : _activeTouches)
            if (other->view() == view)
                touch->setCancelledInView(true);

    // The recognizers of the hit view and of its ancestors, nearest first.
    auto& recognizers = touch->mutableGestureRecognizers();
    for (auto v = view; v; v = v->superview())
        for (auto& r : v->gestureRecognizers()) {
            if (!r->isEnabled())
                continue;
            // Recognizers that are in none of the states Possible, Began or Changed do not get the
            // new touch, and the delegate may also turn it away.
            if (r->state() != UIGestureRecognizerState::Possible && r->state() != UIGestureRecognizerState::Began
                && r->state() != UIGestureRecognizerState::Changed)
                continue;
            if (auto d = r->delegate(); d && !d->gestureRecognizerShouldReceiveTouch(r.get(), touch.get()))
                continue;
            recognizers.push_back(r);
        }

    // The touch is registered before delivery so that deliver lists it among the active touches.
    TouchID id = _nextTouch++;
    _activeTouches.emplace(id, touch);
    deliver({ touch });
    return id;
}

void UIApplication::touchMoved(TouchID id, CGPoint point)
{
    auto it = _activeTouches.find(id);
    if (it == _activeTouches.end())
        return;
    auto touch = it->second;
    CGPoint local = touchWindowPoint(*touch, point);
    // A move to the same window point sends nothing.
    if (local == touch->windowLocation())
        return;
    touch->setWindowLocation(local);
    touch->setTimestamp(NSRunLoop::mainRunLoop().now());
    touch->setPhase(UITouchPhase::Moved);
    deliver({ touch });
}

void UIApplication::touchEnded(TouchID id, CGPoint point)
{
    auto it = _activeTouches.find(id);
    if (it == _activeTouches.end())
        return;
    auto touch = it->second;
    // If the lift point differs, a Moved event goes out first, so the Ended event carries the
    // final location.
    if (touchWindowPoint(*touch, point) != touch->windowLocation())
        touchMoved(id, point);
    double now = NSRunLoop::mainRunLoop().now();
    touch->setTimestamp(now);
    touch->setPhase(UITouchPhase::Ended);
    _lastTapTime = now;
    // The screen point, not the window point, is kept for tap counting, matching what touchBegan
    // compares.
    _lastTapPoint = point;
    _lastTapCount = touch->tapCount();
    deliver({ touch });
    // The touch is erased only after delivery, so the ending touch is still in the event.
    _activeTouches.erase(id);
}

bool UIApplication::scrollWheel(CGPoint point, CGPoint delta)
{
    // Non-finite deltas are turned away before any hit test.
    if (isIgnoringInteractionEvents() || !std::isfinite(delta.x) || !std::isfinite(delta.y))
        return false;
    auto keep = self<UIApplication>();
    // The hit test knows it is for a wheel turn, not a touch.
    UIEvent probe(nullptr, point, delta);
    probe.setTimestamp(NSRunLoop::mainRunLoop().now());
    auto window = windowAtPoint(point, &probe);
    if (!window)
        return false;
    const CGPoint local = screenToWindow(*window, point);
    auto view = window->hitTest(local, &probe);
    if (!view)
        return false;
    UIEvent event(window, local, delta);
    event.setTimestamp(probe.timestamp());
    // The hit view receives the event, and true is returned whether or not it uses the turn.
    view->scrollWheel(&event);
    return true;
}

bool UIApplication::performEscape()
{
    if (isIgnoringInteractionEvents())
        return false;
    auto keep = self<UIApplication>();
    auto window = keyWindow();
    // A key window that is hidden, takes no interaction, or is nearly transparent (alpha below
    // 0.01) is not asked.
    return window && !window->isHidden() && window->isUserInteractionEnabled() && window->alpha() >= 0.01
        && window->performEscape();
}

void UIApplication::touchCancelled(TouchID id)
{
    auto it = _activeTouches.find(id);
    if (it == _activeTouches.end())
        return;
    auto touch = it->second;
    touch->setTimestamp(NSRunLoop::mainRunLoop().now());
    // Cancelling records nothing for tap counting, unlike touchEnded.
    touch->setPhase(UITouchPhase::Cancelled);
    deliver({ touch });
    _activeTouches.erase(id);
}
