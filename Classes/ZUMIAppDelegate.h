#pragma once

#include "Classes/Core/AppProtocols.h"
#include "Classes/MainScreen/TutViewController.h"
#include "Classes/Settings/SettingsTasks.h"
#include "Platform/Foundation/NSError.h"
#include "Platform/Foundation/NSObject.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIWindow.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class FBSession;
enum class FBSessionState;
class UIViewController;
class UIWindow;
class ZUMIViewController;

// How activation and the URL hand-off reach the passcode lock screen and the
// backup screen of the settings. Without the hooks no lock screen is shown
// and no backup screen counts as open.
struct ZUMIAppDelegateScreens {
    // A new lock screen reporting to `delegate`.
    std::function<std::shared_ptr<UIViewController>(const std::shared_ptr<LockViewControllerDelegate>& delegate)>
        makeLockViewController;
    // The backup screen among what the main screen presents: in the
    // settings' navigation stack, from the bottom, the first controller of
    // exactly the backup screen's class; nullptr when there is none.
    std::function<std::shared_ptr<UIViewController>(const std::shared_ptr<UIViewController>& presented)>
        findBackupViewController;
};

// The application's delegate: launch, activation, resignation, background,
// termination, opened URLs and delivered notifications. It puts the window
// and the one main screen together at launch and owns them (the screens
// beneath are handed what they need by whoever presents them); it counts
// the activations and runs the tutorial and the rate prompt.
class ZUMIAppDelegate : public NSObject,
                        public UIApplicationDelegate,
                        public TutViewControllerDelegate,
                        public LockViewControllerDelegate {
public:
    // The mark of a rate prompt answered for the current version, and where
    // the counters stop.
    static constexpr std::int32_t kRateAnswered = 0x7FFFFFFF;
    static constexpr std::int32_t kCounterLimit = 0x3FFFFFFF;
    static constexpr const char* kTutorialShown = "2.0";
    static constexpr double kRemindLaterSeconds = 259200;

    static std::shared_ptr<ZUMIAppDelegate> make() { return std::make_shared<ZUMIAppDelegate>(); }

    ZUMIAppDelegate() = default;
    ~ZUMIAppDelegate() override;

    // ---- Platform events --------------------------------------------------
    bool applicationDidFinishLaunchingWithOptions(UIApplication* application, const NSDictionaryOptions& options) override;
    void applicationDidBecomeActive(UIApplication* application) override;
    void applicationWillResignActive(UIApplication* application) override;
    void applicationDidEnterBackground(UIApplication* application) override;
    void applicationWillEnterForeground(UIApplication* application) override;
    void applicationWillTerminate(UIApplication* application) override;
    bool applicationOpenURL(UIApplication* application, const std::string& url,
        const std::string& sourceApplication) override;
    void applicationDidReceiveLocalNotification(UIApplication* application,
        const std::shared_ptr<UILocalNotification>& notification) override;
    void applicationDidReceiveMemoryWarning(UIApplication* application) override { }

    // ---- For the rest of the application ------------------------------------
    const std::shared_ptr<UIWindow>& window() const { return _window; }
    const std::shared_ptr<ZUMIViewController>& viewController() const { return _viewController; }
    const std::shared_ptr<UIWindow>& previousKeyWindow() const { return _previousKeyWindow; }
    void setPreviousKeyWindow(std::shared_ptr<UIWindow> window) { _previousKeyWindow = std::move(window); }
    UIBackgroundTaskIdentifier bgTask() const { return _bgTask; }
    // The open backup screen, or nullptr.
    std::shared_ptr<UIViewController> dropBoxController() const;
    // What the settings work on: the main screen's task book and the upkeep
    // of its store, and the main screen for what it shows of their changes.
    static SettingsTasks settingsTasks(ZUMIViewController& main);

    void showHelp();
    void showReview();
    void onTutViewController(TutViewController* controller, bool start) override;
    void lockViewController(UIViewController* controller, bool didSuccess) override;

private:
    friend class ZUMIAppDelegateTestAccess;
    // Set before the launch.
    ZUMIAppDelegateScreens& screens() { return _screens; }

    // ---- The passcode lock --------------------------------------------------
    // The lock screen while it is up, else nullptr. It is the topmost thing
    // the window shows and the only thing a touch or a key reaches
    // (UIApplication::modalWindow).
    std::shared_ptr<UIViewController> lockScreen() const;

    // ---- Social-network session -------------------------------------------
    void sessionStateChanged(const std::shared_ptr<FBSession>& session, FBSessionState state,
        const std::optional<NSError>& error);
    // The name an error code of the client goes by in the error alert.
    static std::string errorCodeName(long code);
    // The running application's delegate, or nullptr.
    static std::shared_ptr<ZUMIAppDelegate> sharedDelegate();

    // The lock screen's window stands in front of the overlay window of the
    // alerts, action sheets and progress messages (the status-bar level).
    static constexpr double kLockWindowLevel = UIWindowLevelAlert;
    // ---- Launch counters, tutorial and rate prompt --------------------------
    // Counts the activation; true when it meets a version not seen before.
    bool countActivation();

    // Whether a passcode locks the application: one is set, or the item is
    // there but cannot be read.
    static bool isLocked();
    // The lock screen and the settings, unless the caller installed its own.
    void installScreens();
    // Puts a new lock screen in front of everything, unless one is up.
    void showLockScreen();
    void dismissLockScreen();
    void handleLocalNotification(const std::shared_ptr<UILocalNotification>& notification);

    std::shared_ptr<UIWindow> _window;
    std::shared_ptr<ZUMIViewController> _viewController;
    std::shared_ptr<UIWindow> _previousKeyWindow;
    std::shared_ptr<UIWindow> _lockWindow;
    UIBackgroundTaskIdentifier _bgTask = UIBackgroundTaskInvalid;
    ZUMIAppDelegateScreens _screens;
};
