/*
 * Lets the user pick the navigation bar theme from five rows. The first row is always open; the
 * other four stay locked until a social or store action is done. The theme table ties each row to
 * its shown name, the name stored in ConfigureInfo, its key in the unlocked map, its alert text
 * and the member that runs its unlock action. Tapping an open row stores it at once. Tapping a
 * locked row asks first, then runs the action; when the action reports done, the theme is marked
 * unlocked and stored. Every choice saves, reloads the old and new rows when the view is loaded,
 * and posts UpdateNavBarChangedNotification.
 */
#include "Classes/Settings/NavigationBarColorViewController.h"

#include "Classes/Core/AppProtocols.h"
#include "Classes/Core/BlockAlertView.h"
#include "Classes/Core/ConfigureInfo.h"
#include "Classes/Settings/SettingsLinks.h"
#include "Classes/Settings/TwitterAccountAlert.h"
#include "Platform/Foundation/NSNotificationCenter.h"
#include "Platform/Foundation/NSString.h"
#include "Platform/Social/FBDialogs.h"
#include "Platform/Social/SLComposeViewController.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UITableViewCell.h"

#include <array>

namespace {

// One row's data: `stored` is compared with and written to the theme name, and `unlockKey` indexes
// the unlocked map, empty for a theme that needs no unlock.
struct Theme {
    const char* shownAs;
    const char* stored;
    const char* unlockKey;
    const char* alertTitle;
    const char* alertMessage;
    void (NavigationBarColorViewController::*unlock)(NavigationBarColorViewController::Block,
        NavigationBarColorViewController::Block);
};

const std::array<Theme, 5>& themes()
{
    // Built once, on the first call; row numbers follow the table's order.
    static const std::array<Theme, 5> table = { {
        { "Original", "Default", "", "", "", nullptr },
        { "Grey", "Grey", "FACEBOOK_LIKE", "FACEBOOK LIKE", "'Like' Facebook Page and get a new navbar.",
            &NavigationBarColorViewController::fblikeWithDone },
        { "Vintage", "Vintage", "FACEBOOK_SHARE", "FACEBOOK SHARE", "Share Facebook message and get a new navbar.",
            &NavigationBarColorViewController::fbshareWithDone },
        { "Mint", "Mint", "TWITTER_TWEET", "TWEET", "Tweet about Zumi and get a new navbar.",
            &NavigationBarColorViewController::tweetWithDone },
        { "Leaf", "Leaf", "APPSTORE_RATE", "RATE", "Rate Zumi and get a new navbar.",
            &NavigationBarColorViewController::rateWithDone },
    } };
    return table;
}

// Every table lookup goes through this bound, which relies on kThemeCount not exceeding the
// table's five entries.
bool validRow(long row) { return row >= 0 && row < NavigationBarColorViewController::kThemeCount; }

} // namespace

// An out-of-range row gives an empty key.
std::string NavigationBarColorViewController::nameForIndex(long row) { return validRow(row) ? themes()[size_t(row)].unlockKey : ""; }

std::string NavigationBarColorViewController::nameWithIndexPath(NSIndexPath p)
{
    return validRow(p.row) ? themes()[size_t(p.row)].stored : "";
}

std::string NavigationBarColorViewController::displayNameForIndex(long row)
{
    return validRow(row) ? themes()[size_t(row)].shownAs : "";
}

std::optional<NSIndexPath> NavigationBarColorViewController::indexPathWithSelect()
{
    // Returns the first row whose stored name matches; a name not in the table gives nullopt, so
    // no row is checked.
    auto current = ConfigureInfo::shareAppConfigureInfo()->themeName();
    for (long row = 0; row < kThemeCount; ++row)
        if (current == themes()[size_t(row)].stored)
            return NSIndexPath::indexPathForRow(row, 0);
    return std::nullopt;
}

bool NavigationBarColorViewController::isUnlocked(long row)
{
    const std::string key = nameForIndex(row);
    // An empty key, as for "Original", means no unlock is needed.
    if (key.empty())
        return true;
    const auto& unlocked = ConfigureInfo::shareAppConfigureInfo()->unLockThemeInfo();
    auto found = unlocked.find(key);
    // A key present but false counts as locked, the same as an absent one.
    return found != unlocked.end() && found->second;
}

long NavigationBarColorViewController::tableViewNumberOfRowsInSection(UITableView*, long section)
{
    return section == 0 ? kThemeCount : 0;
}

std::shared_ptr<UITableViewCell> NavigationBarColorViewController::tableViewCellForRowAtIndexPath(
    UITableView*, NSIndexPath p)
{
    auto cell = std::make_shared<UITableViewCell>(UITableViewCellStyle::Default);
    cell->setSelectionStyle(UITableViewCellSelectionStyle::Blue);
    auto label = addLabel(*cell, CGRect { 15, 2, 255, 40 }, displayNameForIndex(p.row),
        UIFont::fontWithName("HelveticaNeue-Bold", 17));
    if (isUnlocked(p.row)) {
        label->setTextColor(UIColor::colorWithWhite(0, 1));
    } else {
        // Locked rows are shown at half alpha with the lock icon as their accessory.
        label->setAlpha(0.5);
        cell->setAccessoryView(std::make_shared<UIImageView>(UIImage::imageNamed(kLockIcon)));
    }
    if (indexPathWithSelect() == p)
        cell->setAccessoryType(UITableViewCellAccessoryType::Checkmark);
    return cell;
}

void NavigationBarColorViewController::tableViewDidSelectRowAtIndexPath(
    UITableView* tableView, std::optional<NSIndexPath> p)
{
    if (!p)
        return;
    tableView->deselectRowAtIndexPath(*p, true);
    const long row = p->row;
    // Tapping the row already selected does nothing.
    if (!validRow(row) || indexPathWithSelect() == p)
        return;
    if (isUnlocked(row)) {
        chooseRow(this, row, ThemeChoice::Select);
        return;
    }
    const Theme& theme = themes()[size_t(row)];
    // Both the alert's handler and the unlock completion hold the page only weakly.
    std::weak_ptr<NavigationBarColorViewController> weak = weakSelf<NavigationBarColorViewController>();
    auto alert = BlockAlertView::alertWithTitle(std::string(theme.alertTitle), std::string(theme.alertMessage));
    alert->setCancelButtonWithTitle("Cancel", nullptr);
    alert->addButtonWithTitle("Unlock", [weak, row, unlock = theme.unlock] {
        // The page must still exist to start the action; the done block may then pass a null page
        // to chooseRow, which still saves and only skips the reload.
        auto self = weak.lock();
        if (!self)
            return;
        // The answer may come after the person has left the page: the
        // unlock is a setting and is kept all the same.
        ((*self).*unlock)([weak, row] { chooseRow(weak.lock().get(), row, ThemeChoice::Unlock); }, [] { });
    });
    alert->show();
}

// `page` may be null; the setting and the notification do not depend on it.
void NavigationBarColorViewController::chooseRow(NavigationBarColorViewController* page, long row, ThemeChoice choice)
{
    if (!validRow(row))
        return;
    auto previous = indexPathWithSelect();
    auto info = ConfigureInfo::shareAppConfigureInfo();
    // The unlock is recorded before the name is set, so both go into the same save.
    if (choice == ThemeChoice::Unlock)
        info->unLockThemeInfo()[nameForIndex(row)] = true;
    info->setThemeName(std::string(themes()[size_t(row)].stored));
    info->save();
    std::vector<NSIndexPath> reload;
    // From Grey (row 1) to Mint (row 3), rows 1 and 3 are reloaded; re-choosing the same row
    // reloads it once.
    if (previous && previous->row != row)
        reload.push_back(*previous);
    reload.push_back(NSIndexPath::indexPathForRow(row, 0));
    // The reload is skipped when the page is gone or its view is not loaded.
    if (page && page->isViewLoaded())
        page->_tableView->reloadRowsAtIndexPaths(reload, UITableViewRowAnimation::Fade);
    NSNotificationCenter::defaultCenter().postNotificationName(UpdateNavBarChangedNotification);
}

// ---- Unlock actions ------------------------------------------------------------------

void NavigationBarColorViewController::fblikeWithDone(Block done, Block cancel)
{
    // Counts as done as soon as the system opens the page; whether a like happened is not checked.
    if (UIApplication::sharedApplication()->openURL(NSStringByAddingPercentEscapes(SettingsLinks::facebookMobilePage())))
        done();
    else
        cancel();
}

void NavigationBarColorViewController::fbshareWithDone(Block done, Block cancel)
{
    // There is no share sheet of the system to post through here: the
    // social network's own share dialog, in the browser, answers back
    // through the application's URL.
    FBDialogs::presentShareDialogWithLink(NSStringByAddingPercentEscapes(SettingsLinks::storePage()),
        [done, cancel](const std::optional<NSError>& error, const FBDialogs::Results& results) {
            // A dialog error cancels before the results are read.
            if (error) {
                cancel();
                return;
            }
            auto complete = results.find("didComplete");
            auto gesture = results.find("completionGesture");
            // Done only when the results say didComplete is "1" and completionGesture is "post";
            // anything else cancels.
            if (complete != results.end() && complete->second == "1" && gesture != results.end()
                && gesture->second == "post")
                done();
            else
                cancel();
        });
}

void NavigationBarColorViewController::tweetWithDone(Block done, Block cancel)
{
    // Without a Twitter account, an alert explains this and the action cancels.
    if (!SLComposeViewController::isAvailableForServiceType(SLServiceTypeTwitter)) {
        TwitterAccountAlert::show(self<NavigationBarColorViewController>());
        cancel();
        return;
    }
    auto sheet = SLComposeViewController::composeViewControllerForServiceType(SLServiceTypeTwitter);
    sheet->setInitialText(SettingsLinks::shareText());
    // The handler holds the sheet weakly, so the sheet does not keep itself alive through its own
    // handler.
    std::weak_ptr<SLComposeViewController> weakSheet = sheet;
    sheet->setCompletionHandler([weakSheet, done, cancel](SLComposeViewControllerResult result) {
        if (result == SLComposeViewControllerResult::Done)
            done();
        else
            cancel();
        // The sheet is dismissed after done or cancel has run.
        if (auto shown = weakSheet.lock())
            shown->dismissViewControllerAnimated(true, nullptr);
    });
    presentViewController(sheet, true, nullptr);
}

void NavigationBarColorViewController::rateWithDone(Block done, Block cancel)
{
    UIApplication::sharedApplication()->openURL(NSStringByAddingPercentEscapes(SettingsLinks::storePage()));
    // Done follows whatever openURL returns; the rating itself is not checked.
    done();
}
