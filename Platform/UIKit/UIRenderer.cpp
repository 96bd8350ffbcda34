#include "Platform/UIKit/UIRenderer.h"

#include "Platform/UIKit/CALayer.h"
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
    RenderContext context(target);
    context.fillRect(UIScreen::mainScreen()->bounds(), UIColor::blackColor());
    for (auto& window : windows)
        drawSublayer(context, *window->layer(), UIRenderValues::Presentation);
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
