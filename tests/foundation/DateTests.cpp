/*
 * Tests dates, time zones, calendars, date formatters and locales against a pinned test clock.
 * NSDate::date() reads kTestStartTime until the main run loop is advanced. The expected values
 * place that moment at 09:00 on Monday 2025-06-02 in Asia/Seoul, the system zone here. The helpers
 * build a date from wall-clock fields in a calendar's zone and print it back in that zone, so most
 * cases read as local times.
 */
#include "Platform/Foundation/NSCalendar.h"
#include "Platform/Foundation/NSDateFormatter.h"
#include "support/TemporaryHome.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// Records a failure for an unknown name but returns GMT, so a loop can go on with its other cases.
NSTimeZone zone(const char* name)
{
    auto z = NSTimeZone::timeZoneWithName(name);
    if (!z)
        ADD_FAILURE() << "no zone " << name;
    return z.value_or(NSTimeZone::GMT());
}

// Fields not passed default to 0. Out-of-range values are passed on as they are, and the tests
// rely on dateFromComponents to normalise them.
NSDate wallClock(const NSCalendar& calendar, long y, long mo, long d, long h = 0, long mi = 0, long s = 0)
{
    NSDateComponents c;
    c.setYear(y);
    c.setMonth(mo);
    c.setDay(d);
    c.setHour(h);
    c.setMinute(mi);
    c.setSecond(s);
    return calendar.dateFromComponents(c);
}

std::string isoIn(const NSCalendar& calendar, NSDate date)
{
    NSDateFormatter f;
    // The formatter uses the calendar's zone, so the text shows that zone's wall-clock time.
    f.setTimeZone(calendar.timeZone());
    f.setDateFormat("yyyy-MM-dd HH:mm:ss");
    return f.stringFromDate(date);
}

} // namespace

TEST(NSDate, ReadsTheRunLoopClock)
{
    // Before any advance the clock reads exactly kTestStartTime. advance(90) moves it by exactly
    // 90 seconds.
    EXPECT_EQ(NSDate::date(), NSDate(kTestStartTime));
    NSRunLoop::mainRunLoop().advance(90);
    NSDate now = NSDate::date();
    EXPECT_DOUBLE_EQ(now.timeIntervalSinceDate(NSDate(kTestStartTime)), 90);
    EXPECT_DOUBLE_EQ(NSDate(kTestStartTime).timeIntervalSinceNow(), -90);
    EXPECT_EQ(NSDate::dateWithTimeIntervalSinceNow(10), now.dateByAddingTimeInterval(10));
    // The reference date lies 978307200 seconds after the start of 1970, so 1970 maps to minus
    // that.
    EXPECT_DOUBLE_EQ(NSDate::dateWithTimeIntervalSince1970(0).timeIntervalSinceReferenceDate(), -978307200.0);
    EXPECT_EQ(now.compare(NSDate(kTestStartTime)), NSOrderedDescending);
    EXPECT_EQ(now.earlierDate(NSDate(kTestStartTime)), NSDate(kTestStartTime));
    EXPECT_LT(NSDate::distantPast(), now);
    EXPECT_LT(now, NSDate::distantFuture());
}

TEST(NSTimeZone, SystemZoneComesFromTZ)
{
    EXPECT_EQ(NSTimeZone::systemTimeZone().name(), "Asia/Seoul");
    // Seoul's offset, 9 hours, equals 32400 seconds.
    EXPECT_EQ(NSTimeZone::systemTimeZone().secondsFromGMTForDate(NSDate(kTestStartTime)), 9 * 3600);
    EXPECT_EQ(NSTimeZone::systemTimeZone().abbreviationForDate(NSDate(kTestStartTime)), "KST");
    EXPECT_EQ(NSCalendar::currentCalendar().timeZone().name(), "Asia/Seoul");
}

TEST(NSTimeZone, OffsetsAcrossDaylightSavingAndBeyondTheListedYears)
{
    struct Case {
        const char* zone;
        const char* utc; // "yyyy-MM-dd HH:mm:ss"
        int offset;
        bool dst;
        const char* abbreviation;
    };
    NSCalendar utc(NSTimeZone::GMT());
    // On 2025-03-09, 07:00 UTC is 02:00 EST, when New York clocks jump to 03:00 EDT, so the pair
    // one second apart straddles the switch. The last three names are a POSIX rule, an offset-only
    // rule, and UTC.
    for (const Case& c : std::vector<Case> {
             {"Asia/Seoul", "1988-07-01 00:00:00", 10 * 3600, true, "KDT"},
             {"America/New_York", "2025-01-15 12:00:00", -5 * 3600, false, "EST"},
             {"America/New_York", "2025-07-15 12:00:00", -4 * 3600, true, "EDT"},
             {"America/New_York", "2025-03-09 06:59:59", -5 * 3600, false, "EST"},
             {"America/New_York", "2025-03-09 07:00:00", -4 * 3600, true, "EDT"},
             // Past the last transition in the file: the footer rule decides.
             {"America/New_York", "2150-07-01 00:00:00", -4 * 3600, true, "EDT"},
             {"America/New_York", "2150-12-01 00:00:00", -5 * 3600, false, "EST"},
             {"Australia/Sydney", "2150-01-10 00:00:00", 11 * 3600, true, "AEDT"},
             {"Australia/Sydney", "2150-07-10 00:00:00", 10 * 3600, false, "AEST"},
             {"EST5EDT,M3.2.0,M11.1.0", "2030-07-01 00:00:00", -4 * 3600, true, "EDT"},
             {"<+0530>-5:30", "2030-07-01 00:00:00", 5 * 3600 + 1800, false, "+0530"},
             {"UTC", "2030-07-01 00:00:00", 0, false, "UTC"},
         }) {
        int y, mo, d, h, mi, s;
        // All six fields must be read, or the case stops.
        ASSERT_EQ(std::sscanf(c.utc, "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s), 6);
        // Built in a UTC calendar, so the case's time is UTC and not local.
        NSDate date = wallClock(utc, y, mo, d, h, mi, s);
        NSTimeZone z = zone(c.zone);
        EXPECT_EQ(z.secondsFromGMTForDate(date), c.offset) << c.zone << " " << c.utc;
        EXPECT_EQ(z.isDaylightSavingTimeForDate(date), c.dst) << c.zone << " " << c.utc;
        EXPECT_EQ(z.abbreviationForDate(date), c.abbreviation) << c.zone << " " << c.utc;
    }
}

TEST(NSTimeZone, RejectedNames)
{
    // Rejected names: empty, unknown, escaping or absolute paths, a bare region, a rule with month
    // 13, a standard name shorter than three letters, and a rule without an end date.
    for (const char* bad : {"", "No/Such_Zone", "../../../etc/passwd", "/etc/localtime", "Asia", "EST5EDT,M13.1.0,M11.1.0",
             "AB5", "EST5EDT,M3.2.0"})
        EXPECT_FALSE(NSTimeZone::timeZoneWithName(bad)) << bad;
}

TEST(NSTimeZone, DamagedZoneFilesAreRefused)
{
    TemporaryHome folder;
    std::string original;
    {
        std::ifstream in("/usr/share/zoneinfo/America/New_York", std::ios::binary);
        original.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Makes sure the system zone file was actually read before it is used as a template.
    ASSERT_GT(original.size(), 100u);
    auto write = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(folder.path() + "/" + name, std::ios::binary) << bytes;
    };
    std::string badIndex = original;
    badIndex[4 + 1 + 15 + 12] = char(0x7F); // timecnt of the first block made huge
    // Swaps the last 8 bytes for rule text naming month 99.
    std::string badFooter = original.substr(0, original.size() - 8) + "M99.1.0\n";
    write("Truncated", original.substr(0, original.size() / 2));
    write("HeaderOnly", original.substr(0, 30));
    write("BadCounts", badIndex);
    write("BadFooter", badFooter);
    write("Intact", original);
    // TZDIR sends lookups to the scratch folder. Intact is loaded before the variable is removed,
    // so later tests go back to the system files.
    setenv("TZDIR", folder.path().c_str(), 1);
    for (const char* name : {"Truncated", "HeaderOnly", "BadCounts", "BadFooter"})
        EXPECT_FALSE(NSTimeZone::timeZoneWithName(name)) << name;
    auto intact = NSTimeZone::timeZoneWithName("Intact");
    unsetenv("TZDIR");
    ASSERT_TRUE(intact);
    // The test moment falls in June, when New York is on EDT, -4 hours.
    EXPECT_EQ(intact->secondsFromGMTForDate(NSDate(kTestStartTime)), -4 * 3600);
}

TEST(NSCalendar, ComponentsInTheZone)
{
    constexpr unsigned long kAll = NSCalendarUnitEra | NSCalendarUnitYear | NSCalendarUnitMonth | NSCalendarUnitDay
        | NSCalendarUnitHour | NSCalendarUnitMinute | NSCalendarUnitSecond | NSCalendarUnitWeekday;
    NSCalendar seoul = NSCalendar::currentCalendar();
    // 3723.75 seconds is 1 h 2 min 3.75 s, so 09:00 becomes 10:02:03 and the fraction is dropped.
    auto c = seoul.components(kAll, NSDate(kTestStartTime + 3723.75));
    EXPECT_EQ(c.era(), 1);
    EXPECT_EQ(c.year(), 2025);
    EXPECT_EQ(c.month(), 6);
    EXPECT_EQ(c.day(), 2);
    EXPECT_EQ(c.hour(), 10);
    EXPECT_EQ(c.minute(), 2);
    EXPECT_EQ(c.second(), 3);
    EXPECT_EQ(c.weekday(), 2); // Monday
    auto partial = seoul.components(NSCalendarUnitDay, NSDate(kTestStartTime));
    // Only the day was asked for, so month stays undefined.
    EXPECT_EQ(partial.month(), NSDateComponentUndefined);

    NSCalendar utc(NSTimeZone::GMT());
    // One second before 09:00 in Seoul is 23:59:59 UTC on June 1.
    auto early = utc.components(NSCalendarUnitYear | NSCalendarUnitHour, NSDate(kTestStartTime - 1));
    EXPECT_EQ(early.year(), 2025);
    EXPECT_EQ(early.hour(), 23); // the day before, in UTC
    // NSDate() is the reference date, 2001-01-01 in UTC, and it gets the same weekday number as
    // the Monday above.
    auto reference = utc.components(kAll, NSDate());
    EXPECT_EQ(reference.year(), 2001);
    EXPECT_EQ(reference.weekday(), 2);
}

TEST(NSCalendar, DateFromComponentsNormalisesAndHandlesJumps)
{
    NSCalendar seoul = NSCalendar::currentCalendar();
    EXPECT_EQ(wallClock(seoul, 2025, 6, 2, 9), NSDate(kTestStartTime));
    // Month 13 rolls into January of the next year. Day 0 is the last day of the month before,
    // which is Feb 29 in leap year 2024. Hour 25 and minute 61 add a day plus 2:01.
    EXPECT_EQ(isoIn(seoul, wallClock(seoul, 2025, 13, 1)), "2026-01-01 00:00:00");
    EXPECT_EQ(isoIn(seoul, wallClock(seoul, 2024, 3, 0)), "2024-02-29 00:00:00");
    EXPECT_EQ(isoIn(seoul, wallClock(seoul, 2025, 1, 1, 25, 61)), "2025-01-02 02:01:00");
    NSDateComponents onlyYear;
    onlyYear.setYear(2020);
    // Fields left unset fall to the start of the year.
    EXPECT_EQ(isoIn(seoul, seoul.dateFromComponents(onlyYear)), "2020-01-01 00:00:00");

    NSCalendar newYork(zone("America/New_York"));
    // 02:30 does not exist on 2025-03-09: it lands an hour later.
    EXPECT_EQ(isoIn(newYork, wallClock(newYork, 2025, 3, 9, 2, 30)), "2025-03-09 03:30:00");
    // 01:30 happens twice on 2025-11-02: the first one (EDT) is taken.
    NSDate repeated = wallClock(newYork, 2025, 11, 2, 1, 30);
    EXPECT_TRUE(newYork.timeZone().isDaylightSavingTimeForDate(repeated));
    // An hour after it the clock reads 01:30 again, which shows the first of the two was picked.
    EXPECT_EQ(isoIn(newYork, repeated.dateByAddingTimeInterval(3600)), "2025-11-02 01:30:00");
}

TEST(NSCalendar, AddingUnits)
{
    struct Case {
        const char* zone;
        int y, mo, d, h;
        long years, months, weeks, days, hours;
        const char* expected;
    };
    // Month additions clamp to the month's last day: Jan 31 plus one month gives Feb 28, or Feb 29
    // in 2024. With months and days together, May 31 becomes June 30 first and then July 1. The
    // last case lands on 02:00 on Nov 2, just after the repeated hour.
    for (const Case& c : std::vector<Case> {
             {"Asia/Seoul", 2025, 1, 31, 9, 0, 1, 0, 0, 0, "2025-02-28 09:00:00"},
             {"Asia/Seoul", 2024, 1, 31, 9, 0, 1, 0, 0, 0, "2024-02-29 09:00:00"},
             {"Asia/Seoul", 2025, 3, 31, 9, 0, -1, 0, 0, 0, "2025-02-28 09:00:00"},
             {"Asia/Seoul", 2025, 12, 15, 9, 0, 1, 0, 0, 0, "2026-01-15 09:00:00"},
             {"Asia/Seoul", 2025, 1, 31, 9, 0, 13, 0, 0, 0, "2026-02-28 09:00:00"},
             {"Asia/Seoul", 2024, 2, 29, 9, 1, 0, 0, 0, 0, "2025-02-28 09:00:00"},
             {"Asia/Seoul", 2025, 5, 31, 9, 0, 1, 0, 1, 0, "2025-07-01 09:00:00"},
             {"Asia/Seoul", 2025, 6, 2, 23, 0, 0, 0, 0, 2, "2025-06-03 01:00:00"},
             {"Asia/Seoul", 2025, 12, 29, 9, 0, 0, 1, 0, 0, "2026-01-05 09:00:00"},
             {"Asia/Seoul", 2025, 3, 1, 9, 0, 0, 0, -1, 0, "2025-02-28 09:00:00"},
             // Days keep the wall-clock time over a daylight-saving change; hours are elapsed time.
             {"America/New_York", 2025, 3, 8, 12, 0, 0, 0, 1, 0, "2025-03-09 12:00:00"},
             {"America/New_York", 2025, 3, 8, 12, 0, 0, 0, 0, 24, "2025-03-09 13:00:00"},
             {"America/New_York", 2025, 10, 2, 2, 0, 1, 0, 0, 0, "2025-11-02 02:00:00"},
         }) {
        NSCalendar calendar(zone(c.zone));
        NSDateComponents add;
        if (c.years)
            add.setYear(c.years);
        if (c.months)
            add.setMonth(c.months);
        if (c.weeks)
            add.setWeek(c.weeks);
        if (c.days)
            add.setDay(c.days);
        if (c.hours)
            add.setHour(c.hours);
        // The start date is built in the case's own zone.
        NSDate from = wallClock(calendar, c.y, c.mo, c.d, c.h);
        EXPECT_EQ(isoIn(calendar, calendar.dateByAddingComponents(add, from)), c.expected)
            << c.zone << " " << c.y << "-" << c.mo << "-" << c.d;
    }
    NSCalendar newYork(zone("America/New_York"));
    NSDateComponents oneDay;
    oneDay.setDay(1);
    NSDate saturday = wallClock(newYork, 2025, 3, 8, 12);
    // Across the spring-forward change, one calendar day is only 23 elapsed hours.
    EXPECT_DOUBLE_EQ(newYork.dateByAddingComponents(oneDay, saturday).timeIntervalSinceDate(saturday), 23 * 3600);
}

TEST(NSDateFormatter, PatternsInThePinnedZone)
{
    struct Case {
        const char* pattern;
        const char* locale;
        double offset; // from kTestStartTime, 09:00 on Monday 2025-06-02 in Seoul
        const char* expected;
    };
    // Offsets 3 h, 15 h 59 s and 6 days give noon, 00:00 on the next day shown as 12:00 AM, and
    // Sunday. 300 days lands on 2026-03-29. Inside quotes a doubled quote is a literal quote, and
    // '' on its own is one too.
    for (const Case& c : std::vector<Case> {
             {"MMMdd,yyyy", "en_US_POSIX", 0, "Jun02,2025"},
             {"MMMdd,yyyy", "ko_KR", 0, "6월02,2025"},
             {"dd-MM-yyyy", "en_US", 0, "02-06-2025"},
             {"yyyy.MM.dd", "en_US", 0, "2025.06.02"},
             {"hh:mm a", "en_US", 0, "09:00 AM"},
             {"hh:mm a", "en_US", 4 * 3600 + 5 * 60, "01:05 PM"},
             {"hh:mm a", "en_US", 3 * 3600, "12:00 PM"},
             {"hh:mm a", "en_US", 15 * 3600 + 59, "12:00 AM"},
             {"hh:mm a", "ko_KR", 0, "09:00 오전"},
             {"hh:mm a", "ko_KR", 6 * 3600, "03:00 오후"},
             {"H:m:s", "en_US", 3 * 60 + 7, "9:3:7"},
             {"HH:mm:ss.SSS", "en_US", 1.2345, "09:00:01.234"},
             {"EEE d MMMM yy", "en_US", 0, "Mon 2 June 25"},
             {"EEEE, MMM", "ko_KR", 6 * 86400, "일요일, 6월"},
             {"'at' HH 'o''clock' ''", "en_US", 0, "at 09 o'clock '"},
             {"y-M-d", "en_US", 300 * 86400, "2026-3-29"},
         }) {
        NSDateFormatter formatter;
        formatter.setLocale(NSLocale(c.locale));
        formatter.setDateFormat(c.pattern);
        EXPECT_EQ(formatter.stringFromDate(NSDate(kTestStartTime + c.offset)), c.expected) << c.pattern << " " << c.locale;
    }
}

TEST(NSDateFormatter, ZoneAndLocaleFollowTheDefaultsUnlessSet)
{
    // A formatter with no locale set follows the current locale, set here to Korean.
    NSLocale::setCurrentLocale(NSLocale("ko_KR"));
    NSDateFormatter korean;
    korean.setDateFormat("a");
    EXPECT_EQ(korean.stringFromDate(NSDate(kTestStartTime)), "오전");
    // A fixed locale gives the same text whatever the device's language.
    korean.setLocale(NSLocale("en_US_POSIX"));
    korean.setDateFormat("MMMdd,yyyy");
    EXPECT_EQ(korean.stringFromDate(NSDate(kTestStartTime)), "Jun02,2025");
    // Restored, so later tests see the default locale.
    NSLocale::resetCurrentLocale();

    NSDateFormatter formatter;
    formatter.setDateFormat("dd-MM-yyyy HH:mm");
    formatter.setTimeZone(NSTimeZone::GMT());
    // GMT is set explicitly, so 08:59:59 in Seoul prints as 23:59 on June 1.
    EXPECT_EQ(formatter.stringFromDate(NSDate(kTestStartTime - 1)), "01-06-2025 23:59");
}

TEST(NSLocale, IdentifierFromTheEnvironment)
{
    // The test environment's default locale.
    EXPECT_EQ(NSLocale::currentLocale().localeIdentifier(), "en_US_POSIX");
    EXPECT_EQ(NSLocale::currentLocale().languageCode(), "en");
    // LC_ALL is saved so it can be put back. Each change is followed by resetCurrentLocale, so the
    // next currentLocale call reflects it.
    std::string saved = std::getenv("LC_ALL") ? std::getenv("LC_ALL") : "";
    setenv("LC_ALL", "ko_KR.UTF-8", 1);
    NSLocale::resetCurrentLocale();
    NSLocale current = NSLocale::currentLocale();
    setenv("LC_ALL", saved.c_str(), 1);
    NSLocale::resetCurrentLocale();
    // The encoding suffix is dropped from ko_KR.UTF-8.
    EXPECT_EQ(current.localeIdentifier(), "ko_KR");
    EXPECT_EQ(current.objectForKey(NSLocaleLanguageCode), "ko");
    EXPECT_EQ(current.objectForKey(NSLocaleCountryCode), "KR");
    // The script part is skipped to reach the region. A language-only identifier gives an empty
    // country code.
    EXPECT_EQ(NSLocale("zh-Hant-TW").countryCode(), "TW");
    EXPECT_EQ(NSLocale("fr").countryCode(), "");
}
