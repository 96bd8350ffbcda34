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
    if (!window || !view)
        return _windowLocation;
    return view->convertPointFromView(_windowLocation, window.get());
}

UITouchSet UIEvent::touchesForView(const UIView* view) const
{
    UITouchSet result;
    for (auto& t : _touches)
        if (auto v = t->view(); v && (v.get() == view || v->isDescendantOfView(view)))
            result.push_back(t);
    return result;
}

UITouchSet UIEvent::touchesForWindow(const UIWindow* window) const
{
    UITouchSet result;
    for (auto& t : _touches)
        if (t->window().get() == window)
            result.push_back(t);
    return result;
}

UITouchSet UIEvent::touchesForGestureRecognizer(const UIGestureRecognizer* recognizer) const
{
    UITouchSet result;
    for (auto& t : _touches) {
        auto& list = t->gestureRecognizers();
        if (std::any_of(list.begin(), list.end(), [&](auto& r) { return r.get() == recognizer; }))
            result.push_back(t);
    }
    return result;
}
