#pragma once

// What the application delegate and the screens beneath it tell each other
// without including one another: the notifications of the settings and of
// the social-network session, and the parts of the passcode lock screen and
// the backup screen the delegate calls on.

class UIViewController;

// Posted by the settings pages; the main screen observes them.
inline constexpr const char* StatusBarChangedNotification = "StatusBarChangedNotification";
inline constexpr const char* UpdateNavBarChangedNotification = "UpdateNavBarChangedNotification";
inline constexpr const char* UpdateUINotification = "UpdateUINotification";

// Posted, with the session as its object, at every state change of the
// social-network session.
inline constexpr const char* kSessionStateChangedNotification = "com.zumi.todo:SCSessionStateChangedNotification";

// The passcode lock screen reports the right passcode with itself.
class LockViewControllerDelegate {
public:
    virtual ~LockViewControllerDelegate() = default;
    virtual void lockViewController(UIViewController* controller, bool didSuccess) { }
};

// The backup screen derives from this: once the cloud account's login comes
// back, the pending backup or restore starts.
class BackupRestorePerforming {
public:
    virtual ~BackupRestorePerforming() = default;
    virtual void performBackupRestore() = 0;
};
