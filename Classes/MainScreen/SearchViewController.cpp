/*
 * Shows a plain screen whose bottom bar slides up into place on its first appearance. loadView
 * pins the bar to the root's bottom edge with a flexible top margin; viewDidAppear moves it just
 * below that edge and animates it back up. The flag that stops the slide is set only in the
 * animation's completion, so an appearance before the slide has finished starts it again.
 */
#include "Classes/MainScreen/SearchViewController.h"

#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIImageView.h"

void SearchViewController::loadView()
{
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, 320, 460));
    root->setBackgroundColor(UIColor::colorWithRed(0.93, 0.93, 0.91, 1));
    root->setAutoresizingMask(UIViewAutoresizingFlexibleHeight);
    auto bar = std::make_shared<UIImageView>(UIImage::imageNamed("t1_search_bar_bg"));
    // The bar sits on the root's bottom edge; the flexible top margin keeps it there when the
    // root's height changes.
    bar->setFrame(CGRectMake(0, root->bounds().size.height - kBarHeight, 320, kBarHeight));
    bar->setAutoresizingMask(UIViewAutoresizingFlexibleTopMargin);
    root->addSubview(bar);
    _view_bar = bar;
    setView(root);
}

// Left empty, without calling the base class.
void SearchViewController::viewWillAppear(bool) { }

void SearchViewController::viewDidAppear(bool animated)
{
    UIViewController::viewDidAppear(animated);
    if (_isAnimatedComplete)
        return;
    const double bottom = CGRectGetMaxY(view()->frame());
    CGRect frame = _view_bar->frame();
    // Puts the bar's top on the view's bottom edge, just out of sight, before sliding it up.
    frame.origin.y = bottom;
    _view_bar->setFrame(frame);
    // The completion holds the screen weakly, so a running animation does not keep it alive.
    std::weak_ptr<SearchViewController> weak = weakSelf<SearchViewController>();
    auto bar = _view_bar;
    UIView::animateWithDuration(kSlideDuration, 0, UIViewAnimationOptionCurveEaseOut,
        [bar, bottom] {
            CGRect to = bar->frame();
            // Ends with the bar's bottom on the view's bottom edge.
            to.origin.y = bottom - to.size.height;
            bar->setFrame(to);
        },
        [weak](bool) {
            if (auto screen = weak.lock())
                screen->_isAnimatedComplete = true;
        });
}
