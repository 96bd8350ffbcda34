/*
 * Renders a contact sheet PNG for a person to look at. Every recipe image is drawn into a grid
 * cell with its name beneath it. Below the grid, an alert, an action sheet and a row of task cards
 * are put together from stretched bundle images and text in the application's fonts. inColour
 * builds the text options, and drawButton centres a title over a stretched button image. The
 * assertions only require that each image and font loads and that the PNG is written.
 */
#include "Platform/Render/RenderContext.h"
#include "Platform/UIKit/NSStringDrawing.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UIImage.h"

#include <gtest/gtest.h>

namespace {

// Builds the options every drawing call in this file passes: a text colour, an optional shadow and
// a line limit, with lines left at 0 wherever no limit is asked for.
NSStringDrawingOptions inColour(UIColor color, std::optional<TextShadow> shadow = std::nullopt, int lines = 0)
{
    NSStringDrawingOptions options;
    options.color = color;
    options.shadow = shadow;
    options.numberOfLines = lines;
    return options;
}

// A title centred on a stretched button image, as the alert kit lays it out.
void drawButton(RenderContext& ctx, std::shared_ptr<UIImage> image, CGRect rect, const std::string& title,
    const UIFont& font, std::optional<TextShadow> shadow)
{
    // The image is drawn first so the title paints over it.
    image->drawInRect(ctx, rect);
    // Centring uses the title's measured size; for example, a 127-point-wide rect and a
    // 40-point-wide title put the title's left edge at x + 43.5.
    CGSize size = sizeWithFont(title, &font);
    drawAtPoint(title, ctx,
        { rect.origin.x + (rect.size.width - size.width) / 2, rect.origin.y + (rect.size.height - size.height) / 2 },
        &font, inColour(UIColor::whiteColor(), shadow));
}

// Writes image-contact-sheet.png into the build folder: every recipe at its
// own size with its name, then the alert kit's and the rows' images stretched
// as the screens use them. It is there to be looked at after a recipe
// changes; the checks are that everything it needs loads and the file is
// written.
TEST(ImageContactSheetTests, WritesEveryRecipeAndTheImagesInUse)
{
    const auto names = UIImageRecipeNames();
    // Each grid cell is 96 points square with a 14-point label strip beneath; usesHeight reserves
    // room below the grid for the alert, the action sheet and the task cards.
    const double cell = 96, label = 14, usesHeight = 330;
    const int columns = 8;
    // Ceiling division, so a partial last row still gets space: 17 recipes in 8 columns give 3
    // rows.
    const int rows = static_cast<int>((names.size() + columns - 1) / columns);
    // The 980-point width fits eight 96-point columns (768) and the widest composition below: six
    // task cards 160 points apart, the last ending at 10 + 5 * 160 + 150 = 960.
    const CGSize sheetSize { 980, rows * (cell + label) + usesHeight };
    // Drawn at scale 2, so the PNG has twice as many pixels each way as the sheet has points.
    auto sheet = Bitmap::createWithPointSize(sheetSize, 2);
    ASSERT_TRUE(sheet);
    RenderContext ctx(*sheet);
    // A mid grey background lets both the white labels and dark images stand out.
    ctx.fillRect({ CGPointZero, sheetSize }, UIColor::colorWithWhite(0.55, 1));

    auto small = UIFont::systemFontOfSize(8);
    ASSERT_TRUE(small);
    for (std::size_t i = 0; i < names.size(); ++i) {
        auto image = UIImage::imageNamed(names[i]);
        ASSERT_TRUE(image) << names[i];
        // Cell origin from the index: index 10 lands in column 2, row 1, at x = 192, y = 110.
        double x = (i % columns) * cell, y = (i / columns) * (cell + label);
        CGSize s = image->size();
        // Shrink factor that fits the image inside the cell with a 4-point margin on each side,
        // never enlarging: a 284 x 150 image gets k = 88 / 284 ≈ 0.31, while a 40 x 40 image stays
        // at 1.
        double k = std::min({ 1.0, (cell - 8) / s.width, (cell - 8) / s.height });
        // The scaled image is centred in its cell by splitting the leftover space evenly.
        image->drawInRect(ctx,
            CGRectMake(x + (cell - s.width * k) / 2, y + (cell - s.height * k) / 2, s.width * k, s.height * k));
        // Names wider than the cell are cut in the middle on a single line, so both the start and
        // the end of the name stay visible.
        drawInRect(names[i], ctx, CGRectMake(x, y + cell, cell, label), small.get(), NSLineBreakByTruncatingMiddle,
            NSTextAlignmentCenter, inColour(UIColor::whiteColor(), std::nullopt, 1));
    }

    // The compositions start 10 points below the last label row.
    const double top = rows * (cell + label) + 10;
    auto title = UIFont::fontWithName("Futura-Medium", 21);
    auto message = UIFont::fontWithName("Helvetica", 15);
    auto buttonFont = UIFont::fontWithName("Futura-Medium", 15);
    auto sheetButtonFont = UIFont::boldSystemFontOfSize(20);
    auto taskFont = UIFont::fontWithName("Futura-CondensedMedium", 18);
    ASSERT_TRUE(title && message && buttonFont && sheetButtonFont && taskFont);

    // An alert: its panel stretched from the top cap of 38, dark grey text,
    // a pair of buttons per row.
    const UIColor text = UIColor::colorWithWhite(48 / 255.0, 1);
    // A left cap of 0 and a top cap of 38 keep the panel's top 38 points as they are and stretch
    // the rest to fill 230 points of height.
    UIImage::imageNamed("alert-window.png")->stretchableImageWithLeftCapWidth(0, 38)->drawInRect(
        ctx, CGRectMake(10, top, 284, 230));
    drawInRect("Delete this list?", ctx, CGRectMake(20, top + 25, 264, 30), title.get(), NSLineBreakByWordWrapping,
        NSTextAlignmentCenter, inColour(text));
    drawInRect("Every task in it goes with it. This cannot be undone.", ctx, CGRectMake(20, top + 60, 264, 40),
        message.get(), NSLineBreakByWordWrapping, NSTextAlignmentCenter, inColour(text));
    auto alertButton = [&](const std::string& colour, bool highlighted) {
        auto image = UIImage::imageNamed("alert-" + colour + "-button" + (highlighted ? "-highlighted" : "") + ".png");
        // The left cap is half the width rounded up, so the stretched column sits at or just right
        // of the middle: a 21-point-wide image gets a cap of 11.
        return image->stretchableImageWithLeftCapWidth(static_cast<int>((image->size().width + 1) / 2), 0);
    };
    drawButton(ctx, alertButton("black", false), CGRectMake(20, top + 112, 127, 44), "Cancel", *buttonFont, {});
    drawButton(ctx, alertButton("red", false), CGRectMake(157, top + 112, 127, 44), "Delete", *buttonFont, {});
    drawButton(ctx, alertButton("green", false), CGRectMake(20, top + 166, 127, 44), "Back up", *buttonFont, {});
    // The yellow button uses its highlighted image, so the sheet shows that state too.
    drawButton(ctx, alertButton("yellow", true), CGRectMake(157, top + 166, 127, 44), "Restore", *buttonFont, {});

    // An action sheet with a title and three buttons.
    const double sx = 310;
    UIImage::imageNamed("action-sheet-panel.png")->stretchableImageWithLeftCapWidth(0, 30)->drawInRect(
        ctx, CGRectMake(sx, top, 320, 220));
    auto sheetTitle = UIFont::systemFontOfSize(18);
    drawInRect("Choose an account", ctx, CGRectMake(sx + 10, top + 15, 300, 22), sheetTitle.get(),
        NSLineBreakByWordWrapping, NSTextAlignmentCenter,
        inColour(UIColor::whiteColor(), TextShadow { UIColor::blackColor(), { 0, -1 } }));
    const char* captions[] = { "Cancel", "@zumi_team", "@someone_else" };
    const char* colours[] = { "black", "gray", "red" };
    for (int i = 0; i < 3; ++i) {
        auto image = UIImage::imageNamed(std::string("action-") + colours[i] + "-button.png");
        // Here the cap is half the width rounded down, unlike alertButton.
        image = image->stretchableImageWithLeftCapWidth(static_cast<int>(image->size().width / 2), 0);
        drawButton(ctx, image, CGRectMake(sx + 10, top + 42 + i * 55, 300, 45), captions[i], *sheetButtonFont,
            TextShadow { UIColor::blackColor(), { 0, -1 } });
    }

    // Task cards sliced with caps 10/20/10/20 at the row's width of 150.
    const char* cards[] = { "t1_task_default", "t1_task_default_yellow", "t1_task_default_red", "t1_task_locked",
        "t1_task_locked_red", "t1_task_inside_black" };
    for (int i = 0; i < 6; ++i) {
        // Unlike the stretchable images above, these are nine-sliced, with 10-point top and bottom
        // caps and 20-point side caps.
        auto image = UIImage::imageNamed(cards[i])->resizableImageWithCapInsets(UIEdgeInsetsMake(10, 20, 10, 20));
        // The third card is 70 points tall so it can show two lines of a task; the others are 44.
        CGRect r = CGRectMake(10 + i * 160, top + 245, 150, i == 2 ? 70 : 44);
        image->drawInRect(ctx, r);
        UIColor ink = i == 5 ? UIColor::whiteColor() : UIColor::colorWithRed(59 / 255.0, 59 / 255.0, 59 / 255.0, 1);
        // The text rect starts 14 points in and ends 10 points before the card's right edge; it is
        // 48 tall, and the line limit (2 on the tall card, 1 elsewhere) makes the rest truncate at
        // the tail.
        drawInRect("Buy milk and eggs on the way home", ctx, CGRectMake(r.origin.x + 14, r.origin.y + 11, 126, 48),
            taskFont.get(), NSLineBreakByTruncatingTail, NSTextAlignmentLeft, inColour(ink, std::nullopt, i == 2 ? 2 : 1));
    }
    // ZUMI_BUILD_DIR comes from the build; the result of writePNG is the test's only check on the
    // output.
    EXPECT_TRUE(sheet->writePNG(std::string(ZUMI_BUILD_DIR) + "/image-contact-sheet.png"));
}

} // namespace
