/*
 * Exercises the Util screen helpers against a running test driver: the timed pop-in and nudge
 * animations, the task font picked from the settings and a font table, text cell measuring and row
 * heights, view capture at the screen scale, and the back bar button. Each test starts from a
 * fixture that launches a bare app, shows a window and sets the configured font size. The driver's
 * advance calls move the animation clock by exact amounts, so presentation values can be checked
 * at known moments. Font choices are remembered across calls until resetTaskFontMemos clears them.
 */
#include "Classes/Core/ConfigureInfo.h"
#include "Classes/Core/CoreObjectMgr.h"
#include "Classes/Core/Util.h"
#include "Platform/Foundation/NSLocale.h"
#include "support/RenderTestAccess.h"
#include "support/TestDriver.h"
#include "Platform/UIKit/NSStringDrawing.h"
#include "Platform/UIKit/UIBarButtonItem.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UIWindow.h"

#include <gtest/gtest.h>

namespace {

// Shared fixture: a bare launched app with one window, plus the shared app configuration, so
// settings changed here are the ones Util reads.
class UtilScreenTest : public testing::Test {
protected:
    void SetUp() override
    {
        driver.launchBare();
        window = driver.showWindow();
        settings = ConfigureInfo::shareAppConfigureInfo();
        // The font cases rest on this value: a requested size of 0 yields half of it, 18 points.
        settings->setFontSize(36);
    }

    // Reads the a entry of the presentation layer's transform, which is the horizontal factor of a
    // plain scale, so it gives the in-flight scale rather than the model transform.
    static double presentedScale(const UIView& view) { return view.layer()->presentationState().transform.a; }

    TestDriver driver;
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<ConfigureInfo> settings;
};

TEST_F(UtilScreenTest, PopInFadesThenBouncesOnTheClock)
{
    auto view = std::make_shared<UIView>(CGRectMake(10, 10, 40, 40));
    window->addSubview(view);
    // Starting fully transparent lets the fade show up in the presentation opacity.
    view->setAlpha(0);
    Util::animation(view, 0.3);

    // Timeline checked below: idle until 0.3 s, fade until 0.5 s, scale up to 1.07 until 0.55 s,
    // back to 1 until 0.6 s.
    driver.advance(0.3);
    EXPECT_EQ(view->layer()->presentationState().opacity, 0); // still waiting
    driver.advance(0.1);
    double half = view->layer()->presentationState().opacity;
    EXPECT_GT(half, 0);
    EXPECT_LT(half, 1);
    driver.advance(0.1); // faded in at 0.5; the bounce starts
    EXPECT_EQ(view->alpha(), 1);
    EXPECT_EQ(view->transform(), CGAffineTransformMakeScale(1.07, 1.07));
    driver.advance(0.025);
    EXPECT_GT(presentedScale(*view), 1);
    EXPECT_LT(presentedScale(*view), 1.07);
    driver.advance(0.025); // at its widest
    // Once the scale-up ends, the model is already identity while the presentation still shows
    // 1.07; the way back starts from there.
    EXPECT_EQ(view->transform(), CGAffineTransformIdentity);
    EXPECT_NEAR(presentedScale(*view), 1.07, 1e-4);
    driver.advance(0.05);
    EXPECT_FALSE(view->layer()->hasAnimations());
    EXPECT_EQ(presentedScale(*view), 1);
}

TEST_F(UtilScreenTest, NudgeGoesOutAndBackInATenthOfASecondEach)
{
    // Both signs, so a shift to the left is not turned into one to the right.
    for (double shift : { 6.0, -6.0 }) {
        SCOPED_TRACE(shift);
        auto view = std::make_shared<UIView>(CGRectMake(20, 0, 100, 44));
        window->addSubview(view);
        auto presentedX = [&] { return view->layer()->presentationState().frame().origin.x; };
        Util::moveShiftAnimation(view, shift);
        // The model frame jumps to the target at once; only the presentation moves gradually.
        EXPECT_EQ(view->frame().origin.x, 20 + shift);
        driver.advance(0.05);
        EXPECT_NEAR(presentedX(), 20 + shift / 2, 1e-4); // the default curve is symmetric
        // Touches still reach it while it moves.
        EXPECT_EQ(view->hitTest(CGPointMake(50, 20), nullptr), view);
        driver.advance(0.075);
        EXPECT_EQ(view->frame().origin.x, 20); // on its way back, linearly
        // The return leg began at 0.1 s and is 0.025 s into its 0.1 s, so linearly a quarter of
        // the way back: 20 + shift - shift / 4 = 20 + shift * 0.75.
        EXPECT_NEAR(presentedX(), 20 + shift * 0.75, 1e-4);
        driver.advance(0.075);
        EXPECT_FALSE(view->layer()->hasAnimations());
        // Removed so the next direction's view is alone in the window.
        view->removeFromSuperview();
    }
}

TEST_F(UtilScreenTest, TaskFontComesFromTheSettingAndTheTable)
{
    struct Case {
        // nullopt stands for a font name that was never set.
        std::optional<std::string> fontName;
        double size;
        const char* font;
        double points;
    };
    // Unset, empty, unknown and locale-only names all land on AmericanTypewriter-Condensed; an
    // explicit positive size is kept as given.
    const Case cases[] = {
        { std::nullopt, 0, "AmericanTypewriter-Condensed", 18 },
        { "", 21, "AmericanTypewriter-Condensed", 21 },
        { "NoSuchFont", -4, "AmericanTypewriter-Condensed", 16 },
        { "Baskerville", 0, "Baskerville", 18 },
        { "CourierNewPSMT", 30, "CourierNewPSMT", 30 },
        // Offered only on a Korean device.
        { "NanumGothicOTF", 0, "AmericanTypewriter-Condensed", 18 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fontName.value_or("(unset)") + " " + std::to_string(c.size));
        settings->setFontName(c.fontName);
        auto font = Util::fontForTaskWithSize(c.size);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->fontName(), c.font);
        EXPECT_EQ(font->pointSize(), c.points);
        // For the same inputs the completed-task font is the very same object as the task font.
        EXPECT_EQ(Util::fontForTaskCompletedWithSize(c.size), font);
    }
    settings->setFontSize(29);
    // With 29 configured, size 0 gives 14.5, confirming the half rule; an explicit 21 ignores the
    // setting.
    EXPECT_EQ(Util::fontForTaskWithSize(0)->pointSize(), 14.5);
    EXPECT_EQ(Util::fontForTaskWithSize(21)->pointSize(), 21);
}

TEST_F(UtilScreenTest, FontTableAndResolvedNamesAreTakenOnce)
{
    // This first call fixes the font table under the default locale, which lacks the Korean names.
    settings->setFontName("NanumGothicOTF");
    EXPECT_EQ(Util::fontForTaskWithSize(20)->fontName(), "AmericanTypewriter-Condensed");
    // The table of the first call stands for the whole process.
    NSLocale::setCurrentLocale(NSLocale("ko_KR"));
    EXPECT_EQ(Util::fontForTaskWithSize(20)->fontName(), "AmericanTypewriter-Condensed");
    // This name resolves only from the Korean table, which was not reread after the locale change.
    settings->setFontName("BM-HANNAStd");
    EXPECT_EQ(Util::fontForTaskWithSize(20)->fontName(), "AmericanTypewriter-Condensed");

    // After the reset the next call reads the table again, now under ko_KR.
    Util::resetTaskFontMemos();
    EXPECT_EQ(Util::fontForTaskWithSize(20)->fontName(), "BM-HANNAStd");
}

TEST_F(UtilScreenTest, RowHeightsFollowTheTextOnlyWhenExpanded)
{
    // A fresh store in the driver's home folder, so rows from other tests do not interfere.
    auto manager = CoreObjectMgr::initWithPath(driver.homeFolder() + "/Rows.sqlite");
    ASSERT_NE(manager, nullptr);
    auto context = manager->managedObjectContext();
    auto task = [&](const std::string& content, bool expanded, const std::string& image) {
        auto t = context->insertNewObjectForEntityForName("TodayTask");
        t->setValue("content", content);
        t->setValue("expanded", expanded ? 1 : 0);
        t->setValue("image", image);
        return t;
    };
    settings->setFontName("Baskerville");
    const std::string longText
        = "Call the plumber about the kitchen sink before Friday, then pick up the parcel at the post office";
    auto font = Util::fontForTaskWithSize(0);
    // Baskerville at 18 points: lines of 21 points, and 24 points of margin.
    ASSERT_EQ(font->pointSize(), 18);
    ASSERT_EQ(Util::sizeTextCell("linecount", font, 126).height, 21);
    // One line however long the text: 21 + 24, above the smallest row of 44.
    const double oneLine = 45;

    // Collapsed rows ignore both the text length and any attachment.
    EXPECT_EQ(Util::getHeight(task("milk", false, "")), oneLine);
    EXPECT_EQ(Util::getHeight(task(longText, false, "")), oneLine);
    EXPECT_EQ(Util::getHeight(task(longText, false, "photo-guid")), oneLine);

    // Open: every line of the text, 8 in the 126 points beside the row's
    // buttons, 9 in the 110 left beside an attachment's.
    EXPECT_EQ(Util::getHeight(task(longText, true, "")), 8 * 21 + 24);
    EXPECT_EQ(Util::getHeight(task(longText, true, "photo-guid")), 9 * 21 + 24);
    // Character wrapping: a long word breaks inside, so it never runs wider.
    CGSize word = Util::sizeTextCell(std::string(60, 'W'), font, 110);
    EXPECT_LE(word.width, 110);
    // Absent text measures as an empty size, not as one line.
    EXPECT_EQ(Util::sizeTextCell(std::nullopt, font, 110), CGSizeMake(0, 0));
}

TEST_F(UtilScreenTest, RememberedTextMeasuresKeepTheirFontAndWidthApart)
{
    const std::string text = "Water the plants on the balcony and in the hall";
    const auto small = UIFont::fontWithName("Baskerville", 14);
    const auto large = UIFont::fontWithName("Baskerville", 28);
    struct Case {
        std::shared_ptr<UIFont> font;
        unsigned width;
    };
    // Two fonts crossed with two widths, so each part of a remembered key is varied on its own.
    const Case cases[] = { { small, 300 }, { small, 80 }, { large, 300 }, { large, 80 } };
    // Twice over, so the second round reads what the first one left.
    std::vector<CGSize> firstRound;
    for (int round = 0; round < 2; ++round) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "size " << c.font->pointSize() << " width " << c.width);
            const CGSize measured = Util::sizeTextCell(text, c.font, c.width);
            // The reference measure uses char wrapping and a height of 480 points.
            EXPECT_EQ(measured, sizeWithFont(text, c.font, CGSizeMake(c.width, 480), NSLineBreakByCharWrapping));
            if (round == 0)
                firstRound.push_back(measured);
        }
    }
    // The cases really measure differently, or the check above proves nothing.
    EXPECT_NE(firstRound[0], firstRound[1]);
    EXPECT_NE(firstRound[0], firstRound[2]);
    EXPECT_NE(firstRound[1], firstRound[3]);
}

TEST_F(UtilScreenTest, CaptureTakesTheScreenScale)
{
    auto view = std::make_shared<UIView>(CGRectMake(30, 40, 100, 50));
    view->setBackgroundColor(UIColor::redColor());
    auto corner = std::make_shared<UIView>(CGRectMake(0, 0, 10, 10));
    corner->setBackgroundColor(UIColor::blueColor());
    view->addSubview(corner);
    window->addSubview(view);

    // The capture's size is in points, the view's own bounds.
    auto image = Util::captureView(view);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->size(), CGSizeMake(100, 50));
    EXPECT_EQ(image->scale(), 1);
    // At scale 1 points equal pixels: the centre shows the red body, (5, 5) the blue corner view.
    EXPECT_EQ(BitmapTestAccess::pixelAtPoint(*image->bitmap(), CGPointMake(50, 25)), (BitmapPixel { 255, 0, 0, 255 }));
    EXPECT_EQ(BitmapTestAccess::pixelAtPoint(*image->bitmap(), CGPointMake(5, 5)), (BitmapPixel { 0, 0, 255, 255 }));

    // With no provider set, the scale follows UIScreen's main screen.
    UIScreen::mainScreen()->setScale(2);
    EXPECT_EQ(Util::captureView(view)->scale(), 2);
    // The later main screen answers instead of UIScreen.
    Util::setMainScreenScaleProvider([] { return 1.5; });
    // A provided 1.5 gives 1 and 3.0 gives 2, so the provided value is not used as the scale
    // directly.
    EXPECT_EQ(Util::captureView(view)->scale(), 1);
    Util::setMainScreenScaleProvider([] { return 3.0; });
    EXPECT_EQ(Util::captureView(view)->scale(), 2);
}

// A settings page stand-in that counts its back taps.
class Page : public NSObject {
public:
    // Takes the sender, as the action signature handed to the bar button item requires.
    void onBack(NSObject*) { ++backs; }
    int backs = 0;
};

TEST_F(UtilScreenTest, BarButtonsShowTheirImagesAndSendTheirAction)
{
    auto page = std::make_shared<Page>();
    auto item = Util::backButtonItemWithTarget(page, &Page::onBack);
    auto button = std::dynamic_pointer_cast<UIButton>(item->customView());
    ASSERT_NE(button, nullptr);
    auto normal = UIImage::imageNamed("t1_setting_ios7_back_btn");
    ASSERT_NE(normal, nullptr);
    // The button is sized exactly to the normal back image.
    EXPECT_EQ(button->frame(), CGRectMake(0, 0, normal->size().width, normal->size().height));
    EXPECT_EQ(button->imageForState(UIControlStateNormal)->name(), "t1_setting_ios7_back_btn");
    EXPECT_EQ(button->imageForState(UIControlStateHighlighted)->name(), "t1_setting_ios7_back_btn_over");

    window->addSubview(button);
    driver.tap(button);
    EXPECT_EQ(page->backs, 1);
    // The target is held weakly.
    page.reset();
    // With the page released the tap must only return without reaching it.
    driver.tap(button);
}

} // namespace
