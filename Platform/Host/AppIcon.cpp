#include "Platform/Host/AppIcon.h"

#include "Platform/UIKit/UIImageRecipes.h"

namespace AppIcon {

std::shared_ptr<Bitmap> render(int pixels)
{
    if (pixels <= 0)
        return nullptr;
    // The recipe's size in points, from a first drawing at one pixel a point.
    auto natural = ImageRecipes::render(kImageName, 1);
    if (!natural || natural->pixelWidth() != natural->pixelHeight())
        return nullptr;
    auto icon = ImageRecipes::render(kImageName, double(pixels) / natural->pixelWidth());
    if (!icon || icon->pixelWidth() != pixels || icon->pixelHeight() != pixels)
        return nullptr;
    return icon;
}

} // namespace AppIcon
