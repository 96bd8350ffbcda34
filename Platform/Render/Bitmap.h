#pragma once

#include "Platform/Render/CGGeometry.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;

// One pixel, straight (not premultiplied) alpha, 0...255 per channel.
struct BitmapPixel {
    std::uint8_t red = 0, green = 0, blue = 0, alpha = 0;
    bool operator==(const BitmapPixel&) const = default;
};

// An ARGB32 image in memory: pixelWidth × pixelHeight pixels standing for
// (pixelWidth / scale) × (pixelHeight / scale) points. Pixels are Cairo's
// native-endian premultiplied ARGB32 (SDL's ARGB8888 on little-endian hosts),
// rows `stride()` bytes apart. Starts fully transparent.
class Bitmap {
public:
    // Decoders refuse pictures of more pixels than this (256 MiB of memory)
    // rather than trust a file's header with the allocation.
    static constexpr std::uint64_t kMaxDecodedPixels = 64ull * 1024 * 1024;

    // nullptr when a dimension is not positive or too large to allocate.
    static std::shared_ptr<Bitmap> create(int pixelWidth, int pixelHeight, double scale = 1);
    // A bitmap covering `points` at `scale`, each side rounded up to whole pixels.
    static std::shared_ptr<Bitmap> createWithPointSize(CGSize points, double scale);
    // PNG bytes → bitmap, or nullptr when the bytes are not a readable PNG
    // or claim too many pixels.
    static std::shared_ptr<Bitmap> decodePNG(const std::vector<std::uint8_t>& bytes, double scale = 1);
    // The width and height a PNG's header declares, read without decoding;
    // nullopt when the bytes do not start as a PNG.
    static std::optional<std::pair<std::uint32_t, std::uint32_t>> pngPixelSize(const std::vector<std::uint8_t>& bytes);
    // A bitmap over pixels kept in a file: `pixelHeight` rows of
    // `pixelWidth` × 4 bytes (the in-memory layout, no gaps) from `offset`
    // (a multiple of 4) to the file's end. The file is mapped copy-on-write:
    // its pages are read when first touched, and drawing into the bitmap
    // changes only this process's copy. nullptr when the file does not have
    // exactly that length or cannot be mapped.
    static std::shared_ptr<Bitmap> mapFile(const std::string& path, std::size_t offset, int pixelWidth,
        int pixelHeight, double scale = 1);

    ~Bitmap();
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    int pixelWidth() const { return _width; }
    int pixelHeight() const { return _height; }
    double scale() const { return _scale; }
    CGSize size() const { return { _width / _scale, _height / _scale }; }

    std::uint8_t* data();
    const std::uint8_t* data() const;
    int stride() const;

    // Reading and writing single pixels (tests, image codecs). Out-of-range
    // reads give a transparent pixel; out-of-range writes are ignored.
    BitmapPixel pixelAt(int x, int y) const;
    void setPixel(int x, int y, BitmapPixel pixel);

    // True when every pixel is fully opaque.
    bool isOpaque() const;

    std::vector<std::uint8_t> encodePNG() const;
    bool writePNG(const std::string& path) const;

    std::shared_ptr<Bitmap> copy() const;

    // Moves every pixel by (dx, dy) pixels within the bitmap, as a scrolled
    // picture moves: what leaves the edges is lost, and the strips that open
    // up keep whatever they held (to be drawn over).
    void scrollPixels(int dx, int dy);

    // For the Render module's own use.
    cairo_surface_t* cairoSurface() const { return _surface; }
    // Call after writing through data() so Cairo drops any cached copy.
    void markDirty();

private:
    friend class BitmapTestAccess;
    static std::shared_ptr<Bitmap> readPNG(const std::string& path, double scale = 1);
    // The pixel under a point, in points.
    BitmapPixel pixelAtPoint(CGPoint p) const;
    // The smallest rectangle, in points, holding every pixel whose alpha is
    // above `alphaAbove`: where something was drawn. Zero when nothing was.
    CGRect inkBounds(std::uint8_t alphaAbove = 0) const;

    Bitmap(cairo_surface_t* surface, double scale);
    cairo_surface_t* _surface;
    int _width;
    int _height;
    double _scale;
};
