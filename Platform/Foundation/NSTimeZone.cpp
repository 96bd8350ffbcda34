/*
 * Builds a zone's rules from a compiled TZif file or from a POSIX TZ string, then answers offset,
 * abbreviation and daylight questions by finding the local type in force at a whole UTC second.
 * TZif parsing reads the header, moves on to the 64-bit block when the version has one,
 * bounds-checks the whole data block once, then reads transitions, type indexes, types and
 * abbreviations, and finally the POSIX footer for times after the last transition. A name is tried
 * as a file under the zone directory, then as GMT or UTC, then as a POSIX string. The system zone
 * comes from TZ or /etc/localtime, is loaded once under a lock and cached, and falls back to GMT.
 */
#include "Platform/Foundation/NSTimeZone.h"

#include "Platform/Foundation/CivilTime.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <vector>

#include <unistd.h>

namespace {

struct LocalType {
    // Seconds east of UTC, as TZif stores them; POSIX offsets are negated into this form when
    // parsed.
    std::int32_t offset = 0;
    bool isDst = false;
    std::string abbreviation;
};

// The POSIX TZ form ("EST5EDT,M3.2.0,M11.1.0") that both the TZ variable
// and the footer of a TZif file use for times past the listed transitions.
struct PosixRule {
    struct Day {
        // Jn counts 1..365 and never names Feb 29, n counts 0..365 and does, Mm.w.d is weekday d
        // of week w in month m.
        enum Kind { JulianNoLeap, JulianZero, MonthWeekDay } kind = MonthWeekDay;
        int day = 0, month = 0, week = 0, weekday = 0;
        // 7200 seconds, 02:00 local, is the transition time when a rule gives none.
        std::int64_t time = 7200;
    };
    LocalType standard, daylight;
    bool hasDaylight = false;
    Day start, end;

    // Local (wall clock, in the zone's standard or daylight time) seconds of
    // the rule's day in a year.
    static std::int64_t localSeconds(std::int64_t year, const Day& day)
    {
        std::int64_t days = civil::daysFromCivil(year, 1, 1);
        switch (day.kind) {
        case Day::JulianNoLeap:
            // A Jn day of 60 or more in a leap year is shifted by one, so J60 is always March 1
            // and Feb 29 cannot be named.
            days += day.day - 1 + (civil::isLeapYear(year) && day.day >= 60);
            break;
        case Day::JulianZero:
            days += day.day;
            break;
        case Day::MonthWeekDay: {
            std::int64_t first = civil::daysFromCivil(year, day.month, 1);
            // If the 1st is weekday 5 and the rule asks for weekday 0 of week 2, mday = 1 + (0 - 5
            // + 7) % 7 + 7 = 10.
            int mday = 1 + (day.weekday - civil::weekdayFromDays(first) + 7) % 7 + (day.week - 1) * 7;
            // Week 5 means the last such weekday: when the fifth one would fall past the month's
            // end it steps back a week.
            if (mday > civil::daysInMonth(year, day.month))
                mday -= 7;
            days = first + mday - 1;
            break;
        }
        }
        // time may be negative or up to 167 hours, so a rule can land in the day before or several
        // days after.
        return days * civil::kSecondsPerDay + day.time;
    }

    const LocalType& typeAt(std::int64_t utc) const
    {
        if (!hasDaylight)
            return standard;
        // The year is taken from the standard-time local date of the moment.
        std::int64_t year = civil::civilFromDays(civil::floorDiv(utc + standard.offset, civil::kSecondsPerDay)).year;
        // Each rule date is read in the time in force just before it: the start in standard time,
        // the end in daylight time.
        std::int64_t begins = localSeconds(year, start) - standard.offset;
        std::int64_t ends = localSeconds(year, end) - daylight.offset;
        // When the start comes after the end (southern hemisphere), daylight spans the new year,
        // so it holds everywhere except between end and start.
        bool inDaylight = begins < ends ? (utc >= begins && utc < ends) : !(utc >= ends && utc < begins);
        return inDaylight ? daylight : standard;
    }
};

class PosixParser {
public:
    explicit PosixParser(const std::string& text) : _s(text) {}

    std::optional<PosixRule> parse()
    {
        PosixRule rule;
        // The standard name and offset are required; a name alone ("EST") yields a zone with no
        // daylight.
        auto stdOffset = (name(rule.standard.abbreviation) ? offset(24) : std::nullopt);
        if (!stdOffset)
            return std::nullopt;
        // POSIX offsets count west as positive: "EST5" parses as 18000 and is stored as -18000.
        rule.standard.offset = std::int32_t(-*stdOffset);
        if (atEnd())
            return rule;
        if (!name(rule.daylight.abbreviation))
            return std::nullopt;
        rule.hasDaylight = true;
        rule.daylight.isDst = true;
        // Without an explicit daylight offset, daylight is one hour ahead of standard.
        rule.daylight.offset = rule.standard.offset + 3600;
        if (!atEnd() && peek() != ',') {
            auto dstOffset = offset(24);
            if (!dstOffset)
                return std::nullopt;
            rule.daylight.offset = std::int32_t(-*dstOffset);
        }
        if (atEnd()) {
            // No dates given: the rule POSIX systems assume (the US one).
            rule.start = {PosixRule::Day::MonthWeekDay, 0, 3, 2, 0, 7200};
            rule.end = {PosixRule::Day::MonthWeekDay, 0, 11, 1, 0, 7200};
            return rule;
        }
        // Both dates must be present and the whole text consumed, or the rule is refused.
        if (!take(',') || !day(rule.start) || !take(',') || !day(rule.end) || !atEnd())
            return std::nullopt;
        return rule;
    }

private:
    bool atEnd() const { return _i >= _s.size(); }
    char peek() const { return atEnd() ? '\0' : _s[_i]; }
    bool take(char c)
    {
        if (peek() != c)
            return false;
        ++_i;
        return true;
    }
    static bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    bool name(std::string& out)
    {
        size_t begin = _i;
        // The quoted form admits digits and signs, as in "<+09>"; both forms need at least three
        // characters.
        if (take('<')) {
            while (!atEnd() && peek() != '>')
                ++_i;
            out = _s.substr(begin + 1, _i - begin - 1);
            return take('>') && out.size() >= 3;
        }
        while (isAlpha(peek()))
            ++_i;
        out = _s.substr(begin, _i - begin);
        return out.size() >= 3;
    }

    std::optional<std::int64_t> number(int maxDigits)
    {
        if (!isDigit(peek()))
            return std::nullopt;
        std::int64_t value = 0;
        // Reads at most maxDigits digits and leaves any further ones unread.
        for (int n = 0; n < maxDigits && isDigit(peek()); ++n)
            value = value * 10 + (_s[_i++] - '0');
        return value;
    }

    // [+-]hh[:mm[:ss]], in seconds.
    std::optional<std::int64_t> offset(int maxHours)
    {
        // A leading '+' is optional and consumed if present.
        int sign = take('-') ? -1 : (take('+'), 1);
        auto hours = number(3);
        // maxHours is 24 for zone offsets and 167 for rule times.
        if (!hours || *hours > maxHours)
            return std::nullopt;
        std::int64_t seconds = *hours * 3600;
        for (int unit : {60, 1}) {
            if (!take(':'))
                break;
            auto part = number(2);
            if (!part || *part > 59)
                return std::nullopt;
            seconds += *part * unit;
        }
        return sign * seconds;
    }

    bool day(PosixRule::Day& out)
    {
        if (take('M')) {
            auto month = number(2);
            // "M3.2.0" gives month 3, week 2, weekday 0; each part must be present and in range.
            auto week = take('.') ? number(1) : std::nullopt;
            auto weekday = take('.') ? number(1) : std::nullopt;
            if (!month || !week || !weekday || *month < 1 || *month > 12 || *week < 1 || *week > 5 || *weekday > 6)
                return false;
            out = {PosixRule::Day::MonthWeekDay, 0, int(*month), int(*week), int(*weekday), 7200};
        } else if (take('J')) {
            auto n = number(3);
            if (!n || *n < 1 || *n > 365)
                return false;
            out = {PosixRule::Day::JulianNoLeap, int(*n), 0, 0, 0, 7200};
        } else {
            auto n = number(3);
            if (!n || *n > 365)
                return false;
            out = {PosixRule::Day::JulianZero, int(*n), 0, 0, 0, 7200};
        }
        if (take('/')) {
            // The time after '/' may be signed and reach 167 hours.
            auto time = offset(167);
            if (!time)
                return false;
            out.time = *time;
        }
        return true;
    }

    // Only a reference is kept, so the text must outlive parse().
    const std::string& _s;
    size_t _i = 0;
};

// Big-endian reads over the bytes of a zone file, failing past the end.
class Reader {
public:
    explicit Reader(const std::string& bytes) : _b(bytes) {}
    // Testing _pos first keeps the subtraction from wrapping.
    bool has(size_t n) const { return _pos <= _b.size() && _b.size() - _pos >= n; }
    bool skip(size_t n)
    {
        if (!has(n))
            return false;
        _pos += n;
        return true;
    }
    // No bounds check: callers call has() first. Width 4 is sign-extended, so bytes FF FF FF FF
    // read as -1.
    std::int64_t readSigned(int width)
    {
        std::uint64_t v = 0;
        for (int i = 0; i < width; ++i)
            v = (v << 8) | std::uint8_t(_b[_pos++]);
        if (width == 4)
            return std::int32_t(std::uint32_t(v));
        return std::int64_t(v);
    }
    std::uint8_t byte() { return std::uint8_t(_b[_pos++]); }
    const char* here() const { return _b.data() + _pos; }
    size_t position() const { return _pos; }

private:
    const std::string& _b;
    size_t _pos = 0;
};

} // namespace

struct NSTimeZone::Rules {
    std::string name;
    std::vector<std::int64_t> transitions;
    std::vector<std::uint8_t> typeIndex;
    std::vector<LocalType> types;
    std::optional<PosixRule> footer;

    const LocalType& typeAt(std::int64_t utc) const
    {
        if (transitions.empty())
            return footer ? footer->typeAt(utc) : types.front();
        if (utc < transitions.front())
            return types.front();
        if (utc >= transitions.back() && footer)
            return footer->typeAt(utc);
        // With transitions {100, 200} and utc 150, upper_bound points at index 1, so typeIndex[0]
        // applies; before 100, type 0 is used directly.
        auto it = std::upper_bound(transitions.begin(), transitions.end(), utc);
        return types[typeIndex[size_t(it - transitions.begin()) - 1]];
    }
};

namespace {

using Rules = NSTimeZone::Rules;

std::shared_ptr<Rules> rulesFromPosix(const std::string& name, const std::string& text)
{
    auto rule = PosixParser(text).parse();
    if (!rule)
        return nullptr;
    auto rules = std::make_shared<Rules>();
    rules->name = name;
    // Only the standard type is stored, and with no transitions typeAt always hands the choice to
    // the footer.
    rules->types.push_back(rule->standard);
    rules->footer = std::move(rule);
    return rules;
}

struct Counts {
    std::int64_t isut, isstd, leap, time, type, chars;
};

bool readHeader(Reader& in, char& version, Counts& c)
{
    // 44 bytes: the four-byte magic, one version byte, 15 reserved bytes and six four-byte counts.
    if (!in.has(44) || std::string(in.here(), 4) != "TZif")
        return false;
    in.skip(4);
    version = char(in.byte());
    in.skip(15);
    c = {in.readSigned(4), in.readSigned(4), in.readSigned(4), in.readSigned(4), in.readSigned(4), in.readSigned(4)};
    // At most 256 types because each index is a single byte; the indicator counts must be zero or
    // one per type.
    return c.isut >= 0 && c.isstd >= 0 && c.leap >= 0 && c.time >= 0 && c.type >= 1 && c.type <= 256
        && c.chars >= 0 && (c.isut == 0 || c.isut == c.type) && (c.isstd == 0 || c.isstd == c.type);
}

// Zone files are checked byte by byte: a damaged one is refused, never read
// past its end.
std::shared_ptr<Rules> rulesFromTZif(const std::string& name, const std::string& bytes)
{
    Reader in(bytes);
    char version = 0;
    Counts c{};
    if (!readHeader(in, version, c))
        return nullptr;
    int width = 4;
    if (version >= '2') {
        // Skip the 32-bit block; the 64-bit one after it covers all times.
        if (!in.skip(size_t(c.time * 5 + c.type * 6 + c.chars + c.leap * 8 + c.isstd + c.isut))
            || !readHeader(in, version, c))
            return nullptr;
        width = 8;
    }
    // One check covers the whole data block, so the reads below go unchecked.
    if (!in.has(size_t(c.time * (width + 1) + c.type * 6 + c.chars + c.leap * (width + 4) + c.isstd + c.isut)))
        return nullptr;

    auto rules = std::make_shared<Rules>();
    rules->name = name;
    for (std::int64_t i = 0; i < c.time; ++i) {
        rules->transitions.push_back(in.readSigned(width));
        // Transitions must strictly ascend for the binary search in typeAt.
        if (i > 0 && rules->transitions[size_t(i)] <= rules->transitions[size_t(i - 1)])
            return nullptr;
    }
    for (std::int64_t i = 0; i < c.time; ++i) {
        rules->typeIndex.push_back(in.byte());
        if (rules->typeIndex.back() >= c.type)
            return nullptr;
    }
    std::vector<std::uint8_t> designation;
    for (std::int64_t i = 0; i < c.type; ++i) {
        LocalType type;
        type.offset = std::int32_t(in.readSigned(4));
        type.isDst = in.byte() != 0;
        designation.push_back(in.byte());
        // Offsets are kept under 25 hours west and 26 hours east, and each designation must point
        // inside the abbreviation characters.
        if (designation.back() >= c.chars || type.offset < -89999 || type.offset > 93599)
            return nullptr;
        rules->types.push_back(type);
    }
    std::string chars(in.here(), size_t(c.chars));
    for (size_t i = 0; i < rules->types.size(); ++i)
        rules->types[i].abbreviation = chars.substr(designation[i]).c_str();
    // Leap seconds and the standard/UT indicators are skipped unread.
    in.skip(size_t(c.chars + c.leap * (width + 4) + c.isstd + c.isut));

    // Only version 2+ data has a footer, written between two newlines.
    if (width == 8 && in.has(1) && *in.here() == '\n') {
        std::string rest(in.here() + 1, bytes.size() - in.position() - 1);
        auto newline = rest.find('\n');
        if (newline == std::string::npos)
            return nullptr;
        std::string footer = rest.substr(0, newline);
        // An empty footer leaves none, so the last transition's type stays in force; a footer that
        // fails to parse refuses the file.
        if (!footer.empty()) {
            rules->footer = PosixParser(footer).parse();
            if (!rules->footer)
                return nullptr;
        }
    }
    return rules;
}

std::string zoneDirectory()
{
    const char* dir = std::getenv("TZDIR");
    // TZDIR, if set and non-empty, overrides the default directory.
    return dir && *dir ? dir : "/usr/share/zoneinfo";
}

bool readSmallFile(const std::string& path, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    constexpr size_t kLimit = 1 << 20;
    // One byte past the 1 MiB limit is read so that a longer file shows up as too large and is
    // refused.
    out.assign(kLimit + 1, '\0');
    in.read(out.data(), std::streamsize(out.size()));
    out.resize(size_t(in.gcount()));
    return out.size() <= kLimit && !in.bad();
}

bool isSafeZoneName(const std::string& name)
{
    // Absolute names, empty, '.' and '..' components and characters outside the list are refused,
    // so the joined path stays below the zone directory.
    if (name.empty() || name.front() == '/' || name.size() > 255)
        return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '_' || c == '-' || c == '+' || c == '.'))
            return false;
    size_t start = 0;
    // A trailing or doubled '/' produces an empty part and is refused.
    while (start <= name.size()) {
        size_t slash = name.find('/', start);
        std::string part = name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return true;
}

// Greenwich time under the given name ("GMT" or "UTC").
std::shared_ptr<Rules> greenwichRules(const char* name = "GMT")
{
    auto rules = std::make_shared<Rules>();
    rules->name = name;
    rules->types.push_back({0, false, name});
    return rules;
}

// The IANA name of a zone file path such as /usr/share/zoneinfo/Asia/Seoul.
std::string nameFromZonePath(const std::string& path)
{
    auto at = path.rfind("zoneinfo/");
    // 9 is the length of "zoneinfo/": "/usr/share/zoneinfo/Asia/Seoul" gives "Asia/Seoul"; a path
    // without it is returned whole.
    return at == std::string::npos ? path : path.substr(at + 9);
}

std::shared_ptr<const Rules> rulesForName(const std::string& name)
{
    std::string bytes;
    if (isSafeZoneName(name) && readSmallFile(zoneDirectory() + "/" + name, bytes))
        if (auto rules = rulesFromTZif(name, bytes))
            return rules;
    if (name == "UTC" || name == "GMT")
        return greenwichRules(name.c_str());
    // Names such as "EST5EDT" or "<+09>-9" are parsed as POSIX rules; a null result means the name
    // is unknown.
    return rulesFromPosix(name, name);
}

std::shared_ptr<const Rules> loadSystemRules()
{
    const char* tz = std::getenv("TZ");
    std::string bytes;
    if (!tz) {
        std::string name;
        char link[4096];
        // readlink does not NUL-terminate, so n is used as the length; the name is only a label,
        // and the rules are read from /etc/localtime itself.
        ssize_t n = ::readlink("/etc/localtime", link, sizeof link - 1);
        if (n > 0)
            name = nameFromZonePath(std::string(link, size_t(n)));
        else if (std::ifstream timezone("/etc/timezone"); timezone >> name) {
        }
        if (readSmallFile("/etc/localtime", bytes))
            if (auto rules = rulesFromTZif(name.empty() ? "Localtime" : name, bytes))
                return rules;
        return greenwichRules();
    }
    std::string value = tz;
    // A leading ':' is dropped, as POSIX allows.
    if (!value.empty() && value.front() == ':')
        value.erase(0, 1);
    if (value.empty())
        return greenwichRules();
    // An absolute TZ path is read as a zone file directly, without the name checks.
    if (value.front() == '/') {
        if (readSmallFile(value, bytes))
            if (auto rules = rulesFromTZif(nameFromZonePath(value), bytes))
                return rules;
        return greenwichRules();
    }
    if (auto rules = rulesForName(value))
        return rules;
    return greenwichRules();
}

std::mutex gZoneLock;
std::optional<NSTimeZone> gSystemZone;

std::int64_t unixSeconds(NSDate date)
{
    // floor rounds negative fractions down (-0.5 gives -1), so the lookup uses the second that
    // contains the moment.
    return std::int64_t(std::floor(date.timeIntervalSince1970()));
}

} // namespace

std::optional<NSTimeZone> NSTimeZone::timeZoneWithName(const std::string& name)
{
    if (auto rules = rulesForName(name))
        return NSTimeZone(std::move(rules));
    return std::nullopt;
}

std::optional<NSTimeZone> NSTimeZone::timeZoneWithNameData(const std::string& name, const std::string& data)
{
    if (auto rules = rulesFromTZif(name, data))
        return NSTimeZone(std::move(rules));
    return std::nullopt;
}

NSTimeZone NSTimeZone::GMT()
{
    return NSTimeZone(greenwichRules());
}

NSTimeZone NSTimeZone::systemTimeZone()
{
    // The first caller loads and caches the zone under the lock; a later change to TZ or
    // /etc/localtime is not seen.
    std::lock_guard lock(gZoneLock);
    if (!gSystemZone)
        gSystemZone = NSTimeZone(loadSystemRules());
    return *gSystemZone;
}

const std::string& NSTimeZone::name() const
{
    return _rules->name;
}

int NSTimeZone::secondsFromGMTForDate(NSDate date) const
{
    return _rules->typeAt(unixSeconds(date)).offset;
}

std::string NSTimeZone::abbreviationForDate(NSDate date) const
{
    return _rules->typeAt(unixSeconds(date)).abbreviation;
}

bool NSTimeZone::isDaylightSavingTimeForDate(NSDate date) const
{
    return _rules->typeAt(unixSeconds(date)).isDst;
}

NSDate NSTimeZone::dateForLocalTime(double localSeconds) const
{
    // The offsets a day either side bound the readings around any single
    // transition: the reading is valid under the offset it maps back to.
    int before = secondsFromGMTForDate(NSDate(localSeconds - civil::kSecondsPerDay));
    int after = secondsFromGMTForDate(NSDate(localSeconds + civil::kSecondsPerDay));
    auto validUnder = [&](int offset) { return secondsFromGMTForDate(NSDate(localSeconds - offset)) == offset; };
    bool beforeValid = validUnder(before), afterValid = validUnder(after);
    // In a fall-back overlap, for example 01:30 when daylight at -14400 ends into -18000, both
    // offsets map back to themselves, and subtracting the larger one picks the earlier moment, the
    // daylight reading.
    if (beforeValid && afterValid)
        return NSDate(localSeconds - std::max(before, after));
    if (afterValid)
        return NSDate(localSeconds - after);
    // In a spring-forward gap neither offset maps back to itself, and subtracting the offset from
    // before the gap gives a moment that reads an hour later under the new offset.
    return NSDate(localSeconds - before);
}
