#pragma once

#include "Platform/Foundation/NSObject.h"
#include "Platform/Render/Bitmap.h"
#include "Platform/Render/CGGeometry.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class RenderContext;

// An immutable picture: a Bitmap with a scale (pixels per point) and, for
// resizable images, cap insets that stay unstretched when it is drawn larger.
class UIImage : public NSObject {
public:
    // A bundle image by name, with or without ".png": drawn once from its
    // recipe (Resources/images) at scale 2 and shared afterwards. nullptr for
    // a name no recipe defines.
    static std::shared_ptr<UIImage> imageNamed(const std::string& name);
    // PNG or JPEG bytes; nullptr when they are neither or are damaged. A
    // JPEG comes upright: its Exif orientation is applied to the pixels.
    static std::shared_ptr<UIImage> imageWithData(const std::vector<std::uint8_t>& data, CGFloat scale = 1);
    // The same for a preview: a JPEG may come decoded at a fraction of its
    // size, with its shorter side still at least `leastSide` pixels.
    static std::shared_ptr<UIImage> thumbnailWithData(const std::vector<std::uint8_t>& data, int leastSide);
    // Like imageWithData (scale 1), but a JPEG is only read as far as its
    // size and orientation here; its pixels are decoded when first needed,
    // or at a reduced size by imageCoveringPixelSize. A JPEG whose image data
    // turns out damaged then shows as a transparent picture of its size.
    static std::shared_ptr<UIImage> imageWithDataDecodedOnDemand(const std::vector<std::uint8_t>& data);
    static std::shared_ptr<UIImage> imageWithContentsOfFile(const std::string& path);
    // The pixel size PNG or JPEG bytes declare in their header (a JPEG's as
    // stored, before its orientation), read without decoding anything;
    // nullopt when the header cannot be read.
    static std::optional<CGSize> pixelSizeOfData(const std::vector<std::uint8_t>& data);
    // Wraps a bitmap (not copied: the bitmap must not change afterwards).
    static std::shared_ptr<UIImage> imageWithBitmap(std::shared_ptr<Bitmap> bitmap);

    explicit UIImage(std::shared_ptr<Bitmap> bitmap);
    ~UIImage() override;

    // In points.
    CGSize size() const;
    CGFloat scale() const;
    // The pixels (decoded first for an image decoded on demand).
    const std::shared_ptr<Bitmap>& bitmap() const;
    // The name it was loaded by (without ".png"); empty for other images.
    const std::string& name() const { return _name; }

    // A copy whose edges of the given widths stay fixed while the middle
    // stretches.
    std::shared_ptr<UIImage> resizableImageWithCapInsets(UIEdgeInsets capInsets) const;
    // The older form: the left and top caps as given, the right cap
    // width − left − 1 and the bottom cap height − top − 1, so a single
    // point column and row stretch. A cap of 0 leaves that axis without caps:
    // it stretches as a whole.
    std::shared_ptr<UIImage> stretchableImageWithLeftCapWidth(int leftCapWidth, int topCapHeight) const;
    UIEdgeInsets capInsets() const { return _capInsets; }
    int leftCapWidth() const { return _leftCapWidth; }
    int topCapHeight() const { return _topCapHeight; }

    // Draws the image into `rect`: stretched as a whole, or in nine slices
    // when it has cap insets (corners at their size, edges stretched along
    // one axis, the centre along both). Caps larger than the rectangle shrink
    // in proportion.
    void drawInRect(RenderContext& context, CGRect rect, CGFloat alpha = 1) const;
    void drawAtPoint(RenderContext& context, CGPoint point, CGFloat alpha = 1) const;


    // For a picture that is about to be reduced to `pixels`: an image not yet
    // decoded comes back decoded at the smallest of the JPEG decoder's
    // reduced sizes that still covers `pixels` both ways (one pixel a point,
    // upright), which skips most of the decoding work; any other image comes
    // back as it is.
    static std::shared_ptr<UIImage> imageCoveringPixelSize(const std::shared_ptr<UIImage>& image, CGSize pixels);

private:
    struct PendingJPEG;

    std::shared_ptr<UIImage> copyWithCaps(UIEdgeInsets caps) const;

    // Set until an image decoded on demand has its pixels; `_decodeLock`
    // guards both it and `_bitmap` while it is set.
    std::unique_ptr<PendingJPEG> _pending;
    mutable std::mutex _decodeLock;
    mutable std::shared_ptr<Bitmap> _bitmap;
    std::string _name;
    UIEdgeInsets _capInsets;
    int _leftCapWidth = 0;
    int _topCapHeight = 0;
};

// JPEG bytes at a quality of 0...1 (values outside are clamped); alpha is
// dropped, transparent parts turn black. Empty for a null image.
std::vector<std::uint8_t> UIImageJPEGRepresentation(const std::shared_ptr<UIImage>& image, CGFloat compressionQuality);
std::vector<std::uint8_t> UIImagePNGRepresentation(const std::shared_ptr<UIImage>& image);

// The names every recipe file defines, sorted (for tests and tools).
std::vector<std::string> UIImageRecipeNames();
