/*
 * Pins down how RenderContext draws on a Bitmap: coordinates in points on dense bitmaps, saved and
 * restored transforms and clips, transparency layers, recovery from a drawing that throws, masks,
 * gradients, stroke caps, source rectangles, and the PNG round trip. Expected pixels are compared
 * exactly with the constants below, except where gradients or alpha allow a small tolerance.
 */
#include "Platform/Render/RenderContext.h"
#include "Platform/Render/TextLayout.h"
#include "support/RenderTestAccess.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <stdexcept>

namespace {

const BitmapPixel kRed { 255, 0, 0, 255 };
const BitmapPixel kBlue { 0, 0, 255, 255 };
const BitmapPixel kClear {};

TEST(RenderContextTests, DrawsInPointsOnADenseBitmap)
{
    // 10 x 10 points at scale 2 give 20 x 20 pixels, so the red 1-point square at (1, 1) fills
    // pixels 2 and 3 on each axis.
    auto bitmap = Bitmap::createWithPointSize({ 10, 10 }, 2);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->pixelWidth(), 20);
    EXPECT_EQ(bitmap->size(), CGSizeMake(10, 10));
    {
        RenderContext ctx(*bitmap);
        ctx.fillRect(CGRectMake(1, 1, 1, 1), UIColor::redColor());
        ctx.save();
        ctx.translate(5, 0);
        ctx.concat(CGAffineTransformMakeScale(2, 1));
        // Translated 5 and then stretched 2 in x, the unit square spans points x 5 to 7;
        // pixelAtPoint at 6.9 is inside it and 7.1 is not.
        ctx.fillRect(CGRectMake(0, 5, 1, 1), UIColor::blueColor()); // lands on x 5...7, y 5...6
        ctx.restore();
        ctx.fillRect(CGRectMake(0, 8, 1, 1), UIColor::blueColor()); // restore undid the transform
    }
    EXPECT_EQ(bitmap->pixelAt(1, 1), kClear);
    EXPECT_EQ(bitmap->pixelAt(2, 2), kRed);
    EXPECT_EQ(bitmap->pixelAt(3, 3), kRed);
    EXPECT_EQ(bitmap->pixelAt(4, 4), kClear);
    EXPECT_EQ(BitmapTestAccess::pixelAtPoint(*bitmap, { 6.9, 5.5 }), kBlue);
    EXPECT_EQ(BitmapTestAccess::pixelAtPoint(*bitmap, { 7.1, 5.5 }), kClear);
    EXPECT_EQ(BitmapTestAccess::pixelAtPoint(*bitmap, { 0.5, 8.5 }), kBlue);
}

TEST(RenderContextTests, ClipsToRectsAndRoundedCorners)
{
    auto bitmap = Bitmap::create(40, 40);
    {
        RenderContext ctx(*bitmap);
        ctx.save();
        // Limits the red fill to the left 20 columns of the top half.
        ctx.clipToRect(CGRectMake(0, 0, 20, 40));
        ctx.fillRect(CGRectMake(0, 0, 40, 20), UIColor::redColor());
        ctx.restore();
        ctx.save();
        // A 10-point corner radius cuts pixel (0, 20) out of the blue fill.
        ctx.clipToRoundedRect(CGRectMake(0, 20, 40, 20), 10);
        ctx.fillRect(CGRectMake(0, 20, 40, 20), UIColor::blueColor());
        ctx.restore();
    }
    EXPECT_EQ(bitmap->pixelAt(10, 10), kRed);
    EXPECT_EQ(bitmap->pixelAt(30, 10), kClear);
    EXPECT_EQ(bitmap->pixelAt(0, 20), kClear); // cut corner
    EXPECT_EQ(bitmap->pixelAt(20, 30), kBlue);
}

// A layer's opacity applies to what it holds as a whole: two overlapping
// shapes at 50 % do not show a darker overlap.
TEST(RenderContextTests, TransparencyLayerCompositesItsContentOnce)
{
    auto bitmap = Bitmap::create(30, 10);
    {
        RenderContext ctx(*bitmap);
        // Both fills land at full opacity inside the layer, and the 0.5 applies once when the
        // layer is composited.
        ctx.beginTransparencyLayer(0.5);
        ctx.fillRect(CGRectMake(0, 0, 20, 10), UIColor::redColor());
        ctx.fillRect(CGRectMake(10, 0, 20, 10), UIColor::redColor());
        ctx.endTransparencyLayer();
    }
    // Alpha lands near half of 255 in the overlap and outside it alike, while the red channel
    // stays at 255.
    EXPECT_NEAR(bitmap->pixelAt(5, 5).alpha, 128, 1);
    EXPECT_EQ(bitmap->pixelAt(15, 5), bitmap->pixelAt(5, 5));
    EXPECT_EQ(bitmap->pixelAt(25, 5).red, 255);
}

// A layer given only the extent of what it draws composites to the same
// pixels as one as large as the target: over a background, at both scales,
// turned, clipped (small layers are pushed whole), nested, with text and its
// shadow, partly off the target, and drawing nothing.
TEST(RenderContextTests, LayerOfTheDrawnExtentGivesTheSamePixelsAsAWholeOne)
{
    // Each case is drawn twice over the same background, once in a layer the size of the target
    // and once in one sized to what it draws, and the two results must match byte for byte.
    struct Case {
        const char* name;
        double alpha;
        std::function<void(RenderContext&)> draw;
    };
    const Case cases[] = {
        { "shapes", 0.6,
            [](RenderContext& ctx) {
                ctx.fillEllipse(CGRectMake(10.3, 12.7, 21, 9), UIColor::colorWithRed(1, 0, 0, 0.8));
                ctx.strokeRoundedRect(CGRectMake(30.5, 4.25, 14, 30), 5, UIColor::blueColor(), { 3.5 });
            } },
        { "turned and scaled", 0.5,
            [](RenderContext& ctx) {
                ctx.translate(40, 30);
                ctx.rotate(0.7);
                ctx.scaleBy(1.3, 0.8);
                ctx.fillLinearGradient(RenderPath::roundedRect(CGRectMake(-12, -8, 24, 16), 4), { -12, 0 }, { 12, 0 },
                    { { 0, UIColor::colorWithRed(0, 1, 0, 1) }, { 1, UIColor::colorWithRed(0, 0, 1, 0.3) } });
            } },
        { "text with a shadow", 1,
            [](RenderContext& ctx) {
                TextStyle style;
                style.font.pointSize = 13;
                style.width = 60;
                TextLayout layout("Jg ✓ Äy", style);
                ctx.drawText(layout, { 7.5, 20.25 }, UIColor::colorWithRed(1, 1, 1, 0.9), TextShadow { UIColor::colorWithRed(0, 0, 0, 0.4), { 0, 1 } });
            } },
        { "nested and clipped", 0.7,
            [](RenderContext& ctx) {
                ctx.fillRect(CGRectMake(2, 2, 10, 10), UIColor::redColor());
                for (CGRect clip : { CGRectMake(20, 10, 30, 20), CGRectMake(60.5, 30, 230, 190) }) {
                    ctx.save();
                    ctx.clipToRoundedRect(clip, 6);
                    ctx.drawInTransparencyLayer(0.5, [&] {
                        ctx.fillRadialGradient(RenderPath::ellipse(CGRectInset(clip, -5, -5)), { 35, 20 }, 0, 120,
                            { { 0, UIColor::colorWithRed(1, 1, 0, 1) }, { 1, UIColor::colorWithRed(1, 0, 1, 0.5) } });
                    });
                    ctx.restore();
                }
            } },
        { "partly off the target", 0.8,
            [](RenderContext& ctx) {
                ctx.fillEllipse(CGRectMake(-10, 35, 30, 30), UIColor::blueColor());
                ctx.strokeLine({ 250.3, 180 }, { 340, 260.7 }, UIColor::greenColor(), { 4.5, CGLineCap::Round });
            } },
        { "nothing", 0.5, [](RenderContext&) {} },
    };
    for (double scale : { 1.0, 2.0 })
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(scale));
            auto draw = [&](bool bounded) {
                // 320 x 240 points at scale 2 give 640 x 480 pixels.
                auto bitmap = Bitmap::createWithPointSize({ 320, 240 }, scale);
                RenderContext ctx(*bitmap);
                // A gradient background with a half-transparent end tests compositing over pixels
                // that are neither clear nor opaque.
                ctx.fillLinearGradient(RenderPath::roundedRect(CGRectMake(0, 0, 320, 240), 0), { 0, 0 }, { 320, 240 },
                    { { 0, UIColor::colorWithRed(0.2, 0.3, 0.4, 1) }, { 1, UIColor::colorWithRed(0.9, 0.8, 0.1, 0.5) } });
                if (bounded) {
                    ctx.drawInTransparencyLayer(c.alpha, [&] { c.draw(ctx); });
                } else {
                    ctx.beginTransparencyLayer(c.alpha);
                    c.draw(ctx);
                    ctx.endTransparencyLayer();
                }
                return bitmap;
            };
            auto whole = draw(false), bounded = draw(true);
            // Equal strides come first, since the comparison covers stride times height bytes of
            // both buffers.
            ASSERT_EQ(whole->stride(), bounded->stride());
            EXPECT_EQ(std::memcmp(whole->data(), bounded->data(), std::size_t(whole->stride()) * whole->pixelHeight()), 0);
        }
}

// A drawing that fails leaves the context as it was, on a small layer and
// on one whose extent is taken first: later drawing lands on the target,
// with the transform it had.
TEST(RenderContextTests, FailedLayerDrawingLeavesTheContextAsItWas)
{
    // A small target and a large one take the two layer paths of the leading comment.
    for (CGSize size : { CGSizeMake(20, 10), CGSizeMake(320, 240) }) {
        SCOPED_TRACE(size.width);
        auto bitmap = Bitmap::createWithPointSize(size, 1);
        {
            RenderContext ctx(*bitmap);
            ctx.translate(10, 0);
            // The drawing throws after a save, a translate and an unclosed layer;
            // drawInTransparencyLayer must undo all three before the exception leaves it.
            EXPECT_THROW(ctx.drawInTransparencyLayer(1,
                             [&] {
                                 ctx.save();
                                 ctx.translate(-10, 0);
                                 ctx.beginTransparencyLayer(0.5);
                                 throw std::runtime_error("bad drawing");
                             }),
                std::runtime_error);
            // The outer translate of 10 still holds, so this square lands on x 10 to 19: (15, 5)
            // is blue and (5, 5) stays clear.
            ctx.fillRect(CGRectMake(0, 0, 10, 10), UIColor::blueColor());
        }
        EXPECT_EQ(bitmap->pixelAt(5, 5), kClear);
        EXPECT_EQ(bitmap->pixelAt(15, 5), kBlue);
    }
}

TEST(RenderContextTests, MaskLetsContentThroughWhereTheMaskIsOpaque)
{
    auto mask = Bitmap::create(20, 10);
    {
        RenderContext ctx(*mask);
        // Only the left ten columns of the mask are opaque.
        ctx.fillRect(CGRectMake(0, 0, 10, 10), UIColor::blackColor());
    }
    auto bitmap = Bitmap::create(20, 10);
    {
        RenderContext ctx(*bitmap);
        ctx.beginTransparencyLayer();
        ctx.fillRect(CGRectMake(0, 0, 20, 10), UIColor::redColor());
        // The layer's red is kept where the mask is opaque and dropped where it is clear, so the
        // edge falls between columns 9 and 10.
        ctx.endTransparencyLayerWithMask(*mask, CGRectMake(0, 0, 20, 10));
    }
    EXPECT_EQ(bitmap->pixelAt(9, 5), kRed);
    EXPECT_EQ(bitmap->pixelAt(10, 5), kClear);
}

TEST(RenderContextTests, GradientsRunFromFirstToLastStop)
{
    auto bitmap = Bitmap::create(100, 100);
    {
        RenderContext ctx(*bitmap);
        ctx.fillLinearGradient(RenderPath::rect(CGRectMake(0, 0, 100, 50)), { 0, 0 }, { 100, 0 },
            { { 0, UIColor::redColor() }, { 1, UIColor::blueColor() } });
        ctx.fillRadialGradient(RenderPath::rect(CGRectMake(0, 50, 100, 50)), { 50, 75 }, 0, 25,
            { { 0, UIColor::whiteColor() }, { 1, UIColor::blackColor() } });
    }
    EXPECT_GT(bitmap->pixelAt(1, 25).red, 245);
    EXPECT_GT(bitmap->pixelAt(98, 25).blue, 245);
    BitmapPixel middle = bitmap->pixelAt(50, 25);
    // Halfway along the red-to-blue gradient each channel is about 128.
    EXPECT_NEAR(middle.red, 128, 4);
    EXPECT_NEAR(middle.blue, 128, 4);
    EXPECT_GT(bitmap->pixelAt(50, 75).red, 245); // centre
    // Pixel (95, 98) lies about 50 points from the centre (50, 75), beyond the 25-point radius, so
    // it takes the last stop, black.
    EXPECT_EQ(bitmap->pixelAt(95, 98), (BitmapPixel { 0, 0, 0, 255 })); // padded beyond the outer circle
}

TEST(RenderContextTests, StrokesFollowWidthAndCaps)
{
    auto bitmap = Bitmap::create(40, 20);
    {
        RenderContext ctx(*bitmap);
        // Width 4 around y 5 covers y 3 to 7, so row 3 is red and row 8 is clear.
        ctx.strokeLine({ 10, 5 }, { 30, 5 }, UIColor::redColor(), { .width = 4, .cap = CGLineCap::Butt, .join = CGLineJoin::Miter, .dash = {} });
        ctx.strokeLine({ 10, 15 }, { 30, 15 }, UIColor::redColor(), { .width = 4, .cap = CGLineCap::Square, .join = CGLineJoin::Miter, .dash = {} });
    }
    EXPECT_EQ(bitmap->pixelAt(20, 3), kRed);
    EXPECT_EQ(bitmap->pixelAt(20, 8), kClear);
    EXPECT_EQ(bitmap->pixelAt(9, 5), kClear); // butt ends at the end point
    // A square cap reaches 2 points past x 10, covering pixel 9; the butt cap stops at 10.
    EXPECT_EQ(bitmap->pixelAt(9, 15), kRed); // square reaches half the width beyond
}

// Drawing a part of a bitmap: the source rectangle is in the source's points,
// whatever its scale.
TEST(RenderContextTests, DrawsASourceRectangleOfADenseBitmap)
{
    // 4 x 2 points at scale 2 give 8 x 4 pixels, red on the left half and blue on the right.
    auto source = Bitmap::createWithPointSize({ 4, 2 }, 2);
    {
        RenderContext ctx(*source);
        ctx.fillRect(CGRectMake(0, 0, 2, 2), UIColor::redColor());
        ctx.fillRect(CGRectMake(2, 0, 2, 2), UIColor::blueColor());
    }
    auto target = Bitmap::create(20, 10);
    {
        RenderContext ctx(*target);
        // The source rectangle (2, 0, 2, 2) is in points, so it selects pixels 4 to 7, the blue
        // half, stretched over the whole target.
        ctx.drawBitmap(*source, CGRectMake(0, 0, 20, 10), CGRectMake(2, 0, 2, 2));
    }
    EXPECT_EQ(target->pixelAt(0, 0), kBlue);
    EXPECT_EQ(target->pixelAt(19, 9), kBlue);
    EXPECT_EQ(target->pixelAt(10, 5), kBlue);
}

TEST(BitmapTests, PNGRoundTripKeepsPixelsAndRefusesOtherBytes)
{
    // 3 x 2 pixels at scale 2 make 1.5 x 1 points, the size the decoded bitmap must report when
    // decoded at scale 2.
    auto bitmap = Bitmap::create(3, 2, 2);
    bitmap->setPixel(0, 0, { 10, 20, 30, 255 });
    bitmap->setPixel(2, 1, { 200, 100, 50, 255 });
    bitmap->setPixel(1, 1, { 255, 255, 255, 128 });
    auto png = bitmap->encodePNG();
    auto decoded = Bitmap::decodePNG(png, 2);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->size(), CGSizeMake(1.5, 1));
    EXPECT_EQ(decoded->pixelAt(0, 0), (BitmapPixel { 10, 20, 30, 255 }));
    EXPECT_EQ(decoded->pixelAt(2, 1), (BitmapPixel { 200, 100, 50, 255 }));
    // The half-transparent pixel keeps its alpha of 128 through encode and decode.
    EXPECT_EQ(decoded->pixelAt(1, 1).alpha, 128);
    EXPECT_EQ(decoded->pixelAt(1, 0), kClear);

    // A PNG cut in half is refused, as are no bytes and a bitmap of zero width.
    png.resize(png.size() / 2);
    EXPECT_FALSE(Bitmap::decodePNG(png));
    EXPECT_FALSE(Bitmap::decodePNG({}));
    EXPECT_FALSE(Bitmap::create(0, 10));
}

} // namespace
