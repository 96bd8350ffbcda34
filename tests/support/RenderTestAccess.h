#pragma once

// What the tests read of the drawing layer's objects and the program never
// asks (see FoundationTestAccess.h).

#include "Platform/Render/Bitmap.h"
#include "Platform/Render/TextLayout.h"

#include <cstdint>
#include <memory>
#include <string>

class BitmapTestAccess {
public:
    static std::shared_ptr<Bitmap> readPNG(const std::string& path, double scale = 1)
    {
        return Bitmap::readPNG(path, scale);
    }
    static BitmapPixel pixelAtPoint(const Bitmap& bitmap, CGPoint p) { return bitmap.pixelAtPoint(p); }
    static CGRect inkBounds(const Bitmap& bitmap, std::uint8_t alphaAbove = 0) { return bitmap.inkBounds(alphaAbove); }
};

class TextLayoutTestAccess {
public:
    static bool isTruncated(const TextLayout& layout) { return layout.isTruncated(); }
};
