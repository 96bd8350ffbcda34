/*
 * Shows one of two shared images in a view: the setters store the image, the highlighted image or
 * the highlighted flag and ask for a redraw only when the value changes, and displayedImage picks
 * which one is current. At draw time drawContent asks the static imageRectForContentMode where
 * that image's point size lands in the bounds under the view's content mode, then has the image
 * draw itself there; sizeThatFits reports the same image's size.
 */
#include "Platform/UIKit/UIImageView.h"

#include "Platform/Render/RenderContext.h"
#include "Platform/UIKit/UIImage.h"

#include <algorithm>

UIImageView::UIImageView(CGRect frame)
    : UIView(frame)
{
    // Touches fall through to whatever lies beneath until a caller turns interaction back on.
    setUserInteractionEnabled(false);
}

UIImageView::UIImageView(std::shared_ptr<UIImage> image)
    : UIImageView(image ? CGRect { CGPointZero, image->size() } : CGRectZero)
{
    // The delegating constructor has already read the image's size for the frame, so the pointer
    // is only moved in now.
    _image = std::move(image);
}

void UIImageView::setImage(std::shared_ptr<UIImage> image)
{
    // Pointer identity, not pixels: setting the same shared image again skips the redraw.
    if (_image == image)
        return;
    _image = std::move(image);
    setNeedsDisplay();
}

void UIImageView::setHighlightedImage(std::shared_ptr<UIImage> image)
{
    if (_highlightedImage == image)
        return;
    _highlightedImage = std::move(image);
    setNeedsDisplay();
}

void UIImageView::setHighlighted(bool highlighted)
{
    if (_highlighted == highlighted)
        return;
    _highlighted = highlighted;
    setNeedsDisplay();
}

std::shared_ptr<UIImage> UIImageView::displayedImage() const
{
    return _highlighted && _highlightedImage ? _highlightedImage : _image;
}

CGRect UIImageView::imageRectForContentMode(CGRect bounds, CGSize size, UIViewContentMode mode)
{
    bounds = CGRectStandardize(bounds);
    const CGFloat bx = bounds.origin.x, by = bounds.origin.y;
    const CGFloat bw = bounds.size.width, bh = bounds.size.height;
    // Places the image at its own size, a fraction fx, fy of the spare room across and down;
    // bounds 100 wide, image 40, fx 0.5 gives x = 30, and a larger image gets a negative offset.
    auto at = [&](CGFloat fx, CGFloat fy) {
        return CGRectMake(bx + (bw - size.width) * fx, by + (bh - size.height) * fy, size.width, size.height);
    };
    switch (mode) {
    case UIViewContentMode::ScaleToFill:
    case UIViewContentMode::Redraw:
        return bounds;
    case UIViewContentMode::ScaleAspectFit:
    case UIViewContentMode::ScaleAspectFill: {
        if (size.width <= 0 || size.height <= 0)
            return bounds;
        CGFloat sx = bw / size.width, sy = bh / size.height;
        // Fit takes the smaller factor so all of the image shows, Fill the larger so the bounds
        // are covered: bounds 200x100, image 50x50 gives sx 4, sy 2; Fit is 100x100 at x 50, Fill
        // is 200x200 at y -50.
        CGFloat s = mode == UIViewContentMode::ScaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
        CGSize scaled { size.width * s, size.height * s };
        return CGRectMake(bx + (bw - scaled.width) / 2, by + (bh - scaled.height) / 2, scaled.width, scaled.height);
    }
    case UIViewContentMode::Center:
        return at(0.5, 0.5);
    case UIViewContentMode::Top:
        return at(0.5, 0);
    case UIViewContentMode::Bottom:
        return at(0.5, 1);
    case UIViewContentMode::Left:
        return at(0, 0.5);
    case UIViewContentMode::Right:
        return at(1, 0.5);
    case UIViewContentMode::TopLeft:
        return at(0, 0);
    case UIViewContentMode::TopRight:
        return at(1, 0);
    case UIViewContentMode::BottomLeft:
        return at(0, 1);
    case UIViewContentMode::BottomRight:
        return at(1, 1);
    }
    return bounds;
}

CGSize UIImageView::sizeThatFits(CGSize size) const
{
    auto image = displayedImage();
    return image ? image->size() : bounds().size;
}

void UIImageView::drawContent(RenderContext& context, CGRect bounds)
{
    auto image = displayedImage();
    if (!image)
        return;
    CGRect rect = imageRectForContentMode(bounds, image->size(), contentMode());
    // Modes that keep the image's size may overhang the bounds; only the
    // clip of the view (clipsToBounds) cuts them, as on the platform.
    image->drawInRect(context, rect);
}
