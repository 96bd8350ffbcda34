#pragma once

#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIResponder.h"
#include "Platform/UIKit/UIView.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class UINavigationController;
class UINavigationItem;
class UIWindow;

enum class UIModalTransitionStyle { CoverVertical, FlipHorizontal, CrossDissolve, PartialCurl };

// Owns one screen's view, loaded when first asked for. Presents other
// controllers modally over the whole window and holds child controllers.
class UIViewController : public UIResponder {
public:
    UIViewController();
    ~UIViewController() override;

    // The view, loaded (loadView, then viewDidLoad) on first use.
    std::shared_ptr<UIView> view();
    bool isViewLoaded() const { return _view != nullptr; }
    // nullptr unloads the view; the next view() loads it again.
    void setView(std::shared_ptr<UIView> view);
    // Makes a plain view of the screen's application frame.
    virtual void loadView();
    virtual void viewDidLoad() { }
    virtual void viewDidUnload() { }

    // Appearance, in the platform's order: will appear → (transition) →
    // did appear; will disappear → did disappear.
    virtual void viewWillAppear(bool animated) { }
    virtual void viewDidAppear(bool animated) { }
    virtual void viewWillDisappear(bool animated) { }
    virtual void viewDidDisappear(bool animated) { }
    virtual void viewWillLayoutSubviews() { }
    virtual void viewDidLayoutSubviews() { }

    const std::optional<std::string>& title() const { return _title; }
    virtual void setTitle(std::optional<std::string> title) { _title = std::move(title); }

    // Modal presentation over the window of the presenting controller's
    // view. The completion runs once the transition has ended.
    void presentViewController(const std::shared_ptr<UIViewController>& controller, bool animated,
        std::function<void()> completion);
    // Dismisses the controller this one presents, or, when it presents none,
    // this one from its presenter.
    void dismissViewControllerAnimated(bool animated, std::function<void()> completion);
    std::shared_ptr<UIViewController> presentedViewController() const { return _presented; }
    std::shared_ptr<UIViewController> presentingViewController() const { return _presenting.lock(); }
    UIModalTransitionStyle modalTransitionStyle() const { return _modalTransitionStyle; }
    void setModalTransitionStyle(UIModalTransitionStyle s) { _modalTransitionStyle = s; }
    bool isBeingPresented() const { return _beingPresented; }

    // The item the navigation bar shows while this controller is on top of
    // a navigation controller (made on first use), and that controller.
    std::shared_ptr<UINavigationItem> navigationItem();
    std::shared_ptr<UINavigationController> navigationController() const;

    // Containment.
    std::shared_ptr<UIViewController> parentViewController() const { return _parent.lock(); }
    const std::vector<std::shared_ptr<UIViewController>>& childViewControllers() const { return _children; }
    // Calls willMoveToParentViewController(this) on the child first.
    void addChildViewController(const std::shared_ptr<UIViewController>& child);
    // Calls didMoveToParentViewController(nullptr) on this one last.
    void removeFromParentViewController();
    virtual void willMoveToParentViewController(UIViewController* parent) { }
    virtual void didMoveToParentViewController(UIViewController* parent) { }
    // When true, appearance callbacks this controller gets from the platform
    // (as a window's root or a presented controller) reach its children too.
    virtual bool shouldAutomaticallyForwardAppearanceMethods() const { return true; }

    virtual bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) const
    {
        return orientation == UIInterfaceOrientation::Portrait;
    }

    std::shared_ptr<UIResponder> nextResponder() const override;

    // Appearance transitions sent by the platform (window root, modal
    // presentation); forwarded to children when they forward automatically.
    // Sent once per change of state: a second "will appear" without a
    // disappearance in between is dropped.
    void beginAppearanceTransition(bool isAppearing, bool animated);
    void endAppearanceTransition();

    // Platform's durations for modal transitions.
    static constexpr double kModalTransitionDuration = 0.4;

private:
    enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };
    void finishDismissal(bool animated, std::function<void()> completion);
    // Where a presenter whose view is in no window puts what it presents:
    // the key window, unless that is a modal one.
    static std::shared_ptr<UIWindow> windowForPresentationOutOfSight();

    std::shared_ptr<UIView> _view;
    std::optional<std::string> _title;
    std::shared_ptr<UINavigationItem> _navigationItem;
    std::shared_ptr<UIViewController> _presented;
    std::weak_ptr<UIViewController> _presenting;
    UIModalTransitionStyle _modalTransitionStyle = UIModalTransitionStyle::CoverVertical;
    bool _beingPresented = false;
    bool _beingDismissed = false;
    std::weak_ptr<UIViewController> _parent;
    std::vector<std::shared_ptr<UIViewController>> _children;
    Appearance _appearance = Appearance::Disappeared;
    bool _appearanceAnimated = false;
};
