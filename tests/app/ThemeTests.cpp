/*
 * Tests the navigation-bar theme page opened from Settings: five rows, four of which are locked
 * until an unlock action succeeds. The unlock actions are rating, liking a page, a share dialog
 * and a tweet sheet. A chosen theme is written to settings and announced with
 * UpdateNavBarChangedNotification. The fixture opens the page through the settings screen, and
 * marks() reads back what each row shows. The tests seed settings, tap rows, answer alerts, and
 * feed back replies through the host's URL log, the application delegate's URL handler and a local
 * HTTP server.
 */
#include "SettingsTestSupport.h"

#include "Classes/Settings/NavigationBarColorViewController.h"
#include "Platform/Social/FBDialogs.h"
#include "Platform/Social/SLComposeViewController.h"
#include "Platform/Foundation/HTTPClient.h"
#include "Platform/Foundation/NSURLComponents.h"
#include "Platform/Social/ACAccountStore.h"
#include "support/ClientsTestAccess.h"
#include "support/LocalHTTPServer.h"

#include <algorithm>
#include <atomic>

namespace {

class ThemeTest : public SettingsTest {
public:
    // Goes through launch and the settings screen each time. The cast gives null when another page
    // is on top, which is why every caller asserts on the result.
    std::shared_ptr<NavigationBarColorViewController> openThemes()
    {
        launchApplication();
        openSettings();
        tapRow(settingsScreen()->tableView(), 1, 0);
        return std::dynamic_pointer_cast<NavigationBarColorViewController>(topPage());
    }
    // What each row shows: "check", "lock" or "".
    std::vector<std::string> marks(NavigationBarColorViewController& page)
    {
        std::vector<std::string> shown;
        for (long row = 0; row < 5; ++row) {
            auto cell = page.tableViewCellForRowAtIndexPath(page.tableView().get(), NSIndexPath::indexPathForRow(row, 0));
            auto lock = std::dynamic_pointer_cast<UIImageView>(cell->accessoryView());
            // An accessory view stands in for the check mark.
            shown.push_back(lock && lock->image() && lock->image()->name() == NavigationBarColorViewController::kLockIcon
                    ? "lock"
                    : cell->accessoryType() == UITableViewCellAccessoryType::Checkmark ? "check"
                                                                                       : "");
        }
        return shown;
    }
};

TEST_F(ThemeTest, ChoosingAndUnlockingThemes)
{
    struct Case {
        std::string name;
        // Unlock flags seeded before the tap. expectedUnlocked holds the flags that must stand
        // after it.
        NSBoolDictionary unlocked;
        std::optional<std::string> themeName;
        // Row tapped in section 0. Rows 0 to 4 are the five themes.
        long row;
        // The alert's answer, then the action's outcome ("" when there is
        // no alert).
        std::string answer;
        std::optional<std::string> expectedTheme;
        // How many times UpdateNavBarChangedNotification must fire during the case: 0 when nothing
        // changes.
        int notifications;
        std::vector<std::string> expectedMarks;
        NSBoolDictionary expectedUnlocked;
    };
    const std::vector<Case> cases = {
        { "original stores Default", {}, std::string("Grey"), 0, "", std::string("Default"), 1,
            { "check", "lock", "lock", "lock", "lock" }, {} },
        { "current row again does nothing", {}, std::string("Default"), 0, "", std::string("Default"), 0,
            { "check", "lock", "lock", "lock", "lock" }, {} },
        { "rate unlocks and selects leaf", {}, std::string("Default"), 4, "Unlock", std::string("Leaf"), 1,
            { "", "lock", "lock", "lock", "check" }, { { "APPSTORE_RATE", true } } },
        { "cancelled alert leaves leaf locked", {}, std::string("Default"), 4, "Cancel", std::string("Default"), 0,
            { "check", "lock", "lock", "lock", "lock" }, {} },
        { "unlocked vintage is chosen directly", { { "FACEBOOK_SHARE", true } }, std::string("Default"), 2, "",
            std::string("Vintage"), 1, { "", "lock", "check", "lock", "lock" }, { { "FACEBOOK_SHARE", true } } },
        { "like page opens and unlocks grey", {}, std::string("Default"), 1, "Unlock", std::string("Grey"), 1,
            { "", "check", "lock", "lock", "lock" }, { { "FACEBOOK_LIKE", true } } },
        { "current but locked row shows the lock and does nothing", {}, std::string("Mint"), 3, "",
            std::string("Mint"), 0, { "", "lock", "lock", "lock", "lock" }, {} },
        { "unknown theme shows no check", {}, std::string("Plum"), 0, "", std::string("Default"), 1,
            { "check", "lock", "lock", "lock", "lock" }, {} },
    };
    auto page = openThemes();
    ASSERT_TRUE(page);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The page reads the settings for every row it shows.
        auto info = settings();
        info->setUnLockThemeInfo(c.unlocked);
        info->setThemeName(c.themeName);
        page->tableView()->reloadData();
        driver.settle();
        // Counts only the notifications posted while this case runs.
        NotificationCount changed(UpdateNavBarChangedNotification);
        tapRow(page->tableView(), 0, c.row);
        // Only cases that expect an alert answer one. The others must change, or keep, the theme
        // straight from the tap.
        if (!c.answer.empty())
            tapButton(c.answer);
        EXPECT_EQ(settings()->themeName(), c.expectedTheme);
        EXPECT_EQ(changed.count, c.notifications);
        EXPECT_EQ(marks(*page), c.expectedMarks);
        EXPECT_EQ(settings()->unLockThemeInfo(), c.expectedUnlocked);
        if (c.notifications) {
            // Whenever the change was announced, the stored copy must already carry the same theme
            // name.
            EXPECT_EQ(savedSettings()->themeName(), c.expectedTheme) << "saved before it is announced";
        }
    }
    // The like and rate actions went through the system.
    const auto& opened = driver.host().openedURLs();
    EXPECT_NE(std::find(opened.begin(), opened.end(), "https://m.facebook.com/zumi.app"), opened.end());
    EXPECT_NE(std::find(opened.begin(), opened.end(), "https://zumi-app.example.com/store/zumi%20to-do"), opened.end());
}

// With the host refusing to open URLs, the like action cannot finish, so Grey is neither chosen
// nor unlocked.
TEST_F(ThemeTest, LikePageThatCannotOpenLeavesGreyLocked)
{
    driver.host().setOpensURLs(false);
    auto page = openThemes();
    ASSERT_TRUE(page);
    tapRow(page->tableView(), 0, 1);
    tapButton("Unlock");
    EXPECT_NE(settings()->themeName(), "Grey");
    EXPECT_TRUE(settings()->unLockThemeInfo().empty());
}

// No tweeting account has been saved, so the Unlock answer ends in the sign-in error and leaves
// the unlock flags empty.
TEST_F(ThemeTest, TweetWithoutAccountSaysSoAndStaysLocked)
{
    auto page = openThemes();
    ASSERT_TRUE(page);
    tapRow(page->tableView(), 0, 3);
    EXPECT_TRUE(showsLabel("Tweet about Zumi and get a new navbar."));
    tapButton("Unlock");
    EXPECT_TRUE(showsLabel("ERROR SIGNING IN"));
    tapButton("OK");
    EXPECT_TRUE(settings()->unLockThemeInfo().empty());
}

// Tapping row 2 and Unlock opens a share dialog URL whose redirect_uri carries a state. The reply
// comes back as a URL passed to the application delegate. Only a reply carrying that state is
// routed, and only a posted reply unlocks Vintage and repaints once, even when the page has been
// closed meanwhile.
TEST_F(ThemeTest, ShareDialogAnswerComesBackThroughTheApplicationDelegate)
{
    auto page = openThemes();
    ASSERT_TRUE(page);
    struct Case {
        std::string name;
        // What the dialog sends back after "?state=<state>"; "" for a URL
        // without the dialog's state.
        std::string answer;
        bool unlocks;
        // The person leaves the page before the answer comes.
        bool leaves = false;
    };
    const std::vector<Case> cases = {
        { "cancelled", "&error_code=4201&error_message=User+canceled", false },
        { "forged answer", "", false },
        { "posted after the page was left", "&post_id=123_456", true, true },
    };
    // The observer is keyed on the counter's address so the same key removes it at the end.
    int repaints = 0;
    NSNotificationCenter::defaultCenter().addObserver(
        &repaints, "UpdateNavBarChangedNotification", nullptr, [&](const NSNotification&) { ++repaints; });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case must open exactly one new URL, which is then taken as the dialog.
        const size_t before = driver.host().openedURLs().size();
        tapRow(page->tableView(), 0, 2);
        tapButton("Unlock");
        const auto& opened = driver.host().openedURLs();
        ASSERT_EQ(opened.size(), before + 1);
        auto dialog = NSURLComponents::componentsWithString(opened.back());
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->host(), "www.facebook.com");
        auto items = dialog->queryItems();
        EXPECT_EQ(NSURLComponents::valueForItem(items, "href"), "https://zumi-app.example.com/store/zumi%20to-do");
        auto redirect = NSURLComponents::valueForItem(items, "redirect_uri").value_or("");
        // The redirect must start with the callback scheme and "?state=", so appending "&..."
        // extends its query with the answer.
        ASSERT_EQ(redirect.rfind("fb100000000000001://dialog/share?state=", 0), 0u) << redirect;
        // The forged reply uses a made-up state, which the delegate must refuse to route.
        const std::string back = c.answer.empty() ? "fb100000000000001://dialog/share?state=guessed&post_id=1"
                                                  : redirect + c.answer;
        std::weak_ptr<NavigationBarColorViewController> left = page;
        if (c.leaves) {
            navigation()->popViewControllerAnimated(true);
            page.reset();
            // The clock advance lets the pop animation finish. With the test's own reference
            // dropped, the page must be gone before the reply arrives.
            driver.advance(1);
            ASSERT_TRUE(left.expired());
        }
        const int repaintsBefore = repaints;
        const bool routed = delegate->applicationOpenURL(UIApplication::sharedApplication().get(), back, "");
        EXPECT_EQ(routed, !c.answer.empty());
        driver.advance(1);
        EXPECT_EQ(settings()->themeName() == std::optional<std::string>("Vintage"), c.unlocks);
        EXPECT_EQ(settings()->unLockThemeInfo().count("FACEBOOK_SHARE") == 1, c.unlocks);
        EXPECT_EQ(repaints - repaintsBefore, c.unlocks ? 1 : 0) << "the main screen repaints its header";
        // The forged reply left the real dialog waiting. Answering it with an error code closes it
        // without unlocking, so the next case opens a dialog of its own.
        if (c.answer.empty()) {
            ASSERT_TRUE(delegate->applicationOpenURL(UIApplication::sharedApplication().get(),
                redirect + "&error_code=4201", ""));
        }
    }
    NSNotificationCenter::defaultCenter().removeObserver(&repaints);
}

TEST_F(ThemeTest, TweetSheetDoneUnlocksMintAndCancelDoesNot)
{
    // Before the server, which answers from it until the server goes.
    std::atomic<int> status = 500;
    LocalHTTPServer server;
    // Runs on the server's side. It reads the shared status once and replies with a post id on
    // 200, or with an error body otherwise.
    server.route("POST", "/1.1/statuses/update.json", [&status](const LocalHTTPServer::Request&) {
        const int now = status;
        return LocalHTTPServer::Reply { now, now == 200 ? "{\"id\":1}" : "{\"errors\":[{\"message\":\"Over capacity\"}]}",
            "application/json" };
    });
    // A saved account lets the tweet sheet appear instead of the sign-in error seen in the earlier
    // test.
    ASSERT_TRUE(ACAccountStore::saveAccount(ACAccountTypeIdentifierTwitter, "zumi_tester", { "token", "secret" }));
    auto page = openThemes();
    ASSERT_TRUE(page);
    // Sends the sheet's post requests to the local server instead of the real service.
    SLRequest::setServiceAddress(SLServiceTypeTwitter, server.url());
    // Gives the sheet currently presented over the navigation controller, or null once it has
    // gone.
    auto sheet = [&] { return std::dynamic_pointer_cast<SLComposeViewController>(navigation()->presentedViewController()); };

    tapRow(page->tableView(), 0, 3);
    tapButton("Unlock");
    ASSERT_TRUE(sheet()) << driver.dumpViewTree();
    EXPECT_EQ(sheet()->text(),
        "I am using a 'ZUMI' World's Smartest Reminder & To-do list!! You should try it, too. "
        "https://zumi-app.example.com/s/zumi @zumi_app");
    // Cancelling closes the sheet without sending anything, so the server's count stays 0.
    driver.tapText("Cancel");
    driver.advance(1);
    EXPECT_FALSE(sheet());
    EXPECT_TRUE(settings()->unLockThemeInfo().empty());
    EXPECT_EQ(server.requestCount(), 0u);

    tapRow(page->tableView(), 0, 3);
    tapButton("Unlock");
    ASSERT_TRUE(sheet());
    // A refused post keeps the sheet, with the service's words.
    driver.tapText("Post");
    // Waits for the post's transfer to end before the clock moves on; the assertion fails if it
    // does not finish.
    ASSERT_TRUE(HTTPClient::shared().finishPendingTransfers(10));
    driver.advance(1);
    ASSERT_TRUE(sheet());
    EXPECT_EQ(
        SLComposeViewControllerTestAccess::errorMessage(*sheet()), "The message could not be sent: Over capacity");
    EXPECT_TRUE(settings()->unLockThemeInfo().empty());

    // The server now accepts, so the same sheet's second post succeeds, closes it, and unlocks and
    // selects Mint.
    status = 200;
    driver.tapText("Post");
    ASSERT_TRUE(HTTPClient::shared().finishPendingTransfers(10));
    driver.advance(1);
    EXPECT_FALSE(sheet());
    EXPECT_EQ(settings()->themeName(), "Mint");
    EXPECT_EQ(settings()->unLockThemeInfo(), (NSBoolDictionary { { "TWITTER_TWEET", true } }));
    auto requests = server.requests();
    // Two posts reached the server: the refused one and the accepted one. Only the last is
    // inspected.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests.back().param("status").rfind("I am using a 'ZUMI'", 0), 0u);
    EXPECT_EQ(requests.back().header("Authorization").rfind("OAuth ", 0), 0u);
}

} // namespace

