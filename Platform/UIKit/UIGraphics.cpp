#include "Platform/UIKit/UIGraphics.h"

#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIScreen.h"

#include <vector>

namespace {

struct ContextEntry {
    RenderContext* context;
    bool isImageContext = false;
    // Image contexts own their bitmap and context (none when the size was
    // unusable).
    std::shared_ptr<Bitmap> bitmap;
    std::unique_ptr<RenderContext> owned;
};

std::vector<ContextEntry>& stack()
{
    static std::vector<ContextEntry> s;
    return s;
}

} // namespace

RenderContext* UIGraphicsGetCurrentContext() { return stack().empty() ? nullptr : stack().back().context; }

void UIGraphicsPushContext(RenderContext* context) { stack().push_back({ context, false, nullptr, nullptr }); }

void UIGraphicsPopContext()
{
    // Image contexts are ended by UIGraphicsEndImageContext only.
    if (!stack().empty() && !stack().back().isImageContext)
        stack().pop_back();
}

void UIGraphicsBeginImageContextWithOptions(CGSize size, bool opaque, CGFloat scale)
{
    if (!(scale > 0))
        scale = UIScreen::mainScreen()->scale();
    auto bitmap = Bitmap::createWithPointSize(size, scale);
    if (!bitmap) {
        // A zero or absurd size gets no context: drawing calls then find
        // none, as the platform leaves the current context unset.
        stack().push_back({ nullptr, true, nullptr, nullptr });
        return;
    }
    auto context = std::make_unique<RenderContext>(*bitmap);
    if (opaque)
        context->fillRect({ CGPointZero, bitmap->size() }, UIColor::blackColor());
    RenderContext* raw = context.get();
    stack().push_back({ raw, true, std::move(bitmap), std::move(context) });
}

void UIGraphicsBeginImageContext(CGSize size) { UIGraphicsBeginImageContextWithOptions(size, false, 1); }

std::shared_ptr<UIImage> UIGraphicsGetImageFromCurrentImageContext()
{
    if (stack().empty() || !stack().back().bitmap)
        return nullptr;
    return UIImage::imageWithBitmap(stack().back().bitmap->copy());
}

void UIGraphicsEndImageContext()
{
    if (stack().empty())
        return;
    if (stack().back().isImageContext)
        stack().pop_back();
}

