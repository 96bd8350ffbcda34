/*
 * Wraps a Cairo ARGB32 image surface in a Bitmap that owns it, built from a size, from PNG bytes
 * or a PNG file, or from a copy-on-write file mapping. Pixel access goes through data(), which
 * flushes Cairo first. Writes through data(), setPixel or scrollPixels end in markDirty, which
 * tells Cairo and gives the bitmap a new content stamp. The stamp is a process-wide counter kept
 * as the surface's user data, so BitmapContentStamp changes each time the bitmap is constructed or
 * marked dirty. PNG input is size-checked from its header before Cairo decodes it.
 */
#include "Platform/Render/Bitmap.h"
#include "Platform/Render/BitmapStamp.h"

#include "Platform/Foundation/NSFileManager.h"

#include <cairo.h>

#include <atomic>
#include <cmath>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Cairo refuses images wider or taller than this.
constexpr int kMaxPixelSide = 32767;


// The read position of Cairo's PNG stream in a byte vector.
struct ReadCursor {
    const std::vector<std::uint8_t>* bytes;
    std::size_t offset;
};

cairo_status_t readFromVector(void* closure, unsigned char* out, unsigned int length)
{
    auto* cursor = static_cast<ReadCursor*>(closure);
    // Fails rather than reads short when fewer than `length` bytes remain. The subtraction cannot
    // wrap, because offset grows only by lengths that fit.
    if (cursor->bytes->size() - cursor->offset < length)
        return CAIRO_STATUS_READ_ERROR;
    std::memcpy(out, cursor->bytes->data() + cursor->offset, length);
    cursor->offset += length;
    return CAIRO_STATUS_SUCCESS;
}

cairo_status_t appendToVector(void* closure, const unsigned char* in, unsigned int length)
{
    auto* bytes = static_cast<std::vector<std::uint8_t>*>(closure);
    bytes->insert(bytes->end(), in, in + length);
    return CAIRO_STATUS_SUCCESS;
}

// PNGs without alpha come back as RGB24; everything in the project works on
// ARGB32, so such a surface is copied over.
cairo_surface_t* asARGB32(cairo_surface_t* loaded)
{
    // Takes ownership of `loaded`: it is either returned as is or destroyed once its pixels are
    // copied.
    if (cairo_image_surface_get_format(loaded) == CAIRO_FORMAT_ARGB32)
        return loaded;
    int w = cairo_image_surface_get_width(loaded), h = cairo_image_surface_get_height(loaded);
    cairo_surface_t* converted = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(converted);
    cairo_set_source_surface(cr, loaded, 0, 0);
    // SOURCE replaces the destination instead of blending, giving an exact copy with alpha 255
    // from the RGB24 source.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(loaded);
    return converted;
}

} // namespace

Bitmap::Bitmap(cairo_surface_t* surface, double scale)
    : _surface(surface)
    , _width(cairo_image_surface_get_width(surface))
    , _height(cairo_image_surface_get_height(surface))
    , _scale(scale > 0 ? scale : 1)
{
    // Every bitmap starts with a stamp of its own.
    BitmapNoteDrawing(*this);
}

Bitmap::~Bitmap() { cairo_surface_destroy(_surface); }

std::shared_ptr<Bitmap> Bitmap::create(int pixelWidth, int pixelHeight, double scale)
{
    if (pixelWidth <= 0 || pixelHeight <= 0 || pixelWidth > kMaxPixelSide || pixelHeight > kMaxPixelSide)
        return nullptr;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelWidth, pixelHeight);
    // Cairo returns an error surface instead of null, for example when memory runs out, so its
    // status is checked.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    return std::shared_ptr<Bitmap>(new Bitmap(surface, scale));
}

namespace {

struct Mapping {
    void* base;
    std::size_t length;
};
const cairo_user_data_key_t kMappingKey {};

void unmap(void* data)
{
    auto* mapping = static_cast<Mapping*>(data);
    ::munmap(mapping->base, mapping->length);
    delete mapping;
}

} // namespace

std::shared_ptr<Bitmap> Bitmap::mapFile(const std::string& path, std::size_t offset, int pixelWidth, int pixelHeight,
    double scale)
{
    if (pixelWidth <= 0 || pixelHeight <= 0 || pixelWidth > kMaxPixelSide || pixelHeight > kMaxPixelSide
        || offset % 4 != 0)
        return nullptr;
    // The file has no row padding, so the bitmap is usable only when Cairo's stride for this width
    // is exactly 4 bytes per pixel.
    const int stride = pixelWidth * 4;
    if (cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, pixelWidth) != stride)
        return nullptr;
    // For example, width 10, height 3 and offset 16 need a file of exactly 16 + 40 × 3 = 136
    // bytes.
    const std::size_t length = offset + std::size_t(stride) * std::size_t(pixelHeight);
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    void* base = MAP_FAILED;
    // PROT_WRITE with MAP_PRIVATE makes writes copy-on-write, so the file is never changed.
    // Closing the descriptor right after leaves the mapping valid.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && std::size_t(st.st_size) == length)
        base = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (base == MAP_FAILED)
        return nullptr;
    // The offset, a multiple of 4, keeps each pixel word aligned within the page-aligned mapping.
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        static_cast<unsigned char*>(base) + offset, CAIRO_FORMAT_ARGB32, pixelWidth, pixelHeight, stride);
    auto* mapping = new Mapping { base, length };
    // Attached as user data, the mapping is unmapped when Cairo destroys the surface. If status
    // failed, set_user_data never ran; if set_user_data failed, nothing was attached. Either way
    // the mapping is undone here exactly once.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS
        || cairo_surface_set_user_data(surface, &kMappingKey, mapping, &unmap) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        unmap(mapping);
        return nullptr;
    }
    return std::shared_ptr<Bitmap>(new Bitmap(surface, scale));
}

void Bitmap::scrollPixels(int dx, int dy)
{
    // Nothing is left to move when the shift covers a whole side, or when there is no shift.
    if (std::abs(dx) >= _width || std::abs(dy) >= _height || (dx == 0 && dy == 0))
        return;
    cairo_surface_flush(_surface);
    std::uint8_t* pixels = cairo_image_surface_get_data(_surface);
    const int stride = cairo_image_surface_get_stride(_surface);
    const std::size_t rowBytes = std::size_t(_width - std::abs(dx)) * 4;
    const int fromX = dx < 0 ? -dx : 0, toX = dx > 0 ? dx : 0;
    const int rows = _height - std::abs(dy);
    // Rows are copied away from the direction they move in, so none is
    // overwritten before it is read.
    for (int i = 0; i < rows; ++i) {
        // For example, height 5 and dy = 2 give rows = 3, copied as 2→4, then 1→3, then 0→2, so
        // each source row is read before it is overwritten.
        const int y = dy > 0 ? rows - 1 - i : i;
        std::uint8_t* from = pixels + std::size_t(y + (dy < 0 ? -dy : 0)) * stride + fromX * 4;
        std::uint8_t* to = pixels + std::size_t(y + (dy > 0 ? dy : 0)) * stride + toX * 4;
        // memmove is used because, with a horizontal shift, source and destination overlap within
        // the same row.
        std::memmove(to, from, rowBytes);
    }
    markDirty();
}

std::shared_ptr<Bitmap> Bitmap::createWithPointSize(CGSize points, double scale)
{
    if (!(scale > 0) || !std::isfinite(points.width) || !std::isfinite(points.height))
        return nullptr;
    // The tiny subtraction stops floating-point error from adding a pixel: 10 points × 1.1 is
    // 11.000000000000002, which gives 11 rather than 12.
    double w = std::ceil(points.width * scale - 1e-9), h = std::ceil(points.height * scale - 1e-9);
    if (w < 1 || h < 1 || w > kMaxPixelSide || h > kMaxPixelSide)
        return nullptr;
    return create(static_cast<int>(w), static_cast<int>(h), scale);
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> Bitmap::pngPixelSize(const std::vector<std::uint8_t>& bytes)
{
    static constexpr std::uint8_t kSignature[8] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    // The signature, then the header chunk: its length and type, then the
    // width and height.
    if (bytes.size() < 24 || std::memcmp(bytes.data(), kSignature, sizeof kSignature) != 0)
        return std::nullopt;
    auto bigEndian = [&](std::size_t at) {
        return (std::uint32_t(bytes[at]) << 24) | (std::uint32_t(bytes[at + 1]) << 16)
            | (std::uint32_t(bytes[at + 2]) << 8) | std::uint32_t(bytes[at + 3]);
    };
    return std::make_pair(bigEndian(16), bigEndian(20));
}

std::shared_ptr<Bitmap> Bitmap::decodePNG(const std::vector<std::uint8_t>& bytes, double scale)
{
    // The header's size is checked before anything is allocated: a few
    // hundred bytes of PNG may claim gigabytes of pixels.
    auto size = pngPixelSize(bytes);
    if (!size)
        return nullptr;
    auto [width, height] = *size;
    // The pixel-count limit refuses sizes that pass the side check: 32767 × 32767 is about 1.07
    // billion pixels, far above kMaxDecodedPixels. The product is taken in 64 bits so it cannot
    // overflow.
    if (width == 0 || height == 0 || width > kMaxPixelSide || height > kMaxPixelSide
        || std::uint64_t(width) * height > kMaxDecodedPixels)
        return nullptr;
    ReadCursor cursor { &bytes, 0 };
    cairo_surface_t* loaded = cairo_image_surface_create_from_png_stream(readFromVector, &cursor);
    if (cairo_surface_status(loaded) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(loaded);
        return nullptr;
    }
    return std::shared_ptr<Bitmap>(new Bitmap(asARGB32(loaded), scale));
}

std::shared_ptr<Bitmap> Bitmap::readPNG(const std::string& path, double scale)
{
    auto bytes = NSFileManager::defaultManager().contentsAtPath(path);
    return bytes ? decodePNG(*bytes, scale) : nullptr;
}

std::uint8_t* Bitmap::data()
{
    // Flushing first makes pending Cairo drawing land in memory before the caller reads or writes
    // the pixels.
    cairo_surface_flush(_surface);
    return cairo_image_surface_get_data(_surface);
}

const std::uint8_t* Bitmap::data() const
{
    cairo_surface_flush(_surface);
    return cairo_image_surface_get_data(_surface);
}

int Bitmap::stride() const { return cairo_image_surface_get_stride(_surface); }

void Bitmap::markDirty()
{
    cairo_surface_mark_dirty(_surface);
    // Every markDirty also takes a new stamp, so anything that compares stamps sees the change.
    BitmapNoteDrawing(*this);
}

namespace {
// The stamp rides on the Cairo surface as its user data (a number, not a
// pointer to anything), so it lives and dies with the pixels.
const cairo_user_data_key_t kStampKey {};
} // namespace

std::uint64_t BitmapContentStamp(const Bitmap& bitmap)
{
    // A stamp is a counter value stored as the pointer itself; 0 means none was set.
    return std::uint64_t(reinterpret_cast<std::uintptr_t>(cairo_surface_get_user_data(bitmap.cairoSurface(), &kStampKey)));
}

void BitmapNoteDrawing(const Bitmap& bitmap)
{
    // Atomic, so bitmaps stamped on different threads still get distinct numbers. Pre-increment
    // makes the first stamp 1, never 0.
    static std::atomic<std::uintptr_t> next { 0 };
    // No destroy function is given, because the value is a number and nothing to free.
    cairo_surface_set_user_data(bitmap.cairoSurface(), &kStampKey, reinterpret_cast<void*>(++next), nullptr);
}

BitmapPixel Bitmap::pixelAt(int x, int y) const
{
    if (x < 0 || y < 0 || x >= _width || y >= _height)
        return {};
    const std::uint8_t* row = data() + static_cast<std::size_t>(y) * stride();
    std::uint32_t argb;
    // A native-endian 32-bit read matches Cairo's native-endian ARGB32 layout, so alpha is always
    // the top byte.
    std::memcpy(&argb, row + 4 * x, 4);
    std::uint8_t a = argb >> 24;
    // A fully transparent premultiplied pixel has no recoverable colour, so it returns all zeros.
    if (a == 0)
        return {};
    // Rounded division: with alpha 128, a stored 64 becomes (64 × 255 + 64) / 128 = 128.
    auto unpremultiply = [a](std::uint32_t c) { return static_cast<std::uint8_t>((c * 255 + a / 2) / a); };
    return { unpremultiply((argb >> 16) & 0xff), unpremultiply((argb >> 8) & 0xff), unpremultiply(argb & 0xff), a };
}

void Bitmap::setPixel(int x, int y, BitmapPixel p)
{
    if (x < 0 || y < 0 || x >= _width || y >= _height)
        return;
    // Rounded premultiplication: red 200 at alpha 128 is stored as (200 × 128 + 127) / 255 = 100.
    auto premultiply = [a = p.alpha](std::uint32_t c) { return (c * a + 127) / 255; };
    std::uint32_t argb = (std::uint32_t(p.alpha) << 24) | (premultiply(p.red) << 16) | (premultiply(p.green) << 8)
        | premultiply(p.blue);
    std::uint8_t* row = data() + static_cast<std::size_t>(y) * stride();
    std::memcpy(row + 4 * x, &argb, 4);
    // Each call marks the bitmap dirty and takes a new stamp, one per pixel written.
    markDirty();
}

BitmapPixel Bitmap::pixelAtPoint(CGPoint p) const
{
    // At scale 2, the point (1.7, 0.2) falls on pixel (3, 0).
    return pixelAt(static_cast<int>(std::floor(p.x * _scale)), static_cast<int>(std::floor(p.y * _scale)));
}

bool Bitmap::isOpaque() const
{
    const std::uint8_t* base = data();
    for (int y = 0; y < _height; ++y) {
        const std::uint8_t* row = base + static_cast<std::size_t>(y) * stride();
        for (int x = 0; x < _width; ++x) {
            std::uint32_t argb;
            std::memcpy(&argb, row + 4 * x, 4);
            if ((argb >> 24) != 0xff)
                return false;
        }
    }
    return true;
}

CGRect Bitmap::inkBounds(std::uint8_t alphaAbove) const
{
    const std::uint8_t* base = data();
    int x0 = _width, y0 = _height, x1 = -1, y1 = -1;
    for (int y = 0; y < _height; ++y) {
        const std::uint8_t* row = base + static_cast<std::size_t>(y) * stride();
        for (int x = 0; x < _width; ++x) {
            std::uint32_t argb;
            std::memcpy(&argb, row + 4 * x, 4);
            if ((argb >> 24) > alphaAbove) {
                x0 = std::min(x0, x), x1 = std::max(x1, x);
                y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
        }
    }
    // No pixel passed the threshold, so x1 kept its starting value of −1.
    if (x1 < 0)
        return CGRectZero;
    // Pixel bounds become points: at scale 2, ink in columns 3 to 6 gives x 1.5 and width 2.
    return CGRectMake(x0 / _scale, y0 / _scale, (x1 + 1 - x0) / _scale, (y1 + 1 - y0) / _scale);
}

std::vector<std::uint8_t> Bitmap::encodePNG() const
{
    std::vector<std::uint8_t> bytes;
    cairo_surface_flush(_surface);
    // On failure, whatever was already appended is dropped and an empty vector is returned.
    if (cairo_surface_write_to_png_stream(_surface, appendToVector, &bytes) != CAIRO_STATUS_SUCCESS)
        return {};
    return bytes;
}

bool Bitmap::writePNG(const std::string& path) const
{
    cairo_surface_flush(_surface);
    return cairo_surface_write_to_png(_surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

std::shared_ptr<Bitmap> Bitmap::copy() const
{
    auto result = create(_width, _height, _scale);
    if (!result)
        return nullptr;
    // The copy has the same size and scale. SOURCE copies the pixels, alpha included, rather than
    // compositing them over the blank new surface.
    cairo_t* cr = cairo_create(result->_surface);
    cairo_set_source_surface(cr, _surface, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    return result;
}
