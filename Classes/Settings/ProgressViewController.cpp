/*
 * Builds the progress popup in code: a dimmed full-screen root with a centred 200×110 rounded box
 * holding a large spinner and a progress bar. update() and viewWillAppear() load the view on
 * demand before touching the bar; appearing resets the bar and turns on the network indicator and
 * idle-timer suppression, and disappearing turns both off. The spinner is stopped when the
 * controller is destroyed.
 */
#include "Classes/Settings/ProgressViewController.h"

#include "Platform/UIKit/UIActivityIndicatorView.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIProgressView.h"
#include "Platform/UIKit/UIScreen.h"

namespace {

constexpr double kDimmingAlpha = 0.4;
constexpr CGSize kBoxSize { 200, 110 };
constexpr double kBarInset = 20;

} // namespace

ProgressViewController::~ProgressViewController()
{
    // The spinner exists only once the view has loaded.
    if (_activityView)
        _activityView->stopAnimating();
}

void ProgressViewController::loadView()
{
    CGRect bounds = UIScreen::mainScreen()->bounds();
    auto root = std::make_shared<UIView>(bounds);
    root->setBackgroundColor(UIColor::colorWithWhite(0, kDimmingAlpha));
    root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    root->setAccessibilityLabel("ProgressViewController");

    // On a 320×480 screen the box sits at (60, 185); the flexible margins keep it centred as the
    // root resizes.
    auto box = std::make_shared<UIView>(CGRectMake((bounds.size.width - kBoxSize.width) / 2,
        (bounds.size.height - kBoxSize.height) / 2, kBoxSize.width, kBoxSize.height));
    box->setBackgroundColor(UIColor::colorWithWhite(0, 0.75));
    box->layer()->setCornerRadius(10);
    box->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin
        | UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin);
    root->addSubview(box);

    _activityView = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyle::WhiteLarge);
    CGSize spinner = _activityView->frame().size;
    // Centred across the box, 18 points from its top: a spinner 40 wide gets x = 80.
    _activityView->setFrame(CGRectMake((kBoxSize.width - spinner.width) / 2, 18, spinner.width, spinner.height));
    _activityView->startAnimating();
    box->addSubview(_activityView);

    _progressView = std::make_shared<UIProgressView>(UIProgressViewStyle::Default);
    CGRect bar = _progressView->frame();
    // The bar starts 20 points in and 30 up from the box's bottom and is 160 wide; its height
    // stays as the style made it.
    bar.origin = { kBarInset, kBoxSize.height - 30 };
    bar.size.width = kBoxSize.width - 2 * kBarInset;
    _progressView->setFrame(bar);
    box->addSubview(_progressView);
    setView(root);
}

void ProgressViewController::update(float progress)
{
    // Loads the view so the bar exists even when update() comes before the popup is shown.
    view();
    _progressView->setProgress(progress);
}

void ProgressViewController::viewWillAppear(bool)
{
    view();
    // Each showing starts the bar at zero.
    _progressView->setProgress(0);
    auto application = UIApplication::sharedApplication();
    application->setNetworkActivityIndicatorVisible(true);
    application->setIdleTimerDisabled(true);
}

void ProgressViewController::viewWillDisappear(bool)
{
    auto application = UIApplication::sharedApplication();
    application->setIdleTimerDisabled(false);
    application->setNetworkActivityIndicatorVisible(false);
}
