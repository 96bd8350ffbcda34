#pragma once

#include <optional>
#include <string>
#include <vector>

// One offered task font: the language it is meant for ("ko" or "en"), the
// text the font page shows and the PostScript name handed to UIFont.
struct FontTableRow {
    std::string lang;
    std::string name;
    std::string font;
    bool operator==(const FontTableRow&) const = default;
};

// The task fonts and sizes the settings offer, and the defaults. The task
// font of Util, the data migration and the font pages read them.
namespace TaskFonts {

// The offered fonts this device can show, in table order: the Korean fonts
// only when the device language is Korean, and only fonts that load. A new
// list on every call.
std::vector<FontTableRow> supportedFonts();

// The shown name of the first offered font whose PostScript name is
// `fontName`, else "".
std::string nameWithFontName(const std::string& fontName);

// The default PostScript name ("NanumGothicOTF" with 29 on a Korean device,
// "Futura-CondensedMedium" with 36 elsewhere, the first offered font with 36
// when that one does not load); the default size goes through `outSize` when
// it is not null. Empty when nothing is offered.
std::optional<std::string> defaultFontNameWithOutSize(int* outSize);

// "25" ... "40", ascending; a new list on every call.
std::vector<std::string> supportedFontSizes();
// The offered size whose value is 36 (else the first one): 36.
int defaultFontSize();

} // namespace TaskFonts
