#pragma once

#include "Platform/Foundation/NSObject.h"
#include "Platform/Render/CGGeometry.h"
#include "Platform/UIKit/UIResponder.h"

#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <vector>

class UIView;
class UIEvent;
class UITouch;
class UIGestureRecognizer;
class UIWindow;

enum class UIGestureRecognizerState {
    Possible,
    Began,
    Changed,
    Ended,
    Cancelled,
    Failed,
    Recognized = Ended,
};

class UIGestureRecognizerDelegate {
public:
    virtual ~UIGestureRecognizerDelegate() = default;
    virtual bool gestureRecognizerShouldBegin(UIGestureRecognizer* recognizer) { return true; }
    virtual bool gestureRecognizerShouldReceiveTouch(UIGestureRecognizer* recognizer, UITouch* touch) { return true; }
    // gestureRecognizer:shouldRecognizeSimultaneouslyWithGestureRecognizer:
    virtual bool gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(
        UIGestureRecognizer* recognizer, UIGestureRecognizer* other)
    {
        return false;
    }
};

// Turns the touches of a view (and of its subviews) into a gesture, with the
// platform's state machine:
//   continuous: possible → began → changed* → ended | cancelled
//   discrete:   possible → recognized (= ended)
//   either:     possible → failed
// Recognizers see every touch before the hit view; one that begins or
// recognizes makes the others on the same touches fail (unless a delegate
// lets them run together) and, when cancelsTouchesInView is set, cancels the
// touches in the view. When every touch has lifted, an ended, cancelled or
// failed recognizer goes back to possible.
class UIGestureRecognizer : public NSObject {
public:
    // The action gets the recognizer. Targets are held weakly: an action
    // whose target is gone is not called.
    using Action = std::function<void(UIGestureRecognizer* recognizer)>;

    UIGestureRecognizer() = default;
    ~UIGestureRecognizer() override;

    void addTarget(std::weak_ptr<NSObject> target, Action action);
    template <class T>
    void addTarget(const std::shared_ptr<T>& target, void (T::*method)(UIGestureRecognizer*))
    {
        std::weak_ptr<T> weak = target;
        addTarget(std::weak_ptr<NSObject>(target), [weak, method](UIGestureRecognizer* recognizer) {
            if (auto strong = weak.lock())
                ((*strong).*method)(recognizer);
        });
    }
    // Removes every action of the target (nullptr: of every target).
    void removeTarget(const NSObject* target);

    UIGestureRecognizerState state() const { return _state; }
    // For subclasses and tests: moves the state machine (actions, exclusion
    // and cancelling follow from the transition).
    void setState(UIGestureRecognizerState state);

    std::shared_ptr<UIView> view() const { return _view.lock(); }
    bool isEnabled() const { return _enabled; }
    void setEnabled(bool enabled);
    bool cancelsTouchesInView() const { return _cancelsTouchesInView; }
    void setCancelsTouchesInView(bool v) { _cancelsTouchesInView = v; }
    bool delaysTouchesBegan() const { return _delaysTouchesBegan; }
    void setDelaysTouchesBegan(bool v) { _delaysTouchesBegan = v; }
    bool delaysTouchesEnded() const { return _delaysTouchesEnded; }
    void setDelaysTouchesEnded(bool v) { _delaysTouchesEnded = v; }
    std::shared_ptr<UIGestureRecognizerDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<UIGestureRecognizerDelegate> delegate) { _delegate = std::move(delegate); }

    // This recognizer waits, however sure it is, until `other` fails; if
    // `other` recognizes, this one fails.
    void requireGestureRecognizerToFail(const std::shared_ptr<UIGestureRecognizer>& other);

    // The centroid of the tracked touches in the view's coordinates
    // (nullptr: the window's).
    virtual CGPoint locationInView(const UIView* view) const;
    size_t numberOfTouches() const { return _touches.size(); }
    const UITouchSet& touches() const { return _touches; }

    // Subclasses read touches here; the defaults do nothing.
    virtual void touchesBegan(const UITouchSet& touches, UIEvent* event) { }
    virtual void touchesMoved(const UITouchSet& touches, UIEvent* event) { }
    virtual void touchesEnded(const UITouchSet& touches, UIEvent* event) { }
    virtual void touchesCancelled(const UITouchSet& touches, UIEvent* event);
    // Back to a clean possible state.
    virtual void reset() { }
    // Discrete recognizers go straight from possible to recognized.
    virtual bool isDiscrete() const { return false; }
    virtual bool canPreventGestureRecognizer(const UIGestureRecognizer* other) const { return true; }
    virtual bool canBePreventedByGestureRecognizer(const UIGestureRecognizer* other) const { return true; }

    // Delivery, driven by the window.
    void deliverTouches(UITouchSet touches, UIEvent* event);
    void attachToView(UIView* view);
    // Whether the touch is part of the gesture under way (lifted or not).
    bool isPartOfGesture(const UITouch* touch) const;
    // While a window hands out an event, recognizers go back to possible
    // only once it is done.
    static void beginDelivery();
    static void endDelivery();
    // Back to possible once every tracked touch has lifted.
    void resetIfFinished();

protected:
    void sendActions();
    // The recognizer's one pending timed call (a tap waiting for the next
    // tap, a press waiting to be long enough). The recognizer is held while
    // the call runs; destroying it cancels the call.
    void startTimer(double delay, std::function<void()> fire);
    void cancelTimer();
    // Fails after `delay` unless something else decided first.
    void failAfter(double delay);

private:
    // Whether the recognizer still wants to see this touch.
    bool isTracking(const UITouch* touch) const;
    // Other recognizers sharing a touch with this one.
    std::vector<std::shared_ptr<UIGestureRecognizer>> peers() const;

    friend class UIView;
    bool mayRecognizeSimultaneouslyWith(UIGestureRecognizer* other);
    void applyState(UIGestureRecognizerState state);
    void otherDidFail(UIGestureRecognizer* other);
    void otherDidRecognize(UIGestureRecognizer* other);
    void cancelTouchesInView();
    void rememberLocation();

    struct Target {
        std::weak_ptr<NSObject> target;
        bool hasTarget;
        Action action;
    };
    std::vector<Target> _targets;
    unsigned long _timer = 0;
    UIGestureRecognizerState _state = UIGestureRecognizerState::Possible;
    std::optional<UIGestureRecognizerState> _pendingState;
    std::weak_ptr<UIView> _view;
    std::weak_ptr<UIGestureRecognizerDelegate> _delegate;
    std::vector<std::weak_ptr<UIGestureRecognizer>> _requiredToFail;
    std::vector<std::weak_ptr<UIGestureRecognizer>> _dependents;
    UITouchSet _touches;
    // Every touch of the gesture so far (earlier taps of a multiple tap
    // too), for cancelling in the views and for exclusion.
    UITouchSet _gestureTouches;
    // Where the touches were when the last of them lifted.
    CGPoint _lastLocation;
    std::weak_ptr<UIWindow> _lastWindow;
    bool _enabled = true;
    bool _cancelsTouchesInView = true;
    bool _delaysTouchesBegan = false;
    bool _delaysTouchesEnded = true;
};
