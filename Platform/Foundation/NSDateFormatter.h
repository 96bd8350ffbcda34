#pragma once

#include "Platform/Foundation/NSCalendar.h"

#include <string>

// Formats dates with a fixed pattern of Unicode date-field letters:
// y, M/L (MMM abbreviated, MMMM or longer full name), d, E (EEE, EEEE), H, h, k, K, m,
// s, S (fraction), a (AM/PM marker); 'quoted' text and '' for a quote mark;
// any other character is copied. Month, weekday and AM/PM names are English,
// or Korean for a "ko" locale.
class NSDateFormatter {
public:
    // In the default time zone and the current locale as they are now.
    NSDateFormatter();

    void setDateFormat(std::string format) { _format = std::move(format); }
    const NSLocale& locale() const { return _calendar.locale(); }
    void setLocale(const NSLocale& locale) { _calendar.setLocale(locale); }
    const NSTimeZone& timeZone() const { return _calendar.timeZone(); }
    void setTimeZone(const NSTimeZone& zone) { _calendar.setTimeZone(zone); }

    std::string stringFromDate(NSDate date) const;

private:
    std::string _format;
    NSCalendar _calendar;
};
