#pragma once

#include <string>
#include <vector>

// Which face text is set in. `family` is any name fontconfig answers to; the
// application passes the PostScript names it knows from the phone
// ("Futura-Medium"), which the alias file Resources/fonts/fonts.conf maps onto
// installed families together with their weight, slant and width. When the
// alias file sets those, they win over the fields below.
enum class FontWeight { Light = 300, Regular = 400, Medium = 500, Semibold = 600, Bold = 700 };
enum class FontStretch { Condensed, Normal };

struct FontSpec {
    std::string family;
    double pointSize = 12;
    FontWeight weight = FontWeight::Regular;
    bool italic = false;
    FontStretch stretch = FontStretch::Normal;
    bool operator==(const FontSpec&) const = default;
};

struct FontMetrics {
    double ascender = 0; // above the baseline, positive
    double descender = 0; // below the baseline, negative as on the platform
    double lineHeight = 0; // one line of text, as text layouts stack them
};

namespace RenderFonts {

// The process's font configuration: the system's fontconfig set-up with the
// application's alias file loaded on top, made current, and shared by every
// text layout. Built on first use; ensureLoaded() may be called early so the
// cost falls at start-up.
void ensureLoaded();

// True when the alias file knows `name` and the family it maps onto is
// installed. Plain family names that only the system knows do not count: the
// application must not come to depend on a font the alias file does not name.
bool isAliasedAndInstalled(const std::string& name);

// The installed family `name` ends up in (for diagnostics and tests); empty
// when fontconfig finds nothing.
std::string resolvedFamily(const std::string& name);

FontMetrics metrics(const FontSpec& font);

} // namespace RenderFonts
