/*
 * Offers the sizes 25 to 40 as decimal strings, sixteen in all, and takes 36 as the default when
 * it is offered, else the first size.
 */
#include "Classes/Settings/FontSizeViewController.h"

#include <string>

std::vector<std::string> FontSizeViewController::supported_font_sizes()
{
    std::vector<std::string> sizes;
    for (int size = 25; size <= 40; ++size)
        sizes.push_back(std::to_string(size));
    return sizes;
}

int FontSizeViewController::defaultFontSize()
{
    auto sizes = supported_font_sizes();
    for (const auto& size : sizes)
        if (std::stoi(size) == 36)
            return 36;
    return std::stoi(sizes.front());
}
