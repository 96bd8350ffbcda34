/*
 * Shrinks a bitmap to half its pixel size by averaging each 2×2 block of four-byte pixels, channel
 * by channel, into a new bitmap of the same scale, which is marked dirty once written.
 */
#include "Platform/Render/BitmapReduce.h"

#include <cstddef>
#include <cstdint>

std::shared_ptr<Bitmap> BitmapHalfSize(const Bitmap& bitmap)
{
    const int width = bitmap.pixelWidth() / 2, height = bitmap.pixelHeight() / 2;
    // Integer halving drops an odd last row or column: 5×3 pixels give 2×1, and a side of 1 gives
    // nullptr without allocating.
    auto result = width > 0 && height > 0 ? Bitmap::create(width, height, bitmap.scale()) : nullptr;
    if (!result)
        return nullptr;
    const std::uint8_t* in = bitmap.data();
    const int inStride = bitmap.stride();
    std::uint8_t* out = result->data();
    const int outStride = result->stride();
    // Channel by channel: premultiplied values average correctly.
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* top = in + std::size_t(2 * y) * inStride;
        const std::uint8_t* bottom = top + inStride;
        std::uint8_t* row = out + std::size_t(y) * outStride;
        for (int x = 0; x < width * 4; x += 4) {
            // x counts bytes in the output row, so its two source pixels start at twice that
            // offset: output x = 4 reads source bytes 8 and 12.
            const int left = 2 * x;
            // Adding 2 before the shift rounds the mean to nearest: 1+2+2+2 = 7 gives (7+2)>>2 =
            // 2.
            for (int c = 0; c < 4; ++c)
                row[x + c] = std::uint8_t(
                    (top[left + c] + top[left + 4 + c] + bottom[left + c] + bottom[left + 4 + c] + 2) >> 2);
        }
    }
    result->markDirty();
    return result;
}
