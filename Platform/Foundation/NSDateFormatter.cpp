/*
 * Renders a date by walking its pattern once: quotes toggle literal text, and a run of the same
 * letter forms one field. Every field is filled from a single components() call in the formatter's
 * calendar. Names come from a fixed English or Korean table picked by the locale's language code.
 */
#include "Platform/Foundation/NSDateFormatter.h"

#include <array>
#include <cmath>
#include <string_view>

namespace {

struct Names {
    std::array<const char*, 12> shortMonths, months;
    std::array<const char*, 7> shortWeekdays, weekdays;
    const char* am;
    const char* pm;
};

const Names kEnglish = {
    {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"},
    {"January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November",
        "December"},
    {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"},
    {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"},
    "AM",
    "PM",
};

const Names kKorean = {
    {"1월", "2월", "3월", "4월", "5월", "6월", "7월", "8월", "9월", "10월", "11월", "12월"},
    {"1월", "2월", "3월", "4월", "5월", "6월", "7월", "8월", "9월", "10월", "11월", "12월"},
    {"일", "월", "화", "수", "목", "금", "토"},
    {"일요일", "월요일", "화요일", "수요일", "목요일", "금요일", "토요일"},
    "오전",
    "오후",
};

const Names& namesFor(const NSLocale& locale)
{
    // Only the language code is checked; every other language, whatever the region, gets English.
    return locale.languageCode() == "ko" ? kKorean : kEnglish;
}

std::string padded(long value, size_t width)
{
    // Zeros go between the sign and the digits: -5 at width 3 gives "-005"; a number wider than
    // width is not cut.
    std::string digits = std::to_string(value < 0 ? -value : value);
    if (digits.size() < width)
        digits.insert(0, width - digits.size(), '0');
    return value < 0 ? "-" + digits : digits;
}

bool isPatternLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

} // namespace

NSDateFormatter::NSDateFormatter() : _calendar(NSCalendar::currentCalendar()) {}

std::string NSDateFormatter::stringFromDate(NSDate date) const
{
    constexpr unsigned long kUnits = NSCalendarUnitYear | NSCalendarUnitMonth | NSCalendarUnitDay | NSCalendarUnitHour
        | NSCalendarUnitMinute | NSCalendarUnitSecond | NSCalendarUnitNanosecond | NSCalendarUnitWeekday;
    const NSDateComponents c = _calendar.components(kUnits, date);
    const Names& names = namesFor(_calendar.locale());
    std::string_view pattern = _format;
    std::string out;
    bool quoted = false;

    for (size_t i = 0; i < pattern.size();) {
        char letter = pattern[i];
        // Quote handling runs before the quoted-text check, so a quote inside quoted text either
        // ends it or, doubled, emits one mark.
        if (letter == '\'') {
            // '' is a quote mark, inside quoted text or out of it.
            if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
                out += '\'';
                i += 2;
            } else {
                quoted = !quoted;
                ++i;
            }
            continue;
        }
        if (quoted || !isPatternLetter(letter)) {
            out += letter;
            ++i;
            continue;
        }
        size_t count = 1;
        // The run length picks the field's form: "MMM" is one three-letter field, not three
        // months.
        while (i + count < pattern.size() && pattern[i + count] == letter)
            ++count;
        i += count;

        switch (letter) {
        case 'y':
            // "yy" gives the last two digits (2024 gives "24"); other counts pad, so "yyyyy" gives
            // "02024".
            out += count == 2 ? padded(c.year() % 100, 2) : padded(c.year(), count);
            break;
        case 'M':
        case 'L':
            // Month 1..12 indexes the 0-based name tables.
            if (count >= 4)
                out += names.months[size_t(c.month() - 1)];
            else if (count == 3)
                out += names.shortMonths[size_t(c.month() - 1)];
            else
                out += padded(c.month(), count);
            break;
        case 'd':
            out += padded(c.day(), count);
            break;
        case 'E':
            out += count >= 4 ? names.weekdays[size_t(c.weekday() - 1)] : names.shortWeekdays[size_t(c.weekday() - 1)];
            break;
        case 'H':
            out += padded(c.hour(), count);
            break;
        case 'k':
            // k counts hours 1..24 and h counts 1..12; midnight reads 24 under k and 12 under h,
            // and 13:00 reads 1 under h.
            out += padded(c.hour() == 0 ? 24 : c.hour(), count);
            break;
        case 'h':
            out += padded(c.hour() % 12 == 0 ? 12 : c.hour() % 12, count);
            break;
        case 'K':
            out += padded(c.hour() % 12, count);
            break;
        case 'm':
            out += padded(c.minute(), count);
            break;
        case 's':
            out += padded(c.second(), count);
            break;
        case 'S': {
            // The fraction is cut, not rounded, to the digits asked for.
            std::string fraction = padded(c.nanosecond(), 9);
            // Nanoseconds are padded to nine digits first, so 0.05 s with "SSS" gives "050"; more
            // than nine S append zeros.
            out += count <= 9 ? fraction.substr(0, count) : fraction + std::string(count - 9, '0');
            break;
        }
        case 'a':
            out += c.hour() < 12 ? names.am : names.pm;
            break;
        default:
            // Unknown letters are copied as many times as they repeat.
            out.append(count, letter);
            break;
        }
    }
    return out;
}
