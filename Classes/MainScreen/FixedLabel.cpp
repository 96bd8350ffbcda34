#include "Classes/MainScreen/FixedLabel.h"

#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UIGraphics.h"

#include <algorithm>
#include <array>

double FixedLabel::textOffsetForFontName(const std::string& fontName)
{
    static const std::array<const char*, 5> highFonts
        = { "BM-HANNAStd", "AppleSDGothicNeo-Medium", "CourierNewPSMT", "NanumGothicOTF", "NanumPenOTF" };
    for (const char* name : highFonts)
        if (fontName == name)
            return 1;
    return 0;
}

void FixedLabel::drawRect(CGRect rect)
{
    RenderContext* context = UIGraphicsGetCurrentContext();
    if (!context || !text() || !font())
        return;
    NSStringDrawingOptions options;
    options.color = textColor();
    double y = textOffsetForFontName(font()->fontName());
    CGRect bounds = this->bounds();
    // Held to a number of lines, it draws only the lines that fit wholly in
    // their height, however tall its bounds; newlines still end lines.
    double height = bounds.size.height;
    if (numberOfLines() > 0)
        height = std::min(height, numberOfLines() * font()->lineHeight());
    drawInRect(*text(), *context, CGRectMake(0, y, bounds.size.width, height), font().get(),
        NSLineBreakByCharWrapping, NSTextAlignmentLeft, options);
}
