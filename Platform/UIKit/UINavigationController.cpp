/*
 * Keeps a stack of child controllers under one bar and shows the top one's view in a clipped
 * container view. The stack-changing calls edit the stack, then call transition. Transition adds
 * the incoming view, refreshes the bar, optionally slides both views, and then runs a finish step.
 * That step removes the outgoing view, ends appearance calls, runs a follow-up action and tells
 * the delegate. While a slide runs, _transitioning makes the stack-changing calls do nothing. The
 * controller's own appearance calls are passed on to the top controller only. The file also
 * defines the navigation item and ancestor lookup that every controller has.
 */
#include "Platform/UIKit/UINavigationController.h"

#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UIWindow.h"

#include <algorithm>

// ---- The navigation parts of every controller -----------------------------------

std::shared_ptr<UINavigationItem> UIViewController::navigationItem()
{
    // The item is made on first call and seeded with the title the controller has at that moment.
    if (!_navigationItem) {
        _navigationItem = std::make_shared<UINavigationItem>();
        _navigationItem->setTitle(title());
    }
    return _navigationItem;
}

std::shared_ptr<UINavigationController> UIViewController::navigationController() const
{
    // Walks up the parent chain and returns the nearest ancestor that is a navigation controller,
    // so a controller nested in another container still finds it; nullptr when there is none.
    for (auto parent = parentViewController(); parent; parent = parent->parentViewController())
        if (auto navigation = std::dynamic_pointer_cast<UINavigationController>(parent))
            return navigation;
    return nullptr;
}

// ---- UINavigationController -------------------------------------------------------

UINavigationController::UINavigationController(BarFactory makeBar)
    : _makeBar(std::move(makeBar))
{
}

const std::shared_ptr<UINavigationBar>& UINavigationController::navigationBar()
{
    if (!_navigationBar) {
        // A missing factory, or one that returns nullptr, falls back to a plain bar, so once this
        // runs the bar is never null.
        auto bar = _makeBar ? _makeBar() : nullptr;
        installBar(bar ? bar : std::make_shared<UINavigationBar>());
    }
    return _navigationBar;
}

void UINavigationController::installBar(std::shared_ptr<UINavigationBar> bar)
{
    _navigationBar = std::move(bar);
    // The controller owns the bar, so the handler captures it weakly to avoid a cycle; a back tap
    // after the controller is gone does nothing.
    std::weak_ptr<UINavigationController> weak = weakSelf<UINavigationController>();
    _navigationBar->setBackHandler([weak] {
        if (auto self = weak.lock())
            self->popViewControllerAnimated(true);
    });
}

// Only the bar (if already made) and the hidden flag are written; the controller stack is not.
void UINavigationController::encodeWithCoder(NSKeyedArchiver& coder) const
{
    if (_navigationBar)
        coder.encodeObjectForKey(*_navigationBar, "UINavigationBar");
    coder.encodeBoolForKey(_navigationBarHidden, "UINavigationBarHidden");
}

// A decoded bar goes through installBar so its back button pops this new controller; without one,
// the bar is made on first use.
std::shared_ptr<UINavigationController> UINavigationController::initWithCoder(NSKeyedUnarchiver& coder)
{
    auto navigation = std::make_shared<UINavigationController>();
    navigation->_navigationBarHidden = coder.decodeBoolForKey("UINavigationBarHidden");
    if (auto bar = coder.decodeObjectOfClassForKey<UINavigationBar>("UINavigationBar"))
        navigation->installBar(bar);
    return navigation;
}

std::shared_ptr<UIViewController> UINavigationController::topViewController() const
{
    return _viewControllers.empty() ? nullptr : _viewControllers.back();
}

CGRect UINavigationController::contentFrame() const
{
    // Uses the loaded view's bounds, otherwise the main screen's. Example with the bar hidden,
    // 320×480 bounds and a 20-point status bar: the result is {0, 20, 320, 460}. The height is
    // clamped at 0 when the bars are taller than the bounds.
    CGRect bounds = isViewLoaded() ? const_cast<UINavigationController*>(this)->view()->bounds()
                                   : UIScreen::mainScreen()->bounds();
    double top = UIApplication::sharedApplication()->statusBarFrame().size.height;
    if (!_navigationBarHidden)
        top += UINavigationBar::kHeight;
    return CGRect { 0, top, bounds.size.width, std::max(0.0, bounds.size.height - top) };
}

void UINavigationController::loadView()
{
    auto view = std::make_shared<UIView>(UIScreen::mainScreen()->bounds());
    view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    view->setBackgroundColor(UIColor::blackColor());
    // The container starts with a zero frame; viewWillLayoutSubviews sizes it. Clipping hides
    // views while they slide outside it.
    _containerView = std::make_shared<UIView>(CGRectZero);
    _containerView->setClipsToBounds(true);
    view->addSubview(_containerView);
    // Added after the container so the bar lies above the sliding content.
    view->addSubview(navigationBar());
    setView(view);
    // A stack set before the view loaded gets its top view installed here.
    if (auto top = topViewController()) {
        auto topView = top->view();
        _containerView->addSubview(topView);
    }
    updateBar();
}

void UINavigationController::viewWillLayoutSubviews()
{
    auto bar = navigationBar();
    CGRect bounds = view()->bounds();
    double statusBar = UIApplication::sharedApplication()->statusBarFrame().size.height;
    bar->setFrame(CGRect { 0, statusBar, bounds.size.width, UINavigationBar::kHeight });
    bar->setHidden(_navigationBarHidden);
    // The strip under the status bar carries the bar's colour.
    if (bar->tintColor())
        view()->setBackgroundColor(*bar->tintColor());
    CGRect content = contentFrame();
    _containerView->setFrame(content);
    // During a slide the animation owns the views' frames, so they are not reset here.
    if (!_transitioning)
        if (auto top = topViewController(); top && top->isViewLoaded())
            top->view()->setFrame(CGRect { 0, 0, content.size.width, content.size.height });
}

void UINavigationController::setNavigationBarHidden(bool hidden, bool animated)
{
    // Before the view loads, only the flag changes; loadView and the next layout use it.
    _navigationBarHidden = hidden;
    if (isViewLoaded()) {
        view()->setNeedsLayout();
        view()->layoutIfNeeded();
    }
}

void UINavigationController::updateBar()
{
    auto top = topViewController();
    // The back button shows only when a controller lies below the top. An empty stack passes
    // nullptr to clear the bar.
    navigationBar()->showItem(top ? top->navigationItem() : nullptr, _viewControllers.size() > 1);
}

// True from viewWillAppear until viewDidDisappear.
bool UINavigationController::isOnScreen() const { return _appeared; }

void UINavigationController::willShow(UIViewController* controller, bool animated)
{
    // The delegate is weak; once it is gone nothing is sent.
    if (auto delegate = _delegate.lock())
        delegate->navigationControllerWillShowViewController(this, controller, animated);
}

void UINavigationController::didShow(UIViewController* controller, bool animated)
{
    if (auto delegate = _delegate.lock())
        delegate->navigationControllerDidShowViewController(this, controller, animated);
}

// ---- Appearance ---------------------------------------------------------------------

void UINavigationController::viewWillAppear(bool animated)
{
    _appeared = true;
    auto top = topViewController();
    if (!top)
        return;
    // The top view may already be in the container (from loadView or a transition), so it is only
    // added when it is not.
    if (top->view()->superview() != _containerView)
        _containerView->addSubview(top->view());
    updateBar();
    willShow(top.get(), animated);
    top->beginAppearanceTransition(true, animated);
}

void UINavigationController::viewDidAppear(bool animated)
{
    if (auto top = topViewController()) {
        top->endAppearanceTransition();
        didShow(top.get(), animated);
    }
}

void UINavigationController::viewWillDisappear(bool animated)
{
    if (auto top = topViewController())
        top->beginAppearanceTransition(false, animated);
}

void UINavigationController::viewDidDisappear(bool animated)
{
    _appeared = false;
    if (auto top = topViewController())
        top->endAppearanceTransition();
}

// ---- The stack -------------------------------------------------------------------------

void UINavigationController::setViewControllers(
    const std::vector<std::shared_ptr<UIViewController>>& controllers, bool animated)
{
    if (_transitioning)
        return;
    // A strong reference for the rest of the call, so this controller outlives the child removals
    // and the transition below.
    auto keep = weak_from_this().lock();
    auto from = topViewController();
    // Controllers absent from the new list stop being children; those kept stay.
    for (auto& old : _viewControllers)
        if (std::find(controllers.begin(), controllers.end(), old) == controllers.end())
            old->removeFromParentViewController();
    _viewControllers.clear();
    for (auto& controller : controllers) {
        // Nulls and repeats are skipped; for example {A, null, A, B} becomes the stack {A, B}.
        if (!controller || std::find(_viewControllers.begin(), _viewControllers.end(), controller)
                != _viewControllers.end())
            continue;
        addChildViewController(controller);
        _viewControllers.push_back(controller);
    }
    auto to = topViewController();
    // Any change of top is shown as a push, even when the new top was lower in the old stack. An
    // unchanged top only refreshes the bar, whose back button may change with the stack size.
    if (isViewLoaded() && from != to)
        transition(from, to, Direction::Push, animated, nullptr);
    else if (isViewLoaded())
        updateBar();
}

void UINavigationController::pushViewController(const std::shared_ptr<UIViewController>& controller, bool animated)
{
    // A null or already stacked controller, or a push during a slide, is ignored.
    if (!controller || _transitioning
        || std::find(_viewControllers.begin(), _viewControllers.end(), controller) != _viewControllers.end())
        return;
    auto from = topViewController();
    addChildViewController(controller);
    _viewControllers.push_back(controller);
    if (isViewLoaded())
        transition(from, controller, Direction::Push, animated, nullptr);
}

std::shared_ptr<UIViewController> UINavigationController::popViewControllerAnimated(bool animated)
{
    // The root is never popped.
    if (_viewControllers.size() <= 1 || _transitioning)
        return nullptr;
    auto popped = _viewControllers.back();
    _viewControllers.pop_back();
    if (!isViewLoaded()) {
        popped->removeFromParentViewController();
        return popped;
    }
    // The popped controller stays a child until the transition finishes, so it remains one while
    // its view slides away and its appearance ends.
    transition(popped, topViewController(), Direction::Pop, animated,
        [popped] { popped->removeFromParentViewController(); });
    return popped;
}

void UINavigationController::transition(const std::shared_ptr<UIViewController>& from,
    const std::shared_ptr<UIViewController>& to, Direction direction, bool animated, std::function<void()> after)
{
    // Held by finish so the controller outlives the animation.
    auto self = this->self<UINavigationController>();
    const bool onScreen = isOnScreen();
    // Slides only on screen and with both ends present; a first push onto an empty stack, or any
    // change while off screen, happens at once.
    animated = animated && onScreen && from && to;
    if (to)
        willShow(to.get(), animated);
    if (onScreen) {
        if (from)
            from->beginAppearanceTransition(false, animated);
        if (to)
            to->beginAppearanceTransition(true, animated);
    }
    // Lays out first so the container's bounds are current.
    view()->layoutIfNeeded();
    CGRect bounds = _containerView->bounds();
    // A controller whose view never loaded has nothing to remove, and its view is not loaded just
    // for that.
    auto fromView = from && from->isViewLoaded() ? from->view() : nullptr;
    auto toView = to ? to->view() : nullptr;
    if (toView) {
        toView->setFrame(bounds);
        toView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        // On a pop, the uncovered view goes beneath the leaving one; on a push, the new view goes
        // on top.
        if (direction == Direction::Pop && fromView && fromView->superview() == _containerView)
            _containerView->insertSubviewBelowSubview(toView, fromView.get());
        else
            _containerView->addSubview(toView);
    }
    updateBar();

    // Runs at once or when the slide ends. The flag is cleared before the follow-up and didShow,
    // so these may push or pop again.
    auto finish = [self, from, to, fromView, onScreen, animated, after = std::move(after)](bool) {
        if (fromView && fromView->superview() == self->_containerView)
            fromView->removeFromSuperview();
        self->_transitioning = false;
        if (onScreen) {
            if (from)
                from->endAppearanceTransition();
            if (to)
                to->endAppearanceTransition();
        }
        if (after)
            after();
        if (to)
            self->didShow(to.get(), animated);
    };
    if (!animated) {
        finish(true);
        return;
    }
    // Set before animating, so stack changes are refused until finish runs.
    _transitioning = true;
    const double width = bounds.size.width;
    // Example with a 320-wide container. On a push, the new view starts at x=320 and moves to 0
    // while the old one moves to −320. On a pop, the new view starts at −320 and the old one moves
    // to 320.
    const double sign = direction == Direction::Push ? 1 : -1;
    CGRect start = bounds;
    start.origin.x = sign * width;
    toView->setFrame(start);
    UIView::animateWithDuration(kTransitionDuration, 0, UIViewAnimationOptionCurveEaseInOut,
        [fromView, toView, bounds, width, sign] {
            toView->setFrame(bounds);
            if (fromView) {
                CGRect gone = bounds;
                gone.origin.x = -sign * width;
                fromView->setFrame(gone);
            }
        },
        finish);
}
