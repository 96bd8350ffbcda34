/*
 * Reads, writes and evaluates the stored fields of a scheduled local notification. fromJSON checks
 * each key that toJSON can write and fails with an NSError at the first bad one. Optional keys
 * that are missing or null stay unset, and toJSON writes only the fields that are set. occurrence
 * turns the fire date into its n-th repetition through a calendar. nextFireDateAfter uses
 * approximateSeconds to jump close to the wanted repetition, then steps one repetition at a time.
 * Equality compares repeat calendars only by time zone, and that zone is all of a calendar that
 * toJSON keeps.
 */
#include "Platform/NotificationSchedule/LocalNotificationFields.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace {

// Average length of a unit, to jump near the occurrence wanted before
// stepping through the calendar.
double approximateSeconds(unsigned long unit)
{
    // Any unit not listed counts as one second, matching componentsForUnits, which adds seconds
    // for it.
    switch (unit) {
    case NSCalendarUnitEra:
    case NSCalendarUnitYear:
        return 365.2425 * 86400;
    case NSCalendarUnitMonth:
        return 30.436875 * 86400;
    case NSWeekCalendarUnit:
    case NSCalendarUnitWeekday:
        return 7 * 86400;
    case NSCalendarUnitDay:
        return 86400;
    case NSCalendarUnitHour:
        return 3600;
    case NSCalendarUnitMinute:
        return 60;
    default:
        return 1;
    }
}

NSDateComponents componentsForUnits(unsigned long unit, long n)
{
    NSDateComponents c;
    // Era is treated as year and weekday as week, so each unit maps to the same step whose length
    // approximateSeconds estimates.
    switch (unit) {
    case NSCalendarUnitEra:
    case NSCalendarUnitYear:
        c.setYear(n);
        break;
    case NSCalendarUnitMonth:
        c.setMonth(n);
        break;
    case NSWeekCalendarUnit:
    case NSCalendarUnitWeekday:
        c.setWeek(n);
        break;
    case NSCalendarUnitDay:
        c.setDay(n);
        break;
    case NSCalendarUnitHour:
        c.setHour(n);
        break;
    case NSCalendarUnitMinute:
        c.setMinute(n);
        break;
    default:
        c.setSecond(n);
        break;
    }
    return c;
}

// Longer texts than these come from nothing the application schedules.
constexpr size_t kTextLimit = 64 * 1024;

bool readText(const nlohmann::json& json, const char* key, std::optional<std::string>& out, NSError* error)
{
    auto it = json.find(key);
    // An absent or null key leaves out untouched and succeeds. Anything other than a string, or a
    // string over 64 KiB, fails.
    if (it == json.end() || it->is_null())
        return true;
    if (!it->is_string() || it->get_ref<const std::string&>().size() > kTextLimit) {
        setError(error, NSCocoaErrorDomain, NSPropertyListReadCorruptError, std::string("\"") + key + "\" is not a text");
        return false;
    }
    out = it->get<std::string>();
    return true;
}

bool readZone(const nlohmann::json& json, const char* key, std::optional<NSTimeZone>& out, NSError* error)
{
    std::optional<std::string> name;
    if (!readText(json, key, name, error))
        return false;
    if (!name)
        return true;
    out = NSTimeZone::timeZoneWithName(*name);
    // A zone name that NSTimeZone does not know is an error rather than an absent zone, so a
    // stored zone is never dropped silently.
    if (!out) {
        setError(error, NSCocoaErrorDomain, NSPropertyListReadCorruptError, "unknown time zone \"" + *name + "\"");
        return false;
    }
    return true;
}

} // namespace

bool LocalNotificationFields::operator==(const LocalNotificationFields& o) const
{
    // Calendars compare by the zone they count in: that is all a repeat
    // reads of them.
    auto sameCalendar = [](const std::optional<NSCalendar>& a, const std::optional<NSCalendar>& b) {
        // Two absent calendars are equal. A present one never equals an absent one.
        return a.has_value() == b.has_value() && (!a || a->timeZone() == b->timeZone());
    };
    return fireDate == o.fireDate && timeZone == o.timeZone && repeatInterval == o.repeatInterval
        && sameCalendar(repeatCalendar, o.repeatCalendar) && alertBody == o.alertBody && alertAction == o.alertAction
        && soundName == o.soundName && applicationIconBadgeNumber == o.applicationIconBadgeNumber
        && userInfo == o.userInfo;
}

NSDate LocalNotificationFields::occurrence(long n) const
{
    // Without a repeat calendar, repeats follow the current calendar.
    NSCalendar calendar = repeatCalendar ? *repeatCalendar : NSCalendar::currentCalendar();
    NSDate first = *fireDate;
    if (timeZone) {
        // A wall-clock time: the reading in the notification's zone, on the
        // device's clock now.
        double wall = first.timeIntervalSinceReferenceDate() + timeZone->secondsFromGMTForDate(first);
        // This overrides the repeat calendar's own zone, so repeats of a wall-clock notification
        // count days and months on the device's local calendar.
        calendar.setTimeZone(NSTimeZone::systemTimeZone());
        first = calendar.timeZone().dateForLocalTime(wall);
    }
    if (n == 0 || repeatInterval == 0)
        return first;
    // Each occurrence is one addition of n units to the first date, not a step from the previous
    // occurrence.
    return calendar.dateByAddingComponents(componentsForUnits(repeatInterval, n), first);
}

std::optional<NSDate> LocalNotificationFields::nextFireDateAfter(NSDate now) const
{
    if (!fireDate)
        return std::nullopt;
    NSDate first = occurrence(0);
    // A one-off notification whose time has passed is due at now.
    if (repeatInterval == 0)
        return std::max(first, now);
    if (first > now)
        return first;
    // Jump to a little before the answer by the unit's average length, then
    // step through the calendar: month lengths and time-zone changes make
    // the step uneven.
    double estimate = std::floor(now.timeIntervalSinceDate(first) / approximateSeconds(repeatInterval)) - 2;
    // Two units are taken off so the start lands at or before the answer despite uneven lengths.
    // For a daily repeat 10.5 days past, floor(10.5) - 2 = 8, and the loop tries 8, 9, 10 and 11,
    // returning occurrence 11.
    long n = long(std::max(estimate, 0.0));
    // Only an occurrence strictly after now ends the loop, so one exactly at now is skipped.
    while (occurrence(n) <= now)
        ++n;
    return occurrence(n);
}

nlohmann::json LocalNotificationFields::toJSON() const
{
    nlohmann::json json = nlohmann::json::object();
    // Dates are stored as seconds since the reference date. A zero repeatInterval or zero badge is
    // left out, and fromJSON rebuilds a repeat calendar from its zone name alone.
    if (fireDate)
        json["fireDate"] = fireDate->timeIntervalSinceReferenceDate();
    if (timeZone)
        json["timeZone"] = timeZone->name();
    if (repeatInterval)
        json["repeatInterval"] = repeatInterval;
    if (repeatCalendar)
        json["repeatCalendarTimeZone"] = repeatCalendar->timeZone().name();
    if (alertBody)
        json["alertBody"] = *alertBody;
    if (alertAction)
        json["alertAction"] = *alertAction;
    if (soundName)
        json["soundName"] = *soundName;
    if (applicationIconBadgeNumber)
        json["applicationIconBadgeNumber"] = applicationIconBadgeNumber;
    if (userInfo)
        json["userInfo"] = *userInfo;
    return json;
}

std::optional<LocalNotificationFields> LocalNotificationFields::fromJSON(const nlohmann::json& json, NSError* error)
{
    if (!json.is_object()) {
        setError(error, NSCocoaErrorDomain, NSPropertyListReadCorruptError, "a notification is not an object");
        return std::nullopt;
    }
    LocalNotificationFields fields;
    auto date = json.find("fireDate");
    // The fire date must be a finite number between distantPast and distantFuture, so NaN,
    // infinities and huge values are refused before an NSDate is made.
    if (date == json.end() || !date->is_number() || !std::isfinite(date->get<double>())
        || date->get<double>() < NSDate::distantPast().timeIntervalSinceReferenceDate()
        || date->get<double>() > NSDate::distantFuture().timeIntervalSinceReferenceDate()) {
        setError(error, NSCocoaErrorDomain, NSPropertyListReadCorruptError, "a notification has no fire date");
        return std::nullopt;
    }
    fields.fireDate = NSDate(date->get<double>());
    if (!readZone(json, "timeZone", fields.timeZone, error))
        return std::nullopt;
    if (auto repeat = json.find("repeatInterval"); repeat != json.end()) {
        // Only an unsigned JSON integer is accepted, so negative or fractional numbers fail.
        if (!repeat->is_number_unsigned()) {
            setError(error, NSCocoaErrorDomain, NSPropertyListReadCorruptError, "\"repeatInterval\" is not a calendar unit");
            return std::nullopt;
        }
        fields.repeatInterval = repeat->get<unsigned long>();
    }
    std::optional<NSTimeZone> calendarZone;
    if (!readZone(json, "repeatCalendarTimeZone", calendarZone, error))
        return std::nullopt;
    if (calendarZone)
        fields.repeatCalendar = NSCalendar(*calendarZone);
    if (!readText(json, "alertBody", fields.alertBody, error) || !readText(json, "alertAction", fields.alertAction, error)
        || !readText(json, "soundName", fields.soundName, error))
        return std::nullopt;
    if (auto badge = json.find("applicationIconBadgeNumber"); badge != json.end()) {
        // Signed and unsigned integers pass; fractional numbers do not.
        if (!badge->is_number_integer()) {
            setError(error, NSCocoaErrorDomain, NSPropertyListReadCorruptError, "\"applicationIconBadgeNumber\" is not a number");
            return std::nullopt;
        }
        fields.applicationIconBadgeNumber = badge->get<long>();
    }
    if (auto info = json.find("userInfo"); info != json.end()) {
        if (!info->is_object()) {
            setError(error, NSCocoaErrorDomain, NSPropertyListReadCorruptError, "\"userInfo\" is not an object");
            return std::nullopt;
        }
        std::map<std::string, std::string> values;
        for (auto& [key, value] : info->items()) {
            // Every key and value must be a string of at most 64 KiB, and the first bad entry
            // fails the whole read.
            if (!value.is_string() || key.size() > kTextLimit || value.get_ref<const std::string&>().size() > kTextLimit) {
                setError(error, NSCocoaErrorDomain, NSPropertyListReadCorruptError, "\"userInfo\" holds something other than texts");
                return std::nullopt;
            }
            values[key] = value.get<std::string>();
        }
        fields.userInfo = std::move(values);
    }
    return fields;
}
