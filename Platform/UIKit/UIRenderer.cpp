#include "Platform/UIKit/UIRenderer.h"

#include "Platform/Render/BitmapStamp.h"
#include "Platform/UIKit/CALayer.h"
#include "Platform/UIKit/CALayerRedisplay.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIGraphics.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UIView.h"
#include "Platform/UIKit/UIWindow.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// Below this a layer is invisible and its subtree is skipped.
constexpr double kInvisibleOpacity = 1.0 / 512;

CALayerState stateOf(const CALayer& layer, UIRenderValues values)
{
    return values == UIRenderValues::Presentation ? layer.presentationState() : layer.modelState();
}

void drawLayerContents(RenderContext& context, const CALayer& layer, const CALayerState& state, UIRenderValues values);

// The values to draw a layer with, or nothing when it cannot be seen.
std::optional<CALayerState> visibleState(const CALayer& layer, UIRenderValues values)
{
    if (layer.isHidden())
        return std::nullopt;
    CALayerState state = stateOf(layer, values);
    if (state.opacity < kInvisibleOpacity)
        return std::nullopt;
    return state;
}

// A sublayer placed by its position and transform, then drawn.
void drawSublayer(RenderContext& context, const CALayer& layer, UIRenderValues values)
{
    auto visible = visibleState(layer, values);
    if (!visible)
        return;
    const CALayerState& state = *visible;
    context.save();
    context.concat(state.toSuperlayer());
    drawLayerContents(context, layer, state, values);
    context.restore();
}

// The mask's alpha over the masked layer's bounds, at the context's density.
std::shared_ptr<Bitmap> renderMask(const CALayer& mask, CGRect bounds, double scale, UIRenderValues values)
{
    auto bitmap = Bitmap::createWithPointSize(bounds.size, scale);
    if (!bitmap)
        return nullptr;
    RenderContext maskContext(*bitmap);
    maskContext.translate(-bounds.origin.x, -bounds.origin.y);
    drawSublayer(maskContext, mask, values);
    return bitmap;
}

void drawLayerContents(RenderContext& context, const CALayer& layer, const CALayerState& state, UIRenderValues values)
{
    const CGRect bounds = state.bounds;
    auto mask = layer.mask();
    bool fades = state.opacity < 1;
    if (fades)
        context.beginTransparencyLayer(state.opacity);
    if (mask)
        context.beginTransparencyLayer(1);
    context.save();
    bool clips = layer.masksToBounds();
    if (clips) {
        if (state.cornerRadius > 0)
            context.clipToRoundedRect(bounds, state.cornerRadius);
        else
            context.clipToRect(bounds);
    }
    if (!clips || !CGRectIsEmpty(context.clipBounds())) {
        if (!state.backgroundColor.isClear()) {
            if (state.cornerRadius > 0)
                context.fillRoundedRect(bounds, state.cornerRadius, state.backgroundColor);
            else
                context.fillRect(bounds, state.backgroundColor);
        }
        if (auto image = layer.contents())
            image->drawInRect(context, bounds);
        if (UIView* view = layer.delegateView()) {
            view->drawContent(context, bounds);
            if (view->overridesDrawRect()) {
                context.save();
                UIGraphicsPushContext(&context);
                view->drawRect(bounds);
                UIGraphicsPopContext();
                context.restore();
            }
        } else {
            const_cast<CALayer&>(layer).drawInContext(context);
        }
        for (auto& sub : layer.sublayers())
            drawSublayer(context, *sub, values);
    }
    context.restore();
    // The border lies inside the bounds, over the content and sublayers.
    if (state.borderWidth > 0 && !state.borderColor.isClear()) {
        double w = state.borderWidth;
        CGRect r = CGRectInset(bounds, w / 2, w / 2);
        StrokeStyle style;
        style.width = w;
        if (state.cornerRadius > 0)
            context.strokeRoundedRect(r, std::max(0.0, state.cornerRadius - w / 2), state.borderColor, style);
        else
            context.strokeRect(r, state.borderColor, style);
    }
    if (mask) {
        auto maskBitmap = renderMask(*mask, bounds, context.scale(), values);
        if (maskBitmap)
            context.endTransparencyLayerWithMask(*maskBitmap, bounds);
        else
            context.endTransparencyLayer();
    }
    if (fades)
        context.endTransparencyLayer();
}

// Where a layer's content lies on screen, or nothing when it is not in one
// of the shown windows (or sits where it cannot be followed, under a mask).
std::optional<CGRect> screenRectOf(const CALayer& layer, const std::vector<std::shared_ptr<UIWindow>>& windows)
{
    CGRect rect = layer.presentationState().bounds;
    for (const CALayer* l = &layer; l; l = l->superlayer()) {
        if (l->isHidden())
            return CGRectZero;
        rect = CGRectApplyAffineTransform(rect, l->presentationState().toSuperlayer());
        if (l->superlayer())
            continue;
        for (auto& window : windows)
            if (window->layer() == l)
                return rect;
        return std::nullopt;
    }
    return std::nullopt;
}

// What the last full or partial frame left in which bitmap.
struct LastFrame {
    std::uint64_t stamp = 0;
    int pixelWidth = 0, pixelHeight = 0;
};
LastFrame gLastFrame;

// Drawing reaches a little past a layer's bounds (strokes on its edge).
constexpr double kRedisplayMargin = 4;

// The part of the screen to draw again when the target still holds the last
// frame and only some layers' content changed; nothing for the whole screen.
std::optional<CGRect> redisplayRect(const Bitmap& target, const std::vector<std::shared_ptr<UIWindow>>& windows)
{
    if (BitmapContentStamp(target) != gLastFrame.stamp || target.pixelWidth() != gLastFrame.pixelWidth
        || target.pixelHeight() != gLastFrame.pixelHeight)
        return std::nullopt;
    auto layers = CALayerOnlyRedisplayedLayers();
    if (!layers)
        return std::nullopt;
    std::optional<CGRect> dirty;
    for (auto& layer : *layers) {
        auto rect = screenRectOf(*layer, windows);
        if (!rect)
            return std::nullopt;
        if (CGRectIsEmpty(*rect))
            continue;
        CGRect grown = CGRectInset(*rect, -kRedisplayMargin, -kRedisplayMargin);
        if (dirty) {
            double x0 = std::min(dirty->origin.x, grown.origin.x), y0 = std::min(dirty->origin.y, grown.origin.y);
            double x1 = std::max(CGRectGetMaxX(*dirty), CGRectGetMaxX(grown));
            double y1 = std::max(CGRectGetMaxY(*dirty), CGRectGetMaxY(grown));
            dirty = CGRectMake(x0, y0, x1 - x0, y1 - y0);
        } else {
            dirty = grown;
        }
    }
    if (!dirty)
        return CGRectZero;
    // Whole pixels, so the edge of the redrawn area is not blended twice.
    double scale = target.scale();
    CGRect pixels = CGRectMake(std::floor(dirty->origin.x * scale), std::floor(dirty->origin.y * scale), 0, 0);
    pixels.size.width = std::ceil(CGRectGetMaxX(*dirty) * scale) - pixels.origin.x;
    pixels.size.height = std::ceil(CGRectGetMaxY(*dirty) * scale) - pixels.origin.y;
    return CGRectMake(pixels.origin.x / scale, pixels.origin.y / scale, pixels.size.width / scale,
        pixels.size.height / scale);
}

} // namespace

void UIRenderLayer(RenderContext& context, const CALayer& layer, UIRenderValues values)
{
    auto visible = visibleState(layer, values);
    if (!visible)
        return;
    const CALayerState& state = *visible;
    context.save();
    // Drawn in its own bounds space: the bounds origin lands on the context's origin.
    context.translate(-state.bounds.origin.x, -state.bounds.origin.y);
    drawLayerContents(context, layer, state, values);
    context.restore();
}

void UIView::renderInContext(RenderContext& context)
{
    // The platform renders the layer tree the code set up, without the
    // animations running on screen.
    layoutIfNeeded();
    UIRenderLayer(context, *layer(), UIRenderValues::Model);
}

void UIRenderScreenInto(Bitmap& target)
{
    auto windows = UIApplication::sharedApplication()->windows();
    for (auto& window : windows)
        window->layoutIfNeeded();
    auto partial = redisplayRect(target, windows);
    {
        RenderContext context(target);
        CGRect area = UIScreen::mainScreen()->bounds();
        if (partial) {
            // The rest of the target still shows the last frame.
            area = CGRectIntersection(area, *partial);
            context.clipToRect(area);
        }
        if (!CGRectIsEmpty(area)) {
            context.fillRect(area, UIColor::blackColor());
            for (auto& window : windows)
                drawSublayer(context, *window->layer(), UIRenderValues::Presentation);
        }
    }
    gLastFrame = { BitmapContentStamp(target), target.pixelWidth(), target.pixelHeight() };
    CALayer::clearScreenDirty();
}

std::shared_ptr<Bitmap> UIRenderScreen(double scale)
{
    if (scale <= 0)
        scale = UIScreen::mainScreen()->scale();
    auto bitmap = Bitmap::createWithPointSize(UIScreen::mainScreen()->bounds().size, scale);
    if (bitmap)
        UIRenderScreenInto(*bitmap);
    return bitmap;
}
