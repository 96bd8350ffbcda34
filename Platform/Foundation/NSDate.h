/*
 * Stores a moment as a single double of seconds from the 2001 reference date. Every comparison and
 * every arithmetic step works on that number, and only now is read from the main run loop.
 */
#pragma once

#include "Platform/Foundation/NSObjCRuntime.h"
#include "Platform/Foundation/NSRunLoop.h"

#include <compare>

// A moment, as seconds since 2001-01-01 00:00:00 UTC. A value type; a date
// that may be absent is std::optional<NSDate>.
class NSDate {
public:
    constexpr NSDate() = default;
    constexpr explicit NSDate(NSTimeInterval sinceReferenceDate) : _seconds(sinceReferenceDate) {}

    // Now, on the run loop's clock (virtual in tests).
    static NSDate date();
    static NSDate dateWithTimeIntervalSinceNow(NSTimeInterval seconds);
    static constexpr NSDate dateWithTimeIntervalSinceReferenceDate(NSTimeInterval seconds) { return NSDate(seconds); }
    static constexpr NSDate dateWithTimeIntervalSince1970(NSTimeInterval seconds)
    {
        // Subtracts the offset between 1970 and the reference date, so
        // dateWithTimeIntervalSince1970(kNSTimeIntervalSince1970) is the reference date itself.
        return NSDate(seconds - kNSTimeIntervalSince1970);
    }
    // Year 4001 and year 1, as the platform's far-off dates.
    static constexpr NSDate distantFuture() { return NSDate(63113904000.0); }
    static constexpr NSDate distantPast() { return NSDate(-63114076800.0); }

    constexpr NSTimeInterval timeIntervalSinceReferenceDate() const { return _seconds; }
    constexpr NSTimeInterval timeIntervalSince1970() const { return _seconds + kNSTimeIntervalSince1970; }
    // Positive when this date is later than other.
    constexpr NSTimeInterval timeIntervalSinceDate(NSDate other) const { return _seconds - other._seconds; }
    NSTimeInterval timeIntervalSinceNow() const;
    constexpr NSDate dateByAddingTimeInterval(NSTimeInterval seconds) const { return NSDate(_seconds + seconds); }

    constexpr NSComparisonResult compare(NSDate other) const
    {
        return _seconds < other._seconds ? NSOrderedAscending
            : _seconds > other._seconds  ? NSOrderedDescending
                                         : NSOrderedSame;
    }
    constexpr bool isEqualToDate(NSDate other) const { return _seconds == other._seconds; }
    // When both dates are equal, this one is returned.
    constexpr NSDate earlierDate(NSDate other) const { return other._seconds < _seconds ? other : *this; }

    // Ordering compares the stored seconds, matching compare().
    constexpr auto operator<=>(const NSDate&) const = default;

private:
    // A default-made date is the reference date, not now.
    NSTimeInterval _seconds = 0;
};
