/*
 * Builds the tutorial screen. loadView makes a black root view holding a paging scroll view the
 * size of the screen, and viewDidLoad lays the pages in it left to right, each at its own image's
 * size, with the start button on the last page. The scroll view's content is as wide as the
 * floored page widths added together. The status bar state is saved and the bar hidden while the
 * tutorial shows, then restored when it goes. The start button dismisses the controller and tells
 * the delegate only once the dismissal has finished.
 */
#include "Classes/MainScreen/TutViewController.h"

#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UIScrollView.h"
#include "Platform/UIKit/UIWindow.h"

#include <algorithm>
#include <cmath>

void TutViewController::loadView()
{
    CGRect bounds = UIScreen::mainScreen()->bounds();
    auto root = std::make_shared<UIView>(bounds);
    root->setBackgroundColor(UIColor::blackColor());
    _scrollView = std::make_shared<UIScrollView>(bounds);
    _scrollView->setPagingEnabled(true);
    _scrollView->setShowsHorizontalScrollIndicator(false);
    _scrollView->setShowsVerticalScrollIndicator(false);
    _scrollView->setBackgroundColor(UIColor::blackColor());
    root->addSubview(_scrollView);
    setView(root);
}

void TutViewController::viewDidLoad()
{
    UIViewController::viewDidLoad();
    long x = 0;
    for (size_t i = 0; i < kPages.size(); ++i) {
        auto image = UIImage::imageNamed(kPages[i]);
        // A missing image gives a zero size, so its page takes no width and the next page starts
        // at the same x.
        CGSize size = image ? image->size() : CGSizeZero;
        auto page = std::make_shared<UIImageView>(image);
        page->setFrame(CGRectMake(double(x), 0, size.width, size.height));
        if (i + 1 == kPages.size()) {
            auto normal = UIImage::imageNamed("t1_tut10_start_btn");
            CGSize buttonSize = normal ? normal->size() : CGSizeZero;
            // A page of 568 or more keeps y at 471. A 480-high page moves the button up by 88 to y
            // 383, so it keeps the same distance from the bottom.
            double y = kStartButtonY - std::max(0.0, kTallPageHeight - size.height);
            _startButton = UIButton::buttonWithType(UIButtonType::Custom);
            _startButton->setFrame(CGRectMake(kStartButtonX, y, buttonSize.width, buttonSize.height));
            _startButton->setImage(normal, UIControlStateNormal);
            _startButton->setImage(UIImage::imageNamed("t1_tut10_start_btn_over"), UIControlStateHighlighted);
            _startButton->setAccessibilityLabel("Get Started");
            _startButton->addTarget(self<TutViewController>(), &TutViewController::onGetStarted,
                UIControlEventTouchUpInside);
            page->addSubview(_startButton);
            // Image views ignore touches unless this is set, and without it the start button on
            // this page could not be tapped.
            page->setUserInteractionEnabled(true);
        }
        _scrollView->addSubview(page);
        // Flooring keeps every page on a whole point, so the paging stops line up with the page
        // edges.
        x += long(std::floor(size.width));
    }
    auto keyWindow = UIApplication::sharedApplication()->keyWindow();
    // The key window's height is used when there is one, and the screen's height otherwise.
    double height = keyWindow ? keyWindow->frame().size.height : UIScreen::mainScreen()->bounds().size.height;
    _scrollView->setContentSize(CGSizeMake(double(x), height));
}

void TutViewController::viewWillAppear(bool animated)
{
    UIViewController::viewWillAppear(animated);
    auto application = UIApplication::sharedApplication();
    // Saved before hiding, so that viewWillDisappear can restore whatever state the bar had
    // before.
    _isStatusBarHidden = application->isStatusBarHidden();
    application->setStatusBarHiddenWithAnimation(true, UIStatusBarAnimation::None);
}

void TutViewController::viewWillDisappear(bool animated)
{
    UIViewController::viewWillDisappear(animated);
    UIApplication::sharedApplication()->setStatusBarHiddenWithAnimation(_isStatusBarHidden, UIStatusBarAnimation::None);
}

void TutViewController::onGetStarted(NSObject*)
{
    // The strong reference keeps the controller alive until the completion runs, and the delegate
    // hears of the start only after the dismissal ends.
    auto self = this->self<TutViewController>();
    dismissViewControllerAnimated(true, [self] {
        if (auto delegate = self->delegate())
            delegate->onTutViewController(self.get(), true);
    });
}
