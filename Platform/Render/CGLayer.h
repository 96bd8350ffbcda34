#pragma once

#include "Platform/Render/Bitmap.h"
#include "Platform/Render/CGGeometry.h"
#include "Platform/Render/RenderContext.h"

#include <memory>

// An offscreen layer to draw into piece by piece: a transparent bitmap of one
// pixel per point, with one drawing context for its whole life, so state set
// on the context (blend mode, anti-aliasing) holds from one stroke to the next.
class CGLayer {
public:
    // The size truncated to whole points; nullptr when that leaves nothing.
    static std::shared_ptr<CGLayer> createWithSize(CGSize size);
    ~CGLayer();
    CGLayer(const CGLayer&) = delete;
    CGLayer& operator=(const CGLayer&) = delete;

    CGSize size() const { return _bitmap->size(); }
    const Bitmap& bitmap() const { return *_bitmap; }
    RenderContext& context() { return *_context; }

    // Every pixel transparent, whatever the context's state.
    void clear();
    // Paints `other` over this layer with its top-left corner at `origin`,
    // unscaled, whatever the context's blend mode.
    void drawLayerAtPoint(const CGLayer& other, CGPoint origin);

private:
    explicit CGLayer(std::shared_ptr<Bitmap> bitmap);
    std::shared_ptr<Bitmap> _bitmap;
    std::unique_ptr<RenderContext> _context;
};
