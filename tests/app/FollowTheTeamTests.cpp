#include "SettingsTestSupport.h"

#include "Classes/Core/ProgressHUD.h"
#include "Classes/Settings/FollowTheTeamViewController.h"
#include "Platform/Foundation/HTTPClient.h"
#include "Platform/Social/ACAccountSignInViewController.h"
#include "Platform/UIKit/UIBarButtonItem.h"
#include "support/AppTestAccess.h"
#include "support/ClientsTestAccess.h"
#include "support/LocalTwitterService.h"

namespace {

// What a row shows: its text, and "✓" when its check mark is visible.
using Rows = std::vector<std::string>;

class FollowTheTeamTest : public SettingsTest {
public:
    // The local service is installed after the app launches and before settings open; row 1 of
    // section 8 opens the page. ADD_FAILURE does not stop the test, so the nullptr comes back and
    // each caller asserts on it.
    std::shared_ptr<FollowTheTeamViewController> openFollowPage()
    {
        launchApplication();
        twitter.install();
        openSettings();
        tapRow(settingsScreen()->tableView(), 8, 1);
        auto page = std::dynamic_pointer_cast<FollowTheTeamViewController>(topPage());
        if (!page)
            ADD_FAILURE() << "the follow page did not open\n" << driver.dumpViewTree();
        return page;
    }

    // Reads the six rows of section 0: the first label's text, plus " ✓" for each visible image
    // view showing the check image, whose frame must be 250, 9, 26 by 26.
    Rows rows(FollowTheTeamViewController& page)
    {
        Rows shown;
        for (long row = 0; row < 6; ++row) {
            auto cell = visibleCell(page.tableView(), 0, row);
            std::string text = labelTexts(*cell).at(0);
            for (auto& view : cell->contentView()->subviews())
                if (auto check = dynamic_cast<UIImageView*>(view.get());
                    check && check->image() && check->image()->name() == FollowTheTeamViewController::kCheckImage
                    && !check->isHidden()) {
                    EXPECT_EQ(check->frame(), (CGRect { 250, 9, 26, 26 }));
                    text += " ✓";
                }
            shown.push_back(text);
        }
        return shown;
    }
    // A HUD that shows while the answer is awaited is still up afterwards.
    void tapFollowRow(FollowTheTeamViewController& page, long row)
    {
        auto cell = visibleCell(page.tableView(), 0, row);
        ASSERT_TRUE(cell);
        driver.tap(cell);
        // Only 0.2 s pass, too little for the HUD's later hide, so a caller can still read its
        // text.
        driver.advance(0.2);
    }

    // Taps the account on the sheet once the sheet is in.
    void chooseAccount(const std::string& description)
    {
        // A second lets the sheet finish coming in, so its account buttons can be found.
        driver.advance(1);
        auto button = buttonTitled(description);
        ASSERT_TRUE(button) << "no account " << description << "\n" << driver.dumpViewTree();
        driver.tap(button);
        driver.advance(0.2);
    }

    // The replies are in and the HUD's delayed hide has run its course.
    void finishRequests()
    {
        // Fails the test if the pending transfers do not finish within the limit passed; the two
        // seconds after cover the HUD's delayed hide.
        ASSERT_TRUE(HTTPClient::shared().finishPendingTransfers(10));
        driver.advance(2);
    }
    // The HUD hangs on the shared block background; with no HUD the result is nullopt, so a test
    // can tell no HUD apart from a HUD without text.
    static std::optional<std::string> hudText()
    {
        auto hud = ProgressHUD::HUDForView(*BlockBackground::sharedInstance());
        return hud ? hud->detailsLabelText() : std::nullopt;
    }
    bool signOutShown(FollowTheTeamViewController& page) const
    {
        // The sign-out button counts only when it exists and is visible.
        auto button = FollowTheTeamViewControllerTestAccess::logoutItem(page)->customView();
        return button && driver.isVisible(*button);
    }
    // Every name the page offers starts out false and the listed names become true, which is the
    // shape a full lookup stores.
    static NSBoolDictionary following(std::initializer_list<std::string> followed)
    {
        NSBoolDictionary states;
        for (auto& name : FollowTheTeamViewController::usernames())
            states[name] = false;
        for (auto& name : followed)
            states[name] = true;
        return states;
    }

    LocalTwitterService twitter;
};

TEST_F(FollowTheTeamTest, ChoosingAnAccountLooksUpTheOthersAndATapFollows)
{
    // Each user's list is who that user follows: the account owner follows two of the page's
    // names.
    twitter.addUser("KestrowLabs", { "_Zumi", "Glimmerbox" });
    twitter.addUser("reader", { "veruziveva" });
    ASSERT_TRUE(twitter.addAccount("KestrowLabs"));
    ASSERT_TRUE(twitter.addAccount("reader"));
    auto page = openFollowPage();
    ASSERT_TRUE(page);
    EXPECT_EQ(rows(*page), (Rows { "Follow @_Zumi", "Follow @KestrowLabs", "Follow @Glimmerbox", "Follow @veruziveva",
                               "Follow @minseo_zumi", "Follow @taeho_zumi" }));
    EXPECT_FALSE(signOutShown(*page));

    // The first tap asks for access, then only offers the accounts.
    tapFollowRow(*page, 3);
    EXPECT_EQ(hudText(), "Loading...");
    driver.advance(2);
    EXPECT_EQ(hudText(), std::nullopt);
    EXPECT_TRUE(showsLabel("Select a Twitter Account"));
    ASSERT_TRUE(buttonTitled("Cancel") && buttonTitled("@KestrowLabs") && buttonTitled("@reader"));
    chooseAccount("@KestrowLabs");
    // Choosing stores the account and shows sign-out at once, while the lookup runs under the
    // "Updating..." HUD.
    EXPECT_EQ(hudText(), "Updating...");
    EXPECT_EQ(settings()->twitterUser(), "KestrowLabs");
    EXPECT_TRUE(signOutShown(*page));
    finishRequests();
    EXPECT_EQ(hudText(), std::nullopt);
    // The chosen account is not looked up: it is the user's own row, shown
    // without the "Follow" and without a check mark.
    EXPECT_EQ(twitter.screenNamesSentTo(LocalTwitterService::kLookupPath),
        (std::vector<std::string> { "_Zumi,Glimmerbox,veruziveva,minseo_zumi,taeho_zumi" }));
    const Rows looked = { "@_Zumi ✓", "@KestrowLabs", "@Glimmerbox ✓", "Follow @veruziveva", "Follow @minseo_zumi",
        "Follow @taeho_zumi" };
    EXPECT_EQ(rows(*page), looked);
    // The saved map covers every page name except the chosen account's own.
    NSBoolDictionary states = following({ "_Zumi", "Glimmerbox" });
    states.erase("KestrowLabs");
    EXPECT_EQ(savedSettings()->twitterFollowInfo(), states);
    EXPECT_EQ(savedSettings()->twitterUser(), "KestrowLabs");
    driver.saveScreenshot("follow-page");

    // The own row and followed rows do nothing.
    const size_t sent = twitter.server.requestCount();
    tapFollowRow(*page, 1);
    tapFollowRow(*page, 0);
    finishRequests();
    EXPECT_EQ(twitter.server.requestCount(), sent);
    EXPECT_EQ(rows(*page), looked);

    // Access is granted by now: a tap follows at once, without a HUD.
    tapFollowRow(*page, 3);
    EXPECT_EQ(hudText(), std::nullopt);
    finishRequests();
    EXPECT_EQ(twitter.screenNamesSentTo(LocalTwitterService::kCreatePath), (std::vector<std::string> { "veruziveva" }));
    // The follow request carries the parameter follow=no.
    EXPECT_EQ(twitter.server.requests().back().param("follow"), "no");
    EXPECT_EQ(twitter.following("KestrowLabs"), (std::set<std::string> { "_Zumi", "Glimmerbox", "veruziveva" }));
    EXPECT_EQ(rows(*page)[3], "@veruziveva ✓");
    EXPECT_EQ(savedSettings()->twitterFollowInfo().at("veruziveva"), true);

    // Signing out forgets the states, though the account still follows.
    driver.tap(FollowTheTeamViewControllerTestAccess::logoutItem(*page)->customView());
    driver.advance(1);
    EXPECT_EQ(rows(*page), (Rows { "Follow @_Zumi", "Follow @KestrowLabs", "Follow @Glimmerbox", "Follow @veruziveva",
                               "Follow @minseo_zumi", "Follow @taeho_zumi" }));
    EXPECT_FALSE(signOutShown(*page));
    EXPECT_EQ(savedSettings()->twitterUser(), "");
    EXPECT_TRUE(savedSettings()->twitterFollowInfo().empty());
    // Both accounts are still in the account store after signing out.
    EXPECT_EQ(ACAccountStore::accountsWithAccountType(ACAccountTypeIdentifierTwitter).size(), 2u);

    // Another account's lookup replaces the whole map, the states the
    // creation stored included.
    tapFollowRow(*page, 0);
    chooseAccount("@reader");
    finishRequests();
    EXPECT_EQ(savedSettings()->twitterFollowInfo(), following({ "veruziveva" }));
    EXPECT_EQ(rows(*page), (Rows { "Follow @_Zumi", "Follow @KestrowLabs", "Follow @Glimmerbox", "@veruziveva ✓",
                               "Follow @minseo_zumi", "Follow @taeho_zumi" }));
    // Every request the local service received was signed as it expects.
    EXPECT_EQ(twitter.badSignatures(), 0u);

    // The navigation bar's left view leads back to the settings screen.
    driver.tap(navigation()->navigationBar()->leftView());
    driver.advance(1);
    EXPECT_EQ(topPage(), settingsScreen());
}

TEST_F(FollowTheTeamTest, ATapWithoutAccountAccessOrChoiceChangesNothing)
{
    struct Case {
        std::string name;
        bool account;
        bool accessGranted;
        std::optional<std::string> hud;
        std::string alertTitle, alertMessage;
        // A sheet is offered and cancelled.
        bool sheet;
    };
    // No account gives a sign-in error, refused access gives an error after the loading HUD, and a
    // cancelled sheet gives no alert at all; none of these may store a user, change the map or
    // send a request.
    const std::vector<Case> cases = {
        { "no account", false, true, std::nullopt, "ERROR SIGNING IN", "Please configure a Twitter account in Settings.",
            false },
        { "access refused", true, false, std::string("Loading..."), "ERROR", "User rejected access to his/her account.",
            false },
        { "sheet cancelled", true, true, std::string("Loading..."), "", "", true },
    };
    twitter.addUser("reader");
    auto page = openFollowPage();
    ASSERT_TRUE(page);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with an empty account store and access not yet asked for, so the answer
        // set below is the one the tap gets.
        for (auto& account : ACAccountStore::accountsWithAccountType(ACAccountTypeIdentifierTwitter))
            ASSERT_TRUE(ACAccountStore::removeAccount(account.identifier));
        if (c.account) {
            ASSERT_TRUE(twitter.addAccount("reader"));
        }
        ACAccountStore::resetAccess();
        ACAccountStore::setAccessAnswer(c.accessGranted);
        // States of an earlier choice, shown only with an account chosen.
        settings()->setTwitterFollowInfo({ { "Glimmerbox", true } });
        settings()->save();
        page->tableView()->reloadData();

        tapFollowRow(*page, 0);
        EXPECT_EQ(hudText(), c.hud);
        driver.advance(2);
        EXPECT_EQ(hudText(), std::nullopt);
        if (!c.alertTitle.empty()) {
            EXPECT_TRUE(showsLabel(c.alertTitle)) << driver.dumpViewTree();
            EXPECT_TRUE(showsLabel(c.alertMessage));
            tapButton("OK");
        }
        EXPECT_EQ(buttonTitled("@reader") != nullptr, c.sheet);
        if (c.sheet) {
            EXPECT_TRUE(showsLabel("Select a Twitter Account"));
            tapButton("Cancel");
        }
        EXPECT_FALSE(showsLabel("Select a Twitter Account"));
        // After OK the alert's message must be gone; a case with no alert checks a label that
        // should never be there.
        EXPECT_FALSE(showsLabel(c.alertMessage.empty() ? "-" : c.alertMessage));
        EXPECT_EQ(savedSettings()->twitterUser(), "");
        EXPECT_EQ(savedSettings()->twitterFollowInfo(), (NSBoolDictionary { { "Glimmerbox", true } }));
        EXPECT_EQ(rows(*page)[2], "Follow @Glimmerbox");
        EXPECT_FALSE(signOutShown(*page));
    }
    // Not one request reached the service in any case.
    EXPECT_EQ(twitter.server.requestCount(), 0u);
}

TEST_F(FollowTheTeamTest, AFailedLookupLeavesNoStates)
{
    struct Case {
        std::string name;
        std::optional<LocalHTTPServer::Reply> reply;
        bool unreachable;
        NSBoolDictionary expected;
    };
    // A well-formed lookup reply: "following" among a name's connections marks it followed, and
    // any other connection leaves it unfollowed.
    const std::string list = R"([{"screen_name":"_Zumi","connections":["following","followed_by"]},)"
                             R"({"screen_name":"Glimmerbox","connections":["none"]}])";
    // Unreachable, not JSON, an errors object, or a list with a non-object element all leave an
    // empty map, with the state stored beforehand dropped too; a usable list is stored even with
    // status 500, holding only the names in the reply.
    const std::vector<Case> cases = {
        { "unreachable", std::nullopt, true, {} },
        { "not JSON", LocalHTTPServer::Reply { 200, "<html>Over capacity</html>", "text/html" }, false, {} },
        { "errors", LocalHTTPServer::Reply { 429, R"({"errors":[{"code":88,"message":"Rate limit exceeded"}]})" }, false,
            {} },
        { "a list with a string",
            LocalHTTPServer::Reply { 200, R"([{"screen_name":"_Zumi","connections":["following"]},"x"])" }, false, {} },
        // The status is not what decides: the reply's content does.
        { "list with a 500", LocalHTTPServer::Reply { 500, list }, false,
            NSBoolDictionary { { "_Zumi", true }, { "Glimmerbox", false } } },
    };
    twitter.addUser("reader");
    ASSERT_TRUE(twitter.addAccount("reader"));
    auto page = openFollowPage();
    ASSERT_TRUE(page);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        twitter.setLookupReply(c.reply);
        // Port 1 on the local host gives a service address that cannot be reached.
        SLRequest::setServiceAddress(SLServiceTypeTwitter, c.unreachable ? "http://127.0.0.1:1" : twitter.server.url());
        settings()->setTwitterUser("");
        settings()->setTwitterFollowInfo({ { "veruziveva", true } });
        settings()->save();
        page->tableView()->reloadData();

        tapFollowRow(*page, 0);
        driver.advance(2);
        chooseAccount("@reader");
        finishRequests();
        EXPECT_EQ(hudText(), std::nullopt);
        // The chosen account is saved whether or not the lookup worked.
        EXPECT_EQ(savedSettings()->twitterUser(), "reader");
        EXPECT_EQ(savedSettings()->twitterFollowInfo(), c.expected);
        EXPECT_EQ(rows(*page)[3], "Follow @veruziveva");
        EXPECT_EQ(rows(*page)[0], c.expected.empty() ? "Follow @_Zumi" : "@_Zumi ✓");
    }
    EXPECT_EQ(twitter.badSignatures(), 0u);
}

TEST_F(FollowTheTeamTest, ACreationIsStoredOnlyFromAReplyThatNamesTheAccount)
{
    struct Case {
        std::string name;
        std::optional<LocalHTTPServer::Reply> reply;
        bool unreachable;
        std::optional<bool> stored;
    };
    // A state is stored only from a reply with both screen_name and following and no errors,
    // taking following's value; the status code is not examined, and a reply the local service
    // builds itself counts as followed.
    const std::vector<Case> cases = {
        { "followed", std::nullopt, false, true },
        { "following false", LocalHTTPServer::Reply { 200, R"({"screen_name":"veruziveva","following":false})" }, false,
            false },
        { "no following", LocalHTTPServer::Reply { 200, R"({"screen_name":"veruziveva"})" }, false, std::nullopt },
        { "no screen_name", LocalHTTPServer::Reply { 200, R"({"id":7,"following":true})" }, false, std::nullopt },
        { "errors",
            LocalHTTPServer::Reply { 403,
                R"({"errors":[{"code":161,"message":"You are unable to follow more people at this time."}],)"
                R"("screen_name":"veruziveva","following":true})" },
            false, std::nullopt },
        { "not JSON", LocalHTTPServer::Reply { 200, "Over capacity" }, false, std::nullopt },
        { "unreachable", std::nullopt, true, std::nullopt },
        { "status not examined", LocalHTTPServer::Reply { 500, R"({"screen_name":"veruziveva","following":true})" },
            false, true },
    };
    twitter.addUser("reader");
    ASSERT_TRUE(twitter.addAccount("reader"));
    settings()->setTwitterUser("reader");
    settings()->save();
    auto page = openFollowPage();
    ASSERT_TRUE(page);
    EXPECT_TRUE(signOutShown(*page));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        twitter.setCreateReply(c.reply);
        twitter.server.clearRequests();
        SLRequest::setServiceAddress(SLServiceTypeTwitter, c.unreachable ? "http://127.0.0.1:1" : twitter.server.url());
        settings()->setTwitterFollowInfo({ { "_Zumi", true } });
        settings()->save();
        page->tableView()->reloadData();
        EXPECT_EQ(rows(*page)[0], "@_Zumi ✓");

        tapFollowRow(*page, 3);
        finishRequests();
        NSBoolDictionary expected = { { "_Zumi", true } };
        if (c.stored)
            expected["veruziveva"] = *c.stored;
        EXPECT_EQ(savedSettings()->twitterFollowInfo(), expected);
        EXPECT_EQ(rows(*page)[3], c.stored == true ? "@veruziveva ✓" : "Follow @veruziveva");
        // An unreachable service receives no request, so the local service counts none.
        EXPECT_EQ(twitter.screenNamesSentTo(LocalTwitterService::kCreatePath).size(), c.unreachable ? 0u : 1u);
        // An unfollowed row can be tapped again.
        if (c.stored != true && !c.unreachable) {
            tapFollowRow(*page, 3);
            finishRequests();
            EXPECT_EQ(twitter.screenNamesSentTo(LocalTwitterService::kCreatePath).size(), 2u);
        }
    }
    EXPECT_EQ(twitter.badSignatures(), 0u);
}

TEST_F(FollowTheTeamTest, AChosenAccountThatIsGoneFollowsNobody)
{
    twitter.addUser("reader");
    ASSERT_TRUE(twitter.addAccount("reader"));
    // The stored user has no account in the store, so a tap finds no account to use.
    settings()->setTwitterUser("removed");
    settings()->save();
    auto page = openFollowPage();
    ASSERT_TRUE(page);
    tapFollowRow(*page, 2);
    finishRequests();
    EXPECT_EQ(twitter.server.requestCount(), 0u);
    EXPECT_EQ(rows(*page)[2], "Follow @Glimmerbox");
}

// The desktop has no system settings to add an account in: the alert that
// asks for one offers our sign-in, which goes through the browser and a PIN.
TEST_F(FollowTheTeamTest, SigningInThroughTheBrowserWithAPIN)
{
    twitter.addUser("newcomer", { "_Zumi" });
    twitter.setApprovingUser("newcomer");
    auto page = openFollowPage();
    ASSERT_TRUE(page);
    tapFollowRow(*page, 0);
    // With no account on the desktop, the alert offers SIGN IN, which presents the sign-in sheet.
    tapButton("SIGN IN");
    auto sheet = std::dynamic_pointer_cast<ACAccountSignInViewController>(navigation()->presentedViewController());
    ASSERT_TRUE(sheet) << driver.dumpViewTree();
    ASSERT_TRUE(HTTPClient::shared().finishPendingTransfers(10));
    driver.advance(1);
    const auto& opened = driver.host().openedURLs();
    ASSERT_FALSE(opened.empty());
    // After the request token is fetched, the opened address must begin with the local service's
    // authorize page followed by the token.
    EXPECT_EQ(opened.back().rfind(twitter.server.url("/oauth/authorize?oauth_token="), 0), 0u) << opened.back();
    const std::string pin = twitter.pinFor(LocalTwitterService::requestTokenIn(opened.back()));
    ASSERT_FALSE(pin.empty());

    // A wrong PIN is said so on the sheet, which stays.
    driver.typeText("1234567");
    driver.tapText("Sign In");
    ASSERT_TRUE(HTTPClient::shared().finishPendingTransfers(10));
    driver.advance(1);
    EXPECT_EQ(navigation()->presentedViewController(), sheet);
    EXPECT_EQ(ACAccountSignInViewControllerTestAccess::statusMessage(*sheet),
        "Twitter did not accept that PIN. Check it, or open the page again.");
    EXPECT_TRUE(ACAccountStore::accountsWithAccountType(ACAccountTypeIdentifierTwitter).empty());

    // The wrong PIN is cleared before the right one is typed, and Return submits it just as the
    // Sign In button did.
    ACAccountSignInViewControllerTestAccess::pinField(*sheet)->setText("");
    driver.typeText(pin);
    driver.pressReturn();
    ASSERT_TRUE(HTTPClient::shared().finishPendingTransfers(10));
    driver.advance(1);
    EXPECT_EQ(navigation()->presentedViewController(), nullptr);
    auto accounts = ACAccountStore::accountsWithAccountType(ACAccountTypeIdentifierTwitter);
    ASSERT_EQ(accounts.size(), 1u);
    // The new account takes the approving user's name, "@" before it as its description, and the
    // token the service issued.
    EXPECT_EQ(accounts[0].username, "newcomer");
    EXPECT_EQ(accounts[0].accountDescription, "@newcomer");
    EXPECT_EQ(ACAccountStore::credentialForAccount(accounts[0].identifier)->oauthToken, "token-newcomer");

    // The account now serves the page.
    tapFollowRow(*page, 0);
    // The new account needs the same access step and sheet as any other before its lookup marks
    // the row.
    driver.advance(2);
    chooseAccount("@newcomer");
    finishRequests();
    EXPECT_EQ(rows(*page)[0], "@_Zumi ✓");
    EXPECT_EQ(twitter.badSignatures(), 0u);
}

TEST_F(FollowTheTeamTest, CancellingTheSignInAddsNoAccount)
{
    auto page = openFollowPage();
    ASSERT_TRUE(page);
    tapFollowRow(*page, 0);
    tapButton("SIGN IN");
    ASSERT_TRUE(std::dynamic_pointer_cast<ACAccountSignInViewController>(navigation()->presentedViewController()));
    // Cancel on the sheet closes it, adds no account and leaves the follow page on top.
    driver.tapText("Cancel");
    driver.advance(1);
    EXPECT_EQ(navigation()->presentedViewController(), nullptr);
    EXPECT_TRUE(ACAccountStore::accountsWithAccountType(ACAccountTypeIdentifierTwitter).empty());
    EXPECT_EQ(topPage(), page);
}

} // namespace
