/*
 * Tests the label's defaults, its measuring through sizeToFit, sizeThatFits and textRectForBounds,
 * its font shrinking and letter tightening through a test access hook, and its drawing.
 * Measurements are compared against the free sizeWithFont function and TextLayout, so the label
 * must agree with them exactly. Drawing tests render into a scale-2 bitmap and check the box of
 * covered pixels from inkBounds rather than exact glyph shapes.
 */
#include "UIKitTestSupport.h"

#include "Platform/Render/Bitmap.h"
#include "Platform/Render/RenderContext.h"
#include "Platform/Render/TextLayout.h"
#include "Platform/UIKit/NSStringDrawing.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UILabel.h"
#include "support/UIKitTestAccess.h"

#include <optional>

namespace {

class LabelTest : public UIKitTest { };

const std::string kLong = "A rather long sentence that needs several lines in a narrow label";

// The box of the pixels a drawing covered, in points.
std::optional<CGRect> inkBounds(const Bitmap& bitmap)
{
    // Starting the minimums at the bitmap size and the maximums at -1 means a bitmap with no ink
    // leaves maxX negative, which the check below turns into nullopt.
    int minX = bitmap.pixelWidth(), minY = bitmap.pixelHeight(), maxX = -1, maxY = -1;
    for (int y = 0; y < bitmap.pixelHeight(); ++y)
        for (int x = 0; x < bitmap.pixelWidth(); ++x)
            if (bitmap.pixelAt(x, y).alpha > 40) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
    if (maxX < 0)
        return std::nullopt;
    double s = bitmap.scale();
    // Pixel indices are inclusive, hence the +1, and dividing by the scale turns pixels into
    // points. At scale 2, pixels 10 to 19 give x 5 and width 5.
    return CGRectMake(minX / s, minY / s, (maxX - minX + 1) / s, (maxY - minY + 1) / s);
}

std::shared_ptr<Bitmap> render(UILabel& label)
{
    // Scale 2 gives each point two pixels a side, so ink edges are measured to half a point.
    auto bitmap = Bitmap::createWithPointSize(label.bounds().size, 2);
    RenderContext context(*bitmap);
    label.renderInContext(context);
    return bitmap;
}

TEST_F(LabelTest, DefaultsToOneTailTruncatedLineOfTheSystemFontAndIgnoresTouches)
{
    UILabel label;
    ASSERT_TRUE(label.font());
    EXPECT_EQ(label.font()->pointSize(), 17);
    EXPECT_EQ(label.numberOfLines(), 1);
    EXPECT_EQ(label.lineBreakMode(), NSLineBreakByTruncatingTail);
    EXPECT_FALSE(label.text().has_value());
    EXPECT_FALSE(label.isUserInteractionEnabled());
}

TEST_F(LabelTest, SizeToFitTakesTheWholeLineOrTheWrappedLines)
{
    auto font = UIFont::systemFontOfSize(15);
    ASSERT_TRUE(font);
    UILabel label(CGRectMake(5, 6, 100, 10));
    label.setFont(font);
    label.setText(kLong);

    label.sizeToFit();
    EXPECT_EQ(label.frame().origin, CGPointMake(5, 6));
    // With one line the label measures the whole unwrapped sentence, so the frame grows past the
    // 100-point width.
    EXPECT_EQ(label.frame().size, sizeWithFont(kLong, font)) << "one line ignores the width";
    EXPECT_GT(label.frame().size.width, 100);

    label.setFrame(CGRectMake(5, 6, 100, 10));
    label.setNumberOfLines(0);
    label.sizeToFit();
    CGSize wrapped = label.frame().size;
    EXPECT_LE(wrapped.width, 100);
    // With numberOfLines 0 the label wraps to its width and measures against an effectively
    // unlimited height, so the 10-point height set before does not cut the lines.
    EXPECT_EQ(wrapped, sizeWithFont(kLong, font, CGSizeMake(100, 1e6), NSLineBreakByTruncatingTail));
    EXPECT_GE(wrapped.height, 3 * font->lineHeight() - 1) << "the height given does not limit the lines";

    label.setNumberOfLines(2);
    // Two lines cap the height at about twice the line height, rounded up, within a point.
    EXPECT_NEAR(label.sizeThatFits(CGSizeMake(100, 0)).height, std::ceil(2 * font->lineHeight()), 1);

    label.setText(std::nullopt);
    // A missing text and an empty text both measure as zero.
    EXPECT_EQ(label.sizeThatFits(CGSizeMake(100, 100)), CGSizeZero);
    label.setText("");
    EXPECT_EQ(label.sizeThatFits(CGSizeMake(100, 100)), CGSizeZero);
}

TEST_F(LabelTest, LineBreakModesDecideHowTheTextFillsTheLines)
{
    auto font = UIFont::systemFontOfSize(15);
    ASSERT_TRUE(font);
    const std::string text = "Wordy supercalifragilistic expialidocious words";
    struct Case {
        NSLineBreakMode mode;
        int lines;
    };
    const Case cases[] = {
        { NSLineBreakByWordWrapping, 0 },
        { NSLineBreakByCharWrapping, 0 },
        { NSLineBreakByTruncatingTail, 1 },
        { NSLineBreakByClipping, 1 },
        { NSLineBreakByWordWrapping, 2 },
    };
    for (auto& c : cases) {
        UILabel label(CGRectMake(0, 0, 90, 200));
        label.setFont(font);
        label.setText(text);
        label.setLineBreakMode(c.mode);
        label.setNumberOfLines(c.lines);
        // textRectForBounds takes the line limit explicitly; its height must equal the free
        // measurement, clipped to the 200-point bounds.
        CGRect rect = label.textRectForBounds(label.bounds(), c.lines);
        CGSize expected = sizeWithFont(text, font, CGSizeMake(90, 200), c.mode, c.lines);
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", lines " << c.lines);
        EXPECT_EQ(rect.size.height, std::min(expected.height, 200.0));
        EXPECT_LE(rect.size.width, 90);
    }
    // Characters fill each line to the edge, so character wrapping never
    // needs more lines than word wrapping.
    UILabel words(CGRectMake(0, 0, 90, 400)), chars(CGRectMake(0, 0, 90, 400));
    for (auto* l : { &words, &chars }) {
        l->setFont(font);
        l->setText(text);
        l->setNumberOfLines(0);
    }
    words.setLineBreakMode(NSLineBreakByWordWrapping);
    chars.setLineBreakMode(NSLineBreakByCharWrapping);
    EXPECT_LE(chars.textRectForBounds(chars.bounds(), 0).size.height,
        words.textRectForBounds(words.bounds(), 0).size.height);
}

TEST_F(LabelTest, ShrinksALineToFitDownToTheMinimumScale)
{
    auto font = UIFont::fontWithName("Futura-Medium", 15);
    if (!font)
        font = UIFont::systemFontOfSize(15);
    ASSERT_TRUE(font);
    const std::string title = "A title far too wide for the button";
    UILabel label(CGRectMake(0, 0, 120, 30));
    label.setFont(font);
    label.setText(title);

    // textFitForWidth reports the font and letter spacing the label would draw with at the given
    // width.
    EXPECT_EQ(UILabelTestAccess::textFitForWidth(label, 120).font->pointSize(), 15) << "no shrinking unless asked";

    label.setAdjustsFontSizeToFitWidth(true);
    EXPECT_EQ(UILabelTestAccess::textFitForWidth(label, 120).font->pointSize(), 15)
        << "a scale factor of 0 keeps the size";

    label.setMinimumScaleFactor(0.1);
    auto fit = UILabelTestAccess::textFitForWidth(label, 120);
    EXPECT_LT(fit.font->pointSize(), 15);
    // With a minimum scale of 0.1, the size may fall as far as 15 × 0.1 = 1.5.
    EXPECT_GE(fit.font->pointSize(), 1.5);
    // Laying the title out again at the chosen size, on one clipped line, shows that it now fits
    // in 120 points.
    TextStyle style = textStyleForFont(*fit.font, std::nullopt, NSLineBreakByClipping, NSTextAlignmentLeft, 1);
    EXPECT_LE(TextLayout(title, style).size().width, 120);

    label.setMinimumScaleFactor(0.9);
    EXPECT_NEAR(UILabelTestAccess::textFitForWidth(label, 120).font->pointSize(), 13.5, 1e-9) << "stops at 15 × 0.9";

    // Closing up the letters first leaves more of the font size.
    label.setMinimumScaleFactor(0.1);
    label.setAdjustsLetterSpacingToFitWidth(true);
    // Negative letter spacing absorbs part of the overflow, so the font needs to shrink no further
    // than it did without tightening.
    auto tightened = UILabelTestAccess::textFitForWidth(label, 120);
    EXPECT_LT(tightened.letterSpacing, 0);
    EXPECT_GE(tightened.font->pointSize(), fit.font->pointSize());

    label.setText("Fits");
    // A text that already fits keeps the full size, even with shrinking and tightening enabled.
    EXPECT_EQ(UILabelTestAccess::textFitForWidth(label, 120).font->pointSize(), 15);
}

TEST_F(LabelTest, DrawsTheTextVerticallyCentredInItsColourOrTheHighlightedOne)
{
    UILabel label(CGRectMake(0, 0, 200, 60));
    label.setFont(UIFont::systemFontOfSize(20));
    label.setText("Hxy");
    label.setTextColor(UIColor::redColor());
    label.setHighlightedTextColor(UIColor::blueColor());

    auto ink = inkBounds(*render(label));
    ASSERT_TRUE(ink);
    // drawnTextRect is the rect the label lays its text in. Its midpoint at 30 in a 60-point-high
    // label shows vertical centring, and the ink must stay within it to a point.
    CGRect text = UILabelTestAccess::drawnTextRect(label);
    EXPECT_NEAR(CGRectGetMidY(text), 30, 0.5);
    EXPECT_GE(ink->origin.y, text.origin.y - 1);
    EXPECT_LE(CGRectGetMaxY(*ink), CGRectGetMaxY(text) + 1);
    EXPECT_GT(ink->origin.y, 15) << "not drawn from the top";

    // Picks the most opaque pixel, whose colour is the text colour least mixed with the
    // transparent background by antialiasing.
    auto colourAtInk = [&](const Bitmap& b) {
        BitmapPixel strongest;
        for (int y = 0; y < b.pixelHeight(); ++y)
            for (int x = 0; x < b.pixelWidth(); ++x)
                if (b.pixelAt(x, y).alpha > strongest.alpha)
                    strongest = b.pixelAt(x, y);
        return strongest;
    };
    BitmapPixel normal = colourAtInk(*render(label));
    EXPECT_GT(normal.red, 200);
    EXPECT_LT(normal.blue, 50);
    label.setHighlighted(true);
    BitmapPixel highlighted = colourAtInk(*render(label));
    EXPECT_GT(highlighted.blue, 200);
    EXPECT_LT(highlighted.red, 50);
}

TEST_F(LabelTest, ShadowIsDrawnAtItsOffsetOnlyWhenAColourIsSet)
{
    UILabel label(CGRectMake(0, 0, 100, 60));
    label.setFont(UIFont::systemFontOfSize(20));
    label.setText("I");
    auto plain = inkBounds(*render(label));
    // An offset alone draws nothing extra; the ink box keeps its size until a shadow colour is
    // set.
    label.setShadowOffset(CGSizeMake(0, 8));
    auto offsetOnly = inkBounds(*render(label));
    label.setShadowColor(UIColor::blackColor());
    auto shadowed = inkBounds(*render(label));
    ASSERT_TRUE(plain && offsetOnly && shadowed);
    EXPECT_EQ(offsetOnly->size, plain->size);
    // The shadow copy, shifted 8 points down, extends the ink's bottom edge by about 8.
    EXPECT_NEAR(CGRectGetMaxY(*shadowed) - CGRectGetMaxY(*plain), 8, 1);
}

} // namespace

namespace {

TEST_F(LabelTest, RedrawsAfterItsTextOrSizeChanged)
{
    // Each render draws afresh, so this checks that changes to the text, the frame and the font
    // all reach the next drawing.
    UILabel label(CGRectMake(0, 0, 200, 40));
    label.setFont(UIFont::systemFontOfSize(20));
    label.setText("ab");
    auto narrow = inkBounds(*render(label));
    label.setText("abcdef");
    auto wide = inkBounds(*render(label));
    ASSERT_TRUE(narrow && wide);
    EXPECT_GT(wide->size.width, narrow->size.width + 20);

    label.setFrame(CGRectMake(0, 0, 200, 100));
    auto taller = inkBounds(*render(label));
    ASSERT_TRUE(taller);
    // Growing the height from 40 to 100 moves a vertically centred line's midpoint from 20 to 50,
    // a shift of 30.
    EXPECT_NEAR(CGRectGetMidY(*taller) - CGRectGetMidY(*wide), 30, 1.5) << "centred in the new height";
    label.setFont(UIFont::systemFontOfSize(10));
    auto smaller = inkBounds(*render(label));
    ASSERT_TRUE(smaller);
    // Halving the font from 20 to 10 should roughly halve the ink width; the 0.7 bound leaves room
    // for rounding and spacing.
    EXPECT_LT(smaller->size.width, taller->size.width * 0.7);
}

} // namespace
