#pragma once

#include "Platform/UIKit/UIViewController.h"

#include <any>
#include <functional>
#include <memory>

// Presentation of a child controller inside its parent's view, given to every
// view controller: a slide-up popup over a dimming layer (the attachment
// picker, the long-hold menu, the photo and voice popups) or a fading overlay
// at the parent's full size (the reminder alert, the guides, the busy
// indicators). The settings live on the popup controller and go with it.

// The dimming layer's tag: a black button filling the parent's view, directly
// under a slide-up popup.
inline constexpr long kPopupDimmingViewTag = 99999;

// true: slides up from the bottom over the dimming layer; false (the
// default): fades in at the parent's full size.
bool actionPopup(const UIViewController& popup);
void setActionPopup(UIViewController& popup, bool actionPopup);
// Seconds every animation of this popup takes; 1.0 unless set.
double animationDuration(const UIViewController& popup);
void setAnimationDuration(UIViewController& popup, double seconds);
// A free slot for the popup's own use.
std::any userInfo(const UIViewController& popup);
void setUserInfo(UIViewController& popup, std::any value);

// Called on the parent: adds `child` as a popup in the parent's view; the
// completion runs once the child is in place (not when its animation is
// interrupted).
void showViewController(UIViewController& parent, const std::shared_ptr<UIViewController>& child, bool animated,
    std::function<void()> completion);
// Called on the popup: takes it out of its parent; the completion runs once
// it is gone (not when its animation is interrupted).
void hideViewControllerAnimated(UIViewController& popup, bool animated, std::function<void()> completion);
// The dimming layer's action: hides the popup, animated, telling no one.
void hideAnimated(UIViewController& popup, NSObject* sender);
// Escape on a popup: a slide-up popup hides as a tap on its dimming layer
// does. Whether it is one that is shown.
bool hidePopupOnEscape(UIViewController& popup);
