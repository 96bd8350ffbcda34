/*
 * Chooses, before each hit test, whether a touch may page the screen; hitTest applies that choice
 * for touches but not for wheel turns, then lets the base class pick the view. Subviews are
 * examined in order, and the first table or button under the touch decides.
 */
#include "Classes/MainScreen/ContentScrollView.h"

#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIEvent.h"
#include "Platform/UIKit/UITableView.h"

std::optional<bool> ContentScrollView::scrollDecisionAtPoint(CGPoint point)
{
    double x = point.x - contentOffset().x;
    // In visible coordinates: in a 320-pt wide view, x 5 or x 310 lies in a 12-pt edge strip and
    // always pages.
    if (x > bounds().size.width - kEdgeWidth || x < kEdgeWidth)
        return true;
    // Copy: the examination must not be upset by a subview list that changes.
    auto views = subviews();
    for (const auto& view : views) {
        if (auto* table = dynamic_cast<UITableView*>(view.get())) {
            // While unscrolled, the first table met lets the touch page wherever it lands.
            if (contentOffset().x == 0)
                return true;
            CGPoint local = convertPointToView(point, table);
            if (CGRectContainsPoint(table->bounds(), local))
                return !table->indexPathForRowAtPoint(local).has_value();
        } else if (auto* button = dynamic_cast<UIButton*>(view.get())) {
            CGPoint local = convertPointToView(point, button);
            if (CGRectContainsPoint(button->bounds(), local))
                return true;
        }
    }
    return std::nullopt;
}

std::shared_ptr<UIView> ContentScrollView::hitTest(CGPoint point, UIEvent* event)
{
    // The decision is for a touch that begins; a wheel turn is none.
    const bool wheel = event && event->type() == UIEventType::Scroll;
    if (auto decision = wheel ? std::optional<bool>() : scrollDecisionAtPoint(point))
        setScrollEnabled(*decision);
    return UIScrollView::hitTest(point, event);
}
