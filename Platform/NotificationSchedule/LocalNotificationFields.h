#pragma once

#include "Platform/Foundation/NSCalendar.h"
#include "Platform/Foundation/NSDate.h"
#include "Platform/Foundation/NSError.h"
#include "Platform/Foundation/NSTimeZone.h"

#include <nlohmann/json_fwd.hpp>

#include <map>
#include <optional>
#include <string>

// The sound name that asks for the platform's default notification sound.
inline constexpr const char* kLocalNotificationDefaultSoundName = "UILocalNotificationDefaultSoundName";

// What a scheduled local notification carries, and when it fires: shared by
// the application's UILocalNotification and the notification agent, which
// delivers what the application scheduled while its window is not active.
struct LocalNotificationFields {
    std::optional<NSDate> fireDate;
    // Without a time zone the fire date is an absolute moment; with one it is
    // a wall-clock time, read in that zone and kept on the wall clock of the
    // device's (default) time zone, which repeats follow too.
    std::optional<NSTimeZone> timeZone;
    // 0: no repeat; else a calendar unit (NSCalendarUnitHour, Day, Month,
    // NSWeekCalendarUnit, ...).
    unsigned long repeatInterval = 0;
    // The calendar repeats are counted in; the current one when unset.
    std::optional<NSCalendar> repeatCalendar;
    std::optional<std::string> alertBody;
    std::optional<std::string> alertAction;
    std::optional<std::string> soundName;
    long applicationIconBadgeNumber = 0;
    std::optional<std::map<std::string, std::string>> userInfo;

    bool operator==(const LocalNotificationFields& other) const;

    // The moment the notification fires first after `now` (at `now` itself
    // for a one-shot date that has passed, which fires at once); nullopt
    // without a fire date.
    std::optional<NSDate> nextFireDateAfter(NSDate now) const;

    // As stored in the schedule file and handed to the application on the
    // command line. Dates are seconds since 2001-01-01 UTC, zones by name.
    nlohmann::json toJSON() const;
    // nullopt, with what is wrong in `error`, for anything but what toJSON
    // writes (a wrong type, an unknown time zone, a missing fire date).
    static std::optional<LocalNotificationFields> fromJSON(const nlohmann::json& json, NSError* error = nullptr);
private:
    // The moment of the n-th occurrence (0: the fire date itself); needs a
    // fire date.
    NSDate occurrence(long n) const;
};
