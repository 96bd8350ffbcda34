#include "Platform/Render/RenderContext.h"
#include "Platform/Render/TextLayout.h"
#include "support/RenderTestAccess.h"

#include <gtest/gtest.h>

namespace {

TextStyle styleWith(std::optional<double> width, TextBreakMode mode = TextBreakMode::WordWrap, int maxLines = 0)
{
    TextStyle style;
    style.font = { "Helvetica", 15 };
    style.width = width;
    style.breakMode = mode;
    style.maxLines = maxLines;
    return style;
}

TEST(TextLayoutTests, WrapsByWordsOrCharactersWithinTheWidth)
{
    const std::string text = "alpha beta gamma delta epsilon";
    TextLayout oneLine(text, styleWith(std::nullopt));
    TextLayout words(text, styleWith(80));
    TextLayout chars(text, styleWith(80, TextBreakMode::CharWrap));
    EXPECT_EQ(oneLine.lineCount(), 1);
    EXPECT_GT(oneLine.size().width, 160);
    EXPECT_GT(words.lineCount(), 1);
    EXPECT_LE(words.size().width, 80);
    EXPECT_LE(chars.size().width, 80);
    // Character wrapping fills each line, so it never needs more lines, and
    // its lines are at least as full.
    EXPECT_LE(chars.lineCount(), words.lineCount());
    EXPECT_GE(chars.size().width, words.size().width);
    EXPECT_DOUBLE_EQ(words.size().height, words.lineCount() * oneLine.size().height);
}

TEST(TextLayoutTests, LimitsLinesByCountOrHeight)
{
    const std::string text = "one two three four five six seven eight nine ten";
    TextLayout all(text, styleWith(60));
    ASSERT_GE(all.lineCount(), 4);
    double line = all.size().height / all.lineCount();

    TextLayout two(text, styleWith(60, TextBreakMode::WordWrap, 2));
    EXPECT_EQ(two.lineCount(), 2);
    EXPECT_TRUE(TextLayoutTestAccess::isTruncated(two));
    EXPECT_DOUBLE_EQ(two.size().height, 2 * line);

    auto style = styleWith(60, TextBreakMode::TruncateTail);
    style.maxHeight = 3.5 * line;
    TextLayout tail(text, style);
    EXPECT_EQ(tail.lineCount(), 3);
    EXPECT_TRUE(TextLayoutTestAccess::isTruncated(tail));

    style.maxHeight = 0.5 * line; // too low for a line: still one
    EXPECT_EQ(TextLayout(text, style).lineCount(), 1);
}

TEST(TextLayoutTests, ASingleClippedLineRunsOnAndIsCutAtTheWidth)
{
    TextLayout clipped("a rather long line of text", styleWith(50, TextBreakMode::Clip, 1));
    EXPECT_EQ(clipped.lineCount(), 1);
    EXPECT_DOUBLE_EQ(clipped.size().width, 50);
    EXPECT_TRUE(TextLayoutTestAccess::isTruncated(clipped));
    ASSERT_TRUE(clipped.clipRect());

    TextLayout newline("first\nsecond", styleWith(std::nullopt, TextBreakMode::Clip, 1));
    EXPECT_EQ(newline.lineCount(), 1);
    EXPECT_GT(newline.size().width, TextLayout("first", styleWith(std::nullopt)).size().width);
}

TEST(TextLayoutTests, BrokenUTF8IsRepairedNotDropped)
{
    TextLayout layout(std::string("ab\xff\xfe" "cd"), styleWith(std::nullopt));
    EXPECT_GT(layout.size().width, TextLayout("abcd", styleWith(std::nullopt)).size().width);
}

// Where a layout says its text is, ink is drawn: measuring and drawing agree,
// at any scale.
TEST(TextLayoutTests, InkLandsInsideTheMeasuredBox)
{
    struct Case {
        TextAlign align;
        double scale;
    };
    for (Case c : { Case { TextAlign::Left, 1 }, Case { TextAlign::Center, 2 }, Case { TextAlign::Right, 2 } }) {
        auto style = styleWith(200);
        style.alignment = c.align;
        TextLayout layout("Wrap me please, friend", style);
        auto bitmap = Bitmap::createWithPointSize({ 220, 40 }, c.scale);
        {
            RenderContext ctx(*bitmap);
            ctx.drawText(layout, { 10, 5 }, UIColor::blackColor());
        }
        CGRect ink = BitmapTestAccess::inkBounds(*bitmap, 64);
        CGRect box = CGRectOffset(layout.shownRect(), 10, 5);
        SCOPED_TRACE(static_cast<int>(c.align));
        // Ink is counted in whole pixels: one pixel of slack.
        const double pixel = 1 / c.scale;
        EXPECT_GE(ink.origin.x, box.origin.x - pixel);
        EXPECT_LE(CGRectGetMaxX(ink), CGRectGetMaxX(box) + pixel);
        EXPECT_GE(ink.origin.y, box.origin.y - pixel);
        EXPECT_LE(CGRectGetMaxY(ink), CGRectGetMaxY(box) + pixel);
        // The ink fills most of the measured width: the box is not loose.
        EXPECT_GT(ink.size.width, box.size.width - 3);
    }
}

TEST(TextLayoutTests, ShadowIsDrawnAtItsOffset)
{
    TextLayout layout("I", styleWith(std::nullopt));
    auto bitmap = Bitmap::create(40, 40);
    {
        RenderContext ctx(*bitmap);
        ctx.drawText(layout, { 5, 5 }, UIColor::clearColor(), TextShadow { UIColor::redColor(), { 20, 0 } });
    }
    CGRect ink = BitmapTestAccess::inkBounds(*bitmap, 64);
    EXPECT_GE(ink.origin.x, 24);
    EXPECT_EQ(BitmapTestAccess::pixelAtPoint(*bitmap, { CGRectGetMidX(ink), CGRectGetMidY(ink) }).red, 255);
}

// Lines past the last shown one leave no ink at all, not even an accent of
// theirs that rises above their line's top: a text held to one line draws
// exactly as its first line alone, left-aligned or centred.
TEST(TextLayoutTests, LinesPastTheLastShownOneLeaveNoInk)
{
    for (TextAlign alignment : { TextAlign::Left, TextAlign::Center }) {
        SCOPED_TRACE(int(alignment));
        auto draw = [&](const std::string& text) {
            TextStyle style = styleWith(120, TextBreakMode::CharWrap);
            style.font = { "Futura-CondensedMedium", 18 };
            style.alignment = alignment;
            TextLayout first("AB", style);
            style.maxHeight = first.size().height;
            TextLayout layout(text, style);
            EXPECT_EQ(layout.lineCount(), 1);
            auto bitmap = Bitmap::createWithPointSize({ 140, 100 }, 2);
            RenderContext context(*bitmap);
            context.drawText(layout, { 10, 10.5 }, UIColor::blackColor(), TextShadow { UIColor::blackColor(), { 0, 1 } });
            return bitmap;
        };
        auto alone = draw("AB");
        auto held = draw("AB\n\xC3\x89\xC3\x89\xC3\x89 \xC3\x85\xC3\x85");
        int differing = 0;
        for (int y = 0; y < alone->pixelHeight(); ++y)
            for (int x = 0; x < alone->pixelWidth(); ++x)
                differing += !(alone->pixelAt(x, y) == held->pixelAt(x, y));
        EXPECT_EQ(differing, 0);
    }
}

// Text that scrolls in a view: the lines at least half in sight are drawn
// whole, past the band's edges; a line with less in sight leaves no sliver.
TEST(TextLayoutTests, TheLinesInSightAreDrawnWholeAndNoSliverOfTheOthers)
{
    TextStyle style = styleWith(200);
    style.font = { "Futura-CondensedMedium", 18 };
    // Capitals with accents but for the third line; the second line starts
    // at byte 7.
    TextLayout layout("\xC3\x89\xC3\x89\xC3\x89\n\xC3\x89\xC3\x9C\xC3\x89\nmmm\n\xC3\x89\xC3\x89\xC3\x89\n"
                      "\xC3\x89\xC3\x89\xC3\x89",
        style);
    ASSERT_EQ(layout.lineCount(), 5);
    const CGRect second = layout.caretRectAtIndex(7);
    const double line = second.size.height;
    ASSERT_GT(line, 10);
    // The band: from a quarter line above the second line's top (a quarter
    // of the first in sight) to a little over half-way down the fourth.
    const double bandTop = second.origin.y - line / 4, bandBottom = second.origin.y + 2.55 * line;
    const double top = 60; // where the band's top lands on the bitmap
    const double bottom = top + (bandBottom - bandTop);
    auto bitmap = Bitmap::createWithPointSize({ 220, 200 }, 2);
    RenderContext context(*bitmap);
    context.drawTextLines(layout, { 10, top - bandTop }, UIColor::blackColor(), bandTop, bandBottom);
    auto inkIn = [&](double from, double to) {
        int dark = 0;
        for (int y = std::max(0, int(from * 2)); y < std::min(bitmap->pixelHeight(), int(to * 2)); ++y)
            for (int x = 0; x < bitmap->pixelWidth(); ++x)
                dark += bitmap->pixelAt(x, y).alpha > 128;
        return dark;
    };
    EXPECT_EQ(inkIn(0, top + line / 4 - 4), 0) << "no sliver of the first line";
    EXPECT_GT(inkIn(bottom, bottom + line / 4), 0) << "the fourth line, whole past the band's bottom";
    EXPECT_EQ(inkIn(bottom + line / 2, 200), 0) << "nothing of the fifth";
}

} // namespace
