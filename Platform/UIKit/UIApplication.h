#pragma once

#include "Platform/Foundation/NSObject.h"
#include "Platform/Foundation/NSNotificationCenter.h"
#include "Platform/Render/CGGeometry.h"
#include "Platform/UIKit/UIResponder.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class UIApplication;
class UIEvent;
class UITouch;
class UIWindow;
class UILocalNotification;
class UILocalNotificationPresenter;

enum class UIApplicationState { Active, Inactive, Background };
enum class UIStatusBarStyle { Default, BlackTranslucent, BlackOpaque, LightContent = BlackTranslucent };
enum class UIInterfaceOrientation { Portrait = 1, PortraitUpsideDown = 2, LandscapeLeft = 4, LandscapeRight = 3 };
enum class UIStatusBarAnimation { None, Fade, Slide };
inline bool UIInterfaceOrientationIsLandscape(UIInterfaceOrientation o)
{
    return o == UIInterfaceOrientation::LandscapeLeft || o == UIInterfaceOrientation::LandscapeRight;
}

using UIBackgroundTaskIdentifier = unsigned long;
inline constexpr UIBackgroundTaskIdentifier UIBackgroundTaskInvalid = 0;

inline constexpr const char* UIApplicationDidChangeStatusBarOrientationNotification
    = "UIApplicationDidChangeStatusBarOrientationNotification";
inline constexpr const char* UIApplicationStatusBarOrientationUserInfoKey = "UIApplicationStatusBarOrientationUserInfoKey";
inline constexpr const char* UIApplicationDidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";
inline constexpr const char* UIApplicationWillResignActiveNotification = "UIApplicationWillResignActiveNotification";
inline constexpr const char* UIApplicationDidEnterBackgroundNotification = "UIApplicationDidEnterBackgroundNotification";
inline constexpr const char* UIApplicationWillEnterForegroundNotification = "UIApplicationWillEnterForegroundNotification";
inline constexpr const char* UIApplicationWillTerminateNotification = "UIApplicationWillTerminateNotification";
inline constexpr const char* UIApplicationDidFinishLaunchingNotification = "UIApplicationDidFinishLaunchingNotification";

// Launch options by key: a UILocalNotification under
// UIApplicationLaunchOptionsLocalNotificationKey, the URL (a std::string)
// under UIApplicationLaunchOptionsURLKey.
using NSDictionaryOptions = NSUserInfo;
inline constexpr const char* UIApplicationLaunchOptionsLocalNotificationKey = "UIApplicationLaunchOptionsLocalNotificationKey";
inline constexpr const char* UIApplicationLaunchOptionsURLKey = "UIApplicationLaunchOptionsURLKey";
inline constexpr const char* UIApplicationLaunchOptionsSourceApplicationKey = "UIApplicationLaunchOptionsSourceApplicationKey";

// The application's life-cycle callbacks; every one is optional.
class UIApplicationDelegate {
public:
    virtual ~UIApplicationDelegate() = default;
    virtual bool applicationDidFinishLaunchingWithOptions(UIApplication* application, const NSDictionaryOptions& options)
    {
        return true;
    }
    virtual void applicationDidBecomeActive(UIApplication* application) { }
    virtual void applicationWillResignActive(UIApplication* application) { }
    virtual void applicationDidEnterBackground(UIApplication* application) { }
    virtual void applicationWillEnterForeground(UIApplication* application) { }
    virtual void applicationWillTerminate(UIApplication* application) { }
    virtual void applicationDidReceiveMemoryWarning(UIApplication* application) { }
    virtual void applicationDidReceiveLocalNotification(UIApplication* application,
        const std::shared_ptr<UILocalNotification>& notification) { }
    // application:openURL:sourceApplication:annotation:
    virtual bool applicationOpenURL(UIApplication* application, const std::string& url,
        const std::string& sourceApplication)
    {
        return false;
    }
};

// The process's one application object: windows, key window, status bar,
// life-cycle state, URL hand-off and touch delivery.
class UIApplication : public UIResponder {
public:
    static std::shared_ptr<UIApplication> sharedApplication();
    // Forgets windows, delegate, recorded URLs and settings (between tests).
    static void resetSharedApplication();

    std::shared_ptr<UIApplicationDelegate> delegate() const { return _delegate; }
    void setDelegate(std::shared_ptr<UIApplicationDelegate> delegate) { _delegate = std::move(delegate); }

    // Shown windows, back to front: by level, then by the order shown.
    std::vector<std::shared_ptr<UIWindow>> windows() const;
    std::shared_ptr<UIWindow> keyWindow() const { return _keyWindow.lock(); }

    // The frontmost shown modal window (UIWindow::setModal), or nullptr.
    // While there is one, only it and the windows in front of it take
    // touches, the scroll wheel, the key status and the first responder
    // status; what lies beneath waits until it hides.
    std::shared_ptr<UIWindow> modalWindow() const;
    // Whether the window lies beneath the frontmost modal window, so that it
    // takes no input now. A window that is not shown lies beneath it too.
    bool isBeneathModalWindow(const UIWindow* window) const;
    // The window a responder lies in (a view's, a controller's view's, or
    // the window itself), or nullptr.
    static std::shared_ptr<UIWindow> windowOfResponder(const UIResponder& responder);
    // For UIResponder::becomeFirstResponder: whether the responder may take
    // the first responder status now. A responder beneath the modal window
    // may not; the last one in a window that asked gets it once the modal
    // window hides.
    bool admitsFirstResponder(UIResponder& responder);

    // Status bar.
    bool isStatusBarHidden() const { return _statusBarHidden; }
    void setStatusBarHidden(bool hidden);
    void setStatusBarHiddenWithAnimation(bool hidden, UIStatusBarAnimation animation) { setStatusBarHidden(hidden); }
    void setStatusBarStyle(UIStatusBarStyle style) { _statusBarStyle = style; }
    CGRect statusBarFrame() const;
    UIInterfaceOrientation statusBarOrientation() const { return _statusBarOrientation; }
    // Posts the orientation-change notification when the value changes.
    void setStatusBarOrientation(UIInterfaceOrientation orientation);
    bool isNetworkActivityIndicatorVisible() const { return _networkActivityIndicatorVisible; }
    void setNetworkActivityIndicatorVisible(bool v) { _networkActivityIndicatorVisible = v; }
    bool isIdleTimerDisabled() const { return _idleTimerDisabled; }
    void setIdleTimerDisabled(bool v) { _idleTimerDisabled = v; }
    long applicationIconBadgeNumber() const { return _badgeNumber; }
    void setApplicationIconBadgeNumber(long n) { _badgeNumber = n; }

    UIApplicationState applicationState() const { return _state; }
    void setApplicationState(UIApplicationState state) { _state = state; }

    // URLs handed to the system: the host's handler (if set) decides whether
    // the URL can be and is opened.
    using URLHandler = std::function<bool(const std::string& url, bool open)>;
    bool openURL(const std::string& url);
    bool canOpenURL(const std::string& url);
    void setURLHandler(URLHandler handler) { _urlHandler = std::move(handler); }

    // Background tasks: the expiration handler runs if the task is still
    // running when the host says background time is up.
    UIBackgroundTaskIdentifier beginBackgroundTaskWithExpirationHandler(std::function<void()> handler);
    void endBackgroundTask(UIBackgroundTaskIdentifier identifier);

    // Local notifications, fired on the run loop's clock while the
    // application runs: to the delegate while active, to the presenter
    // otherwise. The platform keeps the 64 soonest; scheduledLocalNotifications
    // lists copies in the order they fire next. (UILocalNotification.cpp.)
    void scheduleLocalNotification(const std::shared_ptr<UILocalNotification>& notification);
    void presentLocalNotificationNow(const std::shared_ptr<UILocalNotification>& notification);
    std::vector<std::shared_ptr<UILocalNotification>> scheduledLocalNotifications() const;
    void cancelLocalNotification(const std::shared_ptr<UILocalNotification>& notification);
    void cancelAllLocalNotifications();
    void setLocalNotificationPresenter(std::shared_ptr<UILocalNotificationPresenter> presenter);
    // Keeps what is scheduled in the folder's schedule file, for the
    // notification agent to deliver while the application is not active
    // (LocalNotificationSchedule.h); loads what the file holds. The host
    // takes the delivery as the application becomes active and hands it off
    // once it has resigned; handing off writes the file and answers whether
    // there is a file for someone else to deliver from.
    void keepScheduledLocalNotificationsInFolder(const std::string& folder);
    void takeLocalNotificationDelivery();
    bool handOffLocalNotificationDelivery();
    // The user opened a presented notification: it goes to the delegate.
    void openLocalNotification(const std::shared_ptr<UILocalNotification>& notification);

    // Touch delivery.
    void beginIgnoringInteractionEvents() { ++_ignoringInteraction; }
    void endIgnoringInteractionEvents()
    {
        if (_ignoringInteraction > 0)
            --_ignoringInteraction;
    }
    virtual void sendEvent(UIEvent* event);

    // Touch injection for the hosts and the test driver: points are in
    // screen (window) coordinates, time is the run loop's clock. Returns the
    // touch's identifier; unknown identifiers are ignored.
    using TouchID = unsigned long;
    TouchID touchBegan(CGPoint point);
    void touchMoved(TouchID touch, CGPoint point);
    void touchEnded(TouchID touch, CGPoint point);
    void touchCancelled(TouchID touch);
    // A turn of the pointer's scroll wheel at a screen point (`delta` as a
    // scroll event has it), for the view under the pointer and up its
    // responder chain. Whether a view was there to take it.
    bool scrollWheel(CGPoint point, CGPoint delta);
    // The Escape key, for the key window, as every key is (see
    // UIWindow::performEscape): the overlay of an alert while one is up, a
    // modal window in front of the others; none other is asked. Whether
    // something took it.
    bool performEscape();

    // Window bookkeeping, called by UIWindow.
    void windowDidShow(const std::shared_ptr<UIWindow>& window);
    void windowDidHide(UIWindow* window);
    void windowDidChangeModal(const UIWindow& window);
    void setKeyWindow(const std::shared_ptr<UIWindow>& window);

private:
    friend class UIApplicationTestAccess;
    // The responder that gets the first responder status once the modal
    // window hides, if it is still in a shown window then.
    std::shared_ptr<UIResponder> deferredFirstResponder() const { return _deferredFirstResponder.lock(); }
    size_t backgroundTaskCount() const { return _backgroundTasks.size(); }
    void expireBackgroundTasks();
    // The touches down now.
    size_t activeTouchCount() const { return _activeTouches.size(); }

    bool isIgnoringInteractionEvents() const { return _ignoringInteraction > 0; }

    void deliver(UITouchSet changed);
    std::shared_ptr<UIWindow> windowAtPoint(CGPoint point, UIEvent* event) const;
    // A modal window came up: touches and the first responder beneath it let go.
    void modalWindowDidShow(const UIWindow& window);
    // A modal window went: the first responder that waited takes over.
    void modalWindowDidHide();

    std::shared_ptr<UIApplicationDelegate> _delegate;
    std::vector<std::shared_ptr<UIWindow>> _windows; // shown, in order shown
    std::weak_ptr<UIWindow> _keyWindow;
    // The windows that were key, oldest first, the key window last: when the
    // key window hides, the latest of them still shown becomes key again. A
    // window beneath a modal window that asks to be key goes just before the
    // modal window, so that it becomes key when that hides.
    std::vector<std::weak_ptr<UIWindow>> _keyHistory;
    std::weak_ptr<UIResponder> _deferredFirstResponder;
    unsigned long _nextOrderStamp = 1;
    bool _statusBarHidden = false;
    UIStatusBarStyle _statusBarStyle = UIStatusBarStyle::Default;
    UIInterfaceOrientation _statusBarOrientation = UIInterfaceOrientation::Portrait;
    bool _networkActivityIndicatorVisible = false;
    bool _idleTimerDisabled = false;
    long _badgeNumber = 0;
    UIApplicationState _state = UIApplicationState::Inactive;
    URLHandler _urlHandler;
    std::map<UIBackgroundTaskIdentifier, std::function<void()>> _backgroundTasks;
    UIBackgroundTaskIdentifier _nextBackgroundTask = 1;
    int _ignoringInteraction = 0;
    std::map<TouchID, std::shared_ptr<UITouch>> _activeTouches;
    TouchID _nextTouch = 1;
    // For tap counting: where and when the last touch lifted.
    CGPoint _lastTapPoint;
    double _lastTapTime = -1e9;
    unsigned _lastTapCount = 0;
};
