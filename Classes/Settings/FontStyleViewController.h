#pragma once

#include "Classes/Core/TaskFonts.h"
#include "Platform/UIKit/UIViewController.h"

#include <optional>
#include <string>
#include <vector>

// The settings page on which the user picks the task font. Its class
// operations are the offered fonts and the default font of TaskFonts.
class FontStyleViewController : public UIViewController {
public:
    static std::vector<FontTableRow> supported_fonts() { return TaskFonts::supportedFonts(); }
    static std::string nameWithFontName(const std::string& fontName) { return TaskFonts::nameWithFontName(fontName); }
    static std::optional<std::string> defaultFontNameWithOutSize(int* outSize)
    {
        return TaskFonts::defaultFontNameWithOutSize(outSize);
    }
};
