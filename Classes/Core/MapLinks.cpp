#include "Classes/Core/MapLinks.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace {

// A double in printf's "%f" form (six decimals), whatever the C locale.
std::string fixedSixDecimals(double value)
{
    char buffer[400];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    return result.ec == std::errc() ? std::string(buffer, result.ptr) : std::string("0.000000");
}

} // namespace

namespace MapLinks {

// A stored value beyond the range of int (or not a number) must not turn
// the conversion into undefined behaviour.
int truncatedZoom(double zoom)
{
    if (std::isnan(zoom))
        return 0;
    if (zoom >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (zoom <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(zoom);
}

std::string webMapLink(double zoom, double latitude, double longitude)
{
    return std::string("https://") + kWebMapHost + "/maps?z=" + std::to_string(truncatedZoom(zoom)) + "&t=m&q=loc:"
        + fixedSixDecimals(latitude) + "+" + fixedSixDecimals(longitude) + "&sensor=true";
}

std::string mapApplicationLink(double zoom, double latitude, double longitude)
{
    const std::string place = fixedSixDecimals(latitude) + "," + fixedSixDecimals(longitude);
    return std::string(kMapApplicationScheme) + "://?q=" + place + "&center=" + place
        + "&zoom=" + std::to_string(truncatedZoom(zoom)) + "&views=transit";
}

} // namespace MapLinks
