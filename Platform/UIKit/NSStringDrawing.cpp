/*
 * Maps the platform's string drawing calls onto TextLayout. Each entry point turns a UIFont and
 * its line break mode, alignment and limits into a TextStyle through textStyleForFont, then builds
 * a TextLayout from it. It either reads the layout's size or hands the layout to
 * RenderContext::drawText, and every size it returns passes through roundedUpSize. The shrinking
 * overload measures at falling point sizes, then leaves the final size to the one-line,
 * width-limited overload.
 */
#include "Platform/UIKit/NSStringDrawing.h"

#include "Platform/UIKit/UIFont.h"

#include <cmath>

namespace {

// Word wrapping is also the result for any value outside the listed cases.
TextBreakMode breakMode(NSLineBreakMode mode)
{
    switch (mode) {
    case NSLineBreakByCharWrapping:
        return TextBreakMode::CharWrap;
    case NSLineBreakByClipping:
        return TextBreakMode::Clip;
    case NSLineBreakByTruncatingHead:
        return TextBreakMode::TruncateHead;
    case NSLineBreakByTruncatingTail:
        return TextBreakMode::TruncateTail;
    case NSLineBreakByTruncatingMiddle:
        return TextBreakMode::TruncateMiddle;
    case NSLineBreakByWordWrapping:
    default:
        return TextBreakMode::WordWrap;
    }
}

// Left is used for NSTextAlignmentLeft and for any value not listed.
TextAlign textAlign(NSTextAlignment alignment)
{
    switch (alignment) {
    case NSTextAlignmentCenter:
        return TextAlign::Center;
    case NSTextAlignmentRight:
        return TextAlign::Right;
    default:
        return TextAlign::Left;
    }
}

// The small subtraction absorbs float noise: 12.0000004 rounds to 12, while 12.3 still rounds up
// to 13.
double roundUp(double v) { return std::ceil(v - 1e-6); }

} // namespace

CGSize roundedUpSize(CGSize size) { return { roundUp(size.width), roundUp(size.height) }; }

TextStyle textStyleForFont(const UIFont& font, std::optional<CGFloat> width, NSLineBreakMode lineBreakMode,
    NSTextAlignment alignment, int numberOfLines, std::optional<CGFloat> maxHeight)
{
    TextStyle style;
    style.font = font.spec();
    style.width = width;
    style.breakMode = breakMode(lineBreakMode);
    style.alignment = textAlign(alignment);
    // A negative line count becomes 0, the same as no line limit.
    style.maxLines = std::max(numberOfLines, 0);
    style.maxHeight = maxHeight;
    return style;
}

CGSize sizeWithFont(const std::string& text, const UIFont* font)
{
    if (!font)
        return CGSizeZero;
    return roundedUpSize(
        TextLayout(text, textStyleForFont(*font, std::nullopt, NSLineBreakByClipping, NSTextAlignmentLeft, 1)).size());
}

CGSize sizeWithFont(
    const std::string& text, const UIFont* font, CGSize size, NSLineBreakMode lineBreakMode, int numberOfLines)
{
    if (!font)
        return CGSizeZero;
    // Negative constraints are clamped to 0 before they become the wrap width and the height
    // limit.
    TextLayout layout(text,
        textStyleForFont(*font, std::max(size.width, 0.0), lineBreakMode, NSTextAlignmentLeft, numberOfLines,
            std::max(size.height, 0.0)));
    return roundedUpSize(layout.size());
}

CGSize sizeWithFont(const std::string& text, const UIFont* font, CGFloat forWidth, NSLineBreakMode lineBreakMode)
{
    if (!font)
        return CGSizeZero;
    TextLayout layout(
        text, textStyleForFont(*font, std::max(forWidth, 0.0), lineBreakMode, NSTextAlignmentLeft, 1));
    return roundedUpSize(layout.size());
}

CGSize sizeWithFont(const std::string& text, const UIFont* font, CGFloat minFontSize, CGFloat* actualFontSize,
    CGFloat forWidth, NSLineBreakMode lineBreakMode)
{
    if (!font) {
        if (actualFontSize)
            *actualFontSize = 0;
        return CGSizeZero;
    }
    std::shared_ptr<UIFont> current;
    const UIFont* used = font;
    // Example: a 17-point font, minFontSize 14 and a 130-wide line against forWidth 100 tries 16,
    // 15 and 14, stopping at the first size whose unwrapped line is at most 100. It never goes
    // below minFontSize, and it never reaches 0 points.
    CGFloat size = font->pointSize();
    // Shrink while the unbroken line is too wide for the width.
    while (size - 1 >= minFontSize && size - 1 > 0
        && TextLayout(text, textStyleForFont(*used, std::nullopt, NSLineBreakByClipping, NSTextAlignmentLeft, 1))
                .size()
                .width
            > forWidth) {
        size -= 1;
        current = font->fontWithSize(size);
        // If the font cannot be made at the new size, the last font that was made stays in use,
        // and actualFontSize reports its size rather than the decremented counter.
        if (!current)
            break;
        used = current.get();
    }
    if (actualFontSize)
        *actualFontSize = used->pointSize();
    // The final measure applies the chosen line break mode within forWidth, even when the line
    // still does not fit at the smallest size tried.
    return sizeWithFont(text, used, forWidth, lineBreakMode);
}

CGSize drawInRect(const std::string& text, RenderContext& context, CGRect rect, const UIFont* font,
    NSLineBreakMode lineBreakMode, NSTextAlignment alignment, const NSStringDrawingOptions& options)
{
    if (!font)
        return CGSizeZero;
    // Standardizing turns a rect with a negative width or height into the same area with positive
    // extents, so the wrap width and height limit are never negative.
    rect = CGRectStandardize(rect);
    TextStyle style = textStyleForFont(
        *font, rect.size.width, lineBreakMode, alignment, options.numberOfLines, rect.size.height);
    style.letterSpacing = options.letterSpacing;
    TextLayout layout(text, style);
    // Drawing starts at the standardized rect's origin, and alignment works within the rect's
    // width.
    context.drawText(layout, rect.origin, options.color, options.shadow);
    return roundedUpSize(layout.size());
}

CGSize drawAtPoint(const std::string& text, RenderContext& context, CGPoint point, const UIFont* font,
    const NSStringDrawingOptions& options)
{
    if (!font)
        return CGSizeZero;
    // There is no width limit, so the text is laid out as one line, clipped rather than wrapped.
    TextStyle style = textStyleForFont(*font, std::nullopt, NSLineBreakByClipping, NSTextAlignmentLeft, 1);
    style.letterSpacing = options.letterSpacing;
    TextLayout layout(text, style);
    context.drawText(layout, point, options.color, options.shadow);
    return roundedUpSize(layout.size());
}
