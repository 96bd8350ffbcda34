#pragma once

#include "Platform/Foundation/NSDate.h"
#include "Platform/Foundation/NSLocale.h"
#include "Platform/Foundation/NSTimeZone.h"

#include <climits>
#include <string>

// Calendar units, with the platform's values (they are stored in scheduled
// notifications as repeat intervals).
enum NSCalendarUnit : unsigned long {
    NSCalendarUnitEra = 2,
    NSCalendarUnitYear = 4,
    NSCalendarUnitMonth = 8,
    NSCalendarUnitDay = 16,
    NSCalendarUnitHour = 32,
    NSCalendarUnitMinute = 64,
    NSCalendarUnitSecond = 128,
    NSWeekCalendarUnit = 256,
    NSCalendarUnitWeekday = 512,
    NSCalendarUnitNanosecond = 32768,
};

inline constexpr long NSDateComponentUndefined = LONG_MAX;

// Calendar fields; a field never set reads NSDateComponentUndefined.
class NSDateComponents {
public:
    long era() const { return _era; }
    long year() const { return _year; }
    long month() const { return _month; }
    long day() const { return _day; }
    long hour() const { return _hour; }
    long minute() const { return _minute; }
    long second() const { return _second; }
    long nanosecond() const { return _nanosecond; }
    // 1 = Sunday … 7 = Saturday.
    long weekday() const { return _weekday; }
    // Weeks to add (the older week unit); only dateByAddingComponents reads it.
    long week() const { return _week; }

    void setEra(long v) { _era = v; }
    void setYear(long v) { _year = v; }
    void setMonth(long v) { _month = v; }
    void setDay(long v) { _day = v; }
    void setHour(long v) { _hour = v; }
    void setMinute(long v) { _minute = v; }
    void setSecond(long v) { _second = v; }
    void setNanosecond(long v) { _nanosecond = v; }
    void setWeekday(long v) { _weekday = v; }
    void setWeek(long v) { _week = v; }

    bool operator==(const NSDateComponents&) const = default;

private:
    long _era = NSDateComponentUndefined, _year = NSDateComponentUndefined, _month = NSDateComponentUndefined,
         _day = NSDateComponentUndefined, _hour = NSDateComponentUndefined, _minute = NSDateComponentUndefined,
         _second = NSDateComponentUndefined, _nanosecond = NSDateComponentUndefined,
         _weekday = NSDateComponentUndefined, _week = NSDateComponentUndefined;
};

// The Gregorian calendar in a time zone.
class NSCalendar {
public:
    // Gregorian, in the default time zone and the current locale as they are now.
    static NSCalendar currentCalendar();
    explicit NSCalendar(NSTimeZone timeZone, NSLocale locale = NSLocale::currentLocale());

    const NSTimeZone& timeZone() const { return _timeZone; }
    void setTimeZone(const NSTimeZone& zone) { _timeZone = zone; }
    const NSLocale& locale() const { return _locale; }
    void setLocale(const NSLocale& locale) { _locale = locale; }

    // The fields named by `units` (an OR of NSCalendarUnit) of the date's
    // wall-clock reading in the calendar's zone.
    NSDateComponents components(unsigned long units, NSDate date) const;
    // The moment of the wall-clock reading the components give. Unset fields
    // take year 1, month 1, day 1, 00:00:00; out-of-range fields carry over
    // (month 13 is January of the next year, day 0 the last of the month
    // before). A reading a daylight-saving jump skips lands after the jump.
    NSDate dateFromComponents(const NSDateComponents& components) const;
    // Adds years and months to the wall-clock date (the day clamped to the
    // length of the month reached: Jan 31 + 1 month = Feb 28/29), then weeks
    // and days keeping the wall-clock time, then hours, minutes, seconds and
    // nanoseconds as elapsed time.
    NSDate dateByAddingComponents(const NSDateComponents& components, NSDate date) const;

private:
    NSTimeZone _timeZone;
    NSLocale _locale;
};
