/*
 * Tests local notification scheduling through the shared application. It covers computing the next
 * fire date for each repeat unit, firing due notifications as the test run loop's clock advances,
 * and routing them to the delegate while active and to the presenter otherwise. It also covers
 * listing and cancelling, and mirroring the schedule into a file guarded by a delivery lock. The
 * fixture installs recording delegate and presenter objects in SetUp, so each test reads what
 * fired from their vectors. File tests use a temporary home folder and play the agent's part by
 * holding the lock or rewriting the file directly.
 */
#include "UIKitTestSupport.h"

#include "Platform/Foundation/NSCalendar.h"
#include "Platform/NotificationSchedule/LocalNotificationSchedule.h"
#include "Platform/UIKit/UILocalNotification.h"
#include "support/TemporaryHome.h"

#include <filesystem>
#include <fstream>

#include <string>
#include <vector>

namespace {

// Builds an absolute date from wall-clock fields read in the Seoul zone, the zone the test clock's
// start is expressed in.
NSDate seoul(long y, long mo, long d, long h, long mi)
{
    NSDateComponents c;
    c.setYear(y);
    c.setMonth(mo);
    c.setDay(d);
    c.setHour(h);
    c.setMinute(mi);
    return NSCalendar(*NSTimeZone::timeZoneWithName("Asia/Seoul")).dateFromComponents(c);
}

// Builds a reminder shaped like those the app schedules. The guid in userInfo is how the tests
// identify it, and a repeat of 0 means it fires once.
std::shared_ptr<UILocalNotification> reminder(const std::string& guid, std::optional<NSDate> fireDate,
    unsigned long repeat = 0)
{
    auto n = std::make_shared<UILocalNotification>();
    n->setFireDate(fireDate);
    // Setting a zone makes the fire date a wall-clock time, as the zoned test below shows.
    n->setTimeZone(NSTimeZone::systemTimeZone());
    n->setRepeatInterval(repeat);
    n->setAlertBody("buy milk");
    n->setAlertAction("");
    n->setSoundName(std::string(UILocalNotificationDefaultSoundName));
    n->setUserInfo(UILocalNotificationUserInfo { { "taskguid", guid }, { "type", "Reminder" } });
    return n;
}

struct Delivery {
    std::string guid;
    double at;
};

class RecordingAppDelegate : public UIApplicationDelegate {
public:
    std::vector<Delivery> received;
    void applicationDidReceiveLocalNotification(UIApplication*, const std::shared_ptr<UILocalNotification>& n) override
    {
        // Records the run loop's clock at delivery, so tests can check exactly when each
        // notification fired.
        received.push_back({ n->userInfoValue("taskguid").value_or("?"), NSRunLoop::mainRunLoop().now() });
    }
};

class RecordingPresenter : public UILocalNotificationPresenter {
public:
    std::vector<std::shared_ptr<UILocalNotification>> shown;
    // Receives the notifications delivered while the app is not active.
    void presentLocalNotification(const std::shared_ptr<UILocalNotification>& n) override { shown.push_back(n); }
};

class LocalNotificationTest : public UIKitTest {
public:
    void SetUp() override
    {
        UIKitTest::SetUp();
        delegate = std::make_shared<RecordingAppDelegate>();
        presenter = std::make_shared<RecordingPresenter>();
        // The application object is shared across tests, so each test installs fresh recorders and
        // starts in the active state.
        app().setDelegate(delegate);
        app().setLocalNotificationPresenter(presenter);
        app().setApplicationState(UIApplicationState::Active);
    }
    static UIApplication& app() { return *UIApplication::sharedApplication(); }
    // Returns guids in the order scheduledLocalNotifications lists them, which the tests expect to
    // be by next fire date.
    std::vector<std::string> scheduledGuids() const
    {
        std::vector<std::string> guids;
        for (auto& n : app().scheduledLocalNotifications())
            guids.push_back(n->userInfoValue("taskguid").value_or("?"));
        return guids;
    }

    std::shared_ptr<RecordingAppDelegate> delegate;
    std::shared_ptr<RecordingPresenter> presenter;
};

TEST_F(LocalNotificationTest, NextFireDateByRepeatUnitInSeoul)
{
    NSDate now = NSDate::date(); // Monday 2025-06-02 09:00 in Seoul
    ASSERT_EQ(now, seoul(2025, 6, 2, 9, 0));
    struct {
        const char* what;
        NSDate fire;
        unsigned long repeat;
        NSDate expected;
    } cases[] = {
        { "once, ahead", seoul(2025, 6, 2, 10, 0), 0, seoul(2025, 6, 2, 10, 0) },
        { "once, passed: at once", seoul(2025, 6, 1, 8, 0), 0, now },
        { "hourly, passed", seoul(2025, 6, 1, 8, 30), NSCalendarUnitHour, seoul(2025, 6, 2, 9, 30) },
        { "daily, passed today", seoul(2025, 5, 20, 7, 15), NSCalendarUnitDay, seoul(2025, 6, 3, 7, 15) },
        { "daily, later today", seoul(2025, 5, 20, 21, 0), NSCalendarUnitDay, seoul(2025, 6, 2, 21, 0) },
        { "weekly on Wednesdays", seoul(2025, 5, 7, 8, 0), NSWeekCalendarUnit, seoul(2025, 6, 4, 8, 0) },
        { "weekly, later today", seoul(2025, 5, 26, 10, 0), NSWeekCalendarUnit, seoul(2025, 6, 2, 10, 0) },
        { "monthly from the 31st", seoul(2025, 1, 31, 20, 0), NSCalendarUnitMonth, seoul(2025, 6, 30, 20, 0) },
        { "monthly from a leap day", seoul(2024, 2, 29, 12, 0), NSCalendarUnitMonth, seoul(2025, 6, 29, 12, 0) },
        { "monthly, ahead", seoul(2025, 6, 2, 9, 30), NSCalendarUnitMonth, seoul(2025, 6, 2, 9, 30) },
    };
    // A daily reminder at 07:15 has already passed at 09:00, so it next fires at 07:15 the next
    // day; one at 21:00 is still ahead today. Monthly from the 31st lands on the 30th in a 30-day
    // month, clamped to the month's end. A once-only date in the past fires now.
    for (auto& c : cases) {
        auto n = reminder("t", c.fire, c.repeat);
        EXPECT_EQ(n->nextFireDateAfter(now), c.expected) << c.what;
    }
    // Without a fire date there is no next date at all.
    EXPECT_EQ(reminder("t", std::nullopt)->nextFireDateAfter(now), std::nullopt);
}

TEST_F(LocalNotificationTest, MonthlyRepeatKeepsTheMonthEndOnTheRunLoopClock)
{
    app().scheduleLocalNotification(reminder("month-end", seoul(2025, 1, 31, 20, 0), NSCalendarUnitMonth));
    // Advancing the loop clock fires each due occurrence in turn. Starting from the 31st, the
    // repeats land on each month's last day, 30 or 31, rather than staying on the 30th once a
    // short month has clamped them.
    loop().advanceTo(seoul(2025, 9, 1, 0, 0).timeIntervalSinceReferenceDate());
    std::vector<double> expected {
        seoul(2025, 6, 30, 20, 0).timeIntervalSinceReferenceDate(),
        seoul(2025, 7, 31, 20, 0).timeIntervalSinceReferenceDate(),
        seoul(2025, 8, 31, 20, 0).timeIntervalSinceReferenceDate(),
    };
    ASSERT_EQ(delegate->received.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_DOUBLE_EQ(delegate->received[i].at, expected[i]) << i;
    EXPECT_EQ(scheduledGuids(), std::vector<std::string> { "month-end" }) << "a repeating one stays scheduled";
}

TEST_F(LocalNotificationTest, DeliveredToTheDelegateWhileActiveAndToThePresenterOtherwise)
{
    app().scheduleLocalNotification(reminder("a", NSDate::dateWithTimeIntervalSinceNow(60)));
    auto today = reminder("b", NSDate::dateWithTimeIntervalSinceNow(120));
    today->setApplicationIconBadgeNumber(4);
    app().scheduleLocalNotification(today);

    // At 59 seconds the first is still a second early; the extra second makes it due.
    loop().advance(59);
    EXPECT_TRUE(delegate->received.empty());
    loop().advance(1);
    ASSERT_EQ(delegate->received.size(), 1u);
    EXPECT_EQ(delegate->received[0].guid, "a");
    EXPECT_EQ(scheduledGuids(), std::vector<std::string> { "b" });

    // From here deliveries go to the presenter, and the badge number carried by the notification
    // is applied to the app.
    app().setApplicationState(UIApplicationState::Background);
    loop().advance(60);
    EXPECT_EQ(delegate->received.size(), 1u);
    ASSERT_EQ(presenter->shown.size(), 1u);
    EXPECT_EQ(presenter->shown[0]->userInfoValue("taskguid"), "b");
    EXPECT_EQ(presenter->shown[0]->alertBody(), "buy milk");
    EXPECT_EQ(app().applicationIconBadgeNumber(), 4);
    // A one-shot notification leaves the schedule once delivered, whichever side received it.
    EXPECT_TRUE(scheduledGuids().empty());

    // Opening the shown notification hands it to the delegate.
    app().openLocalNotification(presenter->shown[0]);
    ASSERT_EQ(delegate->received.size(), 2u);
    EXPECT_EQ(delegate->received[1].guid, "b");

    // Presented at once: the presenter while not active.
    app().presentLocalNotificationNow(reminder("c", std::nullopt));
    ASSERT_EQ(presenter->shown.size(), 2u);
    EXPECT_EQ(presenter->shown[1]->userInfoValue("taskguid"), "c");
}

TEST_F(LocalNotificationTest, PassedOneShotFiresAtOnceAndIsNotKept)
{
    app().scheduleLocalNotification(reminder("late", NSDate::dateWithTimeIntervalSinceNow(-3600)));
    // The past-due reminder is stamped with the start time, so it fired at once without waiting
    // for the clock to move.
    loop().drain();
    ASSERT_EQ(delegate->received.size(), 1u);
    EXPECT_DOUBLE_EQ(delegate->received[0].at, kTestStartTime);
    EXPECT_TRUE(scheduledGuids().empty());
    // Without a fire date nothing is scheduled.
    app().scheduleLocalNotification(reminder("undated", std::nullopt));
    EXPECT_TRUE(scheduledGuids().empty());
}

TEST_F(LocalNotificationTest, ListedByFireDateAsCopiesAndCancelledByContent)
{
    auto late = reminder("late", NSDate::dateWithTimeIntervalSinceNow(300));
    app().scheduleLocalNotification(late);
    app().scheduleLocalNotification(reminder("soon", NSDate::dateWithTimeIntervalSinceNow(100)));
    app().scheduleLocalNotification(reminder("daily", seoul(2025, 6, 1, 9, 10), NSCalendarUnitDay));
    // The daily one next falls at 09:10 today, 600 seconds away, after the ones due in 100 and 300
    // seconds. The list is therefore ordered by next fire date, not by scheduling order.
    EXPECT_EQ(scheduledGuids(), (std::vector<std::string> { "soon", "late", "daily" }));

    // What was scheduled is a copy: changing the original changes nothing.
    late->setUserInfo(UILocalNotificationUserInfo { { "taskguid", "changed" } });
    EXPECT_EQ(scheduledGuids(), (std::vector<std::string> { "soon", "late", "daily" }));

    // Cancel the first whose guid matches, as the main screen does.
    for (auto& n : app().scheduledLocalNotifications())
        if (n->userInfoValue("taskguid") == "late") {
            // The notification passed here is one of the listed copies; cancelling it removes the
            // matching scheduled entry.
            app().cancelLocalNotification(n);
            break;
        }
    EXPECT_EQ(scheduledGuids(), (std::vector<std::string> { "soon", "daily" }));
    // A notification whose content matches nothing scheduled is ignored, leaving both in place.
    app().cancelLocalNotification(reminder("never scheduled", NSDate::dateWithTimeIntervalSinceNow(100)));
    EXPECT_EQ(scheduledGuids().size(), 2u);

    app().cancelAllLocalNotifications();
    EXPECT_TRUE(scheduledGuids().empty());
    // Two days cover the daily repeat too, so a cancelled repeat would have had its chance to
    // fire.
    loop().advance(2 * 86400);
    EXPECT_TRUE(delegate->received.empty()) << "cancelled ones never fire";
}

TEST_F(LocalNotificationTest, KeepsOnlyTheSixtyFourSoonest)
{
    // Scheduling 70 in reverse order, starting with the one due in 70 minutes, checks that the
    // limit drops the six due last, not the six scheduled first.
    for (int i = 70; i >= 1; --i)
        app().scheduleLocalNotification(reminder(std::to_string(i), NSDate::dateWithTimeIntervalSinceNow(i * 60)));
    auto guids = scheduledGuids();
    ASSERT_EQ(guids.size(), 64u);
    EXPECT_EQ(guids.front(), "1");
    EXPECT_EQ(guids.back(), "64");
}

TEST_F(LocalNotificationTest, ZonedFireDateIsAWallClockTimeOnTheDevicesClock)
{
    // 08:00 in New York, scheduled as a wall-clock time, fires at 08:00 on
    // the device's (Seoul) clock.
    NSDateComponents c;
    c.setYear(2025);
    c.setMonth(6);
    c.setDay(3);
    c.setHour(8);
    auto newYork = *NSTimeZone::timeZoneWithName("America/New_York");
    auto n = reminder("zoned", NSCalendar(newYork).dateFromComponents(c));
    n->setTimeZone(newYork);
    // Read in New York's zone, the fields give 08:00, and it fires at 08:00 on the device's Seoul
    // clock.
    EXPECT_EQ(n->nextFireDateAfter(NSDate::date()), seoul(2025, 6, 3, 8, 0));
    n->setTimeZone(std::nullopt);
    // Without a zone the date stays the absolute instant, which is 21:00 in Seoul because Seoul is
    // 13 hours ahead of New York in June.
    EXPECT_EQ(n->nextFireDateAfter(NSDate::date()), seoul(2025, 6, 3, 21, 0)) << "absolute without a zone";
}

} // namespace

// With a schedule file (the desktop), the file is what is scheduled: the
// application fires notifications only while it holds the delivery, and the
// notification agent delivers otherwise.
TEST_F(LocalNotificationTest, AScheduleFileHoldsWhatIsScheduledAndTheDeliveryChangesHands)
{
    // TemporaryHome gives this test its own home folder for the schedule file and its lock.
    TemporaryHome home;
    const std::string folder = LocalNotificationScheduleFile::folderForHome(home.path());
    LocalNotificationScheduleFile file(folder);
    // Reads the file, requires it to be undamaged and returns the guids in their stored order.
    auto saved = [&] {
        auto read = file.read();
        EXPECT_FALSE(read.damage);
        std::vector<std::string> guids;
        for (auto& entry : read.schedule.notifications)
            guids.push_back(entry.fields.userInfo->at("taskguid"));
        return guids;
    };
    app().keepScheduledLocalNotificationsInFolder(folder);
    // Taking the delivery acquires the lock, so this window fires due notifications itself.
    app().takeLocalNotificationDelivery();
    EXPECT_TRUE(LocalNotificationLock::isHeld(folder, LocalNotificationLock::kDelivery));

    app().scheduleLocalNotification(reminder("a", NSDate::dateWithTimeIntervalSinceNow(60)));
    app().scheduleLocalNotification(reminder("daily", NSDate::dateWithTimeIntervalSinceNow(120), NSCalendarUnitDay));
    loop().drain();
    EXPECT_EQ(saved(), (std::vector<std::string> { "a", "daily" })) << "written at the end of the turn";
    loop().advance(60);
    EXPECT_EQ(delegate->received.size(), 1u);
    EXPECT_EQ(saved(), std::vector<std::string> { "daily" }) << "delivered here: gone from the file";

    app().setApplicationIconBadgeNumber(3);
    // Handing off releases the lock and stores the badge in the file, so the agent can deliver and
    // badge while the app is in the background.
    EXPECT_TRUE(app().handOffLocalNotificationDelivery());
    EXPECT_FALSE(LocalNotificationLock::isHeld(folder, LocalNotificationLock::kDelivery));
    EXPECT_EQ(file.read().schedule.badge, 3);
    app().setApplicationState(UIApplicationState::Background);
    loop().advance(120);
    EXPECT_EQ(delegate->received.size(), 1u) << "the agent delivers now";
    EXPECT_TRUE(presenter->shown.empty());

    // Changes meanwhile go straight to the file, on top of what the agent
    // left there (it moved the daily one on a day).
    auto agentsView = file.read().schedule;
    // Moves the first stored entry, the daily one, a day later, as the agent would after
    // delivering it, and writes the result straight to the file.
    agentsView.notifications[0].next = agentsView.notifications[0].next.dateByAddingTimeInterval(86400);
    ASSERT_TRUE(file.write(agentsView));
    app().scheduleLocalNotification(reminder("b", NSDate::dateWithTimeIntervalSinceNow(3600)));
    EXPECT_EQ(saved(), (std::vector<std::string> { "b", "daily" }));
    // The new entry sorts first, and the daily one keeps the date the agent wrote rather than one
    // the app held in memory.
    EXPECT_EQ(file.read().schedule.notifications[1].next, agentsView.notifications[0].next);

    // Taking the delivery back reads what the agent left.
    app().setApplicationState(UIApplicationState::Active);
    // Taking the delivery back loads the file's schedule, so the list matches what the agent left
    // there.
    app().takeLocalNotificationDelivery();
    EXPECT_EQ(scheduledGuids(), (std::vector<std::string> { "b", "daily" }));
    loop().advance(3600);
    ASSERT_EQ(delegate->received.size(), 2u);
    EXPECT_EQ(delegate->received[1].guid, "b");
}

TEST_F(LocalNotificationTest, ADamagedScheduleFileIsDroppedNotTrusted)
{
    TemporaryHome home;
    const std::string folder = LocalNotificationScheduleFile::folderForHome(home.path());
    std::filesystem::create_directories(folder);
    // Writes a schedule whose only entry has an unreadable next date and no other fields.
    std::ofstream(LocalNotificationScheduleFile(folder).path()) << R"({"version": 1, "scheduled": [{"next": "soon"}]})";
    app().keepScheduledLocalNotificationsInFolder(folder);
    // The damaged file contributes nothing to the schedule.
    EXPECT_TRUE(scheduledGuids().empty());
    app().takeLocalNotificationDelivery();
    app().scheduleLocalNotification(reminder("a", NSDate::dateWithTimeIntervalSinceNow(60)));
    loop().drain();
    auto read = LocalNotificationScheduleFile(folder).read();
    EXPECT_FALSE(read.damage);
    EXPECT_EQ(read.schedule.notifications.size(), 1u);
    // The damaged file is set aside under a .damaged suffix, and a fresh, readable one is written
    // in its place.
    EXPECT_TRUE(std::filesystem::exists(LocalNotificationScheduleFile(folder).path() + ".damaged"));
}

// The agent holds the delivery lock while it reads or rewrites the file: the
// window goes on without it and tries again on a later turn, so a change
// made meanwhile is listed at once and reaches the file once the lock is
// free, and the delivery is taken as soon as it can be.
TEST_F(LocalNotificationTest, TheWindowNeverWaitsForTheDeliveryLock)
{
    TemporaryHome home;
    const std::string folder = LocalNotificationScheduleFile::folderForHome(home.path());
    LocalNotificationScheduleFile file(folder);
    app().keepScheduledLocalNotificationsInFolder(folder);
    app().setApplicationState(UIApplicationState::Background);

    // Holding the lock here plays the agent's part.
    auto agent = LocalNotificationLock::tryAcquire(folder, LocalNotificationLock::kDelivery);
    ASSERT_TRUE(agent);
    app().scheduleLocalNotification(reminder("a", NSDate::dateWithTimeIntervalSinceNow(60)));
    app().scheduleLocalNotification(reminder("b", NSDate::dateWithTimeIntervalSinceNow(30)));
    EXPECT_EQ(scheduledGuids(), (std::vector<std::string> { "b", "a" })) << "listed before it is written";
    // Each advance gives the loop a turn in which the app tries the lock again without blocking.
    loop().advance(1);
    EXPECT_TRUE(file.read().schedule.notifications.empty()) << "the agent still holds the lock";
    agent.reset();
    loop().advance(1);
    EXPECT_EQ(file.read().schedule.notifications.size(), 2u) << "written on a later turn";

    // Becoming active while the agent has the lock: the delivery is taken
    // a turn later, and then what falls due fires in the window.
    agent = LocalNotificationLock::tryAcquire(folder, LocalNotificationLock::kDelivery);
    app().setApplicationState(UIApplicationState::Active);
    app().takeLocalNotificationDelivery();
    // Two seconds have passed, so now plus 58 is the same instant as the earlier now plus 60, and
    // this fresh copy matches a by content.
    app().cancelLocalNotification(reminder("a", NSDate::dateWithTimeIntervalSinceNow(58)));
    loop().advance(1);
    EXPECT_EQ(scheduledGuids(), std::vector<std::string> { "b" }) << "the change shows while it waits";
    // The file still holds both entries because the lock was never free for a rewrite.
    EXPECT_EQ(file.read().schedule.notifications.size(), 2u);
    agent.reset();
    loop().advance(1);
    EXPECT_TRUE(LocalNotificationLock::isHeld(folder, LocalNotificationLock::kDelivery)) << "taken once it was free";
    EXPECT_EQ(scheduledGuids(), std::vector<std::string> { "b" });
    loop().advance(30);
    ASSERT_EQ(delegate->received.size(), 1u);
    EXPECT_EQ(delegate->received[0].guid, "b");
    // Once b is delivered in the window under the lock, it is removed from the file as well.
    EXPECT_TRUE(file.read().schedule.notifications.empty());
}
