/*
 * Builds the busy popup's view in code: a screen-sized root dimmed with half-transparent black,
 * with the large white spinner centred on it and already animating. The idle timer is switched off
 * from viewWillAppear until viewWillDisappear, and the destructor stops the spinner if it was
 * made.
 */
#include "Classes/Editors/IndicatorViewController.h"

#include "Platform/UIKit/UIActivityIndicatorView.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIScreen.h"

namespace {

constexpr double kDimmingAlpha = 0.5;

} // namespace

IndicatorViewController::~IndicatorViewController()
{
    if (_activityView)
        _activityView->stopAnimating();
}

void IndicatorViewController::loadView()
{
    CGRect bounds = UIScreen::mainScreen()->bounds();
    auto root = std::make_shared<UIView>(bounds);
    root->setBackgroundColor(UIColor::colorWithWhite(0, kDimmingAlpha));
    root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    root->setAccessibilityLabel("IndicatorViewController");

    _activityView = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyle::WhiteLarge);
    // The spinner keeps its own natural size. Centring subtracts that size from the screen bounds,
    // so a 40-point wheel on a screen 320 points wide lands at x 140.
    CGSize size = _activityView->frame().size;
    _activityView->setFrame(CGRectMake((bounds.size.width - size.width) / 2, (bounds.size.height - size.height) / 2,
        size.width, size.height));
    // Flexible margins on all four sides keep the wheel centred when the root resizes with the
    // screen.
    _activityView->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin
        | UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin);
    _activityView->startAnimating();
    root->addSubview(_activityView);
    setView(root);
}

void IndicatorViewController::viewWillAppear(bool)
{
    UIApplication::sharedApplication()->setIdleTimerDisabled(true);
}

void IndicatorViewController::viewWillDisappear(bool)
{
    UIApplication::sharedApplication()->setIdleTimerDisabled(false);
}
