#pragma once

#include "Platform/Render/CGGeometry.h"
#include "Platform/Render/RenderContext.h"

#include <memory>

class UIImage;

// The current drawing context: what drawRect of a view and image drawing
// use. The renderer pushes the context it draws a view into; image contexts
// push their own. Main thread only.
RenderContext* UIGraphicsGetCurrentContext();
void UIGraphicsPushContext(RenderContext* context);
void UIGraphicsPopContext();

// An offscreen bitmap context of `size` points, made current. `scale` 0 means
// the main screen's scale. An opaque context starts black, a transparent one
// clear.
void UIGraphicsBeginImageContextWithOptions(CGSize size, bool opaque, CGFloat scale);
void UIGraphicsBeginImageContext(CGSize size);
// A snapshot of the current image context; nullptr when the current context
// is not an image context.
std::shared_ptr<UIImage> UIGraphicsGetImageFromCurrentImageContext();
// Ends the current image context (and only an image context).
void UIGraphicsEndImageContext();
