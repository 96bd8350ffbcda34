/*
 * Checks where the image view places its image under each content mode, how it draws the normal or
 * highlighted image into a bitmap, and how it sizes itself from the image. The placement test
 * calls the static rect function directly against fixed 100×50 bounds. The drawing test renders
 * through a render context into a scale-1 bitmap and reads single pixels.
 */
#include "UIKitTestSupport.h"
#include "ControlsTestSupport.h"

#include "Platform/Render/Bitmap.h"
#include "Platform/Render/RenderContext.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIImageView.h"

namespace {

class ImageViewTest : public UIKitTest { };

TEST_F(ImageViewTest, ContentModesPlaceTheImage)
{
    using M = UIViewContentMode;
    const CGRect bounds = CGRectMake(0, 0, 100, 50);
    struct Case {
        M mode;
        CGSize image;
        CGRect expected;
    };
    // Each expected rect follows from the 100×50 bounds. Aspect fit of a 20×20 image scales by
    // min(100/20, 50/20) = 2.5 to 50×50 and centres it at x 25. Aspect fill scales by the larger
    // factor 5 to 100×100 and overhangs to y -25. Center keeps a 140×70 image at its own size and
    // lets it spill 20 and 10 points past each side.
    const Case cases[] = {
        { M::ScaleToFill, { 20, 10 }, { { 0, 0 }, { 100, 50 } } },
        { M::ScaleAspectFit, { 20, 20 }, { { 25, 0 }, { 50, 50 } } },
        { M::ScaleAspectFit, { 200, 50 }, { { 0, 12.5 }, { 100, 25 } } },
        { M::ScaleAspectFill, { 20, 20 }, { { 0, -25 }, { 100, 100 } } },
        { M::ScaleAspectFill, { 200, 50 }, { { -50, 0 }, { 200, 50 } } },
        { M::Center, { 20, 10 }, { { 40, 20 }, { 20, 10 } } },
        { M::Center, { 140, 70 }, { { -20, -10 }, { 140, 70 } } },
        { M::Top, { 20, 10 }, { { 40, 0 }, { 20, 10 } } },
        { M::Bottom, { 20, 10 }, { { 40, 40 }, { 20, 10 } } },
        { M::Left, { 20, 10 }, { { 0, 20 }, { 20, 10 } } },
        { M::Right, { 20, 10 }, { { 80, 20 }, { 20, 10 } } },
        { M::TopLeft, { 20, 10 }, { { 0, 0 }, { 20, 10 } } },
        { M::TopRight, { 20, 10 }, { { 80, 0 }, { 20, 10 } } },
        { M::BottomLeft, { 20, 10 }, { { 0, 40 }, { 20, 10 } } },
        { M::BottomRight, { 20, 10 }, { { 80, 40 }, { 20, 10 } } },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " image " << c.image);
        EXPECT_EQ(UIImageView::imageRectForContentMode(bounds, c.image, c.mode), c.expected);
    }
}

TEST_F(ImageViewTest, DrawsWhereTheModeSaysAndTheHighlightedImageWhileHighlighted)
{
    auto view = std::make_shared<UIImageView>(CGRectMake(0, 0, 40, 40));
    view->setImage(solidImage(CGSizeMake(10, 10), { 255, 0, 0, 255 }));
    // In a 40×40 view, a 10×10 image in BottomRight covers 30 to 40 on both axes, so pixel (35,35)
    // is inside it and (5,5) stays transparent.
    view->setContentMode(UIViewContentMode::BottomRight);
    auto draw = [&] {
        auto bitmap = Bitmap::createWithPointSize(CGSizeMake(40, 40), 1);
        RenderContext context(*bitmap);
        view->renderInContext(context);
        return bitmap;
    };
    auto bitmap = draw();
    EXPECT_EQ(bitmap->pixelAt(35, 35), (BitmapPixel { 255, 0, 0, 255 }));
    EXPECT_EQ(bitmap->pixelAt(5, 5).alpha, 0);

    view->setHighlightedImage(solidImage(CGSizeMake(10, 10), { 0, 255, 0, 255 }));
    EXPECT_EQ(draw()->pixelAt(35, 35).red, 255) << "not highlighted yet";
    // Setting a highlighted image alone changes nothing; only the highlighted state switches which
    // image is drawn.
    view->setHighlighted(true);
    EXPECT_EQ(draw()->pixelAt(35, 35), (BitmapPixel { 0, 255, 0, 255 }));
}

TEST_F(ImageViewTest, SizedByItsImageAndIgnoresTouches)
{
    auto image = solidImage(CGSizeMake(30, 12), { 0, 0, 0, 255 });
    UIImageView view(image);
    EXPECT_EQ(view.frame(), CGRectMake(0, 0, 30, 12));
    EXPECT_FALSE(view.isUserInteractionEnabled());
    view.setFrame(CGRectMake(3, 4, 100, 100));
    // sizeToFit keeps the origin and takes the image's size.
    view.sizeToFit();
    EXPECT_EQ(view.frame(), CGRectMake(3, 4, 30, 12));
    UIImageView empty(CGRectMake(0, 0, 7, 8));
    // Without an image, sizeThatFits answers with the current bounds size, not zero.
    EXPECT_EQ(empty.sizeThatFits(CGSizeZero), CGSizeMake(7, 8));
}

} // namespace
