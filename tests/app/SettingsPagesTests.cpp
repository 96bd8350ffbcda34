/*
 * Tests the settings' sub-pages: the reset page's two actions, the map provider choice, the info
 * and more-apps pages that open outside addresses, the way those addresses follow the bundle's
 * services file, and the licence text. The fixture adds static helpers that count stored objects
 * of an entity and store a TaskData record by guid. openReset launches, opens settings and taps
 * into the reset page. Tests add their data before launching, then read results both from the
 * store and from what the screens show.
 */
#include "SettingsTestSupport.h"

#include "Classes/Settings/InfoViewController.h"
#include "Classes/Settings/LicenseViewController.h"
#include "Classes/Settings/ResetViewController.h"
#include "Classes/Settings/SettingMapViewController.h"
#include "Platform/CoreData/NSFetchRequest.h"
#include "Platform/Foundation/NSBundle.h"
#include "Platform/MapKit/GMSServices.h"
#include "Platform/UIKit/UITextView.h"
#include <nlohmann/json.hpp>

#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace {

class SettingsPagesTest : public SettingsTest {
public:
    static size_t count(const std::string& entity)
    {
        auto context = CoreObjectMgr::shareCoreObjectMgr()->managedObjectContext();
        // A failed count comes back as 999, which no expectation below equals, so a failure cannot
        // pass as zero.
        return context->countForFetchRequest(NSFetchRequest::fetchRequestWithEntityName(entity)).value_or(999);
    }
    static void addData(const std::string& guid)
    {
        auto mgr = CoreObjectMgr::shareCoreObjectMgr();
        // Stores a TaskData carrying only the guid; the reset tests give it the same guid as the
        // task it goes with.
        auto data = mgr->managedObjectContext()->insertNewObjectForEntityForName("TaskData");
        data->setValue("guid", guid);
        mgr->save();
    }
    std::shared_ptr<ResetViewController> openReset()
    {
        launchApplication();
        openSettings();
        tapRow(settingsScreen()->tableView(), 9, 0);
        // Null when the tapped row opens anything other than the reset page.
        return std::dynamic_pointer_cast<ResetViewController>(topPage());
    }
};

TEST_F(SettingsPagesTest, ResetAllLeavesOnlyTheDefaultLists)
{
    addTask("TodayTask", "t1", [](NSManagedObject& task) {
        task.setValue("reminder", true);
        task.setValue("remindertime", NSDate::dateWithTimeIntervalSinceNow(3600));
        task.setValue("sound", "t1");
    });
    addData("t1");
    addTask("DoneTask", "d1");
    auto reset = openReset();
    ASSERT_TRUE(reset);
    // Lists are counted before the reset so the test can show that resetting everything keeps
    // exactly as many.
    const size_t lists = count("TaskList");
    const size_t tasks = count("Task");
    // Task counts both the TodayTask and the DoneTask added above, so both entities fall under it.
    ASSERT_EQ(tasks, 2u);
    ASSERT_FALSE(UIApplication::sharedApplication()->scheduledLocalNotifications().empty());

    // The first tap only asks, and CANCEL must leave every task and the TaskData in place.
    tapRow(reset->tableView(), 0, 0);
    EXPECT_TRUE(showsLabel("RESET ALL"));
    tapButton("CANCEL");
    EXPECT_EQ(count("Task"), tasks);
    EXPECT_EQ(count("TaskData"), 1u);

    tapRow(reset->tableView(), 0, 0);
    // Confirming removes every task and TaskData and the notification scheduled for t1's reminder,
    // keeps the lists, and leaves the main screen on its REMINDER list.
    tapButton("YES");
    EXPECT_EQ(count("Task"), 0u);
    EXPECT_EQ(count("TaskData"), 0u);
    EXPECT_EQ(count("TaskList"), lists);
    EXPECT_TRUE(UIApplication::sharedApplication()->scheduledLocalNotifications().empty());
    ASSERT_TRUE(mainScreen()->currentTaskList());
    EXPECT_EQ(mainScreen()->currentTaskList()->stringValue("type"), "REMINDER");
    // The page stays.
    EXPECT_EQ(topPage(), reset);
}

TEST_F(SettingsPagesTest, ResetCompletedAsksFirstThenEmptiesTheHistoryOfEveryList)
{
    addTask("DoneTask", "d1", [](NSManagedObject& task) {
        task.setValue("sound", "d1");
        // d1 belongs to another list, so the reset has to reach done tasks outside the current
        // one.
        task.setValue("list", "another list");
    });
    addData("d1");
    addTask("DoneTask", "d2");
    // A today task with its own TaskData, which the completed reset must leave alone.
    addTask("TodayTask", "t1", [](NSManagedObject& task) { task.setValue("image", "t1"); });
    addData("t1");
    auto reset = openReset();
    ASSERT_TRUE(reset);
    auto history = mainScreen()->historyController();
    ASSERT_TRUE(history);
    // The history is filled before the reset, so the last check shows the reset empties the
    // history table itself, not only the store.
    history->update(nullptr);
    ASSERT_EQ(history->tableView()->numberOfRowsInSection(0), 2);

    tapRow(reset->tableView(), 0, 1);
    EXPECT_TRUE(showsLabel("RESET COMPLETED"));
    EXPECT_TRUE(showsLabel("Are you really sure ?"));
    tapButton("CANCEL");
    EXPECT_EQ(count("DoneTask"), 2u);
    tapRow(reset->tableView(), 0, 1);
    tapButton("YES");
    EXPECT_EQ(count("DoneTask"), 0u);
    EXPECT_EQ(count("TodayTask"), 1u);
    EXPECT_EQ(count("TaskData"), 1u) << "only the done task's voice memo goes";
    EXPECT_EQ(history->tableView()->numberOfRowsInSection(0), 0);
}

TEST_F(SettingsPagesTest, MapProviderMovesTheCheckMarkAndTheSettingsRowFollows)
{
    // Provider 0 is set before launch, so the settings row and the check mark start on the first
    // provider.
    settings()->setMapType(0);
    launchApplication();
    openSettings();
    auto table = settingsScreen()->tableView();
    EXPECT_EQ(labelTexts(*visibleCell(table, 5, 2)).at(1), "Google");
    tapRow(table, 5, 2);
    auto page = std::dynamic_pointer_cast<SettingMapViewController>(topPage());
    ASSERT_TRUE(page);
    // Reads the check mark of both provider rows afresh on each call.
    auto marks = [&] {
        std::vector<bool> checked;
        for (long row = 0; row < 2; ++row)
            checked.push_back(visibleCell(page->tableView(), 0, row)->accessoryType() == UITableViewCellAccessoryType::Checkmark);
        return checked;
    };
    EXPECT_EQ(marks(), (std::vector<bool> { true, false }));
    EXPECT_EQ(labelTexts(*visibleCell(page->tableView(), 0, 1)), std::vector<std::string> { "Apple Map" });
    EXPECT_TRUE(driver.findByTag(SettingMapViewController::kLabelTag));
    tapRow(page->tableView(), 0, 1);
    // The choice lands both in the live settings and in what is saved.
    EXPECT_EQ(settings()->mapType(), 1);
    EXPECT_EQ(savedSettings()->mapType(), 1);
    driver.advance(1);
    EXPECT_EQ(marks(), (std::vector<bool> { false, true }));
    // Tapping the row already chosen keeps the mark where it is.
    tapRow(page->tableView(), 0, 1);
    EXPECT_EQ(marks(), (std::vector<bool> { false, true }));
    driver.tap(navigation()->navigationBar()->leftView());
    driver.advance(1);
    // Back on the settings table, the row names the newly chosen provider.
    EXPECT_EQ(labelTexts(*visibleCell(table, 5, 2)).at(1), "Apple");
}

TEST_F(SettingsPagesTest, InfoShowsTheBundleVersionAndOpensTheContactPages)
{
    launchApplication();
    openSettings();
    tapRow(settingsScreen()->tableView(), 7, 0);
    auto info = std::dynamic_pointer_cast<InfoViewController>(topPage());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->labelVersion()->text(), "ZUMI Version " + currentVersion());
    for (const char* button : { "E-mail", "Twitter", "Facebook" }) {
        driver.tapText(button);
        driver.advance(0.5);
    }
    const auto& opened = driver.host().openedURLs();
    // Only the last three opened addresses are compared, in tap order, so anything opened earlier
    // does not matter.
    ASSERT_GE(opened.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(opened.end() - 3, opened.end()),
        (std::vector<std::string> { "mailto:hello@zumi-app.example.com", "https://twitter.com/zumi_app",
            "https://www.facebook.com/zumi.app" }));
}

TEST_F(SettingsPagesTest, MoreAppsOpenTheirStorePages)
{
    launchApplication();
    openSettings();
    tapRow(settingsScreen()->tableView(), 7, 1);
    auto page = topPage();
    // The two rows of the more-apps table open one store page each, read from the end of the
    // opened list.
    auto table = std::dynamic_pointer_cast<SettingsTablePage>(page)->tableView();
    tapRow(table, 0, 0);
    tapRow(table, 0, 1);
    const auto& opened = driver.host().openedURLs();
    ASSERT_GE(opened.size(), 2u);
    EXPECT_EQ(opened[opened.size() - 2], "https://zumi-app.example.com/store/glimmerbox");
    EXPECT_EQ(opened.back(), "https://zumi-app.example.com/store/ticklet");
}

// Whoever ships the program names the maker's addresses in the bundle's
// services.json; the pages open what it says.
TEST_F(SettingsPagesTest, TheMakersAddressesComeFromTheBundlesServicesFile)
{
    // A copy of the bundle, used for this test only.
    struct OtherBundle {
        // mkdtemp replaces the Xs in this string's own buffer with a unique name and creates the
        // folder.
        std::string folder = std::filesystem::temp_directory_path() / "zumi-bundle-XXXXXX";
        OtherBundle() { ::mkdtemp(folder.data()); }
        // Puts the real bundle back for later tests and removes the copy even when a check failed,
        // ignoring removal errors.
        ~OtherBundle()
        {
            unsetenv("ZUMI_RESOURCES");
            NSBundle::reloadMainBundle();
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    } bundle;
    const std::string resources = bundle.folder + "/Resources";
    std::filesystem::copy(NSBundle::mainBundle().resourcePath(), resources, std::filesystem::copy_options::recursive);
    // Parsed from the real bundle before anything changes, so every other key keeps its value.
    auto services = nlohmann::json::parse(*NSBundle::mainBundle().stringForResource("services", "json"));
    struct Case {
        const char* key;
        std::string address;
    };
    const Case cases[] = {
        { "contactMail", "mailto:makers@shop.test" },
        { "twitterPage", "https://social.test/makers" },
        { "facebookPage", "https://friends.test/makers" },
        { "glimmerboxStorePage", "https://shop.test/apps/glimmerbox" },
        { "tickletStorePage", "https://shop.test/apps/ticklet" },
        { "storePage", "https://shop.test/apps/zumi" },
    };
    // Only the maker's addresses are replaced, one key per case.
    for (const Case& c : cases)
        services["maker"][c.key] = c.address;
    std::ofstream(resources + "/services.json", std::ios::trunc) << services.dump(2);
    std::filesystem::permissions(resources + "/services.json", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // Pointing the resources variable at the copy and reloading makes the main bundle read the
    // edited file.
    setenv("ZUMI_RESOURCES", resources.c_str(), 1);
    NSBundle::reloadMainBundle();

    launchApplication();
    openSettings();
    tapRow(settingsScreen()->tableView(), 7, 0);
    // The taps follow the cases' order: the three contact buttons, the two store rows, then the
    // third row of that settings section for the store page.
    for (const char* button : { "E-mail", "Twitter", "Facebook" }) {
        driver.tapText(button);
        driver.advance(0.5);
    }
    driver.tap(navigation()->navigationBar()->leftView());
    driver.advance(1);
    tapRow(settingsScreen()->tableView(), 7, 1);
    auto table = std::dynamic_pointer_cast<SettingsTablePage>(topPage())->tableView();
    tapRow(table, 0, 0);
    tapRow(table, 0, 1);
    driver.tap(navigation()->navigationBar()->leftView());
    driver.advance(1);
    tapRow(settingsScreen()->tableView(), 7, 2);

    const auto& opened = driver.host().openedURLs();
    ASSERT_GE(opened.size(), std::size(cases));
    // The last six opened addresses must match the cases one for one: with six cases, case i is
    // compared with opened[size - 6 + i].
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(opened[opened.size() - std::size(cases) + i], cases[i].address) << cases[i].key;
}

TEST_F(SettingsPagesTest, LicenceShowsTheFourTextsInOrderEachFollowedByABlankLine)
{
    launchApplication();
    openSettings();
    tapRow(settingsScreen()->tableView(), 10, 0);
    auto page = std::dynamic_pointer_cast<LicenseViewController>(topPage());
    ASSERT_TRUE(page);
    // The expected text is the map services' licence, then three bundled license resources, each
    // followed by two newlines.
    std::string expected;
    auto mapText = GMSServices::openSourceLicenseInfo();
    ASSERT_TRUE(mapText);
    expected += *mapText + "\n\n";
    for (const char* name : { "WoowaBrothers", "Naver", "Dropbox" }) {
        auto text = NSBundle::mainBundle().stringForResource(name, "license");
        ASSERT_TRUE(text) << name;
        expected += *text + "\n\n";
    }
    EXPECT_EQ(page->tv_content()->text(), expected);
    // What each part is about, in that order.
    const std::string& shown = page->tv_content()->text();
    const auto osm = shown.find("OpenStreetMap");
    const auto hanna = shown.find("NanumSquareRound");
    const auto nanum = shown.find("NanumGothic");
    const auto curl = shown.find("libcurl");
    EXPECT_LT(osm, hanna);
    EXPECT_LT(hanna, nanum);
    EXPECT_LT(nanum, curl);
    // npos is the largest size_t. So with the three strict orderings, this one check shows that
    // every name was found.
    EXPECT_NE(curl, std::string::npos);
}

} // namespace
