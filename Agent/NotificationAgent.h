#pragma once

#include "Platform/DesktopBus/DesktopBus.h"
#include "Platform/Foundation/NSDate.h"
#include "Platform/NotificationSchedule/LocalNotificationSchedule.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// `zumi-agent [--home DIR] [--app PROGRAM] [--now SECONDS]`.
struct NotificationAgentOptions {
    std::string home;
    // The application opened when the user opens a delivered notification.
    std::string app;
    // One delivery pass as if it were this moment (seconds since 1970),
    // then exit: for checking what the agent would deliver when.
    std::optional<double> now;
    bool help = false;
    bool version = false;
};
// nullopt with the reason in `error` for a command line that is not understood.
std::optional<NotificationAgentOptions> parseNotificationAgentArguments(
    int argc, const char* const* argv, NSError* error);
extern const char* const kNotificationAgentUsage;

// Delivers the application's scheduled notifications through the desktop's
// notification service while the application is not active, and opens the
// application on a notification the user opens.
class NotificationAgent {
public:
    static constexpr const char* kAppName = "ZUMI";
    static constexpr const char* kAppIcon = "zumi";
    static constexpr const char* kDesktopEntry = "zumi";
    static constexpr const char* kLauncherURI = "application://zumi.desktop";

    NotificationAgent(NotificationAgentOptions options, DesktopBus& bus);

    struct Pass {
        // The application is active and delivers itself: ask again soon.
        bool applicationDelivers = false;
        // When the next notification is due; nullopt when none is scheduled.
        std::optional<NSDate> next;
        unsigned delivered = 0;
        // The notification service took not all that was due.
        bool serviceFailed = false;
    };
    // Delivers what is due at `now`, removing each one-shot notification
    // delivered from the schedule and moving a repeating one on to its next
    // date after `now`. A notification the service does not take stays for
    // the next pass.
    Pass deliverDue(NSDate now);

    // The badge the schedule names, to the launcher (when it changed, or
    // always when `again`: a launcher that started since has not heard it).
    void publishBadge(bool again = false);
    // A launcher shows a count only while its sender is on the bus: the
    // agent stays to hold one above zero (the application sets it to 0 when
    // the badge setting is off).
    bool holdsBadge() const { return _badge > 0; }
    // Delivered notifications the user may still open.
    size_t openableCount() const { return _delivered.size(); }
    // Told when the user opened or dismissed one of them.
    void setOpenableChangeHandler(std::function<void()> handler) { _openableChanged = std::move(handler); }

private:
    bool deliver(const LocalNotificationFields& fields);
    // Returns what an earlier pass could not deliver to `schedule`; false
    // when there was nothing. Called under the delivery lock.
    bool putBack(LocalNotificationSchedule& schedule);
    void write(const LocalNotificationSchedule& schedule);
    void open(std::uint32_t id, const std::string& action);

    NotificationAgentOptions _options;
    DesktopBus& _bus;
    LocalNotificationScheduleFile _file;
    // What each delivered notification opens, by the service's identifier.
    std::map<std::uint32_t, std::string> _delivered;
    // Taken out of the schedule but refused by the service, until they are
    // back in the schedule (the next time the lock is free).
    std::vector<ScheduledLocalNotification> _undelivered;
    std::function<void()> _openableChanged;
    std::optional<bool> _markup;
    std::optional<long> _publishedBadge;
    long _badge = 0;
};

// The program: `main` of zumi-agent.
int runNotificationAgent(int argc, const char* const* argv);
