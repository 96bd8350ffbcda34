/*
 * Decides how many pixels a point takes on an X11 display, and reads Xft.dpi out of the X server's
 * resource text for that decision. Both parsers take a value only when the whole string is a
 * number, so "2x" or "96dpi" count as saying nothing, and pixelsPerPointForDensity then falls
 * through to the next source.
 */
#include "Platform/Host/DisplayScale.h"

#include <X11/Xlib.h>
#include <X11/Xresource.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace {

// With this threshold, Xft.dpi 96 or 144 gives 1 pixel a point, and 192 or 240 gives 2.
constexpr double kDenseDpi = 192;

std::optional<long> wholeNumber(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    errno = 0;
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    // errno catches an out-of-range value, and *end catches trailing text: "2" gives 2, but "2 "
    // and "2.5" give nullopt.
    if (errno != 0 || *end != '\0')
        return std::nullopt;
    return value;
}

std::optional<double> positiveNumber(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    errno = 0;
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    // Trailing spaces and tabs are allowed, so "96\t" reads as 96. Any other trailing text, as
    // well as zero, negative, infinite or NaN values, gives nullopt.
    while (*end == ' ' || *end == '\t')
        ++end;
    if (errno != 0 || *end != '\0' || !std::isfinite(value) || value <= 0)
        return std::nullopt;
    return value;
}

} // namespace

int pixelsPerPointForDensity(const DisplayDensity& density)
{
    if (density.gdkScale) {
        // GDK_SCALE "3" gives 2 and "1" gives 1. "0", "-1" or "abc" fall through to the dpi
        // sources, so they never force 1.
        auto scale = wholeNumber(*density.gdkScale);
        if (scale && *scale >= 1)
            return *scale >= 2 ? 2 : 1;
    }
    for (const auto& dpi : { density.xftDpi, density.reportedDpi })
        if (dpi && *dpi > 0)
            return *dpi >= kDenseDpi ? 2 : 1;
    return 1;
}

std::optional<double> xftDpiFromResources(const std::string& resources)
{
    XrmInitialize();
    XrmDatabase database = XrmGetStringDatabase(resources.c_str());
    if (!database)
        return std::nullopt;
    char* type = nullptr;
    XrmValue value {};
    std::optional<double> dpi;
    if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr && value.size > 0) {
        // The size counts the terminating NUL of a string value.
        std::string text(value.addr, value.size);
        // Cut at the first NUL, so text after it is ignored: a value of "192\0" parses as 192.
        dpi = positiveNumber(text.substr(0, text.find('\0')));
    }
    XrmDestroyDatabase(database);
    return dpi;
}

std::optional<double> xftDpiOfDisplay()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return std::nullopt;
    // The server's copy, as the desktop last loaded it; Xlib reads it when
    // the connection opens.
    const char* resources = XResourceManagerString(display);
    std::optional<double> dpi = resources ? xftDpiFromResources(resources) : std::nullopt;
    XCloseDisplay(display);
    return dpi;
}
