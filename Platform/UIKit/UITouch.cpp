/*
 * Holds a touch's point in window coordinates, keeping the prior point as its previous location,
 * and converts it into any view's coordinates on request.
 */
#include "Platform/UIKit/UITouch.h"

#include "Platform/UIKit/UIView.h"
#include "Platform/UIKit/UIWindow.h"

CGPoint UITouch::locationInView(const UIView* view) const
{
    // If the window is gone, the point passes to the view as if it were already in root space.
    return view ? view->convertPointFromView(_location, _window.lock().get()) : _location;
}

void UITouch::setView(const std::shared_ptr<UIView>& view) { _view = view; }
void UITouch::setWindow(const std::shared_ptr<UIWindow>& window) { _window = window; }

void UITouch::setWindowLocation(CGPoint point)
{
    _previous = _location;
    _location = point;
}

void UITouch::setInitialWindowLocation(CGPoint point) { _previous = _location = point; }
