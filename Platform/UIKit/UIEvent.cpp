/*
 * Builds scroll events and converts their window point into any view. Touch events come from the
 * default constructor and get their touches and timestamp set afterwards.
 */
#include "Platform/UIKit/UIEvent.h"

#include "Platform/UIKit/UIGestureRecognizer.h"
#include "Platform/UIKit/UITouch.h"
#include "Platform/UIKit/UIView.h"
#include "Platform/UIKit/UIWindow.h"

#include <algorithm>

UIEvent::UIEvent(const std::shared_ptr<UIWindow>& window, CGPoint windowLocation, CGPoint delta)
    : _type(UIEventType::Scroll)
    , _window(window)
    , _windowLocation(windowLocation)
    , _scrollDelta(delta)
{
}

CGPoint UIEvent::locationInView(const UIView* view) const
{
    auto window = _window.lock();
    // If the window is gone or no view is given, the point is returned in window coordinates,
    // unchanged.
    if (!window || !view)
        return _windowLocation;
    return view->convertPointFromView(_windowLocation, window.get());
}
