/*
 * Checks how the application delegate answers URL opens, moves to the background, termination,
 * session state changes and an uncaught exception. It drives a simulated host, then reads back the
 * store file, the settings file, the scheduled warnings, the background task count and the
 * analytics log. Each test writes settings as an earlier run left them and launches before sending
 * host events. Settings writes are counted from kernel file events on the Documents folder, so the
 * delegate needs no test hook.
 */
#include "AppDelegateTestsSupport.h"

#include "Platform/CoreData/NSFetchRequest.h"
#include "Platform/Foundation/NSPathUtilities.h"
#include "Platform/Foundation/NSURLComponents.h"
#include "Platform/Foundation/PrivateFile.h"
#include "support/AppTestAccess.h"
#include "support/UIKitTestAccess.h"

#include <stdexcept>
#include <thread>

#include <sys/inotify.h>
#include <unistd.h>

namespace {

using AppEventsTest = AppDelegateTest;

TEST_F(AppEventsTest, OwnSchemeURLsAreRefusedAndTheCloudLoginStartsThePendingBackup)
{
    settingsOfAnEarlierRun();
    launch();
    auto cloud = std::make_shared<DBSession>("zumilocalapp01", "zumilocalsecret01", "sandbox");
    DBSession::setSharedSession(cloud);
    auto application = UIApplication::sharedApplication().get();
    // The browser's answer to a login the session has just opened.
    auto answer = [&](const std::string& query) {
        cloud->linkFromController(nullptr);
        auto page = NSURLComponents::componentsWithString(driver.host().openedURLs().back());
        auto state = NSURLComponents::valueForItem(page->queryItems(), "state").value_or("");
        return "db-zumilocalapp01://1/connect?" + query + "&state=" + state;
    };

    struct Case {
        const char* query;
        const char* url;
        bool backupOpen;
        bool handled;
        bool linked;
        int performed;
    };
    // Each case starts unlinked, with a fresh backup screen. Only a code answer links, and a
    // backup screen open at that moment runs its backup once. An error answer is handled without
    // linking, and other schemes are refused.
    for (const Case& c : {
             Case { nullptr, "zumi://task/1", false, false, false, 0 },
             Case { nullptr, "zumitodo:open", false, false, false, 0 },
             Case { nullptr, "https://example.com/", false, false, false, 0 },
             Case { "error=access_denied", nullptr, true, true, false, 0 },
             Case { "code=c1", nullptr, false, true, true, 0 },
             Case { "code=c2", nullptr, true, true, true, 1 },
         }) {
        std::string url = c.url ? c.url : answer(c.query);
        SCOPED_TRACE(url);
        cloud->unlinkAll();
        auto backup = std::make_shared<FakeBackupScreen>();
        if (c.backupOpen) {
            mainScreen()->presentViewController(backup, false, nullptr);
            driver.settle();
        }
        EXPECT_EQ(delegate->applicationOpenURL(application, url, "com.example.browser"), c.handled);
        EXPECT_EQ(cloud->isLinked(), c.linked);
        EXPECT_EQ(backup->performed, c.performed);
        if (c.backupOpen) {
            mainScreen()->dismissViewControllerAnimated(false, nullptr);
            driver.settle();
        }
    }
    // Not even a login of the cloud's own that begins with the app's scheme
    // reaches it.
    cloud->unlinkAll();
    // Prefixing the app's scheme to a valid callback gets it refused and leaves the session
    // unlinked.
    EXPECT_FALSE(delegate->applicationOpenURL(application, "zumi" + answer("code=c3"), ""));
    EXPECT_FALSE(cloud->isLinked());
}

TEST_F(AppEventsTest, TheBackgroundSavesTheStoreAndHoldsOneTaskOnlyWhileTheBackupScreenIsOpen)
{
    settingsOfAnEarlierRun();
    launch();
    auto application = UIApplication::sharedApplication();
    // An unsaved change reaches the file.
    auto task = mainScreen()->managedObjectContext()->insertNewObjectForEntityForName("TodayTask");
    task->setValue("guid", "unsaved");
    driver.host().enterBackground();
    // With no backup screen open, the delegate starts no background task.
    EXPECT_EQ(UIApplicationTestAccess::backgroundTaskCount(*application), 0u);
    EXPECT_EQ(delegate->bgTask(), UIBackgroundTaskInvalid);
    auto reader = CoreObjectMgr::initWithPath(CoreObjectMgr::shareCoreObjectMgr()->path());
    ASSERT_TRUE(reader);
    EXPECT_TRUE(reader->entityWithGuid("unsaved", "Task"));
    driver.host().enterForeground();
    driver.host().becomeActive();

    // With the backup screen presented, entering the background starts one task and records its
    // identifier.
    mainScreen()->presentViewController(std::make_shared<FakeBackupScreen>(), false, nullptr);
    driver.settle();
    driver.host().enterBackground();
    const auto first = delegate->bgTask();
    EXPECT_NE(first, UIBackgroundTaskInvalid);
    // A second background event while the first task runs starts none.
    delegate->applicationDidEnterBackground(application.get());
    EXPECT_EQ(delegate->bgTask(), first);
    EXPECT_EQ(UIApplicationTestAccess::backgroundTaskCount(*application), 1u);
    driver.host().enterForeground();
    // Coming back to the foreground ends the task and resets the identifier.
    EXPECT_EQ(delegate->bgTask(), UIBackgroundTaskInvalid);
    EXPECT_EQ(UIApplicationTestAccess::backgroundTaskCount(*application), 0u);

    // Background time running out ends the task too.
    driver.host().becomeActive();
    driver.host().enterBackground();
    EXPECT_EQ(UIApplicationTestAccess::backgroundTaskCount(*application), 1u);
    // The end of background time ends the task and clears the identifier as well.
    UIApplicationTestAccess::expireBackgroundTasks(*application);
    EXPECT_EQ(delegate->bgTask(), UIBackgroundTaskInvalid);
    EXPECT_EQ(UIApplicationTestAccess::backgroundTaskCount(*application), 0u);
}

TEST_F(AppEventsTest, ClosingTheWindowSavesAndSchedulesAsLeavingTheApplicationDoes)
{
    settingsOfAnEarlierRun();
    // Warnings are turned on and saved, so the launch reads them enabled; nothing is scheduled
    // yet.
    settings()->setEnableAlert(true);
    settings()->save();
    launch();
    EXPECT_TRUE(scheduledTypes().empty());
    // A task that will warn before it expires, and a change not yet saved.
    addTask("TodayTask", "saved", [](NSManagedObject& t) { t.setValue("content", "warn me"); });
    auto task = mainScreen()->managedObjectContext()->insertNewObjectForEntityForName("TodayTask");
    task->setValue("guid", "unsaved");

    // Termination is expected to pass through the background state, which saves the store, and
    // through resigning, which schedules warnings for the Today task.
    driver.host().terminate();
    EXPECT_EQ(UIApplication::sharedApplication()->applicationState(), UIApplicationState::Background);
    auto reader = CoreObjectMgr::initWithPath(CoreObjectMgr::shareCoreObjectMgr()->path());
    ASSERT_TRUE(reader);
    EXPECT_TRUE(reader->entityWithGuid("unsaved", "Task")) << "the background step saved the store";
    EXPECT_EQ(scheduledTypes(), std::vector<std::string> { "Today" }) << "resigning scheduled the warnings";
}

// Counts the settings file's replacements in the Documents folder as the
// kernel reports them, without a hook in the code under test.
class SettingsWrites {
public:
    // Watches the Documents folder for files closed after writing or moved in. Non-blocking lets
    // count() drain the queue and return; a failed init leaves _fd negative and watching() false.
    SettingsWrites()
        : _fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        auto folders = NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true);
        if (_fd >= 0 && !folders.empty())
            ::inotify_add_watch(_fd, folders.front().c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
    }
    ~SettingsWrites()
    {
        if (_fd >= 0)
            ::close(_fd);
    }
    bool watching() const { return _fd >= 0; }
    int count()
    {
        // The buffer is aligned for inotify_event so the casts below land on aligned headers.
        alignas(inotify_event) char buffer[4096];
        ssize_t n;
        // Reads until the non-blocking descriptor has nothing left, counting events named after
        // the settings file. Each header is followed by len bytes of name, so a 16-byte header
        // with a 16-byte name puts the next event 32 bytes on.
        while ((n = ::read(_fd, buffer, sizeof buffer)) > 0) {
            for (char* at = buffer; at < buffer + n;) {
                auto* event = reinterpret_cast<inotify_event*>(at);
                if (event->len > 0 && std::string(event->name) == ConfigureInfo::kFileName)
                    ++_count;
                at += sizeof(inotify_event) + event->len;
            }
        }
        // The count accumulates over calls.
        return _count;
    }

private:
    int _fd;
    int _count = 0;
};

// Closing the window goes through resigning, the background and termination,
// and each step saves the settings: the file is written once, synced, when
// something changed, and not at all when nothing did.
class SettingsOnCloseTest : public AppDelegateTest {
protected:
    // How many times closing replaced the settings file after `change`.
    int writesOnClose(const std::function<void()>& change)
    {
        settingsOfAnEarlierRun();
        launch();
        driver.settle();
        // Created after launch and settle, so writes made while launching aren't counted.
        SettingsWrites writes;
        EXPECT_TRUE(writes.watching());
        change();
        driver.host().terminate();
        return writes.count();
    }
};

TEST_F(SettingsOnCloseTest, NothingChangedWritesNothing)
{
    EXPECT_EQ(writesOnClose([] {}), 0);
}

TEST_F(SettingsOnCloseTest, AChangeIsWrittenOnce)
{
    // One more than the current size guarantees a change, which is then read back from the file.
    const std::int32_t size = settings()->fontSize() + 1;
    EXPECT_EQ(writesOnClose([&] { settings()->setFontSize(size); }), 1);
    auto after = ConfigureInfo::appConfigureInfoWithPath(ConfigureInfo::kFileName);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->fontSize(), size);
}

TEST_F(AppEventsTest, SessionChangesArePostedAndErrorsShownByTheirCodesName)
{
    settingsOfAnEarlierRun();
    launch();
    int posted = 0;
    NSNotificationCenter::defaultCenter().addObserver(
        &posted, kSessionStateChangedNotification, nullptr, [&](const NSNotification&) { ++posted; });

    // Termination closes the session, which is a change like any other.
    auto session = FBSession::activeSession();
    ASSERT_TRUE(session);
    driver.host().terminate();
    EXPECT_EQ(session->state(), FBSessionState::Closed);
    EXPECT_EQ(posted, 1);

    // A simulated failed login posts again. After a second it shows an alert titled with the
    // code's name and the error's text, which OK then closes.
    ZUMIAppDelegateTestAccess::sessionStateChanged(*delegate, session, FBSessionState::ClosedLoginFailed,
        NSError { FacebookSDKDomain, FBErrorLoginFailedOrCancelled, "The login was cancelled." });
    driver.advance(1);
    EXPECT_EQ(posted, 2);
    EXPECT_TRUE(showsLabel("Error: FBErrorLoginFailedOrCancelled"));
    EXPECT_TRUE(showsLabel("The login was cancelled."));
    tapButton("OK");
    EXPECT_FALSE(showsLabel("Error: FBErrorLoginFailedOrCancelled"));
    NSNotificationCenter::defaultCenter().removeObserver(&posted);

    // Known codes map to their names; 14 and -1 are expected to give [Unknown].
    for (auto [code, name] : { std::pair<long, const char*> { 0, "FBErrorInvalid" }, { 5, "FBErrorHTTPError" },
             { 11, "FBErrorAppActivatedWhilePendingAppCall" }, { 13, "FBErrorMalformedURL" }, { 14, "[Unknown]" },
             { -1, "[Unknown]" } })
        EXPECT_EQ(ZUMIAppDelegateTestAccess::errorCodeName(code), name);
}

TEST_F(AppEventsTest, AnUncaughtExceptionIsReportedToTheAnalyticsAsACrash)
{
    settingsOfAnEarlierRun();
    launch();
    const std::string log = UsageAnalytics::logPath();
    // EXPECT_DEATH runs the statement in a child process, where the thread's uncaught exception
    // ends it. What the crash path wrote to the analytics log stays for the parent to read.
    EXPECT_DEATH(std::thread([] { throw std::runtime_error("lost"); }).join(), "");
    // Reads at most 1 MiB of the log, then looks for both event names and the exception's message.
    auto bytes = readPrivateFile(log, 1 << 20);
    ASSERT_TRUE(bytes);
    EXPECT_NE(bytes->find("\"Uncaught\""), std::string::npos) << *bytes;
    EXPECT_NE(bytes->find("\"Crash!\""), std::string::npos) << *bytes;
    EXPECT_NE(bytes->find("lost"), std::string::npos) << *bytes;
}

} // namespace
