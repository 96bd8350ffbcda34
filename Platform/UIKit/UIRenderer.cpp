#include "Platform/UIKit/UIRenderer.h"

#include "Platform/Render/BitmapStamp.h"
#include "Platform/UIKit/CALayer.h"
#include "Platform/UIKit/CALayerRedisplay.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIGraphics.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UIScrollView.h"
#include "Platform/UIKit/UIView.h"
#include "Platform/UIKit/UIWindow.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>
#include <unordered_set>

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

// ---- Scrolled content kept as pixels ----------------------------------------
//
// A scroll view's content is kept as a picture of what its bounds show (its
// background and everything beneath it; its border is drawn over it on
// screen). The next frame starts from that picture: a pure scroll moves its
// pixels and draws only the strip that came into view; a sublayer that
// changed, moved, came or went is drawn again where it was and where it is;
// the rest stays as it was drawn. Layers report every change through their
// versions, so what the picture holds is what drawing afresh would give.

// Drawing reaches a little past a layer's bounds (strokes on its edge, the
// ink of glyphs).
constexpr double kDrawingMargin = 4;

CGRect unionOf(CGRect a, CGRect b)
{
    if (CGRectIsEmpty(a))
        return b;
    if (CGRectIsEmpty(b))
        return a;
    const double x0 = std::min(a.origin.x, b.origin.x), y0 = std::min(a.origin.y, b.origin.y);
    const double x1 = std::max(CGRectGetMaxX(a), CGRectGetMaxX(b)), y1 = std::max(CGRectGetMaxY(a), CGRectGetMaxY(b));
    return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

// Where a layer and its sublayers can leave pixels, in its superlayer's
// space; empty when it shows nothing.
CGRect footprintOf(const CALayer& layer)
{
    if (layer.isHidden())
        return CGRectZero;
    const CALayerState state = layer.presentationState();
    if (state.opacity < kInvisibleOpacity)
        return CGRectZero;
    CGRect area = state.bounds;
    if (!layer.masksToBounds())
        for (auto& sub : layer.sublayers())
            area = unionOf(area, footprintOf(*sub));
    return CGRectApplyAffineTransform(area, state.toSuperlayer());
}

// The parts of `a` outside `b`.
void subtractInto(CGRect a, CGRect b, std::vector<CGRect>& out)
{
    const CGRect common = CGRectIntersection(a, b);
    if (CGRectIsEmpty(common)) {
        out.push_back(a);
        return;
    }
    if (common.origin.y > a.origin.y)
        out.push_back(CGRectMake(a.origin.x, a.origin.y, a.size.width, common.origin.y - a.origin.y));
    if (CGRectGetMaxY(common) < CGRectGetMaxY(a))
        out.push_back(CGRectMake(a.origin.x, CGRectGetMaxY(common), a.size.width, CGRectGetMaxY(a) - CGRectGetMaxY(common)));
    if (common.origin.x > a.origin.x)
        out.push_back(CGRectMake(a.origin.x, common.origin.y, common.origin.x - a.origin.x, common.size.height));
    if (CGRectGetMaxX(common) < CGRectGetMaxX(a))
        out.push_back(CGRectMake(CGRectGetMaxX(common), common.origin.y, CGRectGetMaxX(a) - CGRectGetMaxX(common), common.size.height));
}

struct KeptSublayer {
    const CALayer* layer;
    std::uint64_t version;
    CGRect footprint; // in the scroll layer's bounds space, margin included
};

struct ScrollPicture {
    std::weak_ptr<const NSObject> owner;
    std::shared_ptr<Bitmap> bitmap;
    CGRect bounds;
    CALayerState state;
    std::uint64_t displayVersion = 0;
    std::uint64_t epoch = 0;
    std::vector<KeptSublayer> sublayers;
    bool used = false;
};

std::unordered_map<const CALayer*, ScrollPicture> gPictures;
ScrollPictureStats gPictureStats;
bool gPicturesBypassed = false;

// Whether the picture's own look (all but the bounds' origin) still holds.
bool sameLook(const CALayerState& a, const CALayerState& b)
{
    return a.bounds.size == b.bounds.size && a.backgroundColor == b.backgroundColor;
}

// The direct sublayers of `owner` with an animation running somewhere
// beneath them: their pixels change from frame to frame by themselves.
std::unordered_set<const CALayer*> animatingSublayers(const CALayer& owner)
{
    std::unordered_set<const CALayer*> out;
    for (const CALayer* animated : CALayerAnimatedLayers()) {
        if (!animated->hasAnimations())
            continue;
        for (const CALayer* l = animated; l; l = l->superlayer() ? l->superlayer() : l->maskedLayer())
            if (l->superlayer() == &owner) {
                out.insert(l);
                break;
            }
    }
    return out;
}

// Draws a scroll view's bounds from its kept picture, bringing the picture
// up to date first. False when the layer cannot be drawn this way here (the
// caller draws it as usual).
bool drawFromPicture(RenderContext& context, const CALayer& layer, const CALayerState& state, UIRenderValues values)
{
    if (gPicturesBypassed || values != UIRenderValues::Presentation || !layer.masksToBounds() || layer.mask()
        || state.cornerRadius > 0 || layer.contents())
        return false;
    auto* scroll = dynamic_cast<UIScrollView*>(layer.delegateView());
    if (!scroll || !scroll->drawingMovesWithContent() || scroll->overridesDrawRect())
        return false;
    auto owner = layer.weak_from_this();
    if (owner.expired())
        return false;
    // The picture's pixels must fall on the target's: no turn or stretch,
    // and whole pixels.
    const double scale = context.scale();
    const CGAffineTransform t = context.currentTransform();
    const CGRect bounds = state.bounds;
    auto whole = [](double v) { return std::abs(v - std::round(v)) < 1e-6; };
    if (t.a != 1 || t.d != 1 || t.b != 0 || t.c != 0 || !whole((t.tx + bounds.origin.x) * scale)
        || !whole((t.ty + bounds.origin.y) * scale) || !whole(bounds.size.width * scale)
        || !whole(bounds.size.height * scale))
        return false;
    const int width = int(std::lround(bounds.size.width * scale));
    const int height = int(std::lround(bounds.size.height * scale));
    if (width <= 0 || height <= 0)
        return false;

    ScrollPicture& picture = gPictures[&layer];
    std::vector<KeptSublayer> now;
    now.reserve(layer.sublayers().size());
    for (auto& sub : layer.sublayers()) {
        CGRect footprint = footprintOf(*sub);
        if (!CGRectIsEmpty(footprint))
            footprint = CGRectInset(footprint, -kDrawingMargin, -kDrawingMargin);
        now.push_back({ sub.get(), sub->subtreeVersion(), footprint });
    }
    const double dx = (picture.bounds.origin.x - bounds.origin.x) * scale;
    const double dy = (picture.bounds.origin.y - bounds.origin.y) * scale;
    bool reuse = picture.bitmap && !picture.owner.owner_before(owner) && !owner.owner_before(picture.owner)
        && picture.bitmap->pixelWidth() == width && picture.bitmap->pixelHeight() == height
        && picture.bitmap->scale() == scale && picture.epoch == CALayer::screenEpoch()
        && picture.displayVersion == layer.displayVersion() && sameLook(picture.state, state) && whole(dx)
        && whole(dy) && std::abs(dx) < width && std::abs(dy) < height;

    std::vector<CGRect> dirty;
    if (reuse) {
        std::unordered_map<const CALayer*, std::size_t> before;
        for (std::size_t i = 0; i < picture.sublayers.size(); ++i)
            before.emplace(picture.sublayers[i].layer, i);
        const auto animating = animatingSublayers(layer);
        std::vector<bool> kept(picture.sublayers.size(), false);
        std::size_t lastIndex = 0;
        bool first = true;
        for (const KeptSublayer& sub : now) {
            auto found = before.find(sub.layer);
            if (found != before.end()) {
                // Layers that changed places in the drawing order cover
                // each other differently: everything is drawn again.
                if (!first && found->second < lastIndex) {
                    reuse = false;
                    break;
                }
                first = false;
                lastIndex = found->second;
            }
            const KeptSublayer* old = found != before.end() ? &picture.sublayers[found->second] : nullptr;
            if (old && old->version == sub.version && !animating.count(sub.layer)) {
                kept[found->second] = true;
                continue;
            }
            if (!CGRectIsEmpty(sub.footprint))
                dirty.push_back(sub.footprint);
        }
        for (std::size_t i = 0; reuse && i < picture.sublayers.size(); ++i)
            if (!kept[i] && !CGRectIsEmpty(picture.sublayers[i].footprint))
                dirty.push_back(picture.sublayers[i].footprint);
        // What scrolled into view.
        subtractInto(bounds, picture.bounds, dirty);
    }
    if (reuse) {
        picture.bitmap->scrollPixels(int(std::lround(dx)), int(std::lround(dy)));
        ++gPictureStats.reused;
    } else {
        if (!picture.bitmap || picture.bitmap->pixelWidth() != width || picture.bitmap->pixelHeight() != height
            || picture.bitmap->scale() != scale)
            picture.bitmap = Bitmap::create(width, height, scale);
        if (!picture.bitmap) {
            gPictures.erase(&layer);
            return false;
        }
        dirty.assign(1, bounds);
        ++gPictureStats.drawnWhole;
    }

    // The parts to draw again, in whole pixels of the picture.
    RenderPath area;
    CGRect box = CGRectZero;
    for (CGRect r : dirty) {
        r = CGRectIntersection(r, bounds);
        if (CGRectIsEmpty(r))
            continue;
        const double x0 = std::floor((r.origin.x - bounds.origin.x) * scale + 1e-6);
        const double y0 = std::floor((r.origin.y - bounds.origin.y) * scale + 1e-6);
        const double x1 = std::ceil((CGRectGetMaxX(r) - bounds.origin.x) * scale - 1e-6);
        const double y1 = std::ceil((CGRectGetMaxY(r) - bounds.origin.y) * scale - 1e-6);
        r = CGRectMake(bounds.origin.x + x0 / scale, bounds.origin.y + y0 / scale, (x1 - x0) / scale, (y1 - y0) / scale);
        area.addRect(r);
        box = unionOf(box, r);
        gPictureStats.pixelsDrawn += std::uint64_t((x1 - x0) * (y1 - y0));
    }
    if (!CGRectIsEmpty(box)) {
        RenderContext drawing(*picture.bitmap);
        drawing.translate(-bounds.origin.x, -bounds.origin.y);
        drawing.clipToPath(area);
        drawing.clearRect(box);
        if (!state.backgroundColor.isClear())
            drawing.fillRect(bounds, state.backgroundColor);
        scroll->drawContent(drawing, bounds);
        for (std::size_t i = 0; i < now.size(); ++i)
            if (CGRectIntersectsRect(now[i].footprint, box))
                drawSublayer(drawing, *layer.sublayers()[i], values);
    }
    picture.owner = owner;
    picture.bounds = bounds;
    picture.state = state;
    picture.displayVersion = layer.displayVersion();
    picture.epoch = CALayer::screenEpoch();
    picture.sublayers = std::move(now);
    picture.used = true;
    context.drawBitmap(*picture.bitmap, bounds);
    return true;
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
    if (clips && !CGRectIsEmpty(context.clipBounds()) && drawFromPicture(context, layer, state, values)) {
        // Drawn from what was kept.
    } else if (!clips || !CGRectIsEmpty(context.clipBounds())) {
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
    // Pictures of scroll views no longer on the screen are let go.
    if (!partial && !gPicturesBypassed) {
        for (auto it = gPictures.begin(); it != gPictures.end();) {
            if (!it->second.used || it->second.owner.expired())
                it = gPictures.erase(it);
            else
                (it++)->second.used = false;
        }
    }
}

void UIRenderBypassKeptPictures(bool bypass) { gPicturesBypassed = bypass; }

ScrollPictureStats UIRenderScrollPictureStats() { return gPictureStats; }

std::shared_ptr<Bitmap> UIRenderScreen(double scale)
{
    if (scale <= 0)
        scale = UIScreen::mainScreen()->scale();
    auto bitmap = Bitmap::createWithPointSize(UIScreen::mainScreen()->bounds().size, scale);
    if (bitmap)
        UIRenderScreenInto(*bitmap);
    return bitmap;
}
