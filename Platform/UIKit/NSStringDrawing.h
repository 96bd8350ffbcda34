#pragma once

#include "Platform/Render/CGGeometry.h"
#include "Platform/Render/RenderContext.h"
#include "Platform/Render/TextLayout.h"
#include "Platform/Render/UIColor.h"

#include <memory>
#include <optional>
#include <string>

class UIFont;

enum NSTextAlignment {
    NSTextAlignmentLeft = 0,
    NSTextAlignmentCenter = 1,
    NSTextAlignmentRight = 2,
};

enum NSLineBreakMode {
    NSLineBreakByWordWrapping = 0,
    NSLineBreakByCharWrapping,
    NSLineBreakByClipping,
    NSLineBreakByTruncatingHead,
    NSLineBreakByTruncatingTail,
    NSLineBreakByTruncatingMiddle,
};

// Measuring and drawing strings as the platform's NSString drawing additions
// do. Sizes come back rounded up to whole points. A null font measures as
// (0, 0) and draws nothing. Measuring and drawing share one layout, so what
// a label measured is what it draws.

// One line, no wrapping.
CGSize sizeWithFont(const std::string& text, const UIFont* font);
// Wrapped to the width of `size`, only the lines that fit wholly in its
// height (at least one); `numberOfLines` 0 means no further limit.
CGSize sizeWithFont(const std::string& text, const UIFont* font, CGSize constrainedToSize,
    NSLineBreakMode lineBreakMode = NSLineBreakByWordWrapping, int numberOfLines = 0);
// One line within `forWidth`.
CGSize sizeWithFont(const std::string& text, const UIFont* font, CGFloat forWidth, NSLineBreakMode lineBreakMode);
// One line within `forWidth`, the font shrunk a point at a time, not below
// `minFontSize`, until the line fits; the size used goes to `actualFontSize`.
CGSize sizeWithFont(const std::string& text, const UIFont* font, CGFloat minFontSize, CGFloat* actualFontSize,
    CGFloat forWidth, NSLineBreakMode lineBreakMode);

inline CGSize sizeWithFont(const std::string& text, const std::shared_ptr<UIFont>& font)
{
    return sizeWithFont(text, font.get());
}
inline CGSize sizeWithFont(const std::string& text, const std::shared_ptr<UIFont>& font, CGSize constrainedToSize,
    NSLineBreakMode lineBreakMode = NSLineBreakByWordWrapping, int numberOfLines = 0)
{
    return sizeWithFont(text, font.get(), constrainedToSize, lineBreakMode, numberOfLines);
}
inline CGSize sizeWithFont(
    const std::string& text, const std::shared_ptr<UIFont>& font, CGFloat forWidth, NSLineBreakMode lineBreakMode)
{
    return sizeWithFont(text, font.get(), forWidth, lineBreakMode);
}
inline CGSize sizeWithFont(const std::string& text, const std::shared_ptr<UIFont>& font, CGFloat minFontSize,
    CGFloat* actualFontSize, CGFloat forWidth, NSLineBreakMode lineBreakMode)
{
    return sizeWithFont(text, font.get(), minFontSize, actualFontSize, forWidth, lineBreakMode);
}

// How drawn text looks beyond its font: colour, optional shadow, a line limit
// (0: as many as fit) and extra letter spacing.
struct NSStringDrawingOptions {
    UIColor color = UIColor::blackColor();
    std::optional<TextShadow> shadow;
    int numberOfLines = 0;
    CGFloat letterSpacing = 0;
};

// Draws the text from the top of `rect`, wrapped to its width, the lines that
// fit in its height; returns the size drawn (rounded up as when measuring).
CGSize drawInRect(const std::string& text, RenderContext& context, CGRect rect, const UIFont* font,
    NSLineBreakMode lineBreakMode = NSLineBreakByWordWrapping, NSTextAlignment alignment = NSTextAlignmentLeft,
    const NSStringDrawingOptions& options = {});
// One line with its top-left corner at `point`.
CGSize drawAtPoint(const std::string& text, RenderContext& context, CGPoint point, const UIFont* font,
    const NSStringDrawingOptions& options = {});

// The layout the functions above use, for views that keep it between
// measuring and drawing. `width` empty: unlimited.
TextStyle textStyleForFont(const UIFont& font, std::optional<CGFloat> width, NSLineBreakMode lineBreakMode,
    NSTextAlignment alignment, int numberOfLines, std::optional<CGFloat> maxHeight = std::nullopt);
// A measured size rounded up to whole points, ignoring float noise.
CGSize roundedUpSize(CGSize size);
