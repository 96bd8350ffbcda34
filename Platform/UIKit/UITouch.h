#pragma once

#include "Platform/Foundation/NSObject.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/Render/CGGeometry.h"

#include <memory>
#include <vector>

class UIView;
class UIWindow;
class UIGestureRecognizer;

enum class UITouchPhase { Began, Moved, Stationary, Ended, Cancelled };

// One finger on the screen, from the moment it lands to the moment it lifts.
// The view it landed on keeps it for its whole life.
class UITouch : public NSObject {
public:
    UITouchPhase phase() const { return _phase; }
    NSTimeInterval timestamp() const { return _timestamp; }
    unsigned tapCount() const { return _tapCount; }
    std::shared_ptr<UIView> view() const { return _view.lock(); }
    std::shared_ptr<UIWindow> window() const { return _window.lock(); }
    // In the given view's coordinates; nullptr: the window's.
    CGPoint locationInView(const UIView* view) const;
    const std::vector<std::shared_ptr<UIGestureRecognizer>>& gestureRecognizers() const { return _recognizers; }

    // Set by the application as the touch is delivered.
    void setPhase(UITouchPhase phase) { _phase = phase; }
    void setTimestamp(NSTimeInterval t) { _timestamp = t; }
    void setTapCount(unsigned n) { _tapCount = n; }
    void setView(const std::shared_ptr<UIView>& view);
    void setWindow(const std::shared_ptr<UIWindow>& window);
    // Moves the touch to a new point in its window's coordinates; the old one
    // becomes the previous location.
    void setWindowLocation(CGPoint point);
    void setInitialWindowLocation(CGPoint point);
    CGPoint windowLocation() const { return _location; }
    std::vector<std::shared_ptr<UIGestureRecognizer>>& mutableGestureRecognizers() { return _recognizers; }

    // The view has been sent touchesCancelled (or never gets the touch again).
    bool isCancelledInView() const { return _cancelledInView; }
    void setCancelledInView(bool v) { _cancelledInView = v; }
    // touchesBegan has been handed to the view (it may have been held back).
    bool isBeganDeliveredToView() const { return _beganDelivered; }
    void setBeganDeliveredToView(bool v) { _beganDelivered = v; }
    // touchesBegan / touchesEnded held back for the view while a recognizer
    // that delays them is still undecided.
    bool isBeganHeld() const { return _beganHeld; }
    void setBeganHeld(bool v) { _beganHeld = v; }
    bool isEndHeld() const { return _endHeld; }
    void setEndHeld(bool v) { _endHeld = v; }

private:
    UITouchPhase _phase = UITouchPhase::Began;
    NSTimeInterval _timestamp = 0;
    unsigned _tapCount = 1;
    std::weak_ptr<UIView> _view;
    std::weak_ptr<UIWindow> _window;
    CGPoint _location, _previous;
    std::vector<std::shared_ptr<UIGestureRecognizer>> _recognizers;
    bool _cancelledInView = false;
    bool _beganDelivered = false;
    bool _beganHeld = false;
    bool _endHeld = false;
};
