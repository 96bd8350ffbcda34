/*
 * Builds images from recipes, PNG or JPEG bytes and bitmaps, and draws them either whole or in
 * nine slices. JPEG bytes go through libjpeg-turbo: the header gives the stored size, decodeJPEG
 * may pick a reduced scaling factor, and applyOrientation then copies the pixels into a new
 * upright bitmap. An image from imageWithDataDecodedOnDemand holds a PendingJPEG instead of a
 * bitmap. bitmap() decodes it under _decodeLock, and imageCoveringPixelSize may first decode it
 * smaller. Drawing with cap insets splits each axis into three spans with slice and draws nine
 * sub-rectangles of the one bitmap.
 */
#include "Platform/UIKit/UIImage.h"

#include "Platform/Foundation/NSFileManager.h"
#include "Platform/Render/RenderContext.h"
#include "Platform/UIKit/UIImageRecipes.h"

#include <turbojpeg.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>

namespace {

// Bundle images are drawn for the phone's dense screen.
constexpr double kRecipeScale = 2;

// Cairo's ARGB32 in memory order.
constexpr int kTurboPixelFormat = std::endian::native == std::endian::little ? TJPF_BGRA : TJPF_ARGB;

// True when bytes begin with every byte of prefix. Data shorter than the prefix never matches, so
// std::equal never reads past the end.
bool hasPrefix(const std::vector<std::uint8_t>& bytes, std::initializer_list<std::uint8_t> prefix)
{
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

// The orientation tag (1...8) of a JPEG's Exif block: how the stored pixels
// are turned to stand upright. 1 (as stored) when there is none or it cannot
// be read. The bytes are outside input: every offset is checked.
int exifOrientation(const std::vector<std::uint8_t>& bytes)
{
    std::size_t at = 2; // past the start-of-image marker
    // Each segment is 0xFF, a marker byte and a big-endian length that counts itself but not the
    // two marker bytes. The next segment therefore starts at at + 2 + length. Example: a segment
    // at 2 with length 16 is followed by one at 20.
    while (at + 4 <= bytes.size() && bytes[at] == 0xFF) {
        const std::uint8_t marker = bytes[at + 1];
        // The length is big-endian, as JPEG stores it.
        const std::size_t length = (std::size_t(bytes[at + 2]) << 8) | bytes[at + 3];
        // A length under 2, or one running past the buffer, stops the search, and 1 is returned.
        if (marker == 0xDA || length < 2 || at + 2 + length > bytes.size())
            break; // the image data begins; the tag comes before it
        const std::size_t segment = at + 4;
        const std::size_t end = at + 2 + length;
        static constexpr std::uint8_t kExif[] = { 'E', 'x', 'i', 'f', 0, 0 };
        // Only an APP1 segment that opens with the Exif signature is read. It must also leave 8
        // bytes for the TIFF header: byte order, magic and first IFD offset.
        if (marker == 0xE1 && end - segment >= sizeof kExif + 8
            && std::equal(std::begin(kExif), std::end(kExif), bytes.begin() + segment)) {
            const std::size_t tiff = segment + sizeof kExif;
            // The TIFF header's first two bytes give its byte order: II is little-endian, MM
            // big-endian, and anything else yields 1.
            const bool little = bytes[tiff] == 'I' && bytes[tiff + 1] == 'I';
            if (!little && !(bytes[tiff] == 'M' && bytes[tiff + 1] == 'M'))
                return 1;
            // Reads an unsigned field of size bytes in the TIFF byte order. Any field that would
            // cross the segment's end gives nullopt, so offsets taken from the data never read
            // outside it. Example: bytes 06 00 read as 6 little-endian and as 0x0600 big-endian.
            auto read = [&](std::size_t offset, int size) -> std::optional<std::uint32_t> {
                if (offset + size > end)
                    return std::nullopt;
                std::uint32_t value = 0;
                for (int i = 0; i < size; ++i)
                    value |= std::uint32_t(bytes[offset + (little ? i : size - 1 - i)]) << (8 * i);
                return value;
            };
            auto ifd = read(tiff + 4, 4);
            if (!ifd)
                return 1;
            // IFD offsets count from the TIFF header, not from the start of the file.
            const std::size_t entries = tiff + *ifd;
            auto count = read(entries, 2);
            for (std::uint32_t i = 0; count && i < *count; ++i) {
                // Each IFD entry is 12 bytes: tag, type, count and value. A two-byte value sits at
                // the start of the value field, at entry + 8.
                const std::size_t entry = entries + 2 + 12 * std::size_t(i);
                auto tag = read(entry, 2);
                if (!tag)
                    break;
                // The first entry with this tag decides the orientation. Its value counts only
                // when it lies in 1...8; otherwise the result is 1.
                if (*tag == 0x0112) {
                    auto value = read(entry + 8, 2);
                    return value && *value >= 1 && *value <= 8 ? int(*value) : 1;
                }
            }
            // With no such entry in the first IFD, the picture stands as stored.
            return 1;
        }
        // This was not the Exif segment, so the search moves to the next one.
        at = end;
    }
    return 1;
}

// The pixels turned by an Exif orientation so the picture stands upright.
std::shared_ptr<Bitmap> applyOrientation(const std::shared_ptr<Bitmap>& stored, int orientation)
{
    // For 1 and out-of-range values, the same bitmap object comes back rather than a copy.
    if (orientation <= 1 || orientation > 8)
        return stored;
    const int w = stored->pixelWidth(), h = stored->pixelHeight();
    // Orientations 5...8 transpose the picture, so the new bitmap swaps width and height. Example:
    // a 4000×3000 stored picture with orientation 6 becomes 3000×4000.
    const bool swaps = orientation >= 5;
    auto upright = Bitmap::create(swaps ? h : w, swaps ? w : h, stored->scale());
    // A failed allocation fails the whole decode, rather than returning the picture unturned.
    if (!upright)
        return nullptr;
    const auto* in = stored->data();
    auto* out = upright->data();
    const int inStride = stored->stride(), outStride = upright->stride();
    // Each stored pixel (x, y) is copied as one 32-bit word to (ox, oy) in the upright bitmap.
    // Strides are in bytes, hence the byte-pointer arithmetic before the cast. Example,
    // orientation 6 with h = 3000: stored (0, 0) lands at (2999, 0), the top-right corner.
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(in + std::size_t(y) * inStride);
        for (int x = 0; x < w; ++x) {
            int ox = x, oy = y;
            switch (orientation) {
            case 2: ox = w - 1 - x; break;
            case 3: ox = w - 1 - x; oy = h - 1 - y; break;
            case 4: oy = h - 1 - y; break;
            case 5: ox = y; oy = x; break;
            case 6: ox = h - 1 - y; oy = x; break;
            case 7: ox = h - 1 - y; oy = w - 1 - x; break;
            case 8: ox = y; oy = w - 1 - x; break;
            }
            reinterpret_cast<std::uint32_t*>(out + std::size_t(oy) * outStride)[ox] = row[x];
        }
    }
    // The pixels were written through data(), so the bitmap is marked dirty, as decodeJPEG also
    // does after decoding.
    upright->markDirty();
    return upright;
}

// A JPEG's stored size, before its Exif orientation; nullopt when the header
// cannot be read or the picture is too large to decode.
struct JPEGHeader {
    int width = 0;
    int height = 0;
};

// Width × height is multiplied in 64 bits, so a huge declared size cannot overflow before it is
// checked against Bitmap::kMaxDecodedPixels. Such pictures are refused before any allocation.
std::optional<JPEGHeader> readJPEGHeader(tjhandle handle, const std::vector<std::uint8_t>& bytes)
{
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(handle, bytes.data(), static_cast<unsigned long>(bytes.size()), &width, &height,
            &subsampling, &colorspace)
            != 0
        || width <= 0 || height <= 0 || static_cast<std::uint64_t>(width) * height > Bitmap::kMaxDecodedPixels)
        return std::nullopt;
    return JPEGHeader { width, height };
}

// Decodes and turns the picture upright by its Exif orientation. The
// decoder may scale down by one of its own factors, as far as the stored
// picture still covers `least` pixels both ways ({0, 0}: full size).
std::shared_ptr<Bitmap> decodeJPEG(const std::vector<std::uint8_t>& bytes, double scale, CGSize least = {})
{
    // Each call has its own decompressor handle, and it is destroyed on every path after this
    // check.
    tjhandle handle = tjInitDecompress();
    if (!handle)
        return nullptr;
    std::shared_ptr<Bitmap> bitmap;
    if (auto header = readJPEGHeader(handle, bytes)) {
        int outWidth = header->width, outHeight = header->height;
        // With least at {0, 0}, no factors are fetched and the loop does not run, so the picture
        // decodes at full size.
        int factors = 0;
        const tjscalingfactor* factor
            = least.width > 0 || least.height > 0 ? tjGetScalingFactors(&factors) : nullptr;
        // Keeps the smallest scaled size that still covers least both ways; TJSCALED rounds up.
        // Example: 4000×3000 with least 150×150 and a 1/8 factor in the list gives 500×375. That
        // is kept over 1/4's 1000×750 whatever the list order.
        for (int i = 0; i < factors; ++i) {
            const int w = TJSCALED(header->width, factor[i]), h = TJSCALED(header->height, factor[i]);
            if (w < outWidth && w >= least.width && h >= least.height) {
                outWidth = w;
                outHeight = h;
            }
        }
        // tjDecompress2 writes straight into this bitmap's pixels, at its stride and in Cairo's
        // byte order. The scale only tells how many pixels make a point.
        bitmap = Bitmap::create(outWidth, outHeight, scale);
        if (bitmap
            && tjDecompress2(handle, bytes.data(), static_cast<unsigned long>(bytes.size()), bitmap->data(), outWidth,
                   bitmap->stride(), outHeight, kTurboPixelFormat, 0)
                != 0
            && tjGetErrorCode(handle) != TJERR_WARNING) {
            // A warning (say, data cut short) still leaves a usable picture,
            // as the platform shows a partly received photo; errors do not.
            bitmap.reset();
        }
        if (bitmap)
            bitmap->markDirty();
    }
    tjDestroy(handle);
    // Orientation is applied after decoding, to the reduced picture when one was chosen. The tag
    // is read by rescanning the bytes.
    return bitmap ? applyOrientation(bitmap, exifOrientation(bytes)) : nullptr;
}

// Orientations 5...8 swap width and height; see applyOrientation.
bool turnsSideways(int orientation) { return orientation >= 5; }

std::vector<std::uint8_t> encodeJPEG(const Bitmap& bitmap, double quality)
{
    tjhandle handle = tjInitCompress();
    if (!handle)
        return {};
    // Quality 0...1 maps to libjpeg-turbo's 1...100. Example: 0.95 gives 95, and 0 or below ends
    // up as 1 after the second clamp.
    int q = static_cast<int>(std::lround(std::clamp(quality, 0.0, 1.0) * 100));
    q = std::clamp(q, 1, 100);
    // tjCompress2 allocates out itself. It is freed with tjFree whether or not compression
    // succeeded.
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    std::vector<std::uint8_t> result;
    // Pixels are premultiplied: with the alpha channel ignored, transparent
    // parts come out black, as the platform's encoder does.
    if (tjCompress2(handle, bitmap.data(), bitmap.pixelWidth(), bitmap.stride(), bitmap.pixelHeight(),
            kTurboPixelFormat, &out, &outSize, TJSAMP_420, q, TJFLAG_ACCURATEDCT)
        == 0)
        result.assign(out, out + outSize);
    tjFree(out);
    tjDestroy(handle);
    return result;
}

// One axis of nine-slicing: the source and destination spans of the leading
// cap, the middle and the trailing cap.
struct Spans {
    // Four edges per axis: [0]..[1] is the leading cap, [1]..[2] the middle and [2]..[3] the
    // trailing cap. src is in the image's points, dst in the target rectangle.
    double src[4];
    double dst[4];
};

// Caps are clamped so they never overlap in the source: the leading cap first, then the trailing
// cap to what remains. Example: a length of 20 with caps 8 and 15 gives caps 8 and 12.
Spans slice(double srcLength, double capA, double capB, double dstOrigin, double dstLength, double pixel)
{
    capA = std::clamp(capA, 0.0, srcLength);
    capB = std::clamp(capB, 0.0, srcLength - capA);
    double dA = capA, dB = capB;
    // Caps that do not fit the destination shrink by one common factor. Example: caps 10 and 10
    // drawn into 15 become 7.5 and 7.5, leaving no middle.
    if (capA + capB > dstLength && capA + capB > 0) {
        double k = dstLength / (capA + capB);
        dA = capA * k;
        dB = capB * k;
    }
    Spans s;
    s.src[0] = 0;
    s.src[1] = capA;
    s.src[2] = srcLength - capB;
    s.src[3] = srcLength;
    // Caps that cover the whole image leave no middle to stretch; the
    // column (row) at the seam stands in for it.
    if (s.src[2] <= s.src[1]) {
        s.src[1] = std::max(0.0, std::min(capA, srcLength - pixel));
        s.src[2] = s.src[1] + pixel;
    }
    s.dst[0] = dstOrigin;
    s.dst[1] = dstOrigin + dA;
    s.dst[2] = dstOrigin + dstLength - dB;
    s.dst[3] = dstOrigin + dstLength;
    return s;
}

} // namespace

// The JPEG bytes of an image decoded on demand, copied from the caller, together with its upright
// size from the header.
struct UIImage::PendingJPEG {
    std::vector<std::uint8_t> bytes;
    // Upright, in pixels (one a point).
    int width = 0;
    int height = 0;
};

UIImage::UIImage(std::shared_ptr<Bitmap> bitmap)
    : _bitmap(std::move(bitmap))
{
}

UIImage::~UIImage() = default;

// A pending image reports its upright header size at one pixel a point, without decoding.
CGSize UIImage::size() const
{
    if (_pending)
        return CGSizeMake(_pending->width, _pending->height);
    return _bitmap->size();
}

CGFloat UIImage::scale() const { return _pending ? 1 : _bitmap->scale(); }

// While _pending is set, every call takes _decodeLock, so concurrent callers decode only once and
// the first result stays in _bitmap. A failed decode falls back to a fresh bitmap of the upright
// size, the transparent picture described in the header.
const std::shared_ptr<Bitmap>& UIImage::bitmap() const
{
    if (_pending) {
        std::lock_guard guard(_decodeLock);
        if (!_bitmap) {
            _bitmap = decodeJPEG(_pending->bytes, 1);
            if (!_bitmap)
                _bitmap = Bitmap::create(_pending->width, _pending->height, 1);
        }
    }
    return _bitmap;
}

// Cache keys are the name without ".png", so "a" and "a.png" share one image. Names no recipe
// renders are not cached, so each lookup of one renders again.
std::shared_ptr<UIImage> UIImage::imageNamed(const std::string& rawName)
{
    std::string name = rawName;
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0)
        name.resize(name.size() - 4);
    // These are function statics: the cache lives as long as the program, and the lock also
    // serializes recipe rendering.
    static std::mutex lock;
    static std::map<std::string, std::shared_ptr<UIImage>> cache;
    std::lock_guard guard(lock);
    if (auto found = cache.find(name); found != cache.end())
        return found->second;
    auto bitmap = ImageRecipes::render(name, kRecipeScale);
    if (!bitmap)
        return nullptr;
    auto image = std::make_shared<UIImage>(std::move(bitmap));
    image->_name = name;
    cache.emplace(name, image);
    return image;
}

std::shared_ptr<UIImage> UIImage::imageWithData(const std::vector<std::uint8_t>& data, CGFloat scale)
{
    // Non-positive and NaN scales fall back to 1, since !(scale > 0) is also true for NaN.
    if (!(scale > 0))
        scale = 1;
    std::shared_ptr<Bitmap> bitmap;
    // The format is chosen by signature alone; data matching neither gives nullptr.
    if (hasPrefix(data, { 0x89, 'P', 'N', 'G' }))
        bitmap = Bitmap::decodePNG(data, scale);
    else if (hasPrefix(data, { 0xFF, 0xD8, 0xFF }))
        bitmap = decodeJPEG(data, scale);
    return bitmap ? std::make_shared<UIImage>(std::move(bitmap)) : nullptr;
}

std::optional<CGSize> UIImage::pixelSizeOfData(const std::vector<std::uint8_t>& data)
{
    // PNG is tried first. The JPEG size is returned as stored, without orientation and without
    // readJPEGHeader's pixel-count limit.
    if (auto png = Bitmap::pngPixelSize(data))
        return CGSizeMake(png->first, png->second);
    if (!hasPrefix(data, { 0xFF, 0xD8, 0xFF }))
        return std::nullopt;
    tjhandle handle = tjInitDecompress();
    if (!handle)
        return std::nullopt;
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    bool read = tjDecompressHeader3(handle, data.data(), static_cast<unsigned long>(data.size()), &width, &height,
                    &subsampling, &colorspace)
        == 0;
    tjDestroy(handle);
    if (!read)
        return std::nullopt;
    return CGSizeMake(width, height);
}

// One leastSide bounds both sides, so the shorter side still covers it, and a value below 1 is
// raised to 1. PNGs always decode at full size; every result has scale 1.
std::shared_ptr<UIImage> UIImage::thumbnailWithData(const std::vector<std::uint8_t>& data, int leastSide)
{
    std::shared_ptr<Bitmap> bitmap;
    if (hasPrefix(data, { 0x89, 'P', 'N', 'G' }))
        bitmap = Bitmap::decodePNG(data, 1);
    else if (hasPrefix(data, { 0xFF, 0xD8, 0xFF }))
        bitmap = decodeJPEG(data, 1, CGSizeMake(std::max(leastSide, 1), std::max(leastSide, 1)));
    return bitmap ? std::make_shared<UIImage>(std::move(bitmap)) : nullptr;
}

std::shared_ptr<UIImage> UIImage::imageWithDataDecodedOnDemand(const std::vector<std::uint8_t>& data)
{
    // Data that is not JPEG decodes at once, at scale 1.
    if (!hasPrefix(data, { 0xFF, 0xD8, 0xFF }))
        return imageWithData(data);
    tjhandle handle = tjInitDecompress();
    if (!handle)
        return nullptr;
    const auto header = readJPEGHeader(handle, data);
    tjDestroy(handle);
    if (!header)
        return nullptr;
    auto pending = std::make_unique<PendingJPEG>();
    pending->bytes = data;
    // Width and height are swapped for orientations 5...8, so size() reports the upright picture
    // before any decoding.
    const bool sideways = turnsSideways(exifOrientation(data));
    pending->width = sideways ? header->height : header->width;
    pending->height = sideways ? header->width : header->height;
    // The image is built with a null bitmap; _pending marks it until bitmap() or
    // imageCoveringPixelSize decodes it.
    auto image = std::make_shared<UIImage>(nullptr);
    image->_pending = std::move(pending);
    return image;
}

// The image's _decodeLock is held through the decode, so bitmap() on another thread waits instead
// of decoding too. An image that already has pixels comes back unchanged.
std::shared_ptr<UIImage> UIImage::imageCoveringPixelSize(const std::shared_ptr<UIImage>& image, CGSize pixels)
{
    if (!image || !image->_pending)
        return image;
    std::lock_guard guard(image->_decodeLock);
    if (image->_bitmap)
        return image;
    const auto& pending = *image->_pending;
    // The decoder works on the stored picture, which lies on its side when
    // the Exif tag turns it.
    const bool sideways = turnsSideways(exifOrientation(pending.bytes));
    // Example: a 4000×3000 stored picture with orientation 6 shows as 3000×4000. Asking for
    // 300×400 upright asks the decoder for 400×300 stored.
    const CGSize least = sideways ? CGSizeMake(pixels.height, pixels.width) : pixels;
    // Fractional sizes round up, so the reduced picture is never smaller than asked.
    auto reduced = decodeJPEG(pending.bytes, 1, CGSizeMake(std::ceil(least.width), std::ceil(least.height)));
    // On failure the image stays pending, and bitmap() will try a full decode later.
    if (!reduced)
        return image;
    if (reduced->pixelWidth() == pending.width && reduced->pixelHeight() == pending.height) {
        // No reduced size covers it: this is the whole picture, kept.
        image->_bitmap = std::move(reduced);
        return image;
    }
    // A reduced decode becomes a new image. The original stays pending, so its size() and any
    // later bitmap() still refer to the full picture.
    return imageWithBitmap(std::move(reduced));
}

std::shared_ptr<UIImage> UIImage::imageWithContentsOfFile(const std::string& path)
{
    auto bytes = NSFileManager::defaultManager().contentsAtPath(path);
    return bytes ? imageWithData(*bytes) : nullptr;
}

std::shared_ptr<UIImage> UIImage::imageWithBitmap(std::shared_ptr<Bitmap> bitmap)
{
    return bitmap ? std::make_shared<UIImage>(std::move(bitmap)) : nullptr;
}

std::shared_ptr<UIImage> UIImage::copyWithCaps(UIEdgeInsets caps) const
{
    // The copy shares the bitmap, decoding it first if pending, and keeps the name; this image is
    // left unchanged.
    auto copy = std::make_shared<UIImage>(bitmap());
    copy->_name = _name;
    copy->_capInsets = caps;
    return copy;
}

std::shared_ptr<UIImage> UIImage::resizableImageWithCapInsets(UIEdgeInsets capInsets) const
{
    return copyWithCaps(capInsets);
}

// Example: a 30-point-wide image with a left cap of 10 gets a right cap of 19, leaving one point
// to stretch. For images smaller than the cap, the trailing cap is held at 0.
std::shared_ptr<UIImage> UIImage::stretchableImageWithLeftCapWidth(int leftCapWidth, int topCapHeight) const
{
    CGSize s = size();
    UIEdgeInsets caps;
    if (leftCapWidth > 0) {
        caps.left = leftCapWidth;
        caps.right = std::max(0.0, s.width - leftCapWidth - 1);
    }
    if (topCapHeight > 0) {
        caps.top = topCapHeight;
        caps.bottom = std::max(0.0, s.height - topCapHeight - 1);
    }
    auto copy = copyWithCaps(caps);
    // The raw caps are also kept, with negatives raised to 0, for leftCapWidth() and
    // topCapHeight().
    copy->_leftCapWidth = std::max(leftCapWidth, 0);
    copy->_topCapHeight = std::max(topCapHeight, 0);
    return copy;
}

void UIImage::drawInRect(RenderContext& context, CGRect rect, CGFloat alpha) const
{
    // Standardizing makes negative widths and heights positive first. An empty rectangle, or an
    // alpha of 0 or less, draws nothing.
    rect = CGRectStandardize(rect);
    if (rect.size.width <= 0 || rect.size.height <= 0 || alpha <= 0)
        return;
    const UIEdgeInsets& c = _capInsets;
    // Without caps, the whole bitmap is stretched into rect, with alpha applied directly.
    if (c == UIEdgeInsets {}) {
        context.drawBitmap(*bitmap(), rect, std::nullopt, alpha);
        return;
    }
    CGSize s = size();
    double pixel = 1 / scale();
    Spans x = slice(s.width, c.left, c.right, rect.origin.x, rect.size.width, pixel);
    Spans y = slice(s.height, c.top, c.bottom, rect.origin.y, rect.size.height, pixel);
    // With alpha the slices go through one layer, so their overlapping
    // filter edges do not add up.
    if (alpha < 1)
        context.beginTransparencyLayer(alpha);
    // Rows and columns 0 and 2 are caps and 1 is the middle. A slice empty in source or
    // destination is skipped, such as the middle column once the caps fill the rectangle.
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            CGRect src = CGRectMake(x.src[col], y.src[row], x.src[col + 1] - x.src[col], y.src[row + 1] - y.src[row]);
            CGRect dst = CGRectMake(x.dst[col], y.dst[row], x.dst[col + 1] - x.dst[col], y.dst[row + 1] - y.dst[row]);
            if (src.size.width <= 0 || src.size.height <= 0 || dst.size.width <= 0 || dst.size.height <= 0)
                continue;
            // Each slice is drawn at full alpha; the transparency layer applies alpha once to the
            // whole.
            context.drawBitmap(*bitmap(), dst, src, 1);
        }
    }
    if (alpha < 1)
        context.endTransparencyLayer();
}

void UIImage::drawAtPoint(RenderContext& context, CGPoint point, CGFloat alpha) const
{
    // Draws the image at its own size in points.
    drawInRect(context, { point, size() }, alpha);
}

std::vector<std::uint8_t> UIImageJPEGRepresentation(const std::shared_ptr<UIImage>& image, CGFloat quality)
{
    // A pending image is fully decoded first, through bitmap().
    return image ? encodeJPEG(*image->bitmap(), quality) : std::vector<std::uint8_t>();
}

std::vector<std::uint8_t> UIImagePNGRepresentation(const std::shared_ptr<UIImage>& image)
{
    return image ? image->bitmap()->encodePNG() : std::vector<std::uint8_t>();
}

std::vector<std::string> UIImageRecipeNames() { return ImageRecipes::names(); }
