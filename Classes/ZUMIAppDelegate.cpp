/*
 * Runs the application's life cycle. At launch it configures the outside services from the
 * bundle's keys, builds the window and the hidden main screen, and installs default hooks for the
 * lock screen, the backup screen and the settings route. Each activation counts runs and versions
 * in the shared ConfigureInfo. Unless the backup screen is open, it then shows either the lock or
 * the tutorial, and it reschedules notifications. The lock lives in a window of its own held in
 * _lockWindow; passing it dismisses that window and leads on to showHelp. showHelp then leads to
 * showReview after a delay, and showReview's answer is stored back in ConfigureInfo.
 */
#include "Classes/ZUMIAppDelegate.h"

#include "Classes/Core/BlockAlertView.h"
#include "Classes/Core/ConfigureInfo.h"
#include "Classes/Core/CoreObjectMgr.h"
#include "Classes/Core/PasscodeStore.h"
#include "Classes/Core/ResourceMgr.h"
#include "Classes/Core/StoreUpkeep.h"
#include "Classes/Core/UIViewControllerPopup.h"
#include "Classes/Core/ZUMIModel.h"
#include "Classes/MainScreen/ReminderAlertViewController.h"
#include "Classes/MainScreen/TutViewController.h"
#include "Classes/MainScreen/ZUMIViewController.h"
#include "Classes/Settings/DropboxBackupViewController.h"
#include "Classes/Settings/LockViewController.h"
#include "Classes/Settings/SettingViewController.h"
#include "Classes/Settings/SettingsLinks.h"
#include "Platform/AVFoundation/AVAudioSession.h"
#include "Platform/Analytics/ServiceKeys.h"
#include "Platform/Analytics/UsageAnalytics.h"
#include "Platform/Cloud/DBSession.h"
#include "Platform/Foundation/NSBundle.h"
#include "Platform/Foundation/NSDate.h"
#include "Platform/Foundation/NSNotificationCenter.h"
#include "Platform/Foundation/NSString.h"
#include "Platform/MapKit/GMSServices.h"
#include "Platform/Social/FBDialogs.h"
#include "Platform/MapKit/MapTileCache.h"
#include "Platform/CoreLocation/CLGeocoder.h"
#include "Platform/Social/FBSession.h"
#include "Platform/Social/SLComposeViewController.h"
#include "Platform/Social/SLRequest.h"
#include "Platform/UIKit/UILocalNotification.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UIWindow.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <typeinfo>
#include <utility>

namespace {

// These are the userInfo keys that handleLocalNotification reads. Only a notification with the
// type "Reminder" and a task guid opens a reminder alert.
constexpr const char* kNotificationTaskGuidKey = "taskguid";
constexpr const char* kNotificationTypeKey = "type";
constexpr const char* kNotificationTypeReminder = "Reminder";

} // namespace

ZUMIAppDelegate::~ZUMIAppDelegate() = default;

std::shared_ptr<ZUMIAppDelegate> ZUMIAppDelegate::sharedDelegate()
{
    // This is nullptr when the application's delegate is some other class.
    return std::dynamic_pointer_cast<ZUMIAppDelegate>(UIApplication::sharedApplication()->delegate());
}

// The passcode store is read again on every call; nothing is cached, so a passcode changed in the
// settings takes effect at the next activation.
bool ZUMIAppDelegate::isLocked() { return PasscodeStore::read().locks(); }

void ZUMIAppDelegate::installScreens()
{
    // Each hook is filled only when empty, so hooks that a caller put into screens() before launch
    // are kept.
    if (!_screens.makeLockViewController)
        _screens.makeLockViewController = [](const std::shared_ptr<LockViewControllerDelegate>& delegate) {
            auto lock = std::make_shared<LockViewController>();
            lock->setDelegate(delegate);
            return std::static_pointer_cast<UIViewController>(lock);
        };
    if (!_screens.findBackupViewController)
        _screens.findBackupViewController = [](const std::shared_ptr<UIViewController>& presented) {
            auto navigation = std::dynamic_pointer_cast<UINavigationController>(presented);
            // The typeid test accepts exactly UINavigationController and no subclass; the stack is
            // then searched from the bottom for exactly the backup screen's class.
            if (!navigation || typeid(*navigation) != typeid(UINavigationController))
                return std::shared_ptr<UIViewController>();
            for (const auto& controller : navigation->viewControllers())
                if (controller && typeid(*controller) == typeid(DropboxBackupViewController))
                    return controller;
            return std::shared_ptr<UIViewController>();
        };
    // The route table is shared by reference. Filling it here lets each opening of the settings
    // build a fresh SettingsTasks for the main screen.
    auto& routes = ZUMIViewController::routes();
    if (!routes.settings)
        routes.settings = [](ZUMIViewController& main) {
            main.presentViewController(SettingViewController::makeSettingsNavigation(settingsTasks(main)), true, nullptr);
        };
}

namespace {

// A call of the main screen's method, with the arguments bound first, made
// while the screen lives.
template <typename Method, typename... Bound>
auto screenCall(const std::weak_ptr<ZUMIViewController>& weak, Method method, Bound... bound)
{
    // The bound arguments are copied into the lambda and passed before the caller's own. For
    // example, forgetTaskList becomes setCurrentTaskList(nullptr). Once the screen is destroyed,
    // the call does nothing.
    return [weak, method, bound...](auto&&... args) {
        if (auto screen = weak.lock())
            ((*screen).*method)(bound..., std::forward<decltype(args)>(args)...);
    };
}

} // namespace

SettingsTasks ZUMIAppDelegate::settingsTasks(ZUMIViewController& main)
{
    SettingsTasks tasks;
    tasks.taskBook = main.taskBook();
    // Each call makes a new StoreUpkeep over the main screen's object manager.
    tasks.upkeep = std::make_shared<StoreUpkeep>(main.coreObjectMgr());
    // The hooks hold the main screen weakly, so open settings do not keep it alive.
    const std::weak_ptr<ZUMIViewController> weak = main.weakSelf<ZUMIViewController>();
    auto& screen = tasks.mainScreen;
    screen.updateTodayBadge = screenCall(weak, &ZUMIViewController::updateTodayBadge);
    screen.updateList = screenCall(weak, &ZUMIViewController::updateList);
    screen.updateListIfNone = screenCall(weak, &ZUMIViewController::updateListIfNone);
    screen.forgetTaskList = screenCall(weak, &ZUMIViewController::setCurrentTaskList, std::shared_ptr<NSManagedObject>());
    // updateTimerFireMethod takes a timer argument; it gets a null one because no timer fired it
    // here.
    screen.updateTimerFireMethod = screenCall(weak, &ZUMIViewController::updateTimerFireMethod, static_cast<NSTimer*>(nullptr));
    tasks.makeTutorial = [] { return std::make_shared<TutViewController>(); };
    return tasks;
}

// ---- Launch -------------------------------------------------------------------

bool ZUMIAppDelegate::applicationDidFinishLaunchingWithOptions(UIApplication* application, const NSDictionaryOptions& options)
{
    setUncaughtExceptionHandler([](const std::string& description) {
        UsageAnalytics::logError("Uncaught", "Crash!", description);
    });
    auto keys = ServiceKeys::mainBundleKeys();
    // The lookup returns nullopt when the bundle has no keys or lacks the entry, and each service
    // below is configured only for entries that are present.
    auto key = [&](const char* service, const char* name) {
        return keys ? keys->value(service, name) : std::nullopt;
    };
    if (auto analyticsKey = key("analytics", "apiKey"))
        UsageAnalytics::startSession(*analyticsKey);
    if (auto mapsKey = key("maps", "apiKey"))
        GMSServices::provideAPIKey(*mapsKey);
    // The tile server is set even when neither entry is present, and then it keeps its default
    // fields.
    MapTileServer tiles;
    if (auto tileURL = key("maps", "tileURL"))
        tiles.urlTemplate = *tileURL;
    if (auto attribution = key("maps", "attribution"))
        tiles.attribution = *attribution;
    MapTileCache::shared().setServer(tiles);
    if (auto geocoder = key("geocoder", "url"))
        CLGeocoder::setServiceURL(*geocoder);
    if (auto shareDialog = key("social", "shareDialog"))
        FBDialogs::setShareDialogAddress(*shareDialog);
    // The consumer is set only when both halves are present.
    if (auto consumerKey = key("twitter", "consumerKey"), consumerSecret = key("twitter", "consumerSecret");
        consumerKey && consumerSecret)
        SLRequest::setConsumer(*consumerKey, *consumerSecret);
    if (auto apiAddress = key("twitter", "apiAddress"))
        SLRequest::setServiceAddress(SLServiceTypeTwitter, *apiAddress);
    // The cloud hosts are always set, and a missing entry becomes an empty string.
    DBSession::setServiceHosts({ key("cloud", "apiHost").value_or(""), key("cloud", "contentHost").value_or(""),
        key("cloud", "authorizeURL").value_or(""), key("cloud", "tokenURL").value_or("") });
    // The hooks must be in place before the first activation looks for a lock or backup screen.
    installScreens();
    // Copies of the whole store that a backup or restore killed mid-way left.
    DropboxBackupViewController::removeTransferFiles();

    ResourceMgr::shareInstance();
    auto info = ConfigureInfo::shareAppConfigureInfo();
    application->setStatusBarHidden(!info->isShowStatusBar());

    _window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    _viewController = ZUMIViewController::make();
    // Before the view loads: loading it reads the store and creates the
    // default lists.
    _viewController->setCoreObjectMgr(CoreObjectMgr::shareCoreObjectMgr());
    // The main screen starts hidden, and only showHelp shows it. showHelp runs either on an
    // unlocked activation or after the lock is passed, so nothing of the store shows before the
    // passcode.
    _viewController->view()->setHidden(true);
    _window->setRootViewController(_viewController);
    _window->makeKeyAndVisible();

    if (auto appID = key("social", "appID"))
        FBSession::setDefaultAppID(*appID);
    std::weak_ptr<ZUMIAppDelegate> weak = weakSelf<ZUMIAppDelegate>();
    // Passing false opens any cached session without login UI. The delegate is held weakly, so the
    // pending callback does not keep it alive.
    FBSession::openActiveSessionWithAllowLoginUI(false,
        [weak](const std::shared_ptr<FBSession>& session, FBSessionState state, const std::optional<NSError>& error) {
            if (auto self = weak.lock())
                self->sessionStateChanged(session, state, error);
        });

    auto found = options.find(UIApplicationLaunchOptionsLocalNotificationKey);
    if (found != options.end()) {
        // The pointer form of any_cast returns null for a value of another type, so an entry of
        // the wrong type is ignored rather than throwing.
        if (auto notification = std::any_cast<std::shared_ptr<UILocalNotification>>(&found->second))
            handleLocalNotification(*notification);
    }
    return true;
}

void ZUMIAppDelegate::sessionStateChanged(
    const std::shared_ptr<FBSession>& session, FBSessionState state, const std::optional<NSError>& error)
{
    // A closed session also has its token information cleared.
    if (state == FBSessionState::Closed)
        FBSession::activeSession()->closeAndClearTokenInformation();
    // Observers hear every state change, whether or not it carries an error.
    NSNotificationCenter::defaultCenter().postNotificationName(kSessionStateChangedNotification, session);
    if (error) {
        auto alert = BlockAlertView::alertWithTitle("Error: " + errorCodeName(error->code), error->localizedDescription());
        alert->setCancelButtonWithTitle("OK", nullptr);
        alert->show();
    }
}

std::string ZUMIAppDelegate::errorCodeName(long code)
{
    // The table is indexed by error code, so it covers codes 0 to 13.
    static const std::array<const char*, 14> names = { "FBErrorInvalid", "FBErrorOperationCancelled",
        "FBErrorLoginFailedOrCancelled", "FBErrorRequestConnectionApi", "FBErrorProtocolMismatch", "FBErrorHTTPError",
        "FBErrorNonTextMimeTypeReturned", "FBErrorDialog", "FBErrorAppEvents", "FBErrorSystemAPI",
        "FBErrorPublishInstallResponse", "FBErrorAppActivatedWhilePendingAppCall", "FBErrorUntrustedURL",
        "FBErrorMalformedURL" };
    // A code outside the table, such as -1 or 14, gets "[Unknown]" instead of an out-of-range
    // read.
    if (code < 0 || code >= long(names.size()))
        return "[Unknown]";
    return names[size_t(code)];
}

// ---- Activation and resignation ------------------------------------------------

void ZUMIAppDelegate::applicationDidBecomeActive(UIApplication* application)
{
    FBSession::activeSession()->handleDidBecomeActive();

    auto info = ConfigureInfo::shareAppConfigureInfo();
    // A theme that was never set becomes "original" and is saved at once.
    if (info->theme().empty()) {
        info->setTheme("original");
        info->save();
    }
    // The count runs before anything is shown, so a later showReview sees this activation's
    // numbers.
    const bool newVersion = countActivation();
    const bool locked = isLocked();
    AVAudioSession::sharedInstance()->setCategory(AVAudioSessionCategoryAmbient);

    // While the backup screen is presented, activation shows neither the lock nor the tutorial,
    // and the main screen keeps whatever visibility it had.
    if (!dropBoxController()) {
        if (locked)
            showLockScreen();
        else
            showHelp();
    }

    // A first run of a new version runs the data compatibility pass instead of the past-reminder
    // pass.
    if (newVersion)
        _viewController->processDataCompatibility();
    else
        _viewController->processPastReminder();
    _viewController->updateTodayBadge();
    // Activation passes false and resignation passes true.
    _viewController->scheduleNotificationAll(false);
}

void ZUMIAppDelegate::applicationWillResignActive(UIApplication* application)
{
    ConfigureInfo::shareAppConfigureInfo()->save();
    // When locked, the main screen is hidden on resigning. It stays hidden through the next
    // activation until the lock is passed and showHelp shows it again.
    if (isLocked())
        _viewController->view()->setHidden(true);
    _viewController->updateTodayBadge();
    _viewController->scheduleNotificationAll(true);
}

// ---- Background, foreground, termination ----------------------------------------

void ZUMIAppDelegate::applicationDidEnterBackground(UIApplication* application)
{
    // The store is saved on every move to the background.
    if (auto mgr = _viewController->coreObjectMgr())
        mgr->save();
    // A background task is started only while the backup screen is open and none is already
    // running. It ends either at its expiry or on returning to the foreground, and both paths
    // reset _bgTask so a later backgrounding can start another.
    if (dropBoxController() && _bgTask == UIBackgroundTaskInvalid) {
        std::weak_ptr<ZUMIAppDelegate> weak = weakSelf<ZUMIAppDelegate>();
        _bgTask = application->beginBackgroundTaskWithExpirationHandler([weak] {
            auto self = weak.lock();
            if (!self)
                return;
            UIApplication::sharedApplication()->endBackgroundTask(self->_bgTask);
            self->_bgTask = UIBackgroundTaskInvalid;
        });
    }
}

void ZUMIAppDelegate::applicationWillEnterForeground(UIApplication* application)
{
    if (_bgTask != UIBackgroundTaskInvalid) {
        application->endBackgroundTask(_bgTask);
        _bgTask = UIBackgroundTaskInvalid;
    }
}

void ZUMIAppDelegate::applicationWillTerminate(UIApplication* application) { FBSession::activeSession()->close(); }

// ---- URLs and notifications ------------------------------------------------------

bool ZUMIAppDelegate::applicationOpenURL(UIApplication* application, const std::string& url, const std::string&)
{
    // This is a prefix test: any URL starting with "zumi" is declined.
    if (url.rfind("zumi", 0) == 0)
        return false;
    // URLs are offered first to the cloud session, then to the dialogs, then to the active
    // session. A URL the cloud session handles returns true even when the account did not end up
    // linked. Only when it is linked does an open backup screen that implements
    // BackupRestorePerforming continue its transfer.
    if (auto cloud = DBSession::sharedSession(); cloud && cloud->handleOpenURL(url)) {
        if (cloud->isLinked()) {
            if (auto backup = std::dynamic_pointer_cast<BackupRestorePerforming>(dropBoxController()))
                backup->performBackupRestore();
        }
        return true;
    }
    if (FBDialogs::handleOpenURL(url))
        return true;
    return FBSession::activeSession()->handleOpenURL(url);
}

void ZUMIAppDelegate::applicationDidReceiveLocalNotification(
    UIApplication* application, const std::shared_ptr<UILocalNotification>& notification)
{
    handleLocalNotification(notification);
}

void ZUMIAppDelegate::handleLocalNotification(const std::shared_ptr<UILocalNotification>& notification)
{
    // A notification can arrive at launch before the main screen exists; it is then dropped.
    if (!notification || !_viewController)
        return;
    auto guid = notification->userInfoValue(kNotificationTaskGuidKey);
    if (notification->userInfoValue(kNotificationTypeKey) != kNotificationTypeReminder || !guid)
        return;
    // A task deleted since the reminder was scheduled is no longer found, so no alert appears.
    auto task = CoreObjectMgr::shareCoreObjectMgr()->entityWithGuid(*guid, Entity::Task);
    if (!task)
        return;
    auto alert = std::make_shared<ReminderAlertViewController>();
    alert->setTask(task);
    alert->setTaskList(_viewController->taskListFromTask(task));
    // The main screen receives the alert's answers and is held weakly.
    alert->setDelegate(std::weak_ptr<ReminderAlertViewControllerDelegate>(_viewController));
    showViewController(*_viewController, alert, true, nullptr);
}

std::shared_ptr<UIViewController> ZUMIAppDelegate::dropBoxController() const
{
    if (!_viewController || !_screens.findBackupViewController)
        return nullptr;
    auto presented = _viewController->presentedViewController();
    // With nothing presented, or no lookup hook, no backup screen counts as open.
    return presented ? _screens.findBackupViewController(presented) : nullptr;
}

// ---- Launch counters, tutorial and rate prompt -------------------------------------

bool ZUMIAppDelegate::countActivation()
{
    auto info = ConfigureInfo::shareAppConfigureInfo();
    // The run count stops at kCounterLimit, so it never overflows.
    if (info->appRunCount() < kCounterLimit) {
        info->setAppRunCount(info->appRunCount() + 1);
        info->save();
    }
    // A bundle without a short version string reads as "".
    std::string version = NSBundle::mainBundle().objectForInfoDictionaryKey("CFBundleShortVersionString").value_or("");
    bool newVersion = false;
    // checkRate holds the last version seen. An empty value means no earlier run, so only a change
    // from a stored version marks an updated user. For example, stored "1.2" with bundle "1.3"
    // sets isUpdateUser, resets appVerRunCount to 0 (clearing a previous answer to the prompt),
    // stores "1.3", increments the count to 1 and returns true.
    if (info->checkRate() != version) {
        if (!info->checkRate().empty()) {
            info->setIsUpdateUser(true);
            info->save();
        }
        info->setAppVerRunCount(0);
        info->setCheckRate(version);
        info->save();
        newVersion = true;
    }
    // An answered prompt leaves kRateAnswered in the count, and the count is not moved from it
    // until the next version resets it.
    if (info->appVerRunCount() != kRateAnswered && info->appVerRunCount() < kCounterLimit) {
        info->setAppVerRunCount(info->appVerRunCount() + 1);
        info->save();
    }
    return newVersion;
}

void ZUMIAppDelegate::showHelp()
{
    _viewController->view()->setHidden(false);
    auto info = ConfigureInfo::shareAppConfigureInfo();
    // The tutorial appears only while the stored mark differs from kTutorialShown. After that,
    // each call only schedules the rate prompt one second later, and the strong capture keeps the
    // delegate alive until it runs.
    if (info->checkHelp() == kTutorialShown) {
        auto self = this->self<ZUMIAppDelegate>();
        performSelectorAfterDelay("showReview", 1.0, [self] { self->showReview(); });
        return;
    }
    // The mark is saved before the tutorial is presented, so quitting during it does not bring it
    // back.
    info->setCheckHelp(kTutorialShown);
    info->save();
    auto tutorial = std::make_shared<TutViewController>();
    // When the tutorial finishes it reports to onTutViewController, which schedules the same
    // delayed rate prompt.
    tutorial->setDelegate(std::weak_ptr<TutViewControllerDelegate>(self<ZUMIAppDelegate>()));
    tutorial->setModalTransitionStyle(UIModalTransitionStyle::CrossDissolve);
    _viewController->presentViewController(tutorial, false, nullptr);
}

void ZUMIAppDelegate::onTutViewController(TutViewController*, bool)
{
    auto self = this->self<ZUMIAppDelegate>();
    performSelectorAfterDelay("showReview", 1.0, [self] { self->showReview(); });
}

void ZUMIAppDelegate::lockViewController(UIViewController* controller, bool)
{
    // Only the lock that is up opens the application.
    if (!controller || controller != lockScreen().get())
        return;
    // The lock window is gone before showHelp runs on a later turn of the run loop, so showHelp's
    // rate prompt is not covered by it.
    dismissLockScreen();
    auto self = this->self<ZUMIAppDelegate>();
    performSelectorAfterDelay("showHelp", 0, [self] { self->showHelp(); });
}

// ---- The lock screen ---------------------------------------------------------------

std::shared_ptr<UIViewController> ZUMIAppDelegate::lockScreen() const
{
    return _lockWindow ? _lockWindow->rootViewController() : nullptr;
}

void ZUMIAppDelegate::showLockScreen()
{
    // One lock at a time: an activation with the lock up changes nothing.
    if (_lockWindow || !_screens.makeLockViewController)
        return;
    auto lock = _screens.makeLockViewController(self<ZUMIAppDelegate>());
    if (!lock)
        return;
    // A window of its own, in front of the alerts' overlay and of every
    // screen: whatever is open stays as it is beneath it, and whatever opens,
    // closes or comes up there while it is up (an alert, a finished
    // conversion's editor) stays beneath it. Shown before the screen goes in,
    // so that the keyboard leaves whatever was being typed into and comes
    // back to it once the lock goes.
    _lockWindow = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    _lockWindow->setWindowLevel(kLockWindowLevel);
    _lockWindow->setBackgroundColor(UIColor::blackColor());
    _lockWindow->setModal(true);
    _lockWindow->makeKeyAndVisible();
    _lockWindow->setRootViewController(lock);
}

void ZUMIAppDelegate::dismissLockScreen()
{
    // _lockWindow is emptied first, so a second dismissal does nothing and showLockScreen can put
    // up a new lock. The local copy keeps the window alive until it is hidden.
    auto window = std::move(_lockWindow);
    if (!window)
        return;
    window->setHidden(true);
    // Clearing the root releases the lock controller along with the window.
    window->setRootViewController(nullptr);
}

void ZUMIAppDelegate::showReview()
{
    auto info = ConfigureInfo::shareAppConfigureInfo();
    // An answered prompt is never shown again for this version.
    if (info->appVerRunCount() == kRateAnswered)
        return;
    // The prompt waits until the current time is strictly later than the stored remind-later date.
    if (!(NSDate::date().timeIntervalSinceReferenceDate() > info->dateRate().timeIntervalSinceReferenceDate()))
        return;
    // It also needs at least 5 runs of this version and at least 10 tasks.
    if (info->appVerRunCount() < 5 || info->taskCount() < 10)
        return;

    auto alert = BlockAlertView::alertWithTitle("RATE ZUMI",
        "If you enjoy using ZUMI, would you mind taking a moment to rate it? it won't take more than a minute. "
        "Thanks for your support!");
    // Both "NO, THANKS" and "RATE ZUMI" store kRateAnswered; only a new version clears it.
    alert->setCancelButtonWithTitle("NO, THANKS", [] {
        auto info = ConfigureInfo::shareAppConfigureInfo();
        info->setAppVerRunCount(kRateAnswered);
        info->save();
    });
    alert->addButtonWithTitle("RATE ZUMI", [] {
        // The review page address is percent-escaped before it is opened.
        UIApplication::sharedApplication()->openURL(NSStringByAddingPercentEscapes(SettingsLinks::reviewPage()));
        auto info = ConfigureInfo::shareAppConfigureInfo();
        info->setAppVerRunCount(kRateAnswered);
        info->save();
    });
    alert->addButtonWithTitle("REMIND ME LATER", [] {
        auto info = ConfigureInfo::shareAppConfigureInfo();
        // "REMIND ME LATER" pushes the date 259200 seconds (three days) ahead and leaves the
        // counts alone, so the prompt returns at the first eligible activation after that date.
        info->setDateRate(NSDate(NSDate::date().timeIntervalSinceReferenceDate() + kRemindLaterSeconds));
        info->save();
    });
    alert->show();
}
