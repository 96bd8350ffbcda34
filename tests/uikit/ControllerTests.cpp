/*
 * Exercises view-controller life cycles, modal presentation and dismissal, child containment, and
 * the application's key-window, status-bar, URL and background-task handling. Most tests hand one
 * string vector to several LoggingController objects and compare the whole sequence, so the order
 * of callbacks across controllers is part of what is checked. Timed transitions are driven by
 * advancing the loop supplied by UIKitTest by fixed durations rather than waiting. Internal
 * application state, such as the background-task count, is read through UIApplicationTestAccess.
 */
#include "UIKitTestSupport.h"

#include "Platform/Foundation/NSNotificationCenter.h"
#include "Platform/UIKit/UIViewController.h"
#include "support/UIKitTestAccess.h"

namespace {

// Adds nothing to UIKitTest; it only groups the controller tests under their own fixture name.
class ControllerTest : public UIKitTest { };

// Logs its life-cycle calls as "name:call".
class LoggingController : public UIViewController {
public:
    // The log is held by reference, so the vector must outlive the controller; each test declares
    // it before any controller so it is destroyed last.
    LoggingController(std::string name, std::vector<std::string>& log)
        : _name(std::move(name))
        , _log(log)
    {
    }
    void loadView() override
    {
        // Logging before the base call puts "loadView" ahead of "viewDidLoad", the order the first
        // test expects.
        _log.push_back(_name + ":loadView");
        UIViewController::loadView();
    }
    // These overrides only append to the log and do not call the base class, so the tests see
    // exactly the calls the framework makes.
    void viewDidLoad() override { _log.push_back(_name + ":viewDidLoad"); }
    void viewWillAppear(bool) override { _log.push_back(_name + ":willAppear"); }
    void viewDidAppear(bool) override { _log.push_back(_name + ":didAppear"); }
    void viewWillDisappear(bool) override { _log.push_back(_name + ":willDisappear"); }
    void viewDidDisappear(bool) override { _log.push_back(_name + ":didDisappear"); }
    void willMoveToParentViewController(UIViewController* p) override
    {
        // A null parent means the controller is leaving its parent; the "(nil)" suffix lets tests
        // tell leaving from joining.
        _log.push_back(_name + (p ? ":willMoveToParent" : ":willMoveToParent(nil)"));
    }
    void didMoveToParentViewController(UIViewController* p) override
    {
        _log.push_back(_name + (p ? ":didMoveToParent" : ":didMoveToParent(nil)"));
    }

private:
    std::string _name;
    // A reference rather than a copy, so every controller in a test appends to one vector and the
    // entries show a single ordering across controllers.
    std::vector<std::string>& _log;
};

// Two view() calls must run loadView and viewDidLoad only once; after setView(nullptr) the next
// view() loads again, which makes four log entries in all.
TEST_F(ControllerTest, ViewLoadsLazilyOnceAndUnloadsWhenSetToNil)
{
    std::vector<std::string> log;
    auto controller = std::make_shared<LoggingController>("a", log);
    EXPECT_FALSE(controller->isViewLoaded());
    auto view = controller->view();
    controller->view();
    EXPECT_EQ(log, (std::vector<std::string> { "a:loadView", "a:viewDidLoad" }));
    // A controller outside any window gets the application frame below the 20-point status bar:
    // 320 by 460 at y 20 on the 320 by 480 screen, as the status-bar test below also shows.
    EXPECT_RECT_NEAR(view->frame(), 0, 20, 320, 460);
    EXPECT_EQ(view->viewController(), controller.get());
    // Dropping the view unlinks it from the controller in both directions and marks the view as
    // not loaded.
    controller->setView(nullptr);
    EXPECT_FALSE(controller->isViewLoaded());
    EXPECT_EQ(view->viewController(), nullptr);
    // The reload makes a new view object rather than handing back the dropped one.
    EXPECT_NE(controller->view(), view);
    EXPECT_EQ(log.size(), 4u);
}

// A root controller takes the full window bounds, with no status-bar inset, and its view becomes a
// direct subview of the window.
TEST_F(ControllerTest, RootControllerFillsTheWindowAndAppearsWithIt)
{
    std::vector<std::string> log;
    auto root = std::make_shared<LoggingController>("root", log);
    auto window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    window->setRootViewController(root);
    EXPECT_RECT_NEAR(root->view()->frame(), 0, 0, 320, 480);
    EXPECT_EQ(root->view()->superview(), window);
    // Clearing drops the load callbacks caused by setRootViewController, so only the appearance
    // pair from showing the window is compared.
    log.clear();
    window->makeKeyAndVisible();
    EXPECT_EQ(log, (std::vector<std::string> { "root:willAppear", "root:didAppear" }));
}

TEST_F(ControllerTest, PresentAndDismissRunTheCallbacksInOrderAndCompleteAfterTheSlide)
{
    std::vector<std::string> log;
    auto root = std::make_shared<LoggingController>("root", log);
    auto window = makeWindow();
    window->setRootViewController(root);
    auto modal = std::make_shared<LoggingController>("modal", log);
    log.clear();

    // Sampling the clock before presenting lets presentedAt measure how long the completion
    // waited; it should equal one kModalTransitionDuration.
    double start = now();
    double presentedAt = -1;
    root->presentViewController(modal, true, [&] {
        log.push_back("completion");
        presentedAt = now() - start;
    });
    // The presenter links and the modal view's place in the window are set at once, before any
    // loop time passes.
    EXPECT_EQ(root->presentedViewController(), modal);
    EXPECT_EQ(modal->presentingViewController(), root);
    EXPECT_TRUE(modal->isBeingPresented());
    EXPECT_EQ(modal->view()->superview(), window);
    // Halfway through, the presentation layer's y lies strictly between 0 and 480 while its final
    // y is 0, so the modal slides up from below.
    loop().advance(UIViewController::kModalTransitionDuration / 2);
    double midway = modal->view()->layer()->presentationState().frame().origin.y;
    EXPECT_GT(midway, 0);
    EXPECT_LT(midway, 480);
    // This brings the total to one and a half durations, past the end of the slide, so the
    // completion has run.
    loop().advance(UIViewController::kModalTransitionDuration);
    EXPECT_NEAR(presentedAt, UIViewController::kModalTransitionDuration, 1e-6);
    // The root's willDisappear comes before the modal even loads, its didDisappear only after the
    // modal's didAppear, and the completion comes last.
    EXPECT_EQ(log,
        (std::vector<std::string> { "root:willDisappear", "modal:loadView", "modal:viewDidLoad", "modal:willAppear",
            "modal:didAppear", "root:didDisappear", "completion" }));
    EXPECT_RECT_NEAR(modal->view()->frame(), 0, 0, 320, 480);
    EXPECT_FALSE(root->view()->superview()) << "the covered view leaves the window";

    log.clear();
    bool dismissed = false;
    modal->dismissViewControllerAnimated(true, [&] { dismissed = true; }); // asks its presenter
    // The presenter's view is put back in the window as soon as dismissal starts, before any loop
    // time passes.
    EXPECT_EQ(root->view()->superview(), window);
    loop().advance(UIViewController::kModalTransitionDuration);
    EXPECT_TRUE(dismissed);
    // On dismissal the root fully reappears before the modal's didDisappear.
    EXPECT_EQ(log,
        (std::vector<std::string> { "modal:willDisappear", "root:willAppear", "root:didAppear", "modal:didDisappear" }));
    // Both presentation links are cleared once the dismissal has completed.
    EXPECT_FALSE(root->presentedViewController());
    EXPECT_FALSE(modal->presentingViewController());
    EXPECT_FALSE(modal->view()->superview());
}

// Cross-dissolve fades opacity instead of moving the frame, and an unanimated dismissal completes
// inside the call.
TEST_F(ControllerTest, CrossDissolveFadesAndUnanimatedTransitionsCompleteAtOnce)
{
    auto root = std::make_shared<UIViewController>();
    makeWindow()->setRootViewController(root);
    auto modal = std::make_shared<UIViewController>();
    modal->setModalTransitionStyle(UIModalTransitionStyle::CrossDissolve);
    root->presentViewController(modal, true, nullptr);
    loop().advance(UIViewController::kModalTransitionDuration / 2);
    // Midway through the fade the presentation opacity is strictly between 0 and 1.
    double alpha = modal->view()->layer()->presentationState().opacity;
    EXPECT_GT(alpha, 0);
    EXPECT_LT(alpha, 1);
    // Finishes the fade so that the dismissal below starts from a completed presentation.
    loop().advance(UIViewController::kModalTransitionDuration);

    bool done = false;
    // With animated false the completion runs during the call, so no loop advance is needed before
    // checking done.
    root->dismissViewControllerAnimated(false, [&] { done = true; });
    EXPECT_TRUE(done);
    EXPECT_FALSE(root->presentedViewController());
    // Presenting a second controller while one is up does nothing.
    root->presentViewController(modal, false, nullptr);
    auto other = std::make_shared<UIViewController>();
    bool second = false;
    // The refused presentation never calls its completion, so second stays false and modal stays
    // presented.
    root->presentViewController(other, false, [&] { second = true; });
    EXPECT_FALSE(second);
    EXPECT_EQ(root->presentedViewController(), modal);
}

// Dismisses at several points during the presentation, or before it starts, in both styles and
// with or without animation, then checks the end state and that the presenter can present again.
TEST_F(ControllerTest, DismissingDuringThePresentationLeavesThePresenterOnScreen)
{
    struct Case {
        UIModalTransitionStyle style;
        double dismissAfter;
        bool animated;
    };
    // dismissAfter is in seconds after presentViewController; 0.0 dismisses before the loop has
    // run at all.
    const Case cases[] = {
        { UIModalTransitionStyle::CoverVertical, 0.1, true },
        { UIModalTransitionStyle::CoverVertical, 0.3, false },
        { UIModalTransitionStyle::CrossDissolve, 0.2, true },
        { UIModalTransitionStyle::CrossDissolve, 0.0, false },
    };
    for (const auto& c : cases) {
        // The trace names the case, because every case runs the same assertions.
        SCOPED_TRACE(testing::Message() << "dismissed " << (c.animated ? "animated" : "at once") << " after "
                                        << c.dismissAfter << " s, style " << int(c.style));
        std::vector<std::string> log;
        auto root = std::make_shared<LoggingController>("root", log);
        auto window = makeWindow();
        window->setRootViewController(root);
        auto modal = std::make_shared<LoggingController>("modal", log);
        modal->setModalTransitionStyle(c.style);
        int presented = 0, dismissed = 0;
        root->presentViewController(modal, true, [&] { ++presented; });
        loop().advance(c.dismissAfter);
        modal->dismissViewControllerAnimated(c.animated, [&] { ++dismissed; });
        // Two full durations outlast any transition that could still be running, whether the
        // presentation or the dismissal.
        loop().advance(2 * UIViewController::kModalTransitionDuration);

        EXPECT_EQ(root->view()->superview(), window) << "the window is not left empty";
        // Exactly one subview: the modal's view must not linger beside the presenter.
        EXPECT_EQ(window->subviews().size(), 1u);
        EXPECT_FALSE(modal->view()->superview());
        EXPECT_FALSE(root->presentedViewController());
        // The interrupted presentation still runs its completion exactly once, neither skipped nor
        // repeated.
        EXPECT_EQ(presented, 1);
        EXPECT_EQ(dismissed, 1);
        // Even when the dismissal overlaps the presentation, the modal's didDisappear is the last
        // callback.
        EXPECT_EQ(log.back(), "modal:didDisappear");
        EXPECT_NE(std::find(log.begin(), log.end(), "root:didAppear"), log.end());

        // And the presenter presents again as before.
        auto next = std::make_shared<UIViewController>();
        root->presentViewController(next, true, nullptr);
        loop().advance(2 * UIViewController::kModalTransitionDuration);
        EXPECT_EQ(root->presentedViewController(), next);
        EXPECT_EQ(next->view()->superview(), window);
        EXPECT_FALSE(root->view()->superview());
        // Hides this case's window before the next case makes a new one.
        window->setHidden(true);
    }
}

// Covers manual containment calls, appearance forwarded from parent to child, removal, and moving
// a child to another parent.
TEST_F(ControllerTest, ContainmentCallbacksAndForwardedAppearance)
{
    std::vector<std::string> log;
    auto parent = std::make_shared<LoggingController>("parent", log);
    auto child = std::make_shared<LoggingController>("child", log);
    parent->addChildViewController(child);
    parent->view()->addSubview(child->view());
    // didMove is called by hand after the child's view is added, in the containment order of add
    // child, add view, then didMove.
    child->didMoveToParentViewController(parent.get());
    EXPECT_EQ(child->parentViewController(), parent);
    EXPECT_EQ(parent->childViewControllers().size(), 1u);
    parent->addChildViewController(child); // already a child: nothing
    log.clear();

    auto window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    window->setRootViewController(parent);
    window->makeKeyAndVisible();
    // Each appearance call on the parent is passed to the child right after the parent's own, so
    // will and did phases interleave.
    EXPECT_EQ(log, (std::vector<std::string> { "parent:willAppear", "child:willAppear", "parent:didAppear", "child:didAppear" }));
    log.clear();

    // Only willMove(nil) is called by hand; the didMove(nil) entry in the log comes from the
    // framework during the two calls that follow.
    child->willMoveToParentViewController(nullptr);
    child->view()->removeFromSuperview();
    child->removeFromParentViewController();
    EXPECT_EQ(log, (std::vector<std::string> { "child:willMoveToParent(nil)", "child:didMoveToParent(nil)" }));
    EXPECT_FALSE(child->parentViewController());
    EXPECT_TRUE(parent->childViewControllers().empty());

    // A controller moved to a new parent leaves the old one first.
    auto other = std::make_shared<LoggingController>("other", log);
    parent->addChildViewController(child);
    log.clear();
    // Reparenting sends didMove(nil) for the old parent, then willMove for the new one; no didMove
    // for the new parent appears, so that call is left to the caller.
    other->addChildViewController(child);
    EXPECT_EQ(log, (std::vector<std::string> { "child:didMoveToParent(nil)", "child:willMoveToParent" }));
    EXPECT_TRUE(parent->childViewControllers().empty());
}

// ---------------------------------------------------------------------------
// Windows and the application

class ApplicationTest : public UIKitTest { };

// The key status goes back to the window that had it before, else to the
// frontmost window still shown.
TEST_F(ApplicationTest, KeyWindowGoesBackToTheOneBeforeWhenTheKeyOneHides)
{
    std::vector<std::string> log;
    auto& center = NSNotificationCenter::defaultCenter();
    int token;
    // Both observers format the same way: the notification name minus its first eight characters,
    // then the window's tag, for example "DidResignKeyNotification@3".
    for (const char* name : { UIWindowDidBecomeKeyNotification, UIWindowDidResignKeyNotification })
        center.addObserver(&token, name, nullptr, [&log, name](const NSNotification& n) {
            log.push_back(std::string(name).substr(8) + "@" + std::to_string(static_cast<UIWindow*>(n.object.get())->tag()));
        });
    auto app = UIApplication::sharedApplication();
    auto main = makeWindow();
    main->setTag(1);
    auto second = makeWindow();
    second->setTag(2);
    auto overlay = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    overlay->setTag(3);
    overlay->setWindowLevel(UIWindowLevelStatusBar);
    overlay->makeKeyAndVisible();
    main->makeKeyAndVisible(); // shown again: now in front of `second` on its level
    // windows() runs from back to front: normal-level windows in the order they were last shown,
    // then the status-bar-level overlay.
    EXPECT_EQ(app->windows(), (std::vector<std::shared_ptr<UIWindow>> { second, main, overlay }));
    EXPECT_TRUE(main->isKeyWindow());

    overlay->makeKeyWindow();
    log.clear();
    // Hiding the key overlay makes it resign before main becomes key, and removes it from
    // windows().
    overlay->setHidden(true);
    EXPECT_EQ(app->keyWindow(), main);
    EXPECT_EQ(log, (std::vector<std::string> { "DidResignKeyNotification@3", "DidBecomeKeyNotification@1" }));
    EXPECT_EQ(app->windows(), (std::vector<std::shared_ptr<UIWindow>> { second, main }));
    // Raising second to alert level moves it to the end of the list, in front of main.
    second->setWindowLevel(UIWindowLevelAlert);
    EXPECT_EQ(app->windows().back(), second);

    // Key before the overlay, though another window came in front since.
    overlay->makeKeyAndVisible();
    second->setWindowLevel(UIWindowLevelNormal);
    second->makeKeyAndVisible();
    main->makeKeyAndVisible();
    overlay->makeKeyWindow();
    // Hiding and reshowing second puts it in front of main, yet main was key before the overlay,
    // so the key status goes back to main.
    second->setHidden(true);
    second->setHidden(false);
    ASSERT_EQ(app->windows(), (std::vector<std::shared_ptr<UIWindow>> { main, second, overlay }));
    overlay->setHidden(true);
    EXPECT_EQ(app->keyWindow(), main);
    center.removeObserver(&token);
}

// Status-bar frames, orientation notifications, URL handling through a pluggable handler, and
// background-task expiry.
TEST_F(ApplicationTest, StatusBarOrientationURLsAndBackgroundTasks)
{
    auto app = UIApplication::sharedApplication();
    EXPECT_RECT_NEAR(app->statusBarFrame(), 0, 0, 320, 20);
    EXPECT_RECT_NEAR(UIScreen::mainScreen()->applicationFrame(), 0, 20, 320, 460);
    // Hiding the status bar gives it a zero frame and lets the application frame cover the whole
    // screen.
    app->setStatusBarHidden(true);
    EXPECT_RECT_NEAR(app->statusBarFrame(), 0, 0, 0, 0);
    EXPECT_RECT_NEAR(UIScreen::mainScreen()->applicationFrame(), 0, 0, 320, 480);

    int token;
    std::vector<UIInterfaceOrientation> previous;
    NSNotificationCenter::defaultCenter().addObserver(&token, UIApplicationDidChangeStatusBarOrientationNotification,
        nullptr, [&](const NSNotification& n) {
            // The user info holds the orientation before the change, not the new one.
            previous.push_back(*n.value<UIInterfaceOrientation>(UIApplicationStatusBarOrientationUserInfoKey));
        });
    // The first call leaves the orientation unchanged and posts nothing; only the change to
    // LandscapeLeft is recorded, with Portrait as its old value.
    app->setStatusBarOrientation(UIInterfaceOrientation::Portrait);
    app->setStatusBarOrientation(UIInterfaceOrientation::LandscapeLeft);
    EXPECT_EQ(previous, std::vector<UIInterfaceOrientation> { UIInterfaceOrientation::Portrait });
    NSNotificationCenter::defaultCenter().removeObserver(&token);

    EXPECT_FALSE(app->openURL("mailto:someone@example.com")) << "no system to hand it to";
    std::vector<std::string> handed;
    // openURL calls the handler with open true and canOpenURL with open false; the handler's
    // return value becomes the result of both calls.
    app->setURLHandler([&handed](const std::string& url, bool open) {
        if (open)
            handed.push_back(url);
        // rfind from position 0 is a prefix test: true only for URLs that begin with "https:".
        return url.rfind("https:", 0) == 0;
    });
    EXPECT_TRUE(app->canOpenURL("https://example.com"));
    EXPECT_TRUE(app->openURL("https://example.com"));
    EXPECT_FALSE(app->openURL("mailto:someone@example.com"));
    EXPECT_EQ(handed, (std::vector<std::string> { "https://example.com", "mailto:someone@example.com" }));
    // Removes the handler so later tests find no URL handler in place.
    app->setURLHandler(nullptr);

    int expired = 0;
    // Set before the handler is built because the lambda captures task by reference and reads it
    // only when it runs, after the assignment.
    UIBackgroundTaskIdentifier task = 0;
    // This handler ends its own task, so a later expiry pass has nothing left to call.
    task = app->beginBackgroundTaskWithExpirationHandler([&] {
        ++expired;
        app->endBackgroundTask(task);
    });
    auto ended = app->beginBackgroundTaskWithExpirationHandler([&] { ++expired; });
    // A task ended before any expiry never has its handler called.
    app->endBackgroundTask(ended);
    EXPECT_NE(task, UIBackgroundTaskInvalid);
    // Two passes check that a handler is not called again once its task has ended; expired stays
    // at 1.
    UIApplicationTestAccess::expireBackgroundTasks(*app);
    UIApplicationTestAccess::expireBackgroundTasks(*app);
    EXPECT_EQ(expired, 1);
    EXPECT_EQ(UIApplicationTestAccess::backgroundTaskCount(*app), 0u);
}

} // namespace
