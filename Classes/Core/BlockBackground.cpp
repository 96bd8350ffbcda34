/*
 * Implements the one overlay window as a lazily made singleton that turns itself whenever the
 * status-bar orientation changes. addToMainWindow stacks views on it: the pending background
 * image, when set, is used once as an image view placed beneath the new view, and only the newest
 * view takes touches. removeView unstacks a view together with a background image view left on
 * top; once the window is empty it hides and gives the key window back. drawRect paints the
 * vignette only while no background image is pending, and resetShared clears everything for a
 * fresh start.
 */
#include "Classes/Core/BlockBackground.h"

#include "Platform/Foundation/NSNotificationCenter.h"
#include "Platform/Foundation/ProcessReset.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIGraphics.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UIScreen.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>

namespace {

// Hands resetShared to ProcessReset when statics are initialised.
const ProcessReset sharedBackground(&BlockBackground::resetShared);

// Guards only the check and creation of gInstance; callers use the returned pointer without it.
std::mutex gCreationLock;
std::shared_ptr<BlockBackground>* gInstance = nullptr;

// A background is recognised by type alone: any UIImageView counts as one.
bool isBackgroundImageView(const std::shared_ptr<UIView>& view)
{
    return view && dynamic_cast<UIImageView*>(view.get()) != nullptr;
}

} // namespace

std::shared_ptr<BlockBackground> BlockBackground::sharedInstance()
{
    std::lock_guard guard(gCreationLock);
    // The observer is added once, at creation. Its handler fetches the instance again through
    // sharedInstance instead of capturing it.
    if (!gInstance) {
        // Held by a pointer that is never freed: the overlay lives as long as
        // the process, and nothing may tear it down at exit while a window
        // list or a notification still refers to it.
        gInstance = new std::shared_ptr<BlockBackground>(std::make_shared<BlockBackground>(Token {}));
        auto& overlay = *gInstance;
        NSNotificationCenter::defaultCenter().addObserver(overlay.get(),
            UIApplicationDidChangeStatusBarOrientationNotification, nullptr,
            [](const NSNotification&) { BlockBackground::sharedInstance()->setRotation(); });
        // Orients the window before the first caller gets it.
        overlay->setRotation();
    }
    return *gInstance;
}

// Starts with the screen's bounds, clear and not taking touches. addToMainWindow turns touches on
// while views are held.
BlockBackground::BlockBackground(Token)
    : UIWindow(UIScreen::mainScreen()->bounds())
{
    setWindowLevel(UIWindowLevelStatusBar);
    setUserInteractionEnabled(false);
    setBackgroundColor(UIColor::clearColor());
    setOpaque(false);
}

BlockBackground::~BlockBackground() = default;

void BlockBackground::setVignetteBackground(bool v)
{
    if (v == _vignetteBackground)
        return;
    _vignetteBackground = v;
    setNeedsDisplay();
}

// Example: landscape with bounds 320×480 swaps to a 480×320 frame, rotates by ±π/2 and centres at
// (160, 240), so it covers the portrait screen. The identity transform is restored before setFrame
// because a frame is only meaningful on an untransformed view.
void BlockBackground::setRotation()
{
    auto orientation = UIApplication::sharedApplication()->statusBarOrientation();
    CGRect bounds = UIScreen::mainScreen()->bounds();
    bool landscape = UIInterfaceOrientationIsLandscape(orientation);
    if ((landscape && bounds.size.height > bounds.size.width)
        || (!landscape && bounds.size.width > bounds.size.height))
        std::swap(bounds.size.width, bounds.size.height);

    setTransform(CGAffineTransformIdentity);
    setFrame(CGRectMake(bounds.origin.x, bounds.origin.y, bounds.size.width, bounds.size.height));

    double angle = 0;
    switch (orientation) {
    case UIInterfaceOrientation::Portrait:
        angle = 0;
        break;
    case UIInterfaceOrientation::PortraitUpsideDown:
        angle = std::numbers::pi;
        break;
    case UIInterfaceOrientation::LandscapeLeft:
        angle = -std::numbers::pi / 2;
        break;
    case UIInterfaceOrientation::LandscapeRight:
        angle = std::numbers::pi / 2;
        break;
    }
    setTransform(CGAffineTransformMakeRotation(angle));
    CGRect screen = UIScreen::mainScreen()->bounds();
    setCenter(CGPointMake(CGRectGetMidX(screen), CGRectGetMidY(screen)));
    setNeedsLayout();
    layoutIfNeeded();
}

// Re-orients before the duplicate check, so adding a view that is already held still turns the
// window.
void BlockBackground::addToMainWindow(const std::shared_ptr<UIView>& view)
{
    if (!view)
        return;
    auto keep = self<BlockBackground>();
    setRotation();
    const auto& held = subviews();
    if (std::find(held.begin(), held.end(), view) != held.end())
        return;

    // The key window is remembered only on the hidden-to-shown step. A second stacked view keeps
    // the first one's record.
    if (isHidden()) {
        _previousKeyWindow = UIApplication::sharedApplication()->keyWindow();
        setAlpha(0);
        setHidden(false);
        makeKeyWindow();
    }

    // Only the newest view may take touches, so the one below is switched off until removeView
    // re-enables it.
    setUserInteractionEnabled(true);
    if (!subviews().empty())
        subviews().back()->setUserInteractionEnabled(false);

    // The pending image is consumed here and sits under the view added next; a later view gets no
    // background unless one is set again.
    if (_backgroundImage) {
        auto imageView = std::make_shared<UIImageView>(_backgroundImage);
        imageView->setFrame(bounds());
        imageView->setContentMode(UIViewContentMode::ScaleToFill);
        addSubview(imageView);
        _backgroundImage.reset();
    }

    // With the vignette on, the drawn gradient supplies most of the dimming, so the flat tint is
    // lighter (25% black against 70%).
    setBackgroundColor(_vignetteBackground ? UIColor::colorWithWhite(0, 0.25) : UIColor::colorWithWhite(0, 0.7));
    addSubview(view);
}

// The view is only removed when this window is its parent. An image view then left on top is taken
// as that view's background and removed with it.
void BlockBackground::removeView(const std::shared_ptr<UIView>& view)
{
    auto keep = self<BlockBackground>();
    if (view && view->superview().get() == this)
        view->removeFromSuperview();
    if (!subviews().empty() && isBackgroundImageView(subviews().back()))
        subviews().back()->removeFromSuperview();

    if (!subviews().empty()) {
        subviews().back()->setUserInteractionEnabled(true);
        return;
    }

    setHidden(true);
    // Unless that window went meanwhile (a lock screen put up and taken
    // down while the overlay was up).
    if (auto previous = std::move(_previousKeyWindow); previous && !previous->isHidden())
        previous->makeKeyWindow();
    _previousKeyWindow.reset();
}

// Example: subviews [imageView, alert] or just [alert] fade out; [alert, sheet] keeps the dimming
// because another view stays up.
void BlockBackground::reduceAlphaIfEmpty()
{
    const auto& held = subviews();
    if (held.size() == 1 || (held.size() == 2 && isBackgroundImageView(held.front()))) {
        setAlpha(0);
        setUserInteractionEnabled(false);
    }
}

// Drawing matches overridesDrawRect. Example: a 320×480 window gets a gradient of radius 320 from
// clear at the centre to 75% black.
void BlockBackground::drawRect(CGRect)
{
    RenderContext* context = UIGraphicsGetCurrentContext();
    if (!context || !_vignetteBackground || _backgroundImage)
        return;
    CGRect b = bounds();
    CGPoint centre = CGPointMake(CGRectGetMidX(b), CGRectGetMidY(b));
    double radius = std::min(b.size.width, b.size.height);
    context->fillRadialGradient(RenderPath::rect(b), centre, 0, radius,
        { { 0, UIColor::colorWithWhite(0, 0) }, { 1, UIColor::colorWithWhite(0, 0.75) } });
}

// The lock is released before sharedInstance takes it again, because std::mutex is not recursive.
void BlockBackground::resetShared()
{
    {
        std::lock_guard guard(gCreationLock);
        if (!gInstance)
            return;
    }
    auto overlay = sharedInstance();
    // A copy of the list, since removing views changes the window's own subviews as the loop runs.
    auto held = overlay->subviews();
    for (auto& view : held)
        view->removeFromSuperview();
    overlay->setHidden(true);
    overlay->_previousKeyWindow.reset();
    overlay->_backgroundImage.reset();
    overlay->_vignetteBackground = false;
    overlay->setAlpha(1);
    overlay->setUserInteractionEnabled(false);
    overlay->layer()->removeAllAnimations();
}
