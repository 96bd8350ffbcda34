#pragma once

#include "Platform/UIKit/UINavigationBar.h"
#include "Platform/UIKit/UINavigationControllerDelegate.h"
#include "Platform/UIKit/UIViewController.h"

#include <functional>
#include <memory>
#include <vector>

// A stack of controllers under one navigation bar. A push slides the new
// controller's view in from the right over 0.35 s while the old one slides
// off to the left; a pop runs the same the other way round. The top
// controller's navigation item fills the bar. Pushes and pops asked for
// while a transition runs are ignored, as the platform does. It archives
// its bar (once made) and whether the bar is hidden; its controllers are
// not archived.
class UINavigationController : public UIViewController, public NSCoding {
public:
    static constexpr double kTransitionDuration = 0.35;
    static constexpr const char* kClassName = "UINavigationController";
    using BarFactory = std::function<std::shared_ptr<UINavigationBar>()>;

    // The bar is made by `makeBar` (a plain UINavigationBar without one).
    explicit UINavigationController(BarFactory makeBar = nullptr);

    const std::vector<std::shared_ptr<UIViewController>>& viewControllers() const { return _viewControllers; }
    void setViewControllers(const std::vector<std::shared_ptr<UIViewController>>& controllers, bool animated);
    std::shared_ptr<UIViewController> topViewController() const;

    void pushViewController(const std::shared_ptr<UIViewController>& controller, bool animated);
    // The controller taken off, or nullptr when only the root is left.
    std::shared_ptr<UIViewController> popViewControllerAnimated(bool animated);

    // Made on first use.
    const std::shared_ptr<UINavigationBar>& navigationBar();
    bool isNavigationBarHidden() const { return _navigationBarHidden; }
    void setNavigationBarHidden(bool hidden, bool animated);

    // Held weakly.
    std::shared_ptr<UINavigationControllerDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<UINavigationControllerDelegate> delegate) { _delegate = std::move(delegate); }

    void loadView() override;
    void viewWillLayoutSubviews() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    // Appearance goes to the top controller only.
    bool shouldAutomaticallyForwardAppearanceMethods() const override { return false; }

    std::vector<std::string> classHierarchyForCoder() const override
    {
        return { kClassName, "UIViewController", "UIResponder", "NSObject" };
    }
    void encodeWithCoder(NSKeyedArchiver& coder) const override;
    // The bar is read as the class the coder maps "UINavigationBar" to.
    static std::shared_ptr<UINavigationController> initWithCoder(NSKeyedUnarchiver& coder);

private:
    // Where the top controller's view lies: below the status bar and the
    // bar (when shown).
    CGRect contentFrame() const;

    enum class Direction { Push, Pop };
    // Shows `to` in place of `from` (either may be null) and reports it.
    void transition(const std::shared_ptr<UIViewController>& from, const std::shared_ptr<UIViewController>& to,
        Direction direction, bool animated, std::function<void()> after);
    void updateBar();
    // Makes the bar this controller's, its back button popping.
    void installBar(std::shared_ptr<UINavigationBar> bar);
    void willShow(UIViewController* controller, bool animated);
    void didShow(UIViewController* controller, bool animated);
    bool isOnScreen() const;

    BarFactory _makeBar;
    std::shared_ptr<UINavigationBar> _navigationBar;
    std::shared_ptr<UIView> _containerView;
    std::vector<std::shared_ptr<UIViewController>> _viewControllers;
    std::weak_ptr<UINavigationControllerDelegate> _delegate;
    bool _navigationBarHidden = false;
    bool _transitioning = false;
    bool _appeared = false;
};
