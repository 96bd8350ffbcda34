// Time zones from outside: a zone file (TZif, as /etc/localtime or a TZ
// naming a file holds it) and a POSIX rule (as TZ may spell one). The first
// byte chooses which; the zone is then asked about dates far apart.

#include "FuzzTarget.h"

#include "Platform/Foundation/NSTimeZone.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string rest = fuzz::text(data + 1, size - 1);
    std::optional<NSTimeZone> zone;
    if (data[0] & 1)
        zone = NSTimeZone::timeZoneWithNameData("Fuzz/Zone", rest);
    else if (rest.find('/') == std::string::npos) // a rule, never a zone file's name
        zone = NSTimeZone::timeZoneWithName(rest);
    if (!zone)
        return 0;
    for (double seconds : { -4e9, -1e9, 0.0, 3e8, 8e8, 1.5e9, 4e9, 1e11 }) {
        NSDate date(seconds);
        zone->secondsFromGMTForDate(date);
        zone->abbreviationForDate(date);
        zone->isDaylightSavingTimeForDate(date);
        zone->dateForLocalTime(seconds);
    }
    return 0;
}
