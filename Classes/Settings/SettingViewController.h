#pragma once

#include "Classes/Settings/SettingLockViewController.h"
#include "Classes/Settings/SettingsPage.h"
#include "Classes/Settings/SettingsTasks.h"
#include "Platform/MessageUI/MFMailComposeViewController.h"
#include "Platform/UIKit/UINavigationController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class UISwitch;

// The settings screen: 21 rows in 11 sections. Switches write their setting
// and save at once; the other rows open the pages of the settings or run
// their action. It is the root of the settings' navigation controller.
class SettingViewController : public SettingsTablePage,
                              public SettingsPageUpdating,
                              public SettingLockViewControllerDelegate,
                              public MFMailComposeViewControllerDelegate {
public:
    static constexpr const char* kCellIdentifier = "SettingTableViewCell";

    explicit SettingViewController(SettingsTasks tasks = {});

    // The navigation controller the main screen presents, with this screen
    // as its only controller and the shared delegate.
    static std::shared_ptr<UINavigationController> makeSettingsNavigation(SettingsTasks tasks);

    void viewDidLoad() override;

    // The table.
    long numberOfSectionsInTableView(UITableView* tableView) override;
    long tableViewNumberOfRowsInSection(UITableView* tableView, long section) override;
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView* tableView, NSIndexPath indexPath) override;
    void tableViewDidSelectRowAtIndexPath(UITableView* tableView, std::optional<NSIndexPath> indexPath) override;

    void update() override;
    // The stored passcode: nullopt when none is set; an unreadable item
    // reads as set (its text unknown, so the empty string).
    std::optional<std::string> passcode() const;

    // Switch actions.
    void onAllCaps(NSObject* sender);
    void onShowStatusBar(NSObject* sender);
    void onSoundEffects(NSObject* sender);
    void onShowNumberOfTasks(NSObject* sender);
    void onBadge(NSObject* sender);
    void onAlert(NSObject* sender);
    // Leaves the settings.
    void onBack(NSObject* sender) override;

    // The passcode set-up reports here.
    void correctPasscode(const std::string& passcode) override;
    void incorrectPasscode() override;
    std::string requestPasscode() override;
    bool isPasscode(const std::string& typed) override;

    void mailComposeControllerDidFinishWithResult(
        MFMailComposeViewController* controller, MFMailComposeResult result, const NSError* error) override;

    const SettingsTasks& tasks() const { return _tasks; }

private:
    friend class SettingViewControllerTestAccess;
    // The mail subject for `date`: "'ZUMI' Export Data MMMdd,yyyy".
    static std::string exportSubject(NSDate date);

    enum class Kind { Page, Action, Switch };
    struct Row {
        const char* title;
        const char* icon;
        Kind kind;
    };
    static const Row& rowAt(NSIndexPath indexPath);
    std::shared_ptr<UISwitch> makeSwitch(bool on, void (SettingViewController::*action)(NSObject*));
    void push(const std::shared_ptr<UIViewController>& page);

    void showTutorial();
    void openPasscode();
    void exportMail();
    void tellYourFriends();

    SettingsTasks _tasks;
};
