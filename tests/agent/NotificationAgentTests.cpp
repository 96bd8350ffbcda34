/*
 * Tests the desktop notification agent against a real application run. The application, driven
 * through the test host, keeps its schedule file in the home's notification folder, and the agent,
 * spawned as a separate program with the same home, reads it and sends notifications and badge
 * counts over a private session bus to a recording server. Most tests run the agent once per
 * moment with --now, so the test sets its clock. Two leave it running on the real clock to watch
 * it deliver, hand over a clicked reminder, hold a badge and exit. The rest check which hand-over
 * files and launch arguments are refused.
 */
#include "support/PrivateSessionBus.h"
#include "support/TemporaryHome.h"
#include "tests/agent/RecordingNotificationServer.h"
#include "tests/app/AppDelegateTestsSupport.h"

#include "Classes/MainScreen/ReminderAlertViewController.h"
#include "Platform/Host/DesktopHost.h"
#include "Platform/NotificationSchedule/LocalNotificationSchedule.h"
#include "Platform/UIKit/UILocalNotification.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <signal.h>
#include <sys/wait.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Outcome of one synchronous agent run: status stays -1 when the spawn failed or the agent did not
// exit normally, and errors holds its standard error for the failure messages.
struct AgentRun {
    int status = -1;
    std::string errors;
};

// Returns the whole file as text; a file that cannot be opened gives an empty string, since
// nothing is streamed.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The agent's --now takes seconds since 1970, so each test date is turned into that before it goes
// on a command line.
double unixTime(NSDate date) { return date.timeIntervalSince1970(); }

// True when any child controller of the main screen is a reminder alert, found by its dynamic
// type; this is how the tests see a delivery inside the window.
bool showsReminderAlert(const ZUMIViewController& mainScreen)
{
    for (auto& child : mainScreen.childViewControllers())
        if (std::dynamic_pointer_cast<ReminderAlertViewController>(child))
            return true;
    return false;
}

// The agent and the application meet in the application's home folder, on
// the test's own session bus, with a notification service that records
// what it is sent.
class NotificationAgentTest : public AppDelegateTest {
public:
    // The bus must be up before the recording server can claim the notification service's name on
    // it.
    void SetUp() override
    {
        AppDelegateTest::SetUp();
        ASSERT_FALSE(bus.address().empty()) << bus.error();
        server = std::make_unique<RecordingNotificationServer>(bus.address());
        ASSERT_TRUE(server->isRunning()) << "the recording server did not get the notification service's name";
        // Derived from the driver's home, which the agent is also given with --home, so the tests
        // read the same schedule file the application and the agent use.
        folder = LocalNotificationScheduleFile::folderForHome(driver.homeFolder());
    }
    void TearDown() override
    {
        // Teardown runs in the reverse order of SetUp: the server goes before the base fixture.
        server.reset();
        AppDelegateTest::TearDown();
    }

    std::vector<std::string> agentArguments(std::vector<std::string> extra) const
    {
        // Every agent command line starts with the ZUMI_AGENT program path and the driver's home;
        // callers append their own options.
        std::vector<std::string> argv { ZUMI_AGENT, "--home", driver.homeFolder() };
        argv.insert(argv.end(), extra.begin(), extra.end());
        return argv;
    }

    // The agent on the real clock, left running; 0 when it did not start.
    GPid startAgent(std::vector<std::string> extra) const
    {
        auto arguments = agentArguments(std::move(extra));
        // GLib's spawn calls want a null-terminated char* array; the pointers borrow from
        // arguments, which outlives the spawn call.
        std::vector<gchar*> argv;
        for (auto& a : arguments)
            argv.push_back(const_cast<gchar*>(a.c_str()));
        argv.push_back(nullptr);
        GPid agent = 0;
        // With DO_NOT_REAP_CHILD the caller must collect the child with waitpid and then
        // g_spawn_close_pid; a successful spawn gives a nonzero pid.
        if (!g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &agent, nullptr))
            return 0;
        return agent;
    }

    // One pass of the agent at a moment of the test's clock.
    AgentRun runAgentAt(NSDate now) const
    {
        // std::to_string writes the double with six decimals, so 600.5 goes out as 600.500000.
        auto arguments = agentArguments({ "--now", std::to_string(unixTime(now)) });
        std::vector<gchar*> argv;
        for (auto& a : arguments)
            argv.push_back(const_cast<gchar*>(a.c_str()));
        argv.push_back(nullptr);
        AgentRun run;
        gchar* errors = nullptr;
        gint status = 0;
        GError* error = nullptr;
        // Standard output is discarded and standard error captured, so tests can search it for
        // words such as active and damaged.
        if (!g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_STDOUT_TO_DEV_NULL, nullptr, nullptr, nullptr, &errors,
                &status, &error)) {
            // A failed spawn returns with status still -1, so the caller's status checks fail as
            // well.
            ADD_FAILURE() << error->message;
            g_error_free(error);
            return run;
        }
        run.errors = errors ? errors : "";
        g_free(errors);
        // An agent ended by a signal also reports -1, never an exit code.
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return run;
    }

    LocalNotificationSchedule schedule() const
    {
        auto read = LocalNotificationScheduleFile(folder).read();
        // The streamed message is only evaluated when the expectation fails, so damage is
        // dereferenced only when it is set.
        EXPECT_FALSE(read.damage) << *read.damage;
        return read.schedule;
    }

    // A task with a reminder in the store, launched, then the window closed.
    void closeWithReminder(const std::string& guid, const std::string& content, double inSeconds, std::int64_t repeat)
    {
        settingsOfAnEarlierRun();
        // The badge is turned on so the closed window leaves a count for the agent as well as the
        // reminder.
        settings()->setEnableBadge(true);
        settings()->save();
        addTask("TodayTask", guid, [&](NSManagedObject& t) {
            t.setValue("content", content);
            t.setValue("reminder", true);
            // The reminder time counts from this call, which is why tests take their start just
            // before calling.
            t.setValue("remindertime", NSDate::date().dateByAddingTimeInterval(inSeconds));
            // Seconds between deliveries, 0 for a one-shot; the repeating test passes 86400 for a
            // daily reminder.
            t.setValue("reminderrepeat", repeat);
        });
        // Set before launch, so the schedule the application keeps lands in the folder the tests
        // and the agent read.
        driver.host().application().keepScheduledLocalNotificationsInFolder(folder);
        launch();
        // Terminating closes the window; settle lets the closing work, the schedule write and the
        // agent start among it, finish before the caller looks.
        driver.host().terminate();
        driver.settle();
    }

    PrivateSessionBus bus;
    std::unique_ptr<RecordingNotificationServer> server;
    std::string folder;
};

TEST_F(NotificationAgentTest, AReminderOfAClosedWindowReachesTheDesktopOnce)
{
    const NSDate start = NSDate::date();
    closeWithReminder("water", "Water the plants & <herbs>", 600, 0);
    EXPECT_EQ(driver.host().notificationAgentStarts(), 1u) << "closing the window starts the agent";
    ASSERT_EQ(schedule().notifications.size(), 1u);

    auto early = runAgentAt(start.dateByAddingTimeInterval(599));
    EXPECT_EQ(early.status, 0) << early.errors;
    EXPECT_TRUE(server->received().empty()) << "nothing is due a second early";

    auto due = runAgentAt(start.dateByAddingTimeInterval(600));
    EXPECT_EQ(due.status, 0) << due.errors;
    auto received = server->received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].appName, "ZUMI");
    EXPECT_EQ(received[0].appIcon, "zumi");
    EXPECT_EQ(received[0].summary, "ZUMI");
    EXPECT_EQ(received[0].body, "Water the plants &amp; &lt;herbs&gt;") << "the service reads markup; the task is text";
    // Actions come in pairs of key and label: default is the key a click on the notification
    // itself invokes, View Task its label.
    EXPECT_EQ(received[0].actions, (std::vector<std::string> { "default", "View Task" }));
    EXPECT_EQ(received[0].hints["desktop-entry"], "zumi");
    EXPECT_EQ(received[0].hints["sound-name"], "message-new-instant") << "the default sound";
    EXPECT_FALSE(received[0].hints.count("sound-file"));

    // The one Today task is the badge, on the launcher too.
    ASSERT_TRUE(server->waitForBadges(1, 2s));
    auto badge = server->badges().back();
    EXPECT_EQ(badge.appURI, "application://zumi.desktop");
    EXPECT_EQ(badge.count, 1);
    EXPECT_TRUE(badge.visible);

    EXPECT_TRUE(schedule().notifications.empty()) << "a delivered one-shot reminder leaves the schedule";
    // A further run after delivery, at 700 seconds, proves the emptied schedule sends nothing
    // again.
    runAgentAt(start.dateByAddingTimeInterval(700));
    EXPECT_EQ(server->received().size(), 1u) << "delivered once";
}

TEST_F(NotificationAgentTest, ARepeatingReminderIsDeliveredAgainAtItsNextDate)
{
    const NSDate start = NSDate::date();
    closeWithReminder("stretch", "Stretch", 600, 86400);
    runAgentAt(start.dateByAddingTimeInterval(600));
    EXPECT_EQ(server->received().size(), 1u);
    ASSERT_EQ(schedule().notifications.size(), 1u);
    // Delivery moves the daily reminder's next date one repeat on: 600 becomes 86400 + 600.
    EXPECT_EQ(schedule().notifications[0].next, start.dateByAddingTimeInterval(86400 + 600));

    runAgentAt(start.dateByAddingTimeInterval(7200));
    EXPECT_EQ(server->received().size(), 1u) << "not again the same day";
    // A day later, and once only for the days the machine was off after that.
    runAgentAt(start.dateByAddingTimeInterval(86400 + 600));
    // After the day-one delivery next is 2 × 86400 + 600; by 5 × 86400 + 700 the dates of days two
    // to five have all passed, one notification stands for them all, and next jumps to the first
    // date still ahead, 6 × 86400 + 600.
    runAgentAt(start.dateByAddingTimeInterval(5 * 86400 + 700));
    auto received = server->received();
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[2].body, "Stretch");
    EXPECT_EQ(schedule().notifications[0].next, start.dateByAddingTimeInterval(6 * 86400 + 600));
}

TEST_F(NotificationAgentTest, WhileTheApplicationIsActiveItDeliversInItsWindow)
{
    const NSDate start = NSDate::date();
    settingsOfAnEarlierRun();
    addTask("TodayTask", "call", [&](NSManagedObject& t) {
        t.setValue("reminder", true);
        t.setValue("remindertime", start.dateByAddingTimeInterval(60));
    });
    driver.host().application().keepScheduledLocalNotificationsInFolder(folder);
    launch();
    driver.settle();
    ASSERT_EQ(schedule().notifications.size(), 1u) << "the schedule is on disk while the window is active";

    auto run = runAgentAt(start.dateByAddingTimeInterval(60));
    EXPECT_EQ(run.status, 0);
    // The agent reports on standard error that the application is active, exits 0 and sends
    // nothing.
    EXPECT_NE(run.errors.find("active"), std::string::npos) << run.errors;
    EXPECT_TRUE(server->received().empty());
    ASSERT_EQ(schedule().notifications.size(), 1u) << "the agent leaves it to the application";

    // Moves the test's clock 61 seconds, one past the reminder, so the application's own timer
    // shows the alert in the window and takes the entry off the schedule.
    driver.advance(61);
    EXPECT_TRUE(showsReminderAlert(*mainScreen())) << "delivered in the window";
    EXPECT_TRUE(schedule().notifications.empty());
    EXPECT_TRUE(server->received().empty());
}

TEST_F(NotificationAgentTest, ADamagedScheduleIsReportedAndReplaced)
{
    // Four kinds of damage: text that is not JSON, an unknown version, an unknown time zone name,
    // and a userInfo type given as a number where the reminder uses a string.
    const char* damaged[] = {
        "{ this is not JSON",
        R"({"version": 7, "scheduled": []})",
        R"({"version": 1, "scheduled": [{"next": 0, "notification": {"fireDate": 0, "timeZone": "Mars/Olympus"}}]})",
        R"({"version": 1, "scheduled": [{"next": 0, "notification": {"fireDate": 0, "userInfo": {"type": 3}}}]})",
    };
    for (const char* text : damaged) {
        SCOPED_TRACE(text);
        // A fresh home may not have the folder yet; create_directories does nothing when it
        // exists.
        fs::create_directories(folder);
        // The temporary stream is closed at the end of the statement, so the text is on disk
        // before the agent runs.
        std::ofstream(LocalNotificationScheduleFile(folder).path()) << text;
        auto run = runAgentAt(NSDate::date());
        EXPECT_EQ(run.status, 0) << run.errors;
        EXPECT_NE(run.errors.find("damaged"), std::string::npos) << run.errors;
        auto read = LocalNotificationScheduleFile(folder).read();
        EXPECT_FALSE(read.damage) << "replaced by an empty schedule";
        EXPECT_TRUE(read.schedule.notifications.empty());
        // The kept copy holds exactly this pass's text, so each pass's damaged file replaces the
        // one before it.
        EXPECT_EQ(readFile(LocalNotificationScheduleFile(folder).path() + ".damaged"), text) << "kept aside";
    }
    EXPECT_TRUE(server->received().empty());
}

// The one run on the real clock: the agent waits for the reminder, the user
// clicks it, and the application starts on it.
TEST_F(NotificationAgentTest, OpeningADeliveredReminderStartsTheApplicationOnIt)
{
    settingsOfAnEarlierRun();
    addTask("TodayTask", "mina", [](NSManagedObject& t) { t.setValue("content", "Reply to Mina"); });
    auto reminder = std::make_shared<UILocalNotification>();
    reminder->setFireDate(NSDate::date());
    reminder->setAlertBody(std::string("Reply to Mina"));
    reminder->setAlertAction(std::string("View Task"));
    // taskguid ties the notification to the task added above; type marks it as a reminder.
    reminder->setUserInfo(UILocalNotificationUserInfo { { "taskguid", "mina" }, { "type", "Reminder" } });
    // The agent here runs on the real clock, not the driver's, so the fire time comes from
    // system_clock, half a second ahead.
    auto realNow = NSDate::dateWithTimeIntervalSince1970(
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count());
    // One entry, the reminder's fields with its next date, and a badge count of 0, so only the
    // reminder keeps the agent busy.
    LocalNotificationScheduleFile(folder).write({ { { reminder->fields(), realNow.dateByAddingTimeInterval(0.5) } }, 0 });

    // A stand-in for the application that notes how it was started.
    const fs::path fakeApp = fs::path(driver.homeFolder()) / "fake-zumi";
    const fs::path started = fs::path(driver.homeFolder()) / "started";
    // The script writes its arguments one per line to a .part file and then renames it, so the
    // test never reads a half-written list; a streamed path comes out quoted, so a home with
    // spaces still works.
    std::ofstream(fakeApp) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > " << started << ".part\nmv " << started << ".part "
                           << started << "\n";
    // owner_all replaces the permissions with read, write and execute for the owner only, which
    // makes the script runnable.
    fs::permissions(fakeApp, fs::perms::owner_all);

    GPid agent = startAgent({ "--app", fakeApp.string() });
    ASSERT_TRUE(agent);

    // Up to five seconds for a reminder due half a second after it was written.
    ASSERT_TRUE(server->waitForNotifications(1, 5s)) << "the agent delivers on time";
    // Invoking default is what a click on the notification sends; the agent then starts the
    // program given with --app.
    server->invokeAction(server->received()[0].id, "default");
    // The same deadline also bounds the wait for the agent's exit below, five seconds past it.
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!fs::exists(started) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    std::vector<std::string> lines;
    std::istringstream startedWith(readFile(started));
    for (std::string line; std::getline(startedWith, line);)
        lines.push_back(line);
    // Four lines: --home, the home, --notification-file and the hand-over file's name.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "--home");
    EXPECT_EQ(lines[1], driver.homeFolder());
    EXPECT_EQ(lines[2], "--notification-file");
    // Any local user reads a command line: the reminder's text is not on it,
    // but in an owner-only file of the home that it names.
    for (const auto& line : lines) {
        EXPECT_EQ(line.find("Mina"), std::string::npos) << line;
        EXPECT_EQ(line.find("taskguid"), std::string::npos) << line;
    }
    // The name is taken relative to the notification folder, not the home.
    const fs::path handedOver = fs::path(folder) / lines[3];
    ASSERT_TRUE(fs::is_regular_file(handedOver)) << handedOver;
    // Masked with perms::all so only permission bits are compared: any bit beyond owner read and
    // write fails.
    EXPECT_EQ(fs::status(handedOver).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    // Nothing left to deliver or to open: the agent leaves.
    int status = -1;
    // The agent is polled, not waited on, so one that hangs fails the test in bounded time; when
    // the loop ends without an exit, status keeps -1, which WIFEXITED does not take for an exit,
    // and the agent is killed.
    while (::waitpid(agent, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < deadline + 5s)
        std::this_thread::sleep_for(20ms);
    if (!WIFEXITED(status)) {
        ::kill(agent, SIGTERM);
        ::waitpid(agent, &status, 0);
        ADD_FAILURE() << "the agent stayed with nothing to do";
    }
    g_spawn_close_pid(agent);

    // The application, started so, opens on the reminder, and the file goes.
    const char* zumi[] = { "zumi", lines[2].c_str(), lines[3].c_str() };
    NSError error;
    // The hand-over option is parsed as the application parses its own command line, with zumi as
    // the program name.
    auto options = parseDesktopArguments(3, zumi, &error);
    ASSERT_TRUE(options && options->notificationFile) << error.description;
    // take reads the file and removes it, which the next check confirms.
    auto payload = OpenedLocalNotification::take(folder, *options->notificationFile, &error);
    ASSERT_TRUE(payload) << error.description;
    EXPECT_FALSE(fs::exists(handedOver));
    auto notification = DesktopHost::launchNotification(*payload);
    ASSERT_TRUE(notification);
    EXPECT_EQ(notification->userInfoValue("taskguid"), std::string("mina"));
    // Starting with the rebuilt notification under the local notification key is how the
    // application opens on a clicked reminder; advancing two seconds lets the alert appear.
    launch({ { UIApplicationLaunchOptionsLocalNotificationKey, notification } });
    driver.advance(2);
    EXPECT_TRUE(showsReminderAlert(*mainScreen()));
    EXPECT_TRUE(showsLabel("Reply to Mina"));
}

// Only a file of the agent's making is read (and removed): no other name,
// no file another user could have put there or could read.
TEST(OpenedNotificationFile, OnlyAPrivateFileOfTheAgentsFormIsTaken)
{
    TemporaryHome home;
    const std::string folder = LocalNotificationScheduleFile::folderForHome(home.path());
    NSError error;
    // write picks the name inside folder; that name is what take accepts.
    auto name = OpenedLocalNotification::write(folder, "{}", &error);
    ASSERT_TRUE(name) << error.description;
    // Group read makes the file no longer owner-only, which take must refuse and leave in place.
    fs::permissions(fs::path(folder) / *name, fs::perms::group_read, fs::perm_options::add);
    EXPECT_FALSE(OpenedLocalNotification::take(folder, *name, &error)) << "a file open to others";
    EXPECT_TRUE(fs::exists(fs::path(folder) / *name)) << "left where it is";

    std::ofstream(fs::path(home.path()) / "secret.json") << "{}";
    // A symbolic link inside the folder to a file outside it.
    fs::create_symlink(fs::path(home.path()) / "secret.json", fs::path(folder) / "opened-link00.json");
    // Refused names: a path climbing out of the folder, the schedule's own name, the symbolic
    // link, and a name that starts like a hand-over file but holds ../.
    for (std::string refused : { std::string("../../secret.json"), std::string("schedule.json"),
             std::string("opened-link00.json"), std::string("opened-../x.json") }) {
        error = {};
        EXPECT_FALSE(OpenedLocalNotification::take(folder, refused, &error)) << refused;
        EXPECT_FALSE(error.description.empty()) << refused;
    }
    // No refusal may remove the file outside the folder.
    EXPECT_TRUE(fs::exists(fs::path(home.path()) / "secret.json"));
}

// A launcher drops a count whose sender left the bus: with the window closed
// on three tasks for today, the agent stays to hold the count (sending it
// again to a launcher that starts), and leaves once the count is zero.
TEST_F(NotificationAgentTest, TheAgentHoldsTheBadgeWhileTheCountIsAboveZero)
{
    settingsOfAnEarlierRun();
    settings()->setEnableBadge(true);
    settings()->save();
    for (const char* guid : { "bread", "bills", "bike" })
        addTask("TodayTask", guid);
    driver.host().application().keepScheduledLocalNotificationsInFolder(folder);
    launch();
    driver.host().terminate();
    driver.settle();
    // Three Today tasks with the badge on give the closed window's schedule a count of 3.
    ASSERT_EQ(schedule().badge, 3);
    ASSERT_TRUE(schedule().notifications.empty()) << "nothing to deliver: only the badge keeps the agent";

    GPid agent = startAgent({});
    ASSERT_TRUE(agent);
    // Polls waitpid every 20 ms until the deadline and fills status on an exit; the do-while
    // checks at least once even for a zero duration.
    auto exited = [agent](std::chrono::milliseconds within, int& status) {
        auto deadline = std::chrono::steady_clock::now() + within;
        do {
            if (::waitpid(agent, &status, WNOHANG) == agent)
                return true;
            std::this_thread::sleep_for(20ms);
        } while (std::chrono::steady_clock::now() < deadline);
        return false;
    };

    ASSERT_TRUE(server->waitForBadges(1, 5s));
    const auto held = server->badges().back();
    EXPECT_EQ(held.appURI, "application://zumi.desktop");
    EXPECT_EQ(held.count, 3);
    EXPECT_TRUE(held.visible);
    int status = -1;
    // Three hundred milliseconds without an exit counts as the agent staying.
    EXPECT_FALSE(exited(300ms, status)) << "the agent left the count behind";

    // The launcher restarts: it hears the count again, from the same sender.
    ASSERT_TRUE(server->setLauncherRunning(true));
    ASSERT_TRUE(server->waitForBadges(2, 5s)) << "the count was not sent again";
    EXPECT_EQ(server->badges().back().count, 3);
    // The same sender means the count came from the running agent, not from a new connection.
    EXPECT_EQ(server->badges().back().sender, held.sender);

    // The count reaches zero (or the badge is turned off, which the
    // application writes as zero): the agent clears it and leaves.
    auto cleared = schedule();
    // The schedule is rewritten while the agent runs, so the agent must notice the change, send a
    // count of 0 that is not visible, and exit.
    cleared.badge = 0;
    ASSERT_TRUE(LocalNotificationScheduleFile(folder).write(cleared, nullptr));
    ASSERT_TRUE(server->waitForBadges(3, 5s));
    EXPECT_EQ(server->badges().back().count, 0);
    EXPECT_FALSE(server->badges().back().visible);
    if (!exited(5s, status)) {
        ::kill(agent, SIGTERM);
        ::waitpid(agent, &status, 0);
        ADD_FAILURE() << "the agent stayed with a count of zero";
    }
    // Whether it left alone or was killed, the agent must have exited with status 0; a SIGTERM
    // ending fails here too.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    g_spawn_close_pid(agent);
}

TEST(NotificationLaunchArgument, OnlyANotificationIsTaken)
{
    // Refused: empty text, text that is not JSON, a JSON array, an object without fireDate, a
    // userInfo given as an array, and a fireDate as large as 1e300.
    const char* refused[] = { "", "not json", "[1, 2]", R"({"alertBody": "no fire date"})",
        R"({"fireDate": 0, "userInfo": ["taskguid"]})", R"({"fireDate": 1e300})" };
    for (const char* text : refused) {
        NSError error;
        EXPECT_FALSE(UILocalNotification::notificationWithLaunchArgument(text, &error)) << text;
        // Every refusal must also say why in error.description.
        EXPECT_FALSE(error.description.empty()) << text;
    }
}

} // namespace
