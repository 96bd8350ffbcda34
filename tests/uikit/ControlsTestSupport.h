#pragma once

#include "Platform/Render/Bitmap.h"
#include "Platform/UIKit/UIImage.h"

#include <memory>

// An image of one colour, at scale 1: what a control draws of it is easy to
// tell by its pixels.
inline std::shared_ptr<UIImage> solidImage(CGSize size, BitmapPixel colour)
{
    auto bitmap = Bitmap::createWithPointSize(size, 1);
    for (int y = 0; y < bitmap->pixelHeight(); ++y)
        for (int x = 0; x < bitmap->pixelWidth(); ++x)
            bitmap->setPixel(x, y, colour);
    bitmap->markDirty();
    return UIImage::imageWithBitmap(bitmap);
}
