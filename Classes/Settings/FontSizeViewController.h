#pragma once

#include "Platform/UIKit/UIViewController.h"

#include <string>
#include <vector>

// The settings page on which the user picks the task text size. Its class
// operations hold the offered sizes and the default size.
class FontSizeViewController : public UIViewController {
public:
    // "25" ... "40", ascending; a new list on every call.
    static std::vector<std::string> supported_font_sizes();
    // The offered size whose value is 36 (else the first one): 36.
    static int defaultFontSize();
};
