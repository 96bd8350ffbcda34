#pragma once

#include "Platform/Foundation/NSObject.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/Render/CGGeometry.h"
#include "Platform/UIKit/UIResponder.h"

#include <memory>

class UIView;
class UIWindow;
class UIGestureRecognizer;

enum class UIEventType { Touches, Motion, RemoteControl, Scroll };

// The set of touches down at one moment, with the ones that changed; or a
// turn of the pointer's scroll wheel over a window.
class UIEvent : public NSObject {
public:
    UIEvent() = default;
    // A scroll event at a point of `window`: `delta` in wheel steps, y
    // positive when the wheel turns away from the user, x positive to the
    // right.
    UIEvent(const std::shared_ptr<UIWindow>& window, CGPoint windowLocation, CGPoint delta);

    UIEventType type() const { return _type; }
    NSTimeInterval timestamp() const { return _timestamp; }
    void setTimestamp(NSTimeInterval t) { _timestamp = t; }
    // Every touch down or lifting in this event.
    const UITouchSet& allTouches() const { return _touches; }

    void setTouches(UITouchSet touches) { _touches = std::move(touches); }

    // Scroll events only.
    CGPoint scrollDelta() const { return _scrollDelta; }
    CGPoint locationInView(const UIView* view) const;

private:
    UIEventType _type = UIEventType::Touches;
    std::weak_ptr<UIWindow> _window;
    CGPoint _windowLocation {};
    CGPoint _scrollDelta {};
    NSTimeInterval _timestamp = 0;
    UITouchSet _touches;
};
