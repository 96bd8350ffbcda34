#pragma once

#include <optional>
#include <string>

// How dense an X11 display is, as the desktop and the display tell it. Each
// source is unset where it says nothing.
struct DisplayDensity {
    // GDK_SCALE: the whole-number scale the user asks toolkits for.
    std::optional<std::string> gdkScale;
    // The X resource Xft.dpi: the resolution the desktop sets fonts at.
    std::optional<double> xftDpi;
    // What the display reports, from its size in millimetres (often a
    // made-up 96 on X servers).
    std::optional<double> reportedDpi;
};

// The pixels a point takes: 2 on a dense display, else 1. The most
// deliberate source decides: GDK_SCALE when it is a whole number of 1 or
// more, else Xft.dpi, else the reported resolution; 192 dpi and up is dense.
int pixelsPerPointForDensity(const DisplayDensity& density);

// Xft.dpi in a resource database as the X server keeps it (the
// RESOURCE_MANAGER text xrdb loads); unset when it names none that is a
// positive number.
std::optional<double> xftDpiFromResources(const std::string& resources);

// What the X server on $DISPLAY says: Xft.dpi from its resources; unset when
// there is no server to ask or it sets none.
std::optional<double> xftDpiOfDisplay();
