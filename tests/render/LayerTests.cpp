#include "Platform/Render/BitmapReduce.h"
#include "Platform/Render/CGLayer.h"

#include <gtest/gtest.h>

namespace {

const BitmapPixel kClear {};
const BitmapPixel kRed { 255, 0, 0, 255 };

TEST(LayerTests, OnePixelAPointTruncatedAndNothingForLessThanOne)
{
    auto layer = CGLayer::createWithSize(CGSizeMake(100.9, 50.2));
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->bitmap().pixelWidth(), 100);
    EXPECT_EQ(layer->bitmap().pixelHeight(), 50);
    EXPECT_EQ(layer->bitmap().scale(), 1);
    EXPECT_EQ(layer->bitmap().pixelAt(10, 10), kClear);
    EXPECT_FALSE(CGLayer::createWithSize(CGSizeMake(0.5, 10)));
}

// The eraser is a copy stroke in a clear colour: what it covers becomes
// transparent, where a normal stroke in that colour would change nothing.
TEST(LayerTests, CopyBlendStrokesReplaceWhatTheyCover)
{
    auto layer = CGLayer::createWithSize(CGSizeMake(40, 40));
    RenderContext& context = layer->context();
    context.fillRect(CGRectMake(0, 0, 40, 40), UIColor::redColor());
    context.strokeLine({ 0, 20 }, { 40, 20 }, UIColor::clearColor(), { 10, CGLineCap::Round });
    EXPECT_EQ(layer->bitmap().pixelAt(20, 20), kRed);
    context.setBlendMode(CGBlendMode::Copy);
    context.strokeLine({ 0, 20 }, { 40, 20 }, UIColor::clearColor(), { 10, CGLineCap::Round });
    EXPECT_EQ(layer->bitmap().pixelAt(20, 20), kClear);
    EXPECT_EQ(layer->bitmap().pixelAt(20, 5), kRed);

    // Copying one layer into another paints it over, whatever the blend mode.
    auto other = CGLayer::createWithSize(CGSizeMake(40, 40));
    other->context().fillRect(CGRectMake(0, 0, 40, 40), UIColor::blueColor());
    other->context().setBlendMode(CGBlendMode::Copy);
    other->drawLayerAtPoint(*layer, CGPointZero);
    EXPECT_EQ(other->bitmap().pixelAt(20, 5), kRed);
    EXPECT_EQ(other->bitmap().pixelAt(20, 20), (BitmapPixel { 0, 0, 255, 255 }));
    other->clear();
    EXPECT_EQ(other->bitmap().pixelAt(20, 5), kClear);
}

// Each pixel of the half-size picture is the mean of its 2 x 2 block; an odd
// last column is dropped.
TEST(LayerTests, HalfSizeAveragesEachBlockOfFour)
{
    auto bitmap = Bitmap::create(5, 2, 2);
    const BitmapPixel white { 255, 255, 255, 255 }, black { 0, 0, 0, 255 };
    for (int x = 0; x < 5; ++x) {
        bitmap->setPixel(x, 0, x < 2 ? white : black);
        bitmap->setPixel(x, 1, x < 3 ? white : black);
    }
    auto half = BitmapHalfSize(*bitmap);
    ASSERT_TRUE(half);
    EXPECT_EQ(half->pixelWidth(), 2);
    EXPECT_EQ(half->pixelHeight(), 1);
    EXPECT_EQ(half->scale(), 2);
    EXPECT_EQ(half->pixelAt(0, 0), white);
    EXPECT_EQ(half->pixelAt(1, 0), (BitmapPixel { 64, 64, 64, 255 }));
    EXPECT_FALSE(BitmapHalfSize(*Bitmap::create(1, 8)));
}

} // namespace
