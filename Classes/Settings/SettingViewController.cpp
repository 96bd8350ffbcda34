/*
 * Drives the main settings table from two tables that must agree. kRowsPerSection gives the number
 * of rows in each of the 11 sections, and rowAt gives each row's title, icon and kind; the kind
 * sets the row's accessory and selection style. Cells are rebuilt from the shared ConfigureInfo on
 * every request, and a switch row's action writes and saves one setting. Taps push a page or run
 * an action, chosen by section and row. update reloads the table when this screen is about to show
 * again, so values changed on pushed pages appear. The passcode row uses PasscodeStore directly,
 * and also as the delegate of the lock set-up page.
 */
#include "Classes/Settings/SettingViewController.h"

#include "Classes/Core/AppProtocols.h"
#include "Classes/Core/BlockAlertView.h"
#include "Classes/Core/ConfigureInfo.h"
#include "Classes/Core/PasscodeStore.h"
#include "Classes/Core/ScreenKit.h"
#include "Classes/Settings/DropboxBackupViewController.h"
#include "Classes/Settings/FontSizeViewController.h"
#include "Classes/Settings/FollowTheTeamViewController.h"
#include "Classes/Settings/FontStyleViewController.h"
#include "Classes/Settings/InfoViewController.h"
#include "Classes/Settings/LicenseViewController.h"
#include "Classes/Settings/MoreAppsViewController.h"
#include "Classes/Settings/NavigationBarColorViewController.h"
#include "Classes/Settings/NavigationUtil.h"
#include "Classes/Settings/ResetViewController.h"
#include "Classes/Settings/SettingMapViewController.h"
#include "Classes/Settings/SettingsLinks.h"
#include "Classes/Settings/TwitterAccountAlert.h"
#include "Platform/Foundation/NSDateFormatter.h"
#include "Platform/Foundation/NSLocale.h"
#include "Platform/Foundation/NSNotificationCenter.h"
#include "Platform/Foundation/NSString.h"
#include "Platform/Social/SLComposeViewController.h"
#include "Platform/UIKit/CALayer.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UISwitch.h"
#include "Platform/UIKit/UITableViewCell.h"

#include <array>
#include <cmath>

namespace {

// Must match rowAt: 21 rows over sections 0 to 10. No section may have more than 3 rows, the width
// of rowAt's inner arrays.
constexpr std::array<long, 11> kRowsPerSection = { 1, 1, 3, 1, 2, 3, 3, 3, 2, 1, 1 };
constexpr const char* kTitleFont = "HelveticaNeue-Bold";
constexpr double kTitleFontSize = 14;
constexpr double kSwitchMargin = 25;
constexpr double kSwitchY = 8;
const UIColor kValueColor = UIColor::colorWithRed(77 / 255.0, 121 / 255.0, 158 / 255.0, 1);

// The Style row gets 60 points so its title ends at 45 + 60 = 105, before its value label at
// x=120. More Apps and Rate in section 7, and all of sections 8 to 10, have no value or switch, so
// their titles get 220.
double titleWidth(NSIndexPath p)
{
    if (p.section == 2 && p.row == 1)
        return 60;
    if ((p.section == 7 && p.row >= 1) || p.section == 8 || p.section == 9 || p.section == 10)
        return 220;
    return 160;
}

} // namespace

SettingViewController::SettingViewController(SettingsTasks tasks)
    : _tasks(std::move(tasks))
{
}

std::shared_ptr<UINavigationController> SettingViewController::makeSettingsNavigation(SettingsTasks tasks)
{
    // The shared delegate set here is what sends update to pages about to show, this screen
    // included.
    auto settings = std::make_shared<SettingViewController>(std::move(tasks));
    auto shared = NavigationUtil::defaultNavigation();
    auto navigation = NavigationUtil::customizedNavigationController();
    navigation->setViewControllers({ settings }, false);
    navigation->setDelegate(shared);
    return navigation;
}

// The index is not checked, so p must lie within kRowsPerSection. Slots past a section's count are
// zero-filled entries.
const SettingViewController::Row& SettingViewController::rowAt(NSIndexPath p)
{
    static const std::array<std::array<Row, 3>, 11> rows = { {
        { { { "Help", "t1_setting_help_icon", Kind::Action } } },
        { { { "Navigation Bar Color", "t1_setting_navi_color_icon", Kind::Page } } },
        { { { "Font Size", "t1_setting_font_size_icon", Kind::Page },
            { "Style", "t1_setting_font_style_icon", Kind::Page },
            { "All Caps", "t1_setting_all_caps_icon", Kind::Switch } } },
        { { { "Passcode Lock", "setting_icon_lock", Kind::Page } } },
        { { { "Export E-mail", "setting_icon_mail", Kind::Action },
            { "Dropbox Backup", "setting_icon_dropbox", Kind::Page } } },
        { { { "Status Bar", "t1_setting_show_status_bar_icon", Kind::Switch },
            { "Sound Effects", "setting_icon_sound_effects", Kind::Switch },
            { "Map Type", "t1_setting_map_icon", Kind::Page } } },
        { { { "Show Number of Tasks", "t1_setting_tasks_number_icon", Kind::Switch },
            { "Today Badge", "setting_icon_badge", Kind::Switch },
            { "Alert", "setting_icon_alert", Kind::Switch } } },
        { { { "Info", "setting_icon_info", Kind::Page },
            { "More Apps", "setting_icon_kestrow", Kind::Page },
            { "Rate/review in App Store", "setting_icon_review", Kind::Action } } },
        { { { "Tell Your Friends", "setting_icon_tell_your_friends", Kind::Action },
            { "Follow The Team", "setting_icon_follow_team", Kind::Page } } },
        { { { "Reset", "setting_icon_reset", Kind::Page } } },
        { { { "License", "t1_setting_license_icon", Kind::Page } } },
    } };
    return rows[size_t(p.section)][size_t(p.row)];
}

void SettingViewController::viewDidLoad()
{
    SettingsTablePage::viewDidLoad();
    if (!ScreenKit::isIOS7OrLater()) {
        UIEdgeInsets inset = _tableView->contentInset();
        inset.top = 20;
        _tableView->setContentInset(inset);
    }
}

long SettingViewController::numberOfSectionsInTableView(UITableView*) { return long(kRowsPerSection.size()); }

long SettingViewController::tableViewNumberOfRowsInSection(UITableView*, long section)
{
    // A section outside the table answers 0 rows instead of reading past the array.
    return section >= 0 && section < long(kRowsPerSection.size()) ? kRowsPerSection[size_t(section)] : 0;
}

// Builds a switch that shows `on` and calls `action` on this screen when its value changes. It is
// created at x=216 and then moved so its right edge sits kSwitchMargin inside a 320-point row. For
// example, a switch 51 points wide ends up at x = 320 - 51 - 25 = 244.
std::shared_ptr<UISwitch> SettingViewController::makeSwitch(bool on, void (SettingViewController::*action)(NSObject*))
{
    auto control = std::make_shared<UISwitch>(CGRect { 216, kSwitchY, 0, 0 });
    control->setOn(on);
    control->addTarget(self<SettingViewController>(), action, UIControlEventValueChanged);
    CGRect frame = control->frame();
    frame.origin = { 320 - frame.size.width - kSwitchMargin, kSwitchY };
    control->setFrame(frame);
    return control;
}

std::shared_ptr<UITableViewCell> SettingViewController::tableViewCellForRowAtIndexPath(UITableView*, NSIndexPath p)
{
    // Every row is built anew from the settings: the table is short and its
    // values change on the pages.
    auto cell = std::make_shared<UITableViewCell>(UITableViewCellStyle::Default, std::string(kCellIdentifier));
    const Row& row = rowAt(p);
    // The Alert row (section 6, row 2) has its own icon origin, (10, 14) instead of (2, 9), and a
    // 40-point title box at x=152.
    const bool alert = p.section == 6 && p.row == 2;
    addIcon(*cell, row.icon, alert ? CGPoint { 10, 14 } : CGPoint { 2, 9 });
    addLabel(*cell, alert ? CGRect { 152, 2, 40, 40 } : CGRect { 45, 2, titleWidth(p), 40 }, row.title,
        UIFont::fontWithName(kTitleFont, kTitleFontSize));

    auto info = ConfigureInfo::shareAppConfigureInfo();
    auto value = [&](CGRect frame, const std::string& text) {
        auto label = addLabel(*cell, frame, text, nullptr);
        label->setTextAlignment(NSTextAlignmentRight);
        label->setTextColor(kValueColor);
    };
    // The kind alone sets the look. Pages get a disclosure arrow, pages and actions highlight
    // blue, and switch rows do not highlight because the switch takes the input.
    switch (row.kind) {
    case Kind::Page:
        cell->setAccessoryType(UITableViewCellAccessoryType::DisclosureIndicator);
        cell->setSelectionStyle(UITableViewCellSelectionStyle::Blue);
        break;
    case Kind::Action:
        cell->setSelectionStyle(UITableViewCellSelectionStyle::Blue);
        break;
    case Kind::Switch:
        cell->setSelectionStyle(UITableViewCellSelectionStyle::None);
        break;
    }

    // Each value is read from the shared settings when the cell is built, and added either as a
    // right-aligned label or as a switch. Rows not listed here, such as Help or Reset, get
    // neither. Passcode Lock shows On whenever passcode() answers a value. Map Type shows Google
    // for mapType 0 and Apple for any other value, matching the map page's two rows.
    if (p.section == 2 && p.row == 0)
        value({ 170, 1, 100, 40 }, std::to_string(info->fontSize()));
    else if (p.section == 2 && p.row == 1)
        value({ 120, 1, 150, 40 }, FontStyleViewController::nameWithFontName(info->fontName().value_or("")));
    else if (p.section == 2 && p.row == 2)
        cell->contentView()->addSubview(makeSwitch(info->isAllCaps(), &SettingViewController::onAllCaps));
    else if (p.section == 3)
        value({ 230, 1, 40, 40 }, passcode() ? "On" : "Off");
    else if (p.section == 5 && p.row == 0)
        cell->contentView()->addSubview(makeSwitch(info->isShowStatusBar(), &SettingViewController::onShowStatusBar));
    else if (p.section == 5 && p.row == 1)
        cell->contentView()->addSubview(makeSwitch(info->enableSoundEffects(), &SettingViewController::onSoundEffects));
    else if (p.section == 5 && p.row == 2)
        value({ 170, 1, 100, 40 }, info->mapType() != 0 ? "Apple" : "Google");
    else if (p.section == 6 && p.row == 0)
        cell->contentView()->addSubview(
            makeSwitch(info->isShowNumberOfTasks(), &SettingViewController::onShowNumberOfTasks));
    else if (p.section == 6 && p.row == 1)
        cell->contentView()->addSubview(makeSwitch(info->enableBadge(), &SettingViewController::onBadge));
    else if (p.section == 6 && p.row == 2)
        cell->contentView()->addSubview(makeSwitch(info->enableAlert(), &SettingViewController::onAlert));
    return cell;
}

void SettingViewController::push(const std::shared_ptr<UIViewController>& page)
{
    if (auto navigation = navigationController())
        navigation->pushViewController(page, true);
}

void SettingViewController::tableViewDidSelectRowAtIndexPath(UITableView* tableView, std::optional<NSIndexPath> indexPath)
{
    // A nil index path is ignored. Otherwise the row is deselected before dispatch, so the
    // highlight fades.
    if (!indexPath)
        return;
    tableView->deselectRowAtIndexPath(*indexPath, true);
    const NSIndexPath p = *indexPath;
    // The cases follow rowAt's layout. Switch rows fall through to nothing because their switch
    // makes the change: section 2 row 2, section 5 rows 0 and 1, and all of section 6.
    switch (p.section) {
    case 0:
        showTutorial();
        break;
    case 1:
        push(std::make_shared<NavigationBarColorViewController>());
        break;
    case 2:
        if (p.row == 0)
            push(std::make_shared<FontSizeViewController>());
        else if (p.row == 1)
            push(std::make_shared<FontStyleViewController>());
        break;
    case 3:
        openPasscode();
        break;
    case 4:
        // Row 0 mails the export. Any other row opens the Dropbox page, which gets this screen's
        // task hooks.
        if (p.row == 0)
            exportMail();
        else
            push(std::make_shared<DropboxBackupViewController>(_tasks));
        break;
    case 5:
        if (p.row == 2)
            push(std::make_shared<SettingMapViewController>());
        break;
    case 7:
        if (p.row == 0)
            push(std::make_shared<InfoViewController>());
        else if (p.row == 1)
            push(std::make_shared<MoreAppsViewController>());
        else
            UIApplication::sharedApplication()->openURL(NSStringByAddingPercentEscapes(SettingsLinks::storePage()));
        break;
    case 8:
        if (p.row == 0)
            tellYourFriends();
        else
            push(std::make_shared<FollowTheTeamViewController>());
        break;
    case 9:
        push(std::make_shared<ResetViewController>(_tasks));
        break;
    case 10:
        push(std::make_shared<LicenseViewController>());
        break;
    default:
        break;
    }
}

// Sent by the shared navigation delegate, so font, map type and passcode changes made on a pushed
// page show on return.
void SettingViewController::update() { _tableView->reloadData(); }

// The store is read on every call. When it reports no lock the answer is nullopt; otherwise it is
// the store's passcode text.
std::optional<std::string> SettingViewController::passcode() const
{
    auto stored = PasscodeStore::read();
    if (!stored.locks())
        return std::nullopt;
    return stored.passcode;
}

// ---- Switches -------------------------------------------------------------------------

namespace {

// A sender that is not a UISwitch reads as off, so the setting is written false.
bool switchValue(NSObject* sender)
{
    auto control = dynamic_cast<UISwitch*>(sender);
    return control && control->isOn();
}

} // namespace

void SettingViewController::onAllCaps(NSObject* sender)
{
    auto info = ConfigureInfo::shareAppConfigureInfo();
    info->setIsAllCaps(switchValue(sender));
    info->save();
}

// Besides saving, this applies the change. The status bar is hidden when the setting is off. The
// navigation bar is hidden and shown again without animation, so it is laid out anew under the
// changed status bar. Other screens are told through StatusBarChangedNotification.
void SettingViewController::onShowStatusBar(NSObject* sender)
{
    auto info = ConfigureInfo::shareAppConfigureInfo();
    info->setIsShowStatusBar(switchValue(sender));
    info->save();
    UIApplication::sharedApplication()->setStatusBarHidden(!info->isShowStatusBar());
    if (auto navigation = navigationController()) {
        navigation->setNavigationBarHidden(true, false);
        navigation->setNavigationBarHidden(false, false);
    }
    NSNotificationCenter::defaultCenter().postNotificationName(StatusBarChangedNotification);
}

void SettingViewController::onSoundEffects(NSObject* sender)
{
    auto info = ConfigureInfo::shareAppConfigureInfo();
    info->setEnableSoundEffects(switchValue(sender));
    info->save();
}

void SettingViewController::onShowNumberOfTasks(NSObject* sender)
{
    auto info = ConfigureInfo::shareAppConfigureInfo();
    info->setIsShowNumberOfTasks(switchValue(sender));
    info->save();
}

void SettingViewController::onBadge(NSObject* sender)
{
    auto info = ConfigureInfo::shareAppConfigureInfo();
    info->setEnableBadge(switchValue(sender));
    info->save();
    // The badge is refreshed only after the new setting is saved.
    _tasks.updateTodayBadge();
}

void SettingViewController::onAlert(NSObject* sender)
{
    auto info = ConfigureInfo::shareAppConfigureInfo();
    info->setEnableAlert(switchValue(sender));
    info->save();
}

// Replaces the page back button, since this root screen has nothing to pop. It posts
// UpdateUINotification and then dismisses the whole presented settings navigation.
void SettingViewController::onBack(NSObject* sender)
{
    NSNotificationCenter::defaultCenter().postNotificationName(UpdateUINotification);
    dismissViewControllerAnimated(true, nullptr);
}

// ---- Actions ----------------------------------------------------------------------------

void SettingViewController::showTutorial()
{
    // The Help row does nothing when there is no tutorial factory or the factory builds nothing. A
    // layer speed of 2.5 plays the tutorial's animations two and a half times as fast.
    if (!_tasks.makeTutorial)
        return;
    auto tutorial = _tasks.makeTutorial();
    if (!tutorial)
        return;
    tutorial->view()->layer()->setSpeed(2.5);
    presentViewController(tutorial, true, nullptr);
}

void SettingViewController::openPasscode()
{
    // When a passcode is set, the row only offers to remove it. OK passes the empty string to
    // correctPasscode, which turns the lock off. The button captures this screen weakly, so the
    // alert does not keep it alive.
    if (passcode()) {
        std::weak_ptr<SettingViewController> weak = weakSelf<SettingViewController>();
        auto alert = BlockAlertView::alertWithTitle("PASSCODE", "Unlock Passcode ?");
        alert->setCancelButtonWithTitle("CANCEL", nullptr);
        alert->addButtonWithTitle("OK", [weak] {
            if (auto self = weak.lock())
                self->correctPasscode("");
        });
        alert->show();
        return;
    }
    // The shared navigation delegate stays: it reloads this table when the
    // set-up page pops.
    auto setup = std::make_shared<SettingLockViewController>();
    // The page keeps its delegate as a weak_ptr, so it does not own this screen.
    setup->setDelegate(weakSelf<SettingViewController>());
    push(setup);
}

void SettingViewController::correctPasscode(const std::string& passcode)
{
    // A failed store is reported but not retried. The table reloads either way, so the Passcode
    // Lock row shows whatever the store now holds.
    if (!PasscodeStore::store(passcode)) {
        auto alert = BlockAlertView::alertWithTitle("PASSCODE", "The passcode could not be saved.");
        alert->setCancelButtonWithTitle("OK", nullptr);
        alert->show();
    }
    _tableView->reloadData();
}

void SettingViewController::incorrectPasscode()
{
    auto alert = BlockAlertView::alertWithTitle("PASSCODE", "Incorrect Passcode");
    alert->addButtonWithTitle("OK", nullptr);
    alert->show();
}

std::string SettingViewController::requestPasscode() { return passcode().value_or(""); }

// The check is left to the store rather than compared with requestPasscode, because the store may
// keep only a check of the passcode.
bool SettingViewController::isPasscode(const std::string& typed) { return PasscodeStore::matches(typed); }

std::string SettingViewController::exportSubject(NSDate date)
{
    // en_US_POSIX keeps the month name in English whatever the user's locale. The pattern gives a
    // three-letter month, a two-digit day, a comma and a four-digit year, with no spaces.
    NSDateFormatter formatter;
    formatter.setLocale(NSLocale("en_US_POSIX"));
    formatter.setDateFormat("MMMdd,yyyy");
    return "'ZUMI' Export Data " + formatter.stringFromDate(date);
}

void SettingViewController::exportMail()
{
    // With no mail account set up, the row does nothing and shows no message.
    if (!MFMailComposeViewController::canSendMail())
        return;
    auto composer = std::make_shared<MFMailComposeViewController>();
    composer->navigationBar()->setBarStyle(UIBarStyleBlack);
    composer->navigationBar()->setTintColor(UIColor::blackColor());
    // The result comes back to mailComposeControllerDidFinishWithResult on this screen. The body
    // is the tasks' export as plain text, not HTML.
    composer->setMailComposeDelegate(weakSelf<SettingViewController>());
    composer->setSubject(exportSubject(NSDate::date()));
    composer->setMessageBody(_tasks.exportText(), false);
    presentViewController(composer, true, nullptr);
}

// Cancelled, saved and sent need no message; any other result shows the alert. The composer is
// dismissed in every case.
void SettingViewController::mailComposeControllerDidFinishWithResult(
    MFMailComposeViewController* controller, MFMailComposeResult result, const NSError* error)
{
    // A mail that failed is reported as well: nothing else tells the user
    // that the export did not go out.
    if (result != MFMailComposeResultCancelled && result != MFMailComposeResultSaved
        && result != MFMailComposeResultSent) {
        auto alert = BlockAlertView::alertWithTitle("EMAIL", "Sending Failed - Unknown Error");
        alert->addButtonWithTitle("OK", nullptr);
        alert->show();
    }
    dismissViewControllerAnimated(true, nullptr);
}

void SettingViewController::tellYourFriends()
{
    if (!SLComposeViewController::isAvailableForServiceType(SLServiceTypeTwitter)) {
        TwitterAccountAlert::show(self<SettingViewController>());
        return;
    }
    auto sheet = SLComposeViewController::composeViewControllerForServiceType(SLServiceTypeTwitter);
    sheet->setInitialText(SettingsLinks::shareText());
    // The completion handler holds the sheet weakly because the sheet keeps the handler. The sheet
    // is dismissed whatever the result.
    std::weak_ptr<SLComposeViewController> weakSheet = sheet;
    sheet->setCompletionHandler([weakSheet](SLComposeViewControllerResult) {
        if (auto shown = weakSheet.lock())
            shown->dismissViewControllerAnimated(true, nullptr);
    });
    presentViewController(sheet, true, nullptr);
}
