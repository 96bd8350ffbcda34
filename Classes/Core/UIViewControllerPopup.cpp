/*
 * Keeps three per-controller settings (slide-up flag, animation duration, a free slot) as
 * associated objects on the popup controller and uses them to put a child controller into its
 * parent's view and take it out again. showViewController adds the child, for a slide-up popup
 * over a tagged dimming button, and runs the appearance callbacks only once the slide or fade has
 * finished. hideViewControllerAnimated reverses this and fades out any dimming layer it finds by
 * that tag. A tap on the dimming button calls hideAnimated, and hidePopupOnEscape fires the same
 * button, so Escape and a tap take one path.
 */
#include "Classes/Core/UIViewControllerPopup.h"

#include "Platform/UIKit/UIButton.h"

namespace {

// Keys of the values attached to the popup controller.
const char kObjectTag1 = 0; // actionPopup
// Keys are told apart by their addresses, not their values, so all three can hold 0.
const char kObjectTag2 = 0; // animationDuration
const char kObjectTag3 = 0; // userInfo

// Used whenever a popup has no duration of its own.
constexpr double kDefaultAnimationDuration = 1.0;
constexpr double kDimmedAlpha = 0.5;

} // namespace

bool actionPopup(const UIViewController& popup)
{
    std::any value = popup.associatedObject(&kObjectTag1);
    // The pointer form of any_cast gives null when the slot is empty or holds another type, so an
    // unset or mistyped value reads as false.
    const bool* flag = std::any_cast<bool>(&value);
    return flag ? *flag : false;
}

void setActionPopup(UIViewController& popup, bool actionPopup) { popup.setAssociatedObject(&kObjectTag1, actionPopup); }

double animationDuration(const UIViewController& popup)
{
    std::any value = popup.associatedObject(&kObjectTag2);
    // An unset or non-double value falls back to the default, 1.0 seconds.
    const double* seconds = std::any_cast<double>(&value);
    return seconds ? *seconds : kDefaultAnimationDuration;
}

void setAnimationDuration(UIViewController& popup, double seconds) { popup.setAssociatedObject(&kObjectTag2, seconds); }

std::any userInfo(const UIViewController& popup) { return popup.associatedObject(&kObjectTag3); }

void setUserInfo(UIViewController& popup, std::any value) { popup.setAssociatedObject(&kObjectTag3, std::move(value)); }

void showViewController(UIViewController& parentController, const std::shared_ptr<UIViewController>& child,
    bool animated, std::function<void()> completion)
{
    // A null child does nothing, and the completion never runs.
    if (!child)
        return;
    auto parent = parentController.self<UIViewController>();
    auto parentView = parent->view();
    const CGRect parentBounds = parentView->bounds();
    // The settings come from the child, not the parent.
    const bool slideUp = actionPopup(*child);
    const double duration = animationDuration(*child);

    if (slideUp) {
        // The dimming fades in even when the popup itself is not animated.
        auto dimming = UIButton::buttonWithType(UIButtonType::Custom);
        dimming->setFrame(parentBounds);
        dimming->setBackgroundColor(UIColor::blackColor());
        dimming->setAlpha(0);
        // The tag is how hide and hidePopupOnEscape find this button again later.
        dimming->setTag(kPopupDimmingViewTag);
        // The target is the child, held weakly; the action casts it back to UIViewController, so
        // it must stay the popup.
        dimming->addTarget(
            std::weak_ptr<NSObject>(child),
            [](NSObject& target, UIControl* sender, UIEvent*) {
                hideAnimated(static_cast<UIViewController&>(target), sender);
            },
            UIControlEventTouchUpInside);
        // Added before the child's view, so the dimming lies under the popup.
        parentView->addSubview(dimming);
        UIView::animateWithDuration(duration, [dimming] { dimming->setAlpha(kDimmedAlpha); });
    }

    // will-appear and will-move run before the view is added; did-appear and did-move wait in
    // didAppear until the view is in place.
    child->viewWillAppear(animated);
    child->willMoveToParentViewController(parent.get());
    parent->addChildViewController(child);
    auto childView = child->view();
    parentView->addSubview(childView);

    // Holding parent and child by shared pointer keeps both alive until the animation ends.
    auto didAppear = [parent, child, animated, completion = std::move(completion)] {
        child->viewDidAppear(animated);
        child->didMoveToParentViewController(parent.get());
        if (completion)
            completion();
    };
    // Starting from the current state lets a show take over from wherever an interrupted animation
    // left the view.
    const auto options = UIViewAnimationOptions(UIViewAnimationOptionCurveEaseOut | UIViewAnimationOptionBeginFromCurrentState);

    if (slideUp) {
        // The child keeps its own size; only its position is set.
        CGSize size = childView->frame().size;
        if (!animated) {
            // Flush with the parent's bottom: parent height 480 and child height 200 give y = 280.
            childView->setFrame(CGRectMake(0, parentBounds.size.height - size.height, size.width, size.height));
            didAppear();
            return;
        }
        // Starts just below the parent's bottom edge (y = 480 in that example); the animation
        // subtracts the height to reach 280.
        childView->setFrame(CGRectMake(0, parentBounds.size.height, size.width, size.height));
        childView->setAlpha(0);
        UIView::animateWithDuration(duration, 0, options,
            [childView, size] {
                CGRect f = childView->frame();
                f.origin.y -= size.height;
                childView->setFrame(f);
                childView->setAlpha(1);
            },
            [didAppear](bool finished) {
                // An interrupted animation skips didAppear, so the appearance callbacks and the
                // completion do not run.
                if (finished)
                    didAppear();
            });
        return;
    }

    childView->setFrame(parentBounds);
    if (!animated) {
        didAppear();
        return;
    }
    childView->setAlpha(0);
    UIView::animateWithDuration(duration, 0, options, [childView] { childView->setAlpha(1); },
        [didAppear](bool finished) {
            if (finished)
                didAppear();
        });
}

void hideViewControllerAnimated(UIViewController& popupController, bool animated, std::function<void()> completion)
{
    auto popup = popupController.self<UIViewController>();
    auto parent = popup->parentViewController();
    // A popup with no parent gets no dimming fade and a parent height of 0.
    std::shared_ptr<UIView> parentView = parent ? parent->view() : nullptr;
    const bool slideUp = actionPopup(*popup);
    const double duration = animationDuration(*popup);

    popup->viewWillDisappear(animated);

    if (slideUp && parentView) {
        // The dimming fades for the popup's duration even when hiding is not animated, and is
        // removed whether or not its fade finished.
        if (auto dimming = parentView->viewWithTag(kPopupDimmingViewTag)) {
            UIView::animateWithDuration(
                duration, 0, UIViewAnimationOptionCurveEaseInOut, [dimming] { dimming->setAlpha(0); },
                [dimming](bool) { dimming->removeFromSuperview(); });
        }
    }

    // Taken out of the view and the parent in order, with did-disappear and the completion last.
    auto didDisappear = [popup, animated, completion = std::move(completion)] {
        if (popup->isViewLoaded())
            popup->view()->removeFromSuperview();
        // Dropped, so the next showing loads a fresh view.
        popup->setView(nullptr);
        popup->willMoveToParentViewController(nullptr);
        popup->removeFromParentViewController();
        popup->didMoveToParentViewController(nullptr);
        popup->viewDidDisappear(animated);
        if (completion)
            completion();
    };

    // A view that never loaded has nothing to animate, so it is taken out at once.
    if (!animated || !popup->isViewLoaded()) {
        didDisappear();
        return;
    }
    auto view = popup->view();
    // Without a parent the slide ends at y = 0 instead of below the screen.
    const double parentHeight = parentView ? parentView->bounds().size.height : 0;
    const auto options = UIViewAnimationOptions(UIViewAnimationOptionCurveEaseOut | UIViewAnimationOptionBeginFromCurrentState);
    UIView::animateWithDuration(duration, 0, options,
        [view, slideUp, parentHeight] {
            if (slideUp) {
                CGRect f = view->frame();
                view->setFrame(CGRectMake(0, parentHeight, f.size.width, f.size.height));
            }
            view->setAlpha(0);
        },
        [didDisappear](bool finished) {
            if (finished)
                didDisappear();
        });
}

void hideAnimated(UIViewController& popup, NSObject*) { hideViewControllerAnimated(popup, true, nullptr); }

bool hidePopupOnEscape(UIViewController& popup)
{
    auto parent = popup.parentViewController();
    // Only a slide-up popup inside a loaded parent view can be closed this way.
    if (!actionPopup(popup) || !parent || !parent->isViewLoaded())
        return false;
    // A view with the tag that is not a control casts to null, and so does a disabled one's check
    // below, both returning false.
    auto dimming = std::dynamic_pointer_cast<UIControl>(parent->view()->viewWithTag(kPopupDimmingViewTag));
    if (!dimming || !dimming->isEnabled())
        return false;
    // Runs the button's touch-up action, hideAnimated, exactly as a tap would.
    dimming->sendActionsForControlEvents(UIControlEventTouchUpInside);
    return true;
}
