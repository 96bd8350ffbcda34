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

} // namespace
