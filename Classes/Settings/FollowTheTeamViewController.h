#pragma once

#include "Classes/Settings/SettingsPage.h"
#include "Platform/Foundation/NSCoding.h"
#include "Platform/Social/ACAccountStore.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class UIBarButtonItem;

// "Follow The Team": the team's six Twitter accounts, each followed with a
// tap from the Twitter account the user chooses on this page. The chosen
// account (twitterUser) and what it follows (twitterFollowInfo) are
// settings; the follow states come from a friendship lookup when the account
// is chosen and from each friendship creation after it.
class FollowTheTeamViewController : public SettingsTablePage {
public:
    static constexpr const char* kCheckImage = "setting_icon_check";

    FollowTheTeamViewController();

    static const std::vector<std::string>& usernames();
    // The follow states of a friendship lookup's reply: a list of objects,
    // each with its "screen_name" and the "connections" the chosen account
    // has with it. Anything else reads as no states at all.
    static NSBoolDictionary followStatesOf(const std::string& body);

    // What a friendship creation's reply says: the account it names and
    // whether the chosen account now follows it (unsaid: the state is
    // forgotten). nullopt for a refusal ("errors") or a reply that names
    // nobody, which changes nothing.
    struct FollowChange {
        std::string screenName;
        std::optional<bool> following;
    };
    static std::optional<FollowChange> followChangeOf(const std::string& body);

    const std::shared_ptr<ACAccountStore>& accountStore() const { return _accountStore; }

    void viewDidLoad() override;

    // Shows the sheet of the device's Twitter accounts.
    void loginWithTW();
    void login(const std::string& username);
    void follow(const std::string& screenName);
    void onLogout(NSObject* sender);

    long tableViewNumberOfRowsInSection(UITableView* tableView, long section) override;
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView* tableView, NSIndexPath indexPath) override;
    void tableViewDidSelectRowAtIndexPath(UITableView* tableView, std::optional<NSIndexPath> indexPath) override;

private:
    friend class FollowTheTeamViewControllerTestAccess;
    const std::shared_ptr<UIBarButtonItem>& logoutItem() const { return _logoutItem; }

    static constexpr const char* kLookupPath = "/1.1/friendships/lookup.json";
    static constexpr const char* kCreatePath = "/1.1/friendships/create.json";

    // Runs `next` on the main thread once access to the Twitter accounts is
    // granted (asking first when it is not yet); a refusal is reported.
    void withAccess(std::function<void()> next);
    void lookUpFollows(const ACAccount& account);
    void updateLogoutButton();
    void reloadSection();

    std::shared_ptr<ACAccountStore> _accountStore;
    std::shared_ptr<UIBarButtonItem> _logoutItem;
};
