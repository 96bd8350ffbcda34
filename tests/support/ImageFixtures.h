#pragma once

#include "Platform/Render/Bitmap.h"
#include "Platform/UIKit/UIImage.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// Pictures made on the spot for the tests of photos and drawings.
namespace ImageFixtures {

inline const BitmapPixel kRed { 220, 30, 30, 255 };
inline const BitmapPixel kBlue { 30, 30, 220, 255 };

// A picture of whole pixels: its left half red, its right half blue (so a
// turn or a mirror shows in where the colours end up).
inline std::shared_ptr<UIImage> halves(int width, int height)
{
    auto bitmap = Bitmap::create(width, height, 1);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bitmap->setPixel(x, y, x < width / 2 ? kRed : kBlue);
    return UIImage::imageWithBitmap(bitmap);
}

inline std::vector<std::uint8_t> halvesJPEG(int width, int height)
{
    return UIImageJPEGRepresentation(halves(width, height), 0.9);
}

// The JPEG with an Exif block carrying the orientation tag put right after
// its start-of-image marker (big-endian TIFF, one IFD entry).
inline std::vector<std::uint8_t> withOrientation(const std::vector<std::uint8_t>& jpeg, int orientation)
{
    const std::vector<std::uint8_t> tiff { 'M', 'M', 0, 42, 0, 0, 0, 8, // header, IFD0 at 8
        0, 1, // one entry
        0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, static_cast<std::uint8_t>(orientation), 0, 0, // SHORT
        0, 0, 0, 0 }; // no next IFD
    std::vector<std::uint8_t> app1 { 'E', 'x', 'i', 'f', 0, 0 };
    app1.insert(app1.end(), tiff.begin(), tiff.end());
    const std::size_t length = app1.size() + 2;
    std::vector<std::uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
    out.insert(out.end(), { 0xFF, 0xE1, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length) });
    out.insert(out.end(), app1.begin(), app1.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

// Near enough for a colour that went through JPEG.
inline bool near(BitmapPixel a, BitmapPixel b, int tolerance = 40)
{
    auto close = [tolerance](int x, int y) { return x - y <= tolerance && y - x <= tolerance; };
    return close(a.red, b.red) && close(a.green, b.green) && close(a.blue, b.blue) && close(a.alpha, b.alpha);
}

} // namespace ImageFixtures
