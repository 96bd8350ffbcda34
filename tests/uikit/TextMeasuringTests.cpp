/*
 * Tests how text is measured and drawn: one line, wrapping within a box, one line within a width,
 * shrinking toward a minimum font size, and drawing into a rect. Measured sizes are rounded up to
 * whole points. Heights come from the font's line height, and a box keeps only whole lines. Drawn
 * text must return the measured size and put its ink inside that box, placed as its alignment
 * says.
 */
#include "Platform/UIKit/NSStringDrawing.h"
#include "Platform/UIKit/UIFont.h"
#include "support/RenderTestAccess.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// All tests except the shrinking one use this font at 15 points.
std::shared_ptr<UIFont> helvetica() { return UIFont::fontWithName("Helvetica", 15); }

// Both dimensions must be whole, because every measurement is rounded up.
bool isWhole(CGSize s) { return s.width == std::floor(s.width) && s.height == std::floor(s.height); }

// A newline does not add a line in one-line measuring. An empty string still gets one line of
// height, and a null font measures as zero.
TEST(TextMeasuringTests, OneLineIsRoundedUpAndNeverWraps)
{
    auto font = helvetica();
    CGSize word = sizeWithFont("Today", font);
    CGSize sentence = sizeWithFont("Today is a good day to finish everything on the list", font);
    CGSize broken = sizeWithFont("Today\nTomorrow", font);
    EXPECT_TRUE(isWhole(word) && isWhole(sentence) && isWhole(broken));
    // Subtracting 1e-6 keeps a line height that is whole apart from rounding noise from being
    // rounded up a full point.
    EXPECT_EQ(word.height, std::ceil(font->lineHeight() - 1e-6));
    EXPECT_EQ(sentence.height, word.height);
    EXPECT_EQ(broken.height, word.height);
    EXPECT_GT(sentence.width, 300);
    EXPECT_EQ(sizeWithFont("", font), CGSizeMake(0, word.height));
    EXPECT_EQ(sizeWithFont("Today", nullptr), CGSizeZero);
}

TEST(TextMeasuringTests, WordAndCharacterWrappingWithinABox)
{
    auto font = helvetica();
    // The rounded one-line height, used as the unit of a line.
    const double line = sizeWithFont("X", font).height;
    struct Case {
        const char* text;
        NSLineBreakMode mode;
        double width;
        int lines;
    };
    // At width 90, word wrapping needs 4 lines, while character wrapping fills each line and needs
    // 3. A single long word is broken inside in both modes.
    const Case cases[] = {
        { "short", NSLineBreakByWordWrapping, 200, 1 },
        { "one two three four five six seven", NSLineBreakByWordWrapping, 90, 4 },
        { "one two three four five six seven", NSLineBreakByCharWrapping, 90, 3 },
        // A word longer than the line is broken inside when it must be.
        { "internationalisation", NSLineBreakByWordWrapping, 60, 3 },
        { "internationalisation", NSLineBreakByCharWrapping, 60, 3 },
    };
    for (const Case& c : cases) {
        CGSize size = sizeWithFont(c.text, font, CGSizeMake(c.width, 1000), c.mode);
        SCOPED_TRACE(c.text);
        EXPECT_TRUE(isWhole(size));
        EXPECT_LE(size.width, c.width);
        // Line heights add up before rounding.
        EXPECT_NEAR(size.height, c.lines * font->lineHeight(), 1) << c.mode;
    }
    // The box's height keeps only whole lines, and at least one.
    const std::string text = "one two three four five six seven";
    // A box 2.5 lines tall keeps 2 whole lines.
    EXPECT_NEAR(sizeWithFont(text, font, CGSizeMake(90, 2.5 * line), NSLineBreakByWordWrapping).height,
        2 * font->lineHeight(), 1);
    // A box 3 points tall is shorter than one line but still measures one line.
    EXPECT_EQ(sizeWithFont(text, font, CGSizeMake(90, 3), NSLineBreakByWordWrapping).height, line);
    // The last argument limits the result to 2 lines, whatever the box's height.
    EXPECT_EQ(sizeWithFont(text, font, CGSizeMake(90, 1000), NSLineBreakByTruncatingTail, 2).height,
        std::ceil(2 * font->lineHeight()));
}

// For every mode, including word wrapping, the width is capped at 120 and the height stays at one
// line.
TEST(TextMeasuringTests, OneLineWithinAWidthClipsOrTruncates)
{
    auto font = helvetica();
    const std::string text = "A title far too long for the button it sits on";
    for (NSLineBreakMode mode : { NSLineBreakByClipping, NSLineBreakByTruncatingTail, NSLineBreakByWordWrapping }) {
        CGSize size = sizeWithFont(text, font, 120.0, mode);
        EXPECT_LE(size.width, 120) << mode;
        EXPECT_EQ(size.height, sizeWithFont("X", font).height) << mode;
    }
    EXPECT_EQ(sizeWithFont("Fits", font, 120.0, NSLineBreakByClipping), sizeWithFont("Fits", font));
}

// The pointer receives the font size that was used. The minimum is 10 and the font's own size is
// 15.
TEST(TextMeasuringTests, ShrinkingALineDownToAMinimumSize)
{
    auto font = UIFont::fontWithName("Futura-Medium", 15);
    CGFloat actual = 0;

    // "OK" fits in 264 points at full size, so the size stays 15 and the measurement equals the
    // plain one.
    CGSize fits = sizeWithFont("OK", font, 10, &actual, 264, NSLineBreakByClipping);
    EXPECT_EQ(actual, 15);
    EXPECT_EQ(fits, sizeWithFont("OK", font));

    // Needs a smaller size: the largest whole size at which it fits.
    const std::string medium = "Restore the backup from the cloud now";
    double natural = sizeWithFont(medium, font).width;
    // 80% of the natural width forces a smaller size. The check at actual + 1 proves it is the
    // largest whole size that fits.
    double width = natural * 0.8;
    CGSize shrunk = sizeWithFont(medium, font, 10, &actual, width, NSLineBreakByClipping);
    EXPECT_LT(actual, 15);
    EXPECT_GE(actual, 10);
    EXPECT_LE(shrunk.width, width);
    EXPECT_GT(sizeWithFont(medium, font->fontWithSize(actual + 1)).width, width);

    // Too long even at the minimum: the minimum, clipped to the width.
    CGSize clipped = sizeWithFont(medium + medium + medium, font, 10, &actual, 120, NSLineBreakByClipping);
    EXPECT_EQ(actual, 10);
    EXPECT_EQ(clipped.width, 120);
    EXPECT_EQ(clipped.height, sizeWithFont("X", font->fontWithSize(10)).height);
}

// Drawing lays the text out exactly as measuring does: the ink stays inside
// the measured box, placed as the alignment says.
TEST(TextMeasuringTests, DrawnTextLandsWhereItWasMeasured)
{
    auto font = helvetica();
    const std::string text = "Pick up the parcel before noon";
    const CGRect rect = CGRectMake(10, 10, 120, 200);
    CGSize measured = sizeWithFont(text, font, rect.size, NSLineBreakByWordWrapping);
    for (NSTextAlignment alignment : { NSTextAlignmentLeft, NSTextAlignmentCenter, NSTextAlignmentRight }) {
        // A fresh bitmap per alignment, so ink from one run can't count in the next.
        auto bitmap = Bitmap::createWithPointSize({ 140, 220 }, 2);
        CGSize drawn;
        {
            // The context lives only inside this block, so drawing is finished before the bitmap
            // is inspected.
            RenderContext ctx(*bitmap);
            drawn = drawInRect(text, ctx, rect, font.get(), NSLineBreakByWordWrapping, alignment);
        }
        SCOPED_TRACE(alignment);
        EXPECT_EQ(drawn, measured);
        // The bounds of pixels that reach an ink threshold of 64.
        CGRect ink = BitmapTestAccess::inkBounds(*bitmap, 64);
        EXPECT_GE(ink.origin.y, rect.origin.y);
        EXPECT_LE(CGRectGetMaxY(ink), rect.origin.y + measured.height + 0.5);
        EXPECT_GE(ink.origin.x, rect.origin.x - 0.5);
        EXPECT_LE(CGRectGetMaxX(ink), CGRectGetMaxX(rect) + 0.5);
        // Where the widest line sits depends on the alignment.
        double left = ink.origin.x - rect.origin.x, right = CGRectGetMaxX(rect) - CGRectGetMaxX(ink);
        if (alignment == NSTextAlignmentLeft)
            EXPECT_LT(left, 2);
        else if (alignment == NSTextAlignmentRight)
            EXPECT_LT(right, 2);
        else
            EXPECT_NEAR(left, right, 2);
    }
}

// The line limit and the rect's height each cut drawing short.
TEST(TextMeasuringTests, DrawingStopsAtTheLineLimitAndTheRectsHeight)
{
    auto font = helvetica();
    const std::string text = "one two three four five six seven eight nine ten";
    const double line = font->lineHeight();
    auto inkHeight = [&](CGRect rect, int lines) {
        auto bitmap = Bitmap::createWithPointSize({ 120, 200 }, 2);
        {
            RenderContext ctx(*bitmap);
            NSStringDrawingOptions options;
            // Zero means no line limit.
            options.numberOfLines = lines;
            drawInRect(text, ctx, rect, font.get(), NSLineBreakByWordWrapping, NSTextAlignmentLeft, options);
        }
        return CGRectGetMaxY(BitmapTestAccess::inkBounds(*bitmap, 64));
    };
    // A limit of 2 lines stops the ink within 2 line heights.
    EXPECT_LE(inkHeight(CGRectMake(0, 0, 100, 200), 2), 2 * line + 0.5);
    // Without a limit, a rect 1.5 lines tall still draws only one whole line.
    EXPECT_LE(inkHeight(CGRectMake(0, 0, 100, 1.5 * line), 0), line + 0.5);
    // Without a limit, a tall rect shows the text wraps past 3 lines at this width.
    EXPECT_GT(inkHeight(CGRectMake(0, 0, 100, 200), 0), 3 * line);
}

} // namespace
