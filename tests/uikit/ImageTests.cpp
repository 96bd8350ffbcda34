/*
 * Tests UIImage drawing, encoding and lookup, UIGraphics image contexts and the recipe system that
 * draws the named bundle images. framedImage builds a known 30-point picture, and drawn renders
 * any image into a fresh scale-2 bitmap, so nine-slice, stretchable-cap and scaling results can be
 * sampled at chosen points. recipeFiles merges every recipe JSON in the bundle's images folder, so
 * declared sizes can be compared with what imageNamed draws. The last tests use samePixels to
 * check that the recipe cache, the layer sizing and a damaged cache file all give the same pixels
 * as a fresh drawing.
 */
#include "Platform/Foundation/NSBundle.h"
#include "Platform/Render/RenderContext.h"
#include "Platform/UIKit/UIGraphics.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIImageRecipes.h"
#include "Platform/UIKit/UIScreen.h"
#include "support/RenderTestAccess.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <stdlib.h>

namespace {

// Opaque pure colours compared exactly, so the tests sample away from antialiased edges.
const BitmapPixel kRed { 255, 0, 0, 255 };
const BitmapPixel kGreen { 0, 255, 0, 255 };
const BitmapPixel kBlue { 0, 0, 255, 255 };

// A 30 × 30 point image at scale 2: a red 10-point frame around a blue middle,
// with one green pixel in the top-left corner.
std::shared_ptr<UIImage> framedImage()
{
    // At scale 2 the 30-point image is 60 x 60 pixels: the red frame is 20 pixels wide, and pixel
    // (0, 0) covers only a quarter of a square point.
    auto bitmap = Bitmap::createWithPointSize({ 30, 30 }, 2);
    {
        // The braces end the context before the single-pixel write and before the bitmap is
        // wrapped in an image.
        RenderContext ctx(*bitmap);
        ctx.fillRect(CGRectMake(0, 0, 30, 30), UIColor::redColor());
        ctx.fillRect(CGRectMake(10, 10, 10, 10), UIColor::blueColor());
    }
    bitmap->setPixel(0, 0, kGreen);
    return UIImage::imageWithBitmap(bitmap);
}

std::shared_ptr<Bitmap> drawn(const UIImage& image, CGRect rect, CGSize canvas)
{
    // The canvas is always scale 2, so point (x, y) reads pixel (2x, 2y).
    auto target = Bitmap::createWithPointSize(canvas, 2);
    RenderContext ctx(*target);
    image.drawInRect(ctx, rect);
    return target;
}

TEST(ImageTests, NineSlicesKeepCornersAndStretchTheMiddle)
{
    // Equal 10-point caps make the red frame all cap and the blue middle all stretch.
    auto image = framedImage()->resizableImageWithCapInsets(UIEdgeInsetsMake(10, 10, 10, 10));
    // Drawn into 100 x 60 points, the corners stay 10 points and the middle grows from 10 x 10 to
    // 80 x 40 points.
    auto target = drawn(*image, CGRectMake(0, 0, 100, 60), { 100, 60 });
    // Corners keep their size: 10 points of frame on every side.
    EXPECT_EQ(target->pixelAt(0, 0), kGreen);
    EXPECT_EQ(target->pixelAt(1, 1), kRed);
    // Points 9.75 and 10.25 sit a quarter point, one pixel at scale 2, either side of the cap
    // edge, so blending across the edge would show here.
    EXPECT_EQ(BitmapTestAccess::pixelAtPoint(*target, { 9.75, 9.75 }), kRed);
    EXPECT_EQ(BitmapTestAccess::pixelAtPoint(*target, { 95, 55 }), kRed);
    EXPECT_EQ(BitmapTestAccess::pixelAtPoint(*target, { 50, 5 }), kRed);
    // The middle stretches over everything between the caps, without
    // blending into them.
    EXPECT_EQ(BitmapTestAccess::pixelAtPoint(*target, { 10.25, 10.25 }), kBlue);
    EXPECT_EQ(BitmapTestAccess::pixelAtPoint(*target, { 50, 30 }), kBlue);
    EXPECT_EQ(BitmapTestAccess::pixelAtPoint(*target, { 89.75, 49.75 }), kBlue);
    // 90.25 is just past where the right cap starts, at 100 - 10.
    EXPECT_EQ(BitmapTestAccess::pixelAtPoint(*target, { 90.25, 30 }), kRed);

    // Without caps the whole image scales: the frame grows with it.
    auto plain = drawn(*framedImage(), CGRectMake(0, 0, 90, 90), { 90, 90 });
    // Scaled three times, the frame is 30 points wide and the blue middle runs from 30 to 60.
    EXPECT_EQ(BitmapTestAccess::pixelAtPoint(*plain, { 25, 25 }), kRed);
    EXPECT_EQ(BitmapTestAccess::pixelAtPoint(*plain, { 45, 45 }), kBlue);
}

TEST(ImageTests, CapsLargerThanTheRectangleShrinkInProportion)
{
    auto image = framedImage()->resizableImageWithCapInsets(UIEdgeInsetsMake(10, 10, 10, 10));
    // Caps of 10 + 10 need 20 points, but only 10 are given, so the red at 2 and 8 shows they
    // shrank to fit.
    auto target = drawn(*image, CGRectMake(0, 0, 10, 10), { 10, 10 });
    EXPECT_EQ(BitmapTestAccess::pixelAtPoint(*target, { 2, 2 }), kRed);
    EXPECT_EQ(BitmapTestAccess::pixelAtPoint(*target, { 8, 8 }), kRed);
    // The centre is still painted opaque, so the shrunken caps leave no gap.
    EXPECT_EQ(BitmapTestAccess::pixelAtPoint(*target, { 5.5, 5.5 }).alpha, 255);
}

TEST(ImageTests, StretchableCapsFollowThePlatformsArithmetic)
{
    auto image = framedImage(); // 30 × 30 points
    struct Case {
        int left, top;
        UIEdgeInsets caps;
    };
    // Right = width - left - 1 and bottom = height - top - 1, floored at 0, and a zero cap gives
    // zero on its far side: left 10, top 10 gives 19 and 19, leaving one point to stretch; top 38
    // gives bottom 0, not -9.
    const Case cases[] = {
        { 10, 10, { 10, 10, 19, 19 } },
        { 15, 0, { 0, 15, 0, 14 } }, // no top cap: the height stretches as a whole
        { 0, 38, { 38, 0, 0, 0 } }, // a cap past the edge leaves no negative cap
        { 0, 0, { 0, 0, 0, 0 } },
    };
    for (const Case& c : cases) {
        auto stretchable = image->stretchableImageWithLeftCapWidth(c.left, c.top);
        EXPECT_EQ(stretchable->capInsets(), c.caps) << c.left << ", " << c.top;
        EXPECT_EQ(stretchable->leftCapWidth(), c.left);
        EXPECT_EQ(stretchable->topCapHeight(), c.top);
        // Stretchable copies keep the size of their source.
        EXPECT_EQ(stretchable->size(), image->size());
    }
    // The stretched column is the one right of the left cap (blue here), the
    // right cap keeps its 14 points.
    auto stretchable = image->stretchableImageWithLeftCapWidth(15, 0);
    // Drawn 60 wide, the left cap covers 0 to 15 (blue from 10, hence at 12), and the one-point
    // column at x = 15 stretches from 15 to 46. The 14-point right cap draws source 16 to 30 at 46
    // to 60, so blue runs to 50 and red follows.
    auto target = drawn(*stretchable, CGRectMake(0, 0, 60, 30), { 60, 30 });
    EXPECT_EQ(BitmapTestAccess::pixelAtPoint(*target, { 12, 15 }), kBlue);
    EXPECT_EQ(BitmapTestAccess::pixelAtPoint(*target, { 30, 15 }), kBlue);
    EXPECT_EQ(BitmapTestAccess::pixelAtPoint(*target, { 49.75, 15 }), kBlue);
    EXPECT_EQ(BitmapTestAccess::pixelAtPoint(*target, { 50.25, 15 }), kRed);
}

TEST(ImageTests, EncodedBytesRoundTripAndBadBytesGiveNoImage)
{
    auto image = framedImage();
    auto png = UIImagePNGRepresentation(image);
    auto jpeg = UIImageJPEGRepresentation(image, 0.9);
    ASSERT_FALSE(png.empty());
    ASSERT_GT(jpeg.size(), 2u);
    // 0xFF 0xD8 is the JPEG start-of-image marker.
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);

    auto fromPNG = UIImage::imageWithData(png);
    ASSERT_TRUE(fromPNG);
    EXPECT_EQ(fromPNG->size(), CGSizeMake(60, 60)); // pixels, read at scale 1
    EXPECT_EQ(fromPNG->bitmap()->pixelAt(0, 0), kGreen);
    // Read at scale 1, pixel (30, 30) falls in the blue middle, which spans pixels 20 to 40.
    EXPECT_EQ(fromPNG->bitmap()->pixelAt(30, 30), kBlue);

    // Passing scale 2 makes the 60-pixel JPEG report a size of 30 points.
    auto fromJPEG = UIImage::imageWithData(jpeg, 2);
    ASSERT_TRUE(fromJPEG);
    EXPECT_EQ(fromJPEG->size(), CGSizeMake(30, 30));
    // Pixel (10, 30) is in the red frame and (30, 30) in the blue middle, both away from the edges
    // where JPEG blurs colours.
    BitmapPixel middle = fromJPEG->bitmap()->pixelAt(30, 30), edge = fromJPEG->bitmap()->pixelAt(10, 30);
    EXPECT_LT(middle.red, 20);
    EXPECT_GT(middle.blue, 235);
    EXPECT_GT(edge.red, 235);
    EXPECT_EQ(middle.alpha, 255);

    // Lower quality, fewer bytes.
    EXPECT_LT(UIImageJPEGRepresentation(image, 0.1).size(), jpeg.size());

    auto cut = [](std::vector<std::uint8_t> bytes, std::size_t keep) {
        bytes.resize(keep);
        return bytes;
    };
    // Zeroing bytes 2 to 39 keeps the start marker but wipes out what follows it.
    auto corrupt = jpeg;
    for (std::size_t i = 2; i < 40 && i < corrupt.size(); ++i)
        corrupt[i] = 0x00;
    // In order: empty, a bare PNG signature, half a PNG, a bare JPEG marker, a 20-byte JPEG, the
    // zeroed JPEG, 500 bytes of filler and a GIF header; each must give no image.
    const std::vector<std::vector<std::uint8_t>> bad = {
        {},
        { 0x89, 'P', 'N', 'G' },
        cut(png, png.size() / 2),
        { 0xFF, 0xD8, 0xFF },
        cut(jpeg, 20),
        corrupt,
        std::vector<std::uint8_t>(500, 0xAB),
        { 'G', 'I', 'F', '8', '9', 'a' },
    };
    for (std::size_t i = 0; i < bad.size(); ++i)
        EXPECT_FALSE(UIImage::imageWithData(bad[i])) << "case " << i;

    // A null image encodes to no bytes.
    EXPECT_TRUE(UIImageJPEGRepresentation(nullptr, 1).empty());
    EXPECT_FALSE(UIImage::imageWithContentsOfFile("no/such/file.png"));
}

// Transparent parts of an image have no colour to keep in a JPEG: they come
// out black.
TEST(ImageTests, JPEGDropsAlphaOverBlack)
{
    auto bitmap = Bitmap::create(16, 16);
    auto decoded = UIImage::imageWithData(UIImageJPEGRepresentation(UIImage::imageWithBitmap(bitmap), 1));
    ASSERT_TRUE(decoded);
    BitmapPixel p = decoded->bitmap()->pixelAt(8, 8);
    EXPECT_EQ(p.alpha, 255);
    // Fully transparent pixels must come out opaque and close to black; a channel sum under 10
    // allows for JPEG noise.
    EXPECT_LT(p.red + p.green + p.blue, 10);
}

TEST(ImageTests, ImageContextsCaptureWhatIsDrawn)
{
    // No context is current before the test begins, and the stack must be empty again at each end
    // point below.
    EXPECT_EQ(UIGraphicsGetCurrentContext(), nullptr);
    // A 20 x 10 point context at scale 2, transparent because opaque is false.
    UIGraphicsBeginImageContextWithOptions({ 20, 10 }, false, 2);
    RenderContext* ctx = UIGraphicsGetCurrentContext();
    ASSERT_NE(ctx, nullptr);
    ctx->fillRect(CGRectMake(0, 0, 10, 10), UIColor::redColor());
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    EXPECT_EQ(UIGraphicsGetCurrentContext(), nullptr);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), CGSizeMake(20, 10));
    EXPECT_EQ(image->scale(), 2);
    EXPECT_EQ(BitmapTestAccess::pixelAtPoint(*image->bitmap(), { 5, 5 }), kRed);
    // The right half was never drawn, so it stays transparent.
    EXPECT_EQ(BitmapTestAccess::pixelAtPoint(*image->bitmap(), { 15, 5 }).alpha, 0);

    // An opaque context starts black. Pushed contexts nest above image
    // contexts and do not end them.
    UIGraphicsBeginImageContextWithOptions({ 4, 4 }, true, 1);
    RenderContext* outer = UIGraphicsGetCurrentContext();
    // The snapshot does not end the context, so the outer context stays current for what follows.
    EXPECT_EQ(UIGraphicsGetImageFromCurrentImageContext()->bitmap()->pixelAt(1, 1), (BitmapPixel { 0, 0, 0, 255 }));
    auto other = Bitmap::create(4, 4);
    RenderContext pushed(*other);
    UIGraphicsPushContext(&pushed);
    EXPECT_EQ(UIGraphicsGetCurrentContext(), &pushed);
    // With a pushed context on top there is no image context to snapshot.
    EXPECT_FALSE(UIGraphicsGetImageFromCurrentImageContext());
    UIGraphicsEndImageContext(); // not an image context on top: ignored
    UIGraphicsPopContext();
    EXPECT_EQ(UIGraphicsGetCurrentContext(), outer);
    UIGraphicsEndImageContext();
    EXPECT_EQ(UIGraphicsGetCurrentContext(), nullptr);

    // Scale 0 is the screen's.
    const double screenScale = UIScreen::mainScreen()->scale();
    UIScreen::mainScreen()->setScale(2);
    UIGraphicsBeginImageContextWithOptions({ 3, 3 }, false, 0);
    // Scale 0 took the screen scale of 2 set just before, so 3 points became 6 pixels; the old
    // screen scale is restored afterwards.
    EXPECT_EQ(UIGraphicsGetImageFromCurrentImageContext()->bitmap()->pixelWidth(), 6);
    UIGraphicsEndImageContext();
    UIScreen::mainScreen()->setScale(screenScale);

    // A zero size gets no context, and ending it is still balanced.
    UIGraphicsBeginImageContextWithOptions({ 0, 10 }, false, 1);
    EXPECT_EQ(UIGraphicsGetCurrentContext(), nullptr);
    EXPECT_FALSE(UIGraphicsGetImageFromCurrentImageContext());
    // The end call after a refused begin must pop nothing, leaving the stack empty.
    UIGraphicsEndImageContext();
}

TEST(ImageTests, NamedImagesComeFromRecipesOnceAndUnknownNamesGiveNothing)
{
    auto image = UIImage::imageNamed("alert-window.png");
    ASSERT_TRUE(image);
    // Lookup ignores the .png suffix, and both spellings give the same shared object.
    EXPECT_EQ(image, UIImage::imageNamed("alert-window"));
    EXPECT_EQ(image->name(), "alert-window");
    EXPECT_EQ(image->size(), CGSizeMake(284, 150));
    EXPECT_EQ(image->scale(), 2);
    EXPECT_FALSE(UIImage::imageNamed("no-such-image"));
    EXPECT_FALSE(UIImage::imageNamed(""));
    // A colour no recipe defines gives nothing, even though the name follows the button pattern.
    EXPECT_FALSE(UIImage::imageNamed("alert-purple-button.png"));
}

nlohmann::json recipeFiles()
{
    // Starts from empty objects, so a file without templates or images adds nothing.
    nlohmann::json all = { { "templates", nlohmann::json::object() }, { "images", nlohmann::json::object() } };
    for (const auto& entry : std::filesystem::directory_iterator(NSBundle::mainBundle().resourcePath() + "/images")) {
        if (entry.path().extension() != ".json")
            continue;
        std::ifstream in(entry.path());
        auto doc = nlohmann::json::parse(in);
        // update overwrites keys already present, so a name in two files keeps the later file's
        // value here; duplicates are refused by ImageRecipes, as tested below.
        all["templates"].update(doc.value("templates", nlohmann::json::object()));
        all["images"].update(doc.value("images", nlohmann::json::object()));
    }
    return all;
}

TEST(ImageTests, EveryRecipeDrawsAtItsDeclaredSize)
{
    auto recipes = recipeFiles();
    ASSERT_FALSE(recipes["images"].empty());
    std::vector<std::string> names;
    for (auto& [name, recipe] : recipes["images"].items()) {
        names.push_back(name);
        // A recipe declares its own size or takes the size of the template it names.
        auto declared = recipe.contains("size") ? recipe["size"]
                                                : recipes["templates"][recipe["template"].get<std::string>()]["size"];
        auto image = UIImage::imageNamed(name);
        ASSERT_TRUE(image) << name;
        // Sizes are in points, given as width then height.
        EXPECT_EQ(image->size(), CGSizeMake(declared[0], declared[1])) << name;
        // Something was drawn (an icon may well leave its centre clear).
        EXPECT_FALSE(CGRectIsEmpty(BitmapTestAccess::inkBounds(*image->bitmap()))) << name;
    }
    std::sort(names.begin(), names.end());
    // Sorting first means the check holds whatever order the JSON items come in, and it shows that
    // no name is missing on either side.
    EXPECT_EQ(UIImageRecipeNames(), names);
}

// A name belongs to one recipe file: a second file defining it again is
// refused, naming both files, whichever of the two sorts last.
TEST(ImageTests, TwoRecipeFilesDefiningOneNameAreRefused)
{
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "zumi-recipes-XXXXXX").string();
    ASSERT_TRUE(::mkdtemp(pattern.data()));
    const fs::path folder = pattern;
    auto write = [&](const char* file, const std::string& text) { std::ofstream(folder / file) << text; };
    // dot draws one filled circle; card is an empty template, used only to test duplicate
    // templates.
    const std::string dot = R"({"size": [4, 4], "ops": [{"circle": [2, 2, 2], "fill": "#000"}]})";
    const std::string card = R"({"size": [4, 4], "ops": []})";
    write("a-rows.json", R"({"templates": {"card": )" + card + R"(}, "images": {"dot": )" + dot + "}}");
    write("b-list.json", R"({"images": {"other": )" + dot + "}}");
    // Two files with distinct names load, and only images are listed, not the card template.
    EXPECT_EQ(ImageRecipes::namesInFolder(folder.string()), (std::vector<std::string> { "dot", "other" }));

    struct Case {
        const char* what;
        std::string second;
        const char* message;
    };
    const Case cases[] = {
        { "an image", R"({"images": {"dot": )" + dot + "}}",
            R"(the image "dot" is defined in both a-rows.json and c-more.json)" },
        { "a template", R"({"templates": {"card": )" + card + "}}",
            R"(the template "card" is defined in both a-rows.json and c-more.json)" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // c-more.json sorts after a-rows.json, so the message names a-rows.json first and
        // c-more.json second.
        write("c-more.json", c.second);
        try {
            ImageRecipes::namesInFolder(folder.string());
            // Reaching this line means the duplicate was accepted.
            ADD_FAILURE() << "loaded";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    fs::remove_all(folder);
}

// The images the alert kit, the rows and the settings ask for by name, at
// the sizes their layouts rely on.
TEST(ImageTests, TheImagesTheApplicationNamesExist)
{
    std::vector<std::string> required = { "alert-window.png", "alert-window-landscape.png", "action-sheet-panel.png",
        "t1_task_locked", "t1_task_locked_yellow", "t1_task_locked_red", "t1_task_default",
        "t1_task_default_yellow", "t1_task_default_red", "t1_task_inside_black", "t1_setting_ios7_back_btn",
        "t1_setting_ios7_back_btn_over", "t1_setting_back_btn", "t1_setting_back_btn_over" };
    // Button images must exist in every colour the alert kit uses, each with a highlighted form.
    for (std::string colour : { "gray", "black", "red", "green", "yellow" })
        for (std::string suffix : { "", "-highlighted" })
            required.push_back("alert-" + colour + "-button" + suffix + ".png");
    for (std::string colour : { "gray", "black", "red" })
        for (std::string suffix : { "", "-highlighted" })
            required.push_back("action-" + colour + "-button" + suffix + ".png");
    // Each move icon is checked with and without the _over suffix.
    for (std::string kind : { "t1_0_move_default", "t1_1_move_idea", "t1_2_move_work", "t1_3_move_tobuy",
             "t1_4_move_household", "t1_5_move_school", "t1_6_move_travel", "t1_7_move_tolisten", "t1_8_move_toread",
             "t1_move_sport", "t1_move_photo_idea", "t1_9_move_basic_a", "t1_10_move_basic_b", "t1_11_move_basic_c",
             "t1_12_move_basic_d", "t1_13_move_basic_e", "t1_14_move_basic_f", "t1_15_move_basic_g",
             "t1_16_move_basic_h", "t1_move_basic_green", "t1_move_basic_red" })
        for (std::string suffix : { "", "_over" })
            required.push_back(kind + suffix);
    for (const std::string& name : required)
        EXPECT_TRUE(UIImage::imageNamed(name)) << name;

    EXPECT_EQ(UIImage::imageNamed("alert-window.png")->size(), CGSizeMake(284, 150));
    // The landscape panel is 434 points wide, the portrait width plus its height.
    EXPECT_EQ(UIImage::imageNamed("alert-window-landscape.png")->size().width, 284 + 150);
    EXPECT_EQ(UIImage::imageNamed("alert-gray-button.png")->size().height, 44);
    EXPECT_EQ(UIImage::imageNamed("action-gray-button.png")->size().height, 45);
    EXPECT_EQ(UIImage::imageNamed("t1_0_move_default")->size(), CGSizeMake(65, 65));
    CGSize row = UIImage::imageNamed("t1_task_default")->size();
    // At least 41 x 21, so caps of 20 on each side and 10 top and bottom leave one point to
    // stretch each way.
    EXPECT_GE(row.width, 41);
    EXPECT_GE(row.height, 21);
}

} // namespace

namespace {

// Compares size, scale and pixels row by row over width times 4 bytes, so any padding between a
// row's end and the stride is ignored.
bool samePixels(const Bitmap& a, const Bitmap& b)
{
    if (a.pixelWidth() != b.pixelWidth() || a.pixelHeight() != b.pixelHeight() || a.scale() != b.scale())
        return false;
    // Four bytes per pixel, matching the BitmapPixel channels red, green, blue and alpha.
    const std::size_t rowBytes = std::size_t(a.pixelWidth()) * 4;
    for (int y = 0; y < a.pixelHeight(); ++y)
        if (std::memcmp(a.data() + std::size_t(y) * a.stride(), b.data() + std::size_t(y) * b.stride(), rowBytes) != 0)
            return false;
    return true;
}

} // namespace

// Every bundle image is drawn once per scale and read back from the cache
// afterwards: what the cache gives is the drawing, pixel for pixel, at the
// phone's scale and at one pixel a point.
TEST(ImageTests, RecipeReadFromTheCacheIsPixelIdenticalToOneDrawnFresh)
{
    ASSERT_FALSE(ImageRecipes::cacheDirectory().empty());
    for (double scale : { 1.0, 2.0 }) {
        for (const std::string& name : ImageRecipes::names()) {
            SCOPED_TRACE(name + " at " + std::to_string(scale));
            // renderUncached draws without the cache and gives the reference.
            auto fresh = ImageRecipes::renderUncached(name, scale);
            ASSERT_TRUE(fresh);
            // render draws and keeps the result, so cachedBitmap can read it straight after.
            auto first = ImageRecipes::render(name, scale);
            ASSERT_TRUE(first);
            auto cached = ImageRecipes::cachedBitmap(name, scale);
            ASSERT_TRUE(cached) << "nothing kept in the cache";
            EXPECT_TRUE(samePixels(*cached, *fresh));
            // A second render must come back from the cache and still match the fresh drawing.
            EXPECT_TRUE(samePixels(*ImageRecipes::render(name, scale), *fresh));
        }
    }
}

// A group's layer is only as large as what the group draws: every bundle
// image comes out pixel for pixel as with layers as large as the image.
TEST(ImageTests, RecipeWithLayersOfTheDrawnExtentIsPixelIdenticalToWholeImageLayers)
{
    for (double scale : { 1.0, 2.0 })
        for (const std::string& name : ImageRecipes::names()) {
            SCOPED_TRACE(name + " at " + std::to_string(scale));
            // Drawn sizes each group's layer to what the group paints, while WholeImage uses
            // layers the size of the image; both must give the same pixels.
            auto drawn = ImageRecipes::renderUncached(name, scale, ImageRecipes::GroupLayers::Drawn);
            auto whole = ImageRecipes::renderUncached(name, scale, ImageRecipes::GroupLayers::WholeImage);
            ASSERT_TRUE(drawn && whole);
            EXPECT_TRUE(samePixels(*drawn, *whole));
        }
}

// A cache file cut short or written over by something else is not trusted:
// the image is drawn again (and kept again).
TEST(ImageTests, DamagedCacheFileIsDrawnAgain)
{
    namespace fs = std::filesystem;
    // Any one recipe will do; rendering it at scale 2 makes sure at least one cache file exists.
    const std::string name = ImageRecipes::names().front();
    auto fresh = ImageRecipes::renderUncached(name, 2);
    ASSERT_TRUE(fresh);
    ASSERT_TRUE(ImageRecipes::render(name, 2));
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(ImageRecipes::cacheDirectory()))
        files.push_back(entry.path());
    ASSERT_FALSE(files.empty());
    // The same files are damaged twice: first cut to half, then, after render writes them again,
    // lengthened by four bytes.
    for (const char* damage : { "short", "long" }) {
        SCOPED_TRACE(damage);
        for (const fs::path& file : files) {
            if (std::string(damage) == "short")
                fs::resize_file(file, fs::file_size(file) / 2);
            else
                std::ofstream(file, std::ios::app) << "more";
        }
        // A damaged file must be refused outright, not read as a partial image.
        EXPECT_FALSE(ImageRecipes::cachedBitmap(name, 2));
        auto again = ImageRecipes::render(name, 2);
        ASSERT_TRUE(again);
        EXPECT_TRUE(samePixels(*again, *fresh));
        // render stored a good file again, which the next round of damage then works on.
        EXPECT_TRUE(ImageRecipes::cachedBitmap(name, 2));
    }
}
