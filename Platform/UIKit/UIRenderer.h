#pragma once

#include "Platform/Render/Bitmap.h"
#include "Platform/Render/RenderContext.h"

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
