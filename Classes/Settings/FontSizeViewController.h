#pragma once

#include "Classes/Core/TaskFonts.h"
#include "Platform/UIKit/UIViewController.h"

#include <string>
#include <vector>

// The settings page on which the user picks the task text size. Its class
// operations are the offered sizes and the default size of TaskFonts.
class FontSizeViewController : public UIViewController {
public:
    static std::vector<std::string> supported_font_sizes() { return TaskFonts::supportedFontSizes(); }
    static int defaultFontSize() { return TaskFonts::defaultFontSize(); }
};
