#pragma once

#include "Platform/UIKit/UIView.h"

#include <memory>
#include <string>

class UIViewController;
class UIEvent;

using UIWindowLevel = double;
inline constexpr UIWindowLevel UIWindowLevelNormal = 0;
inline constexpr UIWindowLevel UIWindowLevelStatusBar = 1000;
inline constexpr UIWindowLevel UIWindowLevelAlert = 2000;

inline constexpr const char* UIWindowDidBecomeVisibleNotification = "UIWindowDidBecomeVisibleNotification";
inline constexpr const char* UIWindowDidBecomeHiddenNotification = "UIWindowDidBecomeHiddenNotification";
inline constexpr const char* UIWindowDidBecomeKeyNotification = "UIWindowDidBecomeKeyNotification";
inline constexpr const char* UIWindowDidResignKeyNotification = "UIWindowDidResignKeyNotification";

// The root of a view tree on screen. Windows are hidden when made; a shown
// window stays alive (the application holds it) until it is hidden. Windows
// stack by level, then by the order in which they were shown.
class UIWindow : public UIView {
public:
    explicit UIWindow(CGRect frame = CGRectZero);
    ~UIWindow() override;

    UIWindowLevel windowLevel() const { return _windowLevel; }
    void setWindowLevel(UIWindowLevel level);

    void setHidden(bool hidden) override;

    // A modal window alone takes the input while it is shown, whatever lies
    // beneath it: touches reach no window beneath it, no window beneath it
    // becomes key, and a responder beneath it that asks for the first
    // responder status (the keyboard) gets it only once the window hides;
    // the one that held it as the window came up lets go and gets it back
    // then (UIApplication::modalWindow).
    bool isModal() const { return _modal; }
    void setModal(bool modal);

    void makeKeyAndVisible();
    void makeKeyWindow();
    bool isKeyWindow() const;
    virtual void becomeKeyWindow();
    virtual void resignKeyWindow();

    // The controller's view fills the window.
    std::shared_ptr<UIViewController> rootViewController() const { return _rootViewController; }
    void setRootViewController(std::shared_ptr<UIViewController> controller);

    // Hands a touch event to the views and recognizers of this window.
    virtual void sendEvent(UIEvent* event);
    // Escape for the window's frontmost screen: from its frontmost view (the
    // last subview that shows and takes events, all the way down) up the
    // responder chain to the first view controller on it, the first that
    // answers accessibilityPerformEscape takes it. Nothing behind that
    // controller is asked, so a screen that has no cancel-like control (a
    // lock, a busy indicator) keeps Escape from everything under it; nor is
    // anything asked while the frontmost view moves in or out. Whether
    // something took it.
    bool performEscape();

    std::shared_ptr<UIResponder> nextResponder() const override;

    // Order stamp among windows of the same level (larger is in front).
    unsigned long orderStamp() const { return _orderStamp; }

private:
    friend class UIApplication;
    UIWindowLevel _windowLevel = UIWindowLevelNormal;
    bool _modal = false;
    std::shared_ptr<UIViewController> _rootViewController;
    unsigned long _orderStamp = 0;
};

// Touch bookkeeping shared by windows and recognizers: hands the views the
// touches recognizers held back once none holds them any more; forgets them
// all (between tests).
void UIWindowReleaseHeldTouches();
void UIWindowForgetHeldTouches();
