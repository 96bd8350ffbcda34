#pragma once

#include "Platform/UIKit/UIScrollView.h"

// The main screen's horizontal pager. Before each hit test it decides
// whether the touch may page the screen, so a swipe that starts on a task
// row reaches the row instead. The scroll wheel pages it from anywhere,
// unless a finger holds it (a row being swiped).
class ContentScrollView : public UIScrollView {
public:
    using UIScrollView::UIScrollView;

    // Width of the strip along either edge that always pages.
    static constexpr double kEdgeWidth = 12;

    std::shared_ptr<UIView> hitTest(CGPoint point, UIEvent* event) override;
    bool wheelScrolls() const override { return true; }
private:
    friend class ContentScrollViewTestAccess;
    // The decision alone: true or false to enable or disable scrolling, or
    // nullopt when no subview decides and scrolling stays as it was.
    std::optional<bool> scrollDecisionAtPoint(CGPoint point);
};
