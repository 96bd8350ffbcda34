/*
 * Loads a controller's view on demand, runs its four-state appearance cycle, presents and
 * dismisses controllers modally, and keeps child controllers. view() calls loadView and then
 * viewDidLoad the first time it is asked. beginAppearanceTransition and endAppearanceTransition
 * move the appearance state and pass the same calls to children when
 * shouldAutomaticallyForwardAppearanceMethods allows it. Presenting always goes through the
 * topmost ancestor: it adds the presented view to a window and, once the slide has finished, takes
 * the presenter's view out. Dismissing puts the presenter's view back below and clears the links
 * both ways in its finish step; each side gets one begin and one end.
 */
#include "Platform/UIKit/UIViewController.h"

#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UIWindow.h"

#include <algorithm>

UIViewController::UIViewController() = default;

// The back pointer is cleared only while the view still names this controller, since another
// controller may have taken the view with setView.
UIViewController::~UIViewController()
{
    if (_view && _view->viewController() == this)
        _view->setViewController(nullptr);
}

std::shared_ptr<UIView> UIViewController::view()
{
    if (!_view) {
        // Holds a strong reference for the call, so overrides of loadView or viewDidLoad that drop
        // the last outside owner cannot destroy this controller while it is loading.
        auto keep = weak_from_this().lock();
        loadView();
        // An override of loadView that sets no view still gets a plain view of the application
        // frame, so viewDidLoad runs with a view in place.
        if (!_view)
            setView(std::make_shared<UIView>(UIScreen::mainScreen()->applicationFrame()));
        viewDidLoad();
    }
    return _view;
}

void UIViewController::setView(std::shared_ptr<UIView> view)
{
    // Setting the same view again does nothing, so the view is not detached and then attached
    // again.
    if (view == _view)
        return;
    if (_view && _view->viewController() == this)
        _view->setViewController(nullptr);
    _view = std::move(view);
    if (_view)
        _view->setViewController(this);
}

void UIViewController::loadView()
{
    auto view = std::make_shared<UIView>(UIScreen::mainScreen()->applicationFrame());
    view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    setView(view);
}

std::shared_ptr<UIResponder> UIViewController::nextResponder() const
{
    // A view inside a hierarchy passes events to its superview; a view with no superview, or no
    // view at all, passes them to the parent controller, which may be null.
    if (_view)
        if (auto superview = _view->superview())
            return superview;
    return parentViewController();
}

// Appearance

void UIViewController::beginAppearanceTransition(bool isAppearing, bool animated)
{
    auto keep = weak_from_this().lock();
    if (isAppearing) {
        // A repeated "appear" while appearing or appeared is dropped, and the same holds for
        // "disappear", so each will-callback runs once per change of state.
        if (_appearance == Appearance::Appeared || _appearance == Appearance::Appearing)
            return;
        view(); // loaded (viewDidLoad) before it appears
        _appearance = Appearance::Appearing;
        _appearanceAnimated = animated;
        viewWillAppear(animated);
    } else {
        if (_appearance == Appearance::Disappeared || _appearance == Appearance::Disappearing)
            return;
        _appearance = Appearance::Disappearing;
        _appearanceAnimated = animated;
        viewWillDisappear(animated);
    }
    if (shouldAutomaticallyForwardAppearanceMethods()) {
        // Walks a copy, because the callbacks may add or remove children.
        auto children = _children;
        for (auto& child : children)
            child->beginAppearanceTransition(isAppearing, animated);
    }
}

void UIViewController::endAppearanceTransition()
{
    auto keep = weak_from_this().lock();
    // An end without a begin in progress does nothing and is not forwarded to the children.
    if (_appearance == Appearance::Appearing) {
        _appearance = Appearance::Appeared;
        viewDidAppear(_appearanceAnimated);
    } else if (_appearance == Appearance::Disappearing) {
        _appearance = Appearance::Disappeared;
        viewDidDisappear(_appearanceAnimated);
    } else {
        return;
    }
    if (shouldAutomaticallyForwardAppearanceMethods()) {
        auto children = _children;
        for (auto& child : children)
            child->endAppearanceTransition();
    }
}

// Modal presentation

namespace {

// Brings a presented view in (or takes it out): from below the screen for
// cover-vertical, by fading for cross-dissolve.
void runModalTransition(UIModalTransitionStyle style, const std::shared_ptr<UIView>& view, CGRect screen,
    bool appearing, UIView::Completion finish)
{
    if (style == UIModalTransitionStyle::CrossDissolve) {
        // Cross-dissolve starts at alpha 0 when appearing (1 when leaving) and animates to the
        // other end.
        view->setAlpha(appearing ? 0 : 1);
        UIView::animateWithDuration(UIViewController::kModalTransitionDuration, 0, UIViewAnimationOptionCurveEaseInOut,
            [view, appearing] { view->setAlpha(appearing ? 1 : 0); }, std::move(finish));
        return;
    }
    // Every style except cross-dissolve slides. On a screen 480 high, "below" sits at y 480, just
    // off the bottom, and "shown" sits at y 0.
    CGRect shown = view->frame();
    shown.origin.y = 0;
    CGRect below = shown;
    below.origin.y = screen.size.height;
    view->setFrame(appearing ? below : shown);
    UIView::animateWithDuration(UIViewController::kModalTransitionDuration, 0, UIViewAnimationOptionCurveEaseInOut,
        [view, end = appearing ? shown : below] { view->setFrame(end); }, std::move(finish));
}

} // namespace

std::shared_ptr<UIWindow> UIViewController::windowForPresentationOutOfSight()
{
    auto app = UIApplication::sharedApplication();
    auto window = app->keyWindow();
    // When the key window is missing or not modal, it is returned as it is.
    if (!window || !window->isModal())
        return window;
    // Never in front of a modal window the presenter is no part of (a lock
    // over everything): in the frontmost window of screens beneath it.
    auto list = app->windows();
    // Walks the window list from its end and takes the first window with a root controller that
    // lies beneath the modal one. It returns nullptr when none qualifies, and the presentation
    // then goes ahead with no window.
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if ((*it)->rootViewController() && app->isBeneathModalWindow(it->get()))
            return *it;
    return nullptr;
}

void UIViewController::presentViewController(const std::shared_ptr<UIViewController>& controller, bool animated,
    std::function<void()> completion)
{
    // Ignores a null controller, a second presentation while this one already presents, and a
    // controller that someone else already presents.
    if (!controller || _presented || controller->_presenting.lock())
        return;
    // The controller that fills the screen presents, whoever asks.
    auto presenter = self<UIViewController>();
    // A child, such as one inside a container, hands the presentation to its topmost ancestor.
    while (auto parent = presenter->parentViewController())
        presenter = parent;
    if (presenter.get() != this) {
        presenter->presentViewController(controller, animated, std::move(completion));
        return;
    }
    // Checks isViewLoaded first, so the presenter's view is not loaded just to find a window.
    auto window = isViewLoaded() ? view()->window() : nullptr;
    if (!window)
        window = windowForPresentationOutOfSight();
    // The links are set before the appearance callbacks, so overrides already see the presenting
    // and presented controllers.
    _presented = controller;
    controller->_presenting = presenter;
    controller->_beingPresented = true;

    // The presenter's will-disappear runs before the presented controller's will-appear; the
    // latter also loads the presented view.
    beginAppearanceTransition(false, animated);
    controller->beginAppearanceTransition(true, animated);
    auto presentedView = controller->view();
    if (window) {
        presentedView->setFrame(window->bounds());
        presentedView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        window->addSubview(presentedView);
    }

    // Captures both controllers strongly, so they outlive the transition.
    auto finish = [presenter, controller, completion = std::move(completion)](bool) {
        controller->_beingPresented = false;
        // Dismissed before its slide ended: the dismissal puts the presenter
        // back and ends both appearance transitions. Taking the presenter's
        // view away here would leave the window with nothing on it.
        const bool dismissed = presenter->_presented != controller || controller->_beingDismissed;
        if (!dismissed) {
            // The presenter's view leaves the window once it is covered.
            if (presenter->isViewLoaded() && controller->isViewLoaded()
                && presenter->view()->superview() == controller->view()->superview())
                presenter->view()->removeFromSuperview();
            controller->endAppearanceTransition();
            presenter->endAppearanceTransition();
        }
        if (completion)
            completion();
    };
    // With no animation or no window, the finish step and the completion run before this call
    // returns.
    if (!animated || !window) {
        finish(true);
        return;
    }
    runModalTransition(controller->_modalTransitionStyle, presentedView, window->bounds(), true, finish);
}

void UIViewController::dismissViewControllerAnimated(bool animated, std::function<void()> completion)
{
    auto keep = self<UIViewController>();
    // A controller that presents nothing forwards the call to its presenter, which dismisses it.
    // Failing that, it forwards to its parent, so a child of a presented container dismisses the
    // container.
    if (!_presented) {
        if (auto presenter = presentingViewController())
            presenter->dismissViewControllerAnimated(animated, std::move(completion));
        else if (auto parent = parentViewController())
            parent->dismissViewControllerAnimated(animated, std::move(completion));
        return;
    }
    // Repeated requests while a dismissal is running are ignored.
    if (_presented->_beingDismissed)
        return;
    // Whatever the presented controller presents goes first, at once.
    if (_presented->_presented)
        _presented->dismissViewControllerAnimated(false, nullptr);
    finishDismissal(animated, std::move(completion));
}

void UIViewController::finishDismissal(bool animated, std::function<void()> completion)
{
    auto presenter = self<UIViewController>();
    auto presented = _presented;
    // The flag lets a presentation finish step that is still pending see the dismissal and leave
    // the presenter's view alone.
    presented->_beingDismissed = true;
    presented->beginAppearanceTransition(false, animated);
    beginAppearanceTransition(true, animated);

    auto presentedView = presented->isViewLoaded() ? presented->view() : nullptr;
    auto window = presentedView ? presentedView->window() : nullptr;
    // The presenter's view, loaded here if it is not yet loaded, returns to the window just below
    // the presented view, so it is revealed as that view leaves.
    if (window && !view()->superview()) {
        view()->setFrame(window->bounds());
        window->insertSubviewBelowSubview(view(), presentedView.get());
    }

    // The presenter's did-appear runs before the presented controller's did-disappear; the
    // completion runs last, after the links are cleared.
    auto finish = [presenter, presented, completion = std::move(completion)](bool) {
        if (presented->isViewLoaded())
            presented->view()->removeFromSuperview();
        presenter->_presented = nullptr;
        presented->_presenting.reset();
        presented->_beingDismissed = false;
        presenter->endAppearanceTransition();
        presented->endAppearanceTransition();
        if (completion)
            completion();
    };
    if (!animated || !window) {
        finish(true);
        return;
    }
    runModalTransition(presented->_modalTransitionStyle, presentedView, window->bounds(), false, finish);
}

// Containment

void UIViewController::addChildViewController(const std::shared_ptr<UIViewController>& child)
{
    // Ignores a null child, this controller itself, and a child already held here. A child of
    // another parent is first removed from it, which calls didMoveToParentViewController(nullptr)
    // there.
    if (!child || child.get() == this || child->parentViewController().get() == this)
        return;
    if (child->parentViewController())
        child->removeFromParentViewController();
    child->willMoveToParentViewController(this);
    _children.push_back(child);
    // The parent owns the child through _children; the child knows its parent only weakly.
    child->_parent = weakSelf<UIViewController>();
}

void UIViewController::removeFromParentViewController()
{
    auto parent = parentViewController();
    if (!parent)
        return;
    // Keeps this controller alive while it is erased from the parent's list, which may hold its
    // last strong reference.
    auto keep = self<UIViewController>();
    auto& list = parent->_children;
    list.erase(std::remove(list.begin(), list.end(), keep), list.end());
    _parent.reset();
    didMoveToParentViewController(nullptr);
}
