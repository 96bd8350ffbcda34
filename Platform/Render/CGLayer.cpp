/*
 * Creates offscreen layers, each a scale-1 bitmap sized in whole points with one RenderContext
 * open on it for the layer's whole life. Other layers are composited into it by drawing their
 * bitmaps through that context.
 */
#include "Platform/Render/CGLayer.h"

#include <cmath>

std::shared_ptr<CGLayer> CGLayer::createWithSize(CGSize size)
{
    // Truncation, not rounding: 10.9 × 0.5 becomes 10 × 0 and yields nullptr; NaN fails the >=
    // test too.
    const double width = std::trunc(size.width);
    const double height = std::trunc(size.height);
    if (!(width >= 1 && height >= 1))
        return nullptr;
    auto bitmap = Bitmap::create(static_cast<int>(width), static_cast<int>(height), 1);
    if (!bitmap)
        return nullptr;
    return std::shared_ptr<CGLayer>(new CGLayer(std::move(bitmap)));
}

CGLayer::CGLayer(std::shared_ptr<Bitmap> bitmap)
    : _bitmap(std::move(bitmap))
    , _context(std::make_unique<RenderContext>(*_bitmap))
{
}

CGLayer::~CGLayer() = default;

void CGLayer::clear() { _context->clearRect(CGRectMake(0, 0, size().width, size().height)); }

void CGLayer::drawLayerAtPoint(const CGLayer& other, CGPoint origin)
{
    // The blend mode and interpolation set here are undone by restore, so the caller's settings on
    // the long-lived context survive.
    _context->save();
    _context->setBlendMode(CGBlendMode::Normal);
    _context->setInterpolationQuality(CGInterpolationQuality::None);
    _context->drawBitmap(other.bitmap(), CGRectMake(origin.x, origin.y, other.size().width, other.size().height));
    _context->restore();
}
