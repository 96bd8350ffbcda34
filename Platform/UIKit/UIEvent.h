#pragma once

#include "Platform/Foundation/NSObject.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/UIKit/UIResponder.h"

#include <memory>

class UIView;
class UIWindow;
class UIGestureRecognizer;

enum class UIEventType { Touches, Motion, RemoteControl };

// The set of touches down at one moment, with the ones that changed.
class UIEvent : public NSObject {
public:
    UIEventType type() const { return UIEventType::Touches; }
    NSTimeInterval timestamp() const { return _timestamp; }
    void setTimestamp(NSTimeInterval t) { _timestamp = t; }
    // Every touch down or lifting in this event.
    const UITouchSet& allTouches() const { return _touches; }
    UITouchSet touchesForView(const UIView* view) const;
    UITouchSet touchesForWindow(const UIWindow* window) const;
    UITouchSet touchesForGestureRecognizer(const UIGestureRecognizer* recognizer) const;

    void setTouches(UITouchSet touches) { _touches = std::move(touches); }

private:
    NSTimeInterval _timestamp = 0;
    UITouchSet _touches;
};
