/*
 * A settings page that lists a fixed set of team Twitter accounts and follows them through the
 * system's Twitter accounts. A tap first makes sure the app may use those accounts (withAccess).
 * It then either asks which account to use (loginWithTW, login, lookUpFollows) or sends a follow
 * request for the tapped name (follow). The chosen user name and the follow state of each name are
 * kept in the shared ConfigureInfo and saved after every change, and rows are rebuilt from them on
 * reload. Replies are parsed inside the request handler and applied on the main queue through a
 * weak pointer, so a closed page is not kept alive.
 */
#include "Classes/Settings/FollowTheTeamViewController.h"

#include "Classes/Core/BlockActionSheet.h"
#include "Classes/Core/BlockAlertView.h"
#include "Classes/Core/ConfigureInfo.h"
#include "Classes/Core/Util.h"
#include "Classes/Settings/TwitterAccountAlert.h"
#include "Platform/Foundation/NSJSONSerialization.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/Social/SLComposeViewController.h"
#include "Platform/Social/SLRequest.h"
#include "Platform/UIKit/UIBarButtonItem.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UITableViewCell.h"

namespace {

constexpr double kHUDHideDelay = 0.8;

// A stored true state counts only while a user is set, so the check mark needs both.
bool isFollowed(const std::string& name)
{
    auto info = ConfigureInfo::shareAppConfigureInfo();
    auto found = info->twitterFollowInfo().find(name);
    return found != info->twitterFollowInfo().end() && found->second && !info->twitterUser().empty();
}

// When no user is set, twitterUser is empty and no listed name matches it.
bool isOwn(const std::string& name) { return name == ConfigureInfo::shareAppConfigureInfo()->twitterUser(); }

std::string twitterURL(const char* path) { return SLRequest::serviceAddress(SLServiceTypeTwitter) + path; }

ACAccountType twitterType() { return ACAccountStore::accountTypeWithAccountTypeIdentifier(ACAccountTypeIdentifierTwitter); }

} // namespace

// The reply must be a JSON array of objects. A single non-object entry refuses the whole reply and
// yields an empty map, while an entry without a string screen_name is only skipped. For example,
// [{"screen_name":"_Zumi","connections":["followed_by"]}] gives {_Zumi: false}.
NSBoolDictionary FollowTheTeamViewController::followStatesOf(const std::string& body)
{
    auto reply = NSJSONSerialization::JSONObjectWithData(body);
    if (!reply || !reply->is_array())
        return {};
    NSBoolDictionary states;
    for (const auto& entry : *reply) {
        if (!entry.is_object())
            return {};
        auto name = entry.find("screen_name");
        if (name == entry.end() || !name->is_string())
            continue;
        bool following = false;
        // A missing or non-array connections field leaves the name unfollowed.
        if (auto connections = entry.find("connections"); connections != entry.end() && connections->is_array())
            for (const auto& connection : *connections)
                following = following || connection == "following";
        states[name->get<std::string>()] = following;
    }
    return states;
}

std::optional<FollowTheTeamViewController::FollowChange> FollowTheTeamViewController::followChangeOf(const std::string& body)
{
    auto reply = NSJSONSerialization::JSONObjectWithData(body);
    // An object carrying "errors" is treated as a refused follow.
    if (!reply || !reply->is_object() || reply->contains("errors"))
        return std::nullopt;
    auto name = reply->find("screen_name");
    if (name == reply->end() || !name->is_string())
        return std::nullopt;
    // following stays nullopt unless the reply holds a boolean, and the caller then erases the
    // stored state.
    FollowChange change { name->get<std::string>(), std::nullopt };
    if (auto following = reply->find("following"); following != reply->end() && following->is_boolean())
        change.following = following->get<bool>();
    return change;
}

FollowTheTeamViewController::FollowTheTeamViewController()
    : _accountStore(std::make_shared<ACAccountStore>())
{
}

const std::vector<std::string>& FollowTheTeamViewController::usernames()
{
    // The order here is the row order, and row indices elsewhere index straight into this list.
    static const std::vector<std::string> names
        = { "_Zumi", "KestrowLabs", "Glimmerbox", "veruziveva", "minseo_zumi", "taeho_zumi" };
    return names;
}

void FollowTheTeamViewController::viewDidLoad()
{
    SettingsTablePage::viewDidLoad();
    _logoutItem = Util::buttonItemWithTarget(self<FollowTheTeamViewController>(), &FollowTheTeamViewController::onLogout,
        UIImage::imageNamed("t1_unlink_btn"), UIImage::imageNamed("t1_unlink_btn_over"));
    navigationItem()->setRightBarButtonItem(_logoutItem);
    updateLogoutButton();
}

void FollowTheTeamViewController::updateLogoutButton()
{
    // The button shows only while a user is set; customView is checked because the item may lack
    // one.
    if (_logoutItem && _logoutItem->customView())
        _logoutItem->customView()->setHidden(ConfigureInfo::shareAppConfigureInfo()->twitterUser().empty());
}

void FollowTheTeamViewController::reloadSection()
{
    // Nothing is reloaded before the table exists.
    if (_tableView)
        _tableView->reloadSections({ 0 }, UITableViewRowAnimation::None);
}

long FollowTheTeamViewController::tableViewNumberOfRowsInSection(UITableView*, long section)
{
    return section == 0 ? long(usernames().size()) : 0;
}

std::shared_ptr<UITableViewCell> FollowTheTeamViewController::tableViewCellForRowAtIndexPath(UITableView*, NSIndexPath p)
{
    auto cell = std::make_shared<UITableViewCell>(UITableViewCellStyle::Default, std::nullopt);
    cell->setSelectionStyle(UITableViewCellSelectionStyle::Blue);
    // A row outside the list gets an empty cell instead of an out-of-range index.
    if (p.row < 0 || p.row >= long(usernames().size()))
        return cell;
    const std::string& name = usernames()[size_t(p.row)];
    const bool followed = isFollowed(name);
    const bool own = isOwn(name);
    // The label reads "@name" once a name is followed or is the user's own, and "Follow @name"
    // otherwise.
    addLabel(*cell, CGRect { 12, 2, 200, 40 }, (followed || own ? "@" : "Follow @") + name,
        UIFont::fontWithName("HelveticaNeue-Bold", 17));
    auto check = addIcon(*cell, kCheckImage, CGPoint { 250, 9 });
    // The own account never shows a check, even when its stored state is true.
    check->setHidden(!followed || own);
    return cell;
}

void FollowTheTeamViewController::tableViewDidSelectRowAtIndexPath(UITableView* tableView, std::optional<NSIndexPath> p)
{
    auto row = takeTappedRow(tableView, p, long(usernames().size()));
    if (!row)
        return;
    // Without a Twitter account set up on the device, an alert is shown and nothing else happens.
    if (!SLComposeViewController::isAvailableForServiceType(SLServiceTypeTwitter)) {
        TwitterAccountAlert::show(self<FollowTheTeamViewController>());
        return;
    }
    const std::string name = usernames()[size_t(*row)];
    auto info = ConfigureInfo::shareAppConfigureInfo();
    auto followed = info->twitterFollowInfo().find(name);
    // Tapping a followed row or the user's own row does nothing.
    if ((followed != info->twitterFollowInfo().end() && followed->second) || isOwn(name))
        return;
    std::weak_ptr<FollowTheTeamViewController> weak = weakSelf<FollowTheTeamViewController>();
    if (!info->twitterUser().empty()) {
        withAccess([weak, name] {
            if (auto self = weak.lock())
                self->follow(name);
        });
    } else {
        // Choosing the account is all this tap does: the row is followed by
        // the next one.
        withAccess([weak] {
            if (auto self = weak.lock())
                self->loginWithTW();
        });
    }
}

void FollowTheTeamViewController::withAccess(std::function<void()> next)
{
    const ACAccountType type = twitterType();
    // When access is already granted, next runs at once on the calling thread and no HUD is shown.
    if (type.accessGranted()) {
        next();
        return;
    }
    Util::showHUDWithText("Loading...", 0);
    _accountStore->requestAccessToAccountsWithType(type, [next](bool granted, const std::optional<NSError>&) {
        // The access answer may arrive off the main thread, so the HUD, next and the alert are
        // handled on the main queue. The HUD is hidden in both outcomes.
        dispatch_async(dispatch_get_main_queue(), [next, granted] {
            Util::hideHUDWithText(std::nullopt, kHUDHideDelay);
            if (granted) {
                next();
                return;
            }
            auto alert = BlockAlertView::alertWithTitle("ERROR", "User rejected access to his/her account.");
            alert->addButtonWithTitle("OK", nullptr);
            alert->show();
        });
    });
}

void FollowTheTeamViewController::loginWithTW()
{
    auto accounts = _accountStore->accountsWithAccountType(ACAccountTypeIdentifierTwitter);
    auto sheet = BlockActionSheet::sheetWithTitle(std::string("Select a Twitter Account"));
    sheet->setCancelButtonWithTitle("Cancel", nullptr);
    std::weak_ptr<FollowTheTeamViewController> weak = weakSelf<FollowTheTeamViewController>();
    // Each account gets its own button. Choosing one stores it as the user and then refreshes the
    // follow states for that account.
    for (const ACAccount& account : accounts)
        sheet->addButtonWithTitle(account.accountDescription, [weak, account] {
            if (auto self = weak.lock()) {
                self->login(account.username);
                self->lookUpFollows(account);
            }
        });
    sheet->showInView(view());
}

void FollowTheTeamViewController::login(const std::string& username)
{
    auto info = ConfigureInfo::shareAppConfigureInfo();
    info->setTwitterUser(username);
    info->save();
    updateLogoutButton();
}

void FollowTheTeamViewController::lookUpFollows(const ACAccount& account)
{
    std::string names;
    // The chosen account is left out because its own row never shows a check. Choosing
    // "KestrowLabs" sends "_Zumi,Glimmerbox,veruziveva,minseo_zumi,taeho_zumi".
    for (const std::string& name : usernames()) {
        if (name == account.username)
            continue;
        if (!names.empty())
            names += ",";
        names += name;
    }
    auto request = SLRequest::requestForServiceType(
        SLServiceTypeTwitter, SLRequestMethod::GET, twitterURL(kLookupPath), { { "screen_name", names } });
    request->setAccount(account);
    Util::showHUDWithText("Updating...", 0);
    std::weak_ptr<FollowTheTeamViewController> weak = weakSelf<FollowTheTeamViewController>();
    request->performRequestWithHandler(
        [weak](const std::optional<SLRequest::Response>& response, const std::optional<NSError>& error) {
            // Whatever the outcome, the states of the account chosen before
            // are gone.
            NSBoolDictionary states = !error && response ? followStatesOf(response->body) : NSBoolDictionary {};
            dispatch_async(dispatch_get_main_queue(), [weak, states] {
                Util::hideHUDWithText(std::nullopt, kHUDHideDelay);
                // The states are stored even when the page has gone; only the reload needs the
                // page.
                auto info = ConfigureInfo::shareAppConfigureInfo();
                info->setTwitterFollowInfo(states);
                info->save();
                if (auto self = weak.lock())
                    self->reloadSection();
            });
        });
}

void FollowTheTeamViewController::follow(const std::string& screenName)
{
    const std::string user = ConfigureInfo::shareAppConfigureInfo()->twitterUser();
    std::optional<ACAccount> account;
    // The stored user is matched against the device's accounts. If that account is no longer on
    // the device, the tap silently does nothing.
    for (const ACAccount& candidate : _accountStore->accountsWithAccountType(ACAccountTypeIdentifierTwitter))
        if (candidate.username == user) {
            account = candidate;
            break;
        }
    if (!account)
        return;
    auto request = SLRequest::requestForServiceType(SLServiceTypeTwitter, SLRequestMethod::POST,
        twitterURL(kCreatePath), { { "screen_name", screenName }, { "follow", "no" } });
    request->setAccount(account);
    std::weak_ptr<FollowTheTeamViewController> weak = weakSelf<FollowTheTeamViewController>();
    request->performRequestWithHandler(
        [weak](const std::optional<SLRequest::Response>& response, const std::optional<NSError>& error) {
            std::optional<FollowChange> change;
            // A failed request or a refused reply leaves the stored states untouched, but the
            // section is still reloaded.
            if (!error && response)
                change = followChangeOf(response->body);
            dispatch_async(dispatch_get_main_queue(), [weak, change] {
                if (change) {
                    auto info = ConfigureInfo::shareAppConfigureInfo();
                    // Erasing the name when following is absent turns the row back to "Follow" so
                    // it can be tapped again.
                    if (change->following)
                        info->twitterFollowInfo()[change->screenName] = *change->following;
                    else
                        info->twitterFollowInfo().erase(change->screenName);
                    info->save();
                }
                if (auto self = weak.lock())
                    self->reloadSection();
            });
        });
}

void FollowTheTeamViewController::onLogout(NSObject* sender)
{
    auto info = ConfigureInfo::shareAppConfigureInfo();
    // Clearing the user and the states together hides the logout button and removes every check
    // mark on reload.
    info->setTwitterUser("");
    info->setTwitterFollowInfo({});
    info->save();
    updateLogoutButton();
    reloadSection();
}
