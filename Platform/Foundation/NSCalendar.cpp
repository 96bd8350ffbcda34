/*
 * Converts between moments and Gregorian wall-clock fields in a calendar's time zone. Every path
 * goes through a wall-clock pair of whole days since 1970 and seconds into the day. components
 * splits a date into that pair and then into fields. dateFromComponents and dateByAddingComponents
 * build a pair and hand its reference-date seconds to the time zone to resolve back into a moment.
 */
#include "Platform/Foundation/NSCalendar.h"

#include "Platform/Foundation/CivilTime.h"

#include <algorithm>
#include <cmath>

namespace {

long orDefault(long value, long fallback)
{
    // Unset fields are stored as NSDateComponentUndefined, which this maps to the caller's
    // default.
    return value == NSDateComponentUndefined ? fallback : value;
}

struct WallClock {
    std::int64_t days;     // since 1970-01-01
    double secondsOfDay;   // 0 ≤ s < 86400, with the fraction of the second
};

WallClock wallClock(const NSTimeZone& zone, NSDate date)
{
    double local = date.timeIntervalSince1970() + zone.secondsFromGMTForDate(date);
    // Flooring keeps secondsOfDay non-negative before 1970: a local time of -1 s gives day -1 and
    // 86399 s.
    std::int64_t days = std::int64_t(std::floor(local / double(civil::kSecondsPerDay)));
    return {days, local - double(days) * double(civil::kSecondsPerDay)};
}

// Wall-clock seconds since the reference date, as NSTimeZone expects them.
double localReferenceSeconds(std::int64_t days, double secondsOfDay)
{
    return double(days) * double(civil::kSecondsPerDay) + secondsOfDay - kNSTimeIntervalSince1970;
}

// Days since 1970 of a year, month and day that may lie outside their ranges.
std::int64_t normalizedDays(std::int64_t year, std::int64_t month, std::int64_t day)
{
    // Months are counted from year 0 and floor-divided back, so 2024-13 becomes 2025-01 and
    // 2024-00 becomes 2023-12; day 0 lands one day before the 1st.
    std::int64_t monthIndex = year * 12 + (month - 1);
    std::int64_t y = civil::floorDiv(monthIndex, 12);
    int m = int(monthIndex - y * 12) + 1;
    return civil::daysFromCivil(y, m, 1) + (day - 1);
}

} // namespace

NSCalendar NSCalendar::currentCalendar()
{
    return NSCalendar(NSTimeZone::systemTimeZone(), NSLocale::currentLocale());
}

NSCalendar::NSCalendar(NSTimeZone timeZone, NSLocale locale) : _timeZone(std::move(timeZone)), _locale(std::move(locale)) {}

NSDateComponents NSCalendar::components(unsigned long units, NSDate date) const
{
    WallClock wall = wallClock(_timeZone, date);
    auto ymd = civil::civilFromDays(wall.days);
    auto whole = std::int64_t(std::floor(wall.secondsOfDay));
    NSDateComponents c;
    if (units & NSCalendarUnitEra)
        c.setEra(ymd.year > 0 ? 1 : 0);
    if (units & NSCalendarUnitYear)
        c.setYear(long(ymd.year > 0 ? ymd.year : 1 - ymd.year));
    if (units & NSCalendarUnitMonth)
        c.setMonth(ymd.month);
    if (units & NSCalendarUnitDay)
        c.setDay(ymd.day);
    if (units & NSCalendarUnitHour)
        c.setHour(long(whole / 3600));
    if (units & NSCalendarUnitMinute)
        c.setMinute(long(whole / 60 % 60));
    if (units & NSCalendarUnitSecond)
        c.setSecond(long(whole % 60));
    if (units & NSCalendarUnitNanosecond)
        c.setNanosecond(std::min(999999999L, long(std::lround((wall.secondsOfDay - double(whole)) * 1e9))));
    if (units & NSCalendarUnitWeekday)
        c.setWeekday(civil::weekdayFromDays(wall.days) + 1);
    return c;
}

NSDate NSCalendar::dateFromComponents(const NSDateComponents& c) const
{
    std::int64_t year = orDefault(c.year(), 1);
    if (orDefault(c.era(), 1) == 0)
        year = 1 - year; // 1 BC is year 0 of the proleptic count
    std::int64_t days = normalizedDays(year, orDefault(c.month(), 1), orDefault(c.day(), 1));
    double seconds = double(orDefault(c.hour(), 0)) * 3600 + double(orDefault(c.minute(), 0)) * 60
        + double(orDefault(c.second(), 0)) + double(orDefault(c.nanosecond(), 0)) / 1e9;
    return _timeZone.dateForLocalTime(localReferenceSeconds(days, seconds));
}

NSDate NSCalendar::dateByAddingComponents(const NSDateComponents& c, NSDate date) const
{
    long years = orDefault(c.year(), 0), months = orDefault(c.month(), 0);
    long days = orDefault(c.day(), 0) + orDefault(c.week(), 0) * 7;
    NSDate result = date;
    // Calendar fields go through the wall clock so that days keep the time of day across a
    // daylight-saving change. Hours and the smaller fields are then added as plain elapsed
    // seconds, so adding 24 hours can differ from adding one day.
    if (years || months || days) {
        WallClock wall = wallClock(_timeZone, date);
        auto ymd = civil::civilFromDays(wall.days);
        std::int64_t dayCount = wall.days;
        if (years || months) {
            std::int64_t monthIndex = ymd.year * 12 + (ymd.month - 1) + std::int64_t(years) * 12 + months;
            std::int64_t y = civil::floorDiv(monthIndex, 12);
            int m = int(monthIndex - y * 12) + 1;
            // The day is clamped to the month reached: 2024-01-31 plus one month gives 2024-02-29.
            dayCount = civil::daysFromCivil(y, m, std::min(ymd.day, civil::daysInMonth(y, m)));
        }
        dayCount += days;
        result = _timeZone.dateForLocalTime(localReferenceSeconds(dayCount, wall.secondsOfDay));
    }
    double elapsed = double(orDefault(c.hour(), 0)) * 3600 + double(orDefault(c.minute(), 0)) * 60
        + double(orDefault(c.second(), 0)) + double(orDefault(c.nanosecond(), 0)) / 1e9;
    return result.dateByAddingTimeInterval(elapsed);
}
