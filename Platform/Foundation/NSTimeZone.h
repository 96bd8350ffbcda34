#pragma once

#include "Platform/Foundation/NSDate.h"

#include <memory>
#include <optional>
#include <string>

// A time zone read from the system's zone files (TZif) by IANA name, or a
// fixed offset from GMT. Copies share the immutable rules, so zones are cheap
// to pass around and safe to read from any thread.
class NSTimeZone {
public:
    // An IANA name ("Asia/Seoul", "UTC") or a POSIX rule ("KST-9"); nullopt
    // when neither fits.
    static std::optional<NSTimeZone> timeZoneWithName(const std::string& name);
    // A zone from the bytes of a zone file (TZif, any version, with its POSIX
    // rule for the times past its transitions); nullopt when they are not one.
    static std::optional<NSTimeZone> timeZoneWithNameData(const std::string& name, const std::string& data);
    static NSTimeZone GMT();

    // The zone of the process, which formatters and calendars use unless
    // told otherwise: what TZ names (or /etc/localtime), read once.
    static NSTimeZone systemTimeZone();

    const std::string& name() const;
    int secondsFromGMTForDate(NSDate date) const;
    std::string abbreviationForDate(NSDate date) const;
    bool isDaylightSavingTimeForDate(NSDate date) const;

    // The moment whose wall-clock reading in this zone is `localSeconds`
    // (seconds since 2001-01-01 00:00 on the wall clock). A reading skipped
    // by a forward jump maps past the jump; a repeated one to its first
    // occurrence.
    NSDate dateForLocalTime(double localSeconds) const;

    bool operator==(const NSTimeZone& other) const { return name() == other.name(); }

    struct Rules;

private:
    explicit NSTimeZone(std::shared_ptr<const Rules> rules) : _rules(std::move(rules)) {}
    std::shared_ptr<const Rules> _rules;
};
