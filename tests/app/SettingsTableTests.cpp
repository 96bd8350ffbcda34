/*
 * Drives the settings screen as a person would: each test launches the app through the fixture,
 * opens the settings by their tab button, then reads cells, taps rows or switches and advances the
 * driver's clock so animations and saves finish. The shared ConfigureInfo from settings() is both
 * the input seeded before launch and the value checked afterwards, while savedSettings() rereads
 * the archive on disk to prove a change was saved and not only held in memory. Pages are found
 * through the presented navigation controller, whose first controller is the settings screen and
 * whose top controller is the page just pushed.
 */
#include "SettingsTestSupport.h"

#include "Classes/Settings/FontSizeViewController.h"
#include "Classes/Settings/FontStyleViewController.h"
#include "Classes/Core/Util.h"
#include "Platform/Foundation/NSLocale.h"
#include "support/AppTestAccess.h"

namespace {

// Seeds a value for every row that shows a value or a switch and saves it before launch, so the
// screen reads them at startup; then checks the whole table row by row.
TEST_F(SettingsTest, TableShowsEveryRowWithItsIconValueAndKind)
{
    auto info = settings();
    info->setFontSize(30);
    info->setFontName(std::string("CourierNewPSMT"));
    info->setMapType(1);
    info->setIsAllCaps(true);
    info->setIsShowStatusBar(true);
    info->setEnableSoundEffects(false);
    info->setIsShowNumberOfTasks(true);
    info->setEnableBadge(false);
    info->setEnableAlert(true);
    info->save();
    launchApplication();
    openSettings();
    auto screen = settingsScreen();
    auto table = screen->tableView();

    // Eleven sections; the row-count loop below also asks for section 11, one past the last, and
    // expects it to report zero rows.
    ASSERT_EQ(table->numberOfSections(), 11);
    std::vector<long> counts;
    for (long s = 0; s < 12; ++s)
        counts.push_back(screen->tableViewNumberOfRowsInSection(table.get(), s));
    EXPECT_EQ(counts, (std::vector<long> { 1, 1, 3, 1, 2, 3, 3, 3, 2, 1, 1, 0 }));

    // Page rows push a screen and show a disclosure arrow, Action rows highlight on tap without an
    // arrow, and Switch rows carry a UISwitch and do not highlight.
    enum Kind { Page, Action, Switch, Nothing };
    struct Expected {
        long section, row;
        std::string title, icon, value;
        Kind kind;
        // Read only for Switch rows, as the expected state of the switch.
        bool on = false;
    };
    // Values follow the seeded settings: font size 30 shows as "30", the font name CourierNewPSMT
    // shows as the style name "Courier New", map type 1 shows the name listed here, and the lock
    // row shows "Off".
    const std::vector<Expected> rows = {
        { 0, 0, "Help", "t1_setting_help_icon", "", Action },
        { 1, 0, "Navigation Bar Color", "t1_setting_navi_color_icon", "", Page },
        { 2, 0, "Font Size", "t1_setting_font_size_icon", "30", Page },
        { 2, 1, "Style", "t1_setting_font_style_icon", "Courier New", Page },
        { 2, 2, "All Caps", "t1_setting_all_caps_icon", "", Switch, true },
        { 3, 0, "Passcode Lock", "setting_icon_lock", "Off", Page },
        { 4, 0, "Export E-mail", "setting_icon_mail", "", Action },
        // The backup page comes with the cloud backup; until then the row
        // opens nothing and looks it.
        { 4, 1, "Dropbox Backup", "setting_icon_dropbox", "", Page },
        { 5, 0, "Status Bar", "t1_setting_show_status_bar_icon", "", Switch, true },
        { 5, 1, "Sound Effects", "setting_icon_sound_effects", "", Switch, false },
        { 5, 2, "Map Type", "t1_setting_map_icon", "Apple", Page },
        { 6, 0, "Show Number of Tasks", "t1_setting_tasks_number_icon", "", Switch, true },
        { 6, 1, "Today Badge", "setting_icon_badge", "", Switch, false },
        { 6, 2, "Alert", "setting_icon_alert", "", Switch, true },
        { 7, 0, "Info", "setting_icon_info", "", Page },
        { 7, 1, "More Apps", "setting_icon_kestrow", "", Page },
        { 7, 2, "Rate/review in App Store", "setting_icon_review", "", Action },
        { 8, 0, "Tell Your Friends", "setting_icon_tell_your_friends", "", Action },
        { 8, 1, "Follow The Team", "setting_icon_follow_team", "", Page },
        { 9, 0, "Reset", "setting_icon_reset", "", Page },
        { 10, 0, "License", "t1_setting_license_icon", "", Page },
    };
    for (const auto& expected : rows) {
        SCOPED_TRACE(expected.title);
        // Cells are built through the data source directly, not taken from the table, so rows that
        // are off screen are checked too.
        auto cell = screen->tableViewCellForRowAtIndexPath(table.get(), NSIndexPath::indexPathForRow(expected.row, expected.section));
        auto texts = labelTexts(*cell);
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts[0], expected.title);
        // A cell with only a title label counts as an empty value, so rows without a value label
        // match "".
        EXPECT_EQ(texts.size() > 1 ? texts[1] : "", expected.value);
        EXPECT_EQ(iconName(*cell), expected.icon);
        // Every row must be 44 points high, as answered by the table's delegate.
        EXPECT_EQ(table->delegate()->tableViewHeightForRowAtIndexPath(table.get(), NSIndexPath::indexPathForRow(expected.row, expected.section)), 44);
        const bool disclosure = cell->accessoryType() == UITableViewCellAccessoryType::DisclosureIndicator;
        const bool selects = cell->selectionStyle() == UITableViewCellSelectionStyle::Blue;
        auto control = switchOf(*cell);
        EXPECT_EQ(disclosure, expected.kind == Page);
        EXPECT_EQ(selects, expected.kind == Page || expected.kind == Action);
        ASSERT_EQ(control != nullptr, expected.kind == Switch);
        if (control) {
            EXPECT_EQ(control->isOn(), expected.on);
            // Each switch sits at the same place in its cell: x 244, y 8, 51 wide and 31 high.
            EXPECT_EQ(control->frame(), (CGRect { 244, 8, 51, 31 }));
        }
    }
}

// Taps each switch in turn and proves that the in-memory settings flipped, that the archive on
// disk flipped and, for the status bar, that its side effects ran.
TEST_F(SettingsTest, EachSwitchWritesAndSavesItsSettingAndDoesItsFollowUp)
{
    launchApplication();
    openSettings();
    auto table = settingsScreen()->tableView();
    // Created before any tap, so it counts only posts caused by these taps; it stops observing
    // when it leaves scope.
    NotificationCount statusBarChanged(StatusBarChangedNotification);

    struct Case {
        long section, row;
        // Pointer to a getter on ConfigureInfo, so one loop can read the same setting from the
        // live object and from the reread archive.
        const bool& (ConfigureInfo::*read)() const;
    };
    const std::vector<Case> cases = {
        { 2, 2, &ConfigureInfo::isAllCaps },
        { 5, 0, &ConfigureInfo::isShowStatusBar },
        { 5, 1, &ConfigureInfo::enableSoundEffects },
        { 6, 0, &ConfigureInfo::isShowNumberOfTasks },
        { 6, 1, &ConfigureInfo::enableBadge },
        { 6, 2, &ConfigureInfo::enableAlert },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.section << "." << c.row);
        // Read from the shared settings before the tap, so the test does not depend on any default
        // value.
        const bool before = (*settings().*c.read)();
        // visibleCell scrolls the row to the middle and settles, so the switch is on screen before
        // it is tapped.
        auto cell = visibleCell(table, c.section, c.row);
        ASSERT_TRUE(cell);
        auto control = switchOf(*cell);
        ASSERT_TRUE(control);
        EXPECT_EQ(control->isOn(), before);
        driver.tap(control);
        // One second of driver time lets the switch handler run and save.
        driver.advance(1);
        EXPECT_EQ((*settings().*c.read)(), !before);
        // Reread from disk on each pass; a null result means the archive could not be loaded.
        auto saved = savedSettings();
        ASSERT_TRUE(saved);
        EXPECT_EQ((*saved.*c.read)(), !before);
    }
    // The status bar followed its switch at once and told the main screen.
    EXPECT_EQ(UIApplication::sharedApplication()->isStatusBarHidden(), !settings()->isShowStatusBar());
    // Exactly one post, because the loop toggled the status bar switch only once.
    EXPECT_EQ(statusBarChanged.count, 1);
}

// With the status bar shown, the navigation bar starts 20 points down; hiding the bar moves it to
// y 0 while keeping it visible, and the off value is on disk.
TEST_F(SettingsTest, StatusBarSwitchMovesTheBarAndSurvivesARestart)
{
    settings()->setIsShowStatusBar(true);
    launchApplication();
    openSettings();
    auto bar = navigation()->navigationBar();
    EXPECT_EQ(bar->frame().origin.y, 20);
    driver.tap(switchOf(*visibleCell(settingsScreen()->tableView(), 5, 0)));
    driver.advance(1);
    EXPECT_TRUE(UIApplication::sharedApplication()->isStatusBarHidden());
    EXPECT_EQ(bar->frame().origin.y, 0);
    EXPECT_FALSE(bar->isHidden());
    EXPECT_FALSE(savedSettings()->isShowStatusBar());
}

// One today task with the badge on gives a badge of 1 at launch; turning the badge switch off must
// clear it without waiting for any later event.
TEST_F(SettingsTest, TodayBadgeSwitchClearsTheBadgeAtOnce)
{
    settings()->setEnableBadge(true);
    addTask("TodayTask", "t1");
    launchApplication();
    ASSERT_EQ(UIApplication::sharedApplication()->applicationIconBadgeNumber(), 1);
    openSettings();
    driver.tap(switchOf(*visibleCell(settingsScreen()->tableView(), 6, 1)));
    driver.advance(1);
    EXPECT_EQ(UIApplication::sharedApplication()->applicationIconBadgeNumber(), 0);
}

// The left view of the navigation bar serves as the settings' back button: tapping it must post
// the update notification once and dismiss the presented navigation controller.
TEST_F(SettingsTest, LeavingPostsUpdateUIOnceAndClosesTheSettings)
{
    launchApplication();
    openSettings();
    NotificationCount updateUI(UpdateUINotification);
    auto back = navigation()->navigationBar()->leftView();
    ASSERT_TRUE(back);
    driver.tap(back);
    driver.advance(1);
    EXPECT_EQ(updateUI.count, 1);
    EXPECT_FALSE(presented());
}

// Each page is pushed by tapping its row and popped by its own back button, and the settings
// screen is on top again after every pop.
TEST_F(SettingsTest, PagesPushAndTheirBackButtonsPop)
{
    launchApplication();
    openSettings();
    // The settings' own bar, tinted, with its image; put back before every
    // page is shown.
    auto bar = std::dynamic_pointer_cast<SCNavigationBar>(navigation()->navigationBar());
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->tintColor(), NavigationUtilTestAccess::barTint());
    auto barImageName = [&] {
        auto image = bar->backgroundImageForBarMetrics(UIBarMetrics::Default);
        return image ? image->name() : std::string("(none)");
    };
    EXPECT_EQ(barImageName(), NavigationUtil::kBarImage);
    auto table = settingsScreen()->tableView();
    struct Case {
        long section, row;
        std::string page;
    };
    const std::vector<Case> cases = {
        { 1, 0, "NavigationBarColorViewController" }, { 2, 0, "FontSizeViewController" },
        { 2, 1, "FontStyleViewController" }, { 3, 0, "SettingLockViewController" },
        { 4, 1, "DropboxBackupViewController" },
        { 5, 2, "SettingMapViewController" }, { 7, 0, "InfoViewController" }, { 7, 1, "MoreAppsViewController" },
        { 8, 1, "FollowTheTeamViewController" }, { 9, 0, "ResetViewController" },
        { 10, 0, "LicenseViewController" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        tapRow(table, c.section, c.row);
        auto page = topPage();
        ASSERT_NE(page, settingsScreen());
        // typeid names depend on the implementation and may be mangled, so only containment of the
        // class name is checked; the full name is printed on failure.
        EXPECT_NE(std::string(typeid(*page).name()).find(c.page), std::string::npos) << typeid(*page).name();
        // The page's own view fills the space under the bar.
        const double top = UIApplication::sharedApplication()->statusBarFrame().size.height + 44;
        EXPECT_EQ(TestDriver::screenFrame(*page->view()), (CGRect { 0, top, 320, 480 - top }));
        // Clearing the image here means the check after the pop proves the settings screen put it
        // back when it reappeared.
        bar->setBackgroundImage(nullptr, UIBarMetrics::Default);
        driver.tap(navigation()->navigationBar()->leftView());
        driver.advance(1);
        EXPECT_EQ(topPage(), settingsScreen());
        EXPECT_EQ(barImageName(), NavigationUtil::kBarImage);
    }
}

// The review row opens the store page through the host; the export subject is built from a fixed
// date with a month format that ignores the current locale, as the run under the Korean locale
// shows.
TEST_F(SettingsTest, StorePageAndExportMail)
{
    launchApplication();
    openSettings();
    auto table = settingsScreen()->tableView();
    tapRow(table, 7, 2);
    ASSERT_FALSE(driver.host().openedURLs().empty());
    EXPECT_EQ(driver.host().openedURLs().back(),
        "https://zumi-app.example.com/store/zumi%20to-do");

    EXPECT_EQ(SettingViewControllerTestAccess::exportSubject(NSDate::dateWithTimeIntervalSinceReferenceDate(415713600)),
        "'ZUMI' Export Data Mar05,2014");
    NSLocale::setCurrentLocale(NSLocale("ko_KR"));
    EXPECT_EQ(SettingViewControllerTestAccess::exportSubject(NSDate::dateWithTimeIntervalSinceReferenceDate(415713600)),
        "'ZUMI' Export Data Mar05,2014");
    // Restores the default locale so later tests are not affected.
    NSLocale::resetCurrentLocale();

    tapRow(table, 4, 0);
    auto composer = std::dynamic_pointer_cast<MFMailComposeViewController>(navigation()->presentedViewController());
    ASSERT_TRUE(composer) << driver.dumpViewTree();
    // rfind at position 0 is a prefix check: the subject starts with the fixed text, followed by
    // the current date.
    EXPECT_EQ(composer->message().subject.value_or("").rfind("'ZUMI' Export Data ", 0), 0u);
    // The mail body must be exactly the main screen's export text.
    EXPECT_EQ(composer->message().body, mainScreen()->getExportData());
}

// With no account configured, the share row shows an error instead of a composer.
TEST_F(SettingsTest, TellYourFriendsWithoutAnAccountSaysSo)
{
    launchApplication();
    openSettings();
    tapRow(settingsScreen()->tableView(), 8, 0);
    EXPECT_TRUE(showsLabel("ERROR SIGNING IN"));
    EXPECT_TRUE(showsLabel("Please configure a Twitter account in Settings."));
}

// ---- Fonts and sizes ----------------------------------------------------------------

TEST_F(SettingsTest, ChosenSizeShowsOnTheSettingsRowAfterGoingBack)
{
    // Starting at 36 makes choosing row 5, which shows 30, a real change; row 11 is checked only
    // to show that it carries no checkmark after the choice.
    settings()->setFontSize(36);
    launchApplication();
    openSettings();
    auto table = settingsScreen()->tableView();
    tapRow(table, 2, 0);
    auto sizes = std::dynamic_pointer_cast<FontSizeViewController>(topPage());
    ASSERT_TRUE(sizes);
    tapRow(sizes->tableView(), 0, 5); // "30"
    EXPECT_EQ(settings()->fontSize(), 30);
    EXPECT_EQ(savedSettings()->fontSize(), 30);
    // Only the chosen row carries the checkmark.
    EXPECT_EQ(visibleCell(sizes->tableView(), 0, 5)->accessoryType(), UITableViewCellAccessoryType::Checkmark);
    EXPECT_EQ(visibleCell(sizes->tableView(), 0, 11)->accessoryType(), UITableViewCellAccessoryType::None);
    driver.tap(navigation()->navigationBar()->leftView());
    driver.advance(1);
    // After going back, the settings row's value label shows the new size.
    EXPECT_EQ(labelTexts(*visibleCell(table, 2, 0)).at(1), "30");
}

// Under a Korean locale, picking the Korean font sets that font's own size of 29 in place of 36;
// picking an English font afterwards changes the name but keeps 29.
TEST_F(SettingsTest, KoreanFontBringsItsSizeAndAnEnglishFontKeepsIt)
{
    NSLocale::setCurrentLocale(NSLocale("ko_KR"));
    // Resets what Util remembers about task fonts, so nothing carried over from an earlier test
    // under another locale affects the choice.
    Util::resetTaskFontMemos();
    settings()->setFontSize(36);
    launchApplication();
    openSettings();
    tapRow(settingsScreen()->tableView(), 2, 1);
    auto fonts = std::dynamic_pointer_cast<FontStyleViewController>(topPage());
    ASSERT_TRUE(fonts);
    // Finds a row by its display name; on a miss it records a failure and returns row 0, so the
    // test carries on.
    auto rowNamed = [&](const std::string& name) {
        for (size_t i = 0; i < fonts->fonts().size(); ++i)
            if (fonts->fonts()[i].name == name)
                return long(i);
        ADD_FAILURE() << "no row " << name;
        return 0L;
    };
    tapRow(fonts->tableView(), 0, rowNamed("한나체"));
    EXPECT_EQ(settings()->fontName(), "BM-HANNAStd");
    EXPECT_EQ(settings()->fontSize(), 29);
    tapRow(fonts->tableView(), 0, rowNamed("Baskerville"));
    EXPECT_EQ(settings()->fontName(), "Baskerville");
    EXPECT_EQ(savedSettings()->fontSize(), 29);
}

// Two rows share the display name Times New Roman, so the screen must tell them apart by font name
// rather than by the shown text.
TEST_F(SettingsTest, TimesNewRomanRowsAreToldApartByTheirFonts)
{
    settings()->setFontName(std::string("NoSuchFont-Regular"));
    launchApplication();
    openSettings();
    auto table = settingsScreen()->tableView();
    // An unknown font: no style name, and no row checked.
    EXPECT_EQ(labelTexts(*visibleCell(table, 2, 1)).at(1), "");
    tapRow(table, 2, 1);
    auto fonts = std::dynamic_pointer_cast<FontStyleViewController>(topPage());
    ASSERT_TRUE(fonts);
    std::vector<long> times;
    for (size_t i = 0; i < fonts->fonts().size(); ++i)
        if (fonts->fonts()[i].name == "Times New Roman")
            times.push_back(long(i));
    // Exactly two rows have that name; the font names checked below show that one is the upright
    // face and the other the italic.
    ASSERT_EQ(times.size(), 2u);
    // Builds every row through the data source and collects the rows that carry a checkmark.
    auto checkedRows = [&] {
        std::vector<long> checked;
        for (long row = 0; row < long(fonts->fonts().size()); ++row)
            if (fonts->tableViewCellForRowAtIndexPath(fonts->tableView().get(), NSIndexPath::indexPathForRow(row, 0))
                    ->accessoryType()
                == UITableViewCellAccessoryType::Checkmark)
                checked.push_back(row);
        return checked;
    };
    EXPECT_TRUE(checkedRows().empty());
    // The second Times row maps to the italic face, and only that row ends up checked.
    tapRow(fonts->tableView(), 0, times[1]);
    EXPECT_EQ(settings()->fontName(), "TimesNewRomanPS-ItalicMT");
    EXPECT_EQ(checkedRows(), std::vector<long> { times[1] });
    tapRow(fonts->tableView(), 0, times[0]);
    EXPECT_EQ(settings()->fontName(), "TimesNewRomanPSMT");
    EXPECT_EQ(checkedRows(), std::vector<long> { times[0] });
}

} // namespace
