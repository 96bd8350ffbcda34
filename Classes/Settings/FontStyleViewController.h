#pragma once

#include "Platform/UIKit/UIViewController.h"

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

// The settings page on which the user picks the task font. Its class
// operations hold the table of offered fonts and the default font; the task
// font of Util and the data migration read them without opening the page.
class FontStyleViewController : public UIViewController {
public:
    // The offered fonts this device can show, in table order: the Korean
    // fonts only when the device language is Korean, and only fonts that
    // load. A new list on every call.
    static std::vector<FontTableRow> supported_fonts();

    // The shown name of the first offered font whose PostScript name is
    // `fontName`, else "".
    static std::string nameWithFontName(const std::string& fontName);

    // The default PostScript name ("NanumGothicOTF" with 29 on a Korean
    // device, "Futura-CondensedMedium" with 36 elsewhere, the first offered
    // font with 36 when that one does not load); the default size goes
    // through `outSize` when it is not null. Empty when nothing is offered.
    static std::optional<std::string> defaultFontNameWithOutSize(int* outSize);
};
