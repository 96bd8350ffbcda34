#pragma once

#include "Platform/UIKit/UINavigationBar.h"
#include "Platform/UIKit/UINavigationController.h"

#include <memory>

// The settings' navigation bar. The platform's bar keeps a background
// image per bar metrics itself, so images pass straight to it and this
// class only marks the settings' bars. It reads the archive of a plain bar.
class SCNavigationBar : public UINavigationBar {
public:
    static constexpr const char* kClassName = "SCNavigationBar";
    using UINavigationBar::UINavigationBar;

    std::vector<std::string> classHierarchyForCoder() const override;
    static std::shared_ptr<SCNavigationBar> initWithCoder(NSKeyedUnarchiver& coder);
};

// Builds the settings' navigation controller and is its one shared
// delegate: before every page is shown it puts the bar image back and asks
// the page to update.
class NavigationUtil : public NSObject, public UINavigationControllerDelegate {
public:
    static constexpr const char* kBarImage = "t1_setting_nav_bar";

    // A new controller with an SCNavigationBar, the tint and the bar image;
    // no controllers and no delegate yet. The bar comes from archiving a
    // plain controller with its bar and reading it back with the bar's
    // class name mapped to SCNavigationBar.
    static std::shared_ptr<UINavigationController> customizedNavigationController();
    // Made once, on first use, and kept for the whole process.
    static std::shared_ptr<NavigationUtil> defaultNavigation();

    void navigationControllerWillShowViewController(
        UIViewController* navigationController, UIViewController* viewController, bool animated) override;

private:
    friend class NavigationUtilTestAccess;
    static UIColor barTint() { return UIColor::colorWithRed(0.39, 0.72, 0.62, 1.0); }
};
