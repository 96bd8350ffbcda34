// The reverse-geocoding service's JSON reply, split into the address lines
// the place picker shows.

#include "FuzzTarget.h"

#include "Platform/CoreLocation/CLGeocoder.h"
#include "Platform/CoreLocation/CLLocation.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto asked = std::make_shared<CLLocation>(37.5, 127.0);
    NSError error;
    for (auto& placemark : CLGeocoder::placemarksFromReply(fuzz::text(data, size), asked, &error))
        (void)placemark;
    return 0;
}
