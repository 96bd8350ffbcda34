#pragma once

#include "Platform/Render/Bitmap.h"
#include "Platform/Render/RenderContext.h"

#include <cstdint>
#include <memory>

class CALayer;

// Which values a drawing shows: what is on screen now (animations applied)
// or the model values the code has set.
enum class UIRenderValues { Presentation, Model };

// Draws a layer and everything beneath it into `context`, in the layer's
// own bounds coordinates (its position and transform are left to the
// caller): background, contents, the view's drawing, sublayers, border,
// with its opacity, clipping and mask.
void UIRenderLayer(RenderContext& context, const CALayer& layer, UIRenderValues values);

// The shown windows, lowest level first, as they stand on screen now, over
// black. `scale` 0 takes the main screen's. Lays out pending views first.
std::shared_ptr<Bitmap> UIRenderScreen(double scale = 0);
// The same into an existing bitmap of the screen's size (reused between
// frames by the hosts).
void UIRenderScreenInto(Bitmap& target);

// Scroll views' content is kept between frames as pixels (moved on a
// scroll, drawn again where something changed). While bypassed, drawing
// neither uses nor changes what is kept: it draws everything afresh (to
// check the kept pictures against).
void UIRenderBypassKeptPictures(bool bypass);
// Counts since the start, for benchmarks and checks: scroll views drawn
// from a kept picture, pictures drawn whole, and pixels drawn into pictures.
struct ScrollPictureStats {
    std::uint64_t reused = 0;
    std::uint64_t drawnWhole = 0;
    std::uint64_t pixelsDrawn = 0;
};
ScrollPictureStats UIRenderScrollPictureStats();
