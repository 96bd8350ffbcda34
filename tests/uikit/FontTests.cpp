/*
 * Checks how UIFont resolves the PostScript names the application uses. Each name in kAliases must
 * load at the asked size, keep its own name, resolve through RenderFonts to the listed family and
 * have sensible metrics. The other tests check four things: unknown names and non-positive sizes
 * give no font; fontWithName hands back one shared object per name and size; the substituted faces
 * still differ in width where their names say they should; and Hangul set in a Latin face measures
 * like the Korean gothic.
 */
#include "Platform/Render/Fonts.h"
#include "Platform/UIKit/NSStringDrawing.h"
#include "Platform/UIKit/UIFont.h"

#include <gtest/gtest.h>

namespace {

// Every PostScript name the application asks for, with the family the alias
// file sets it in.
struct Alias {
    const char* name;
    const char* family;
};
// The first test walks exactly this table, so a name the application starts using needs a row here
// with its family, or resolvedFamily will not be checked for it.
const Alias kAliases[] = {
    { "Helvetica", "Liberation Sans" },
    { "Helvetica-Bold", "Liberation Sans" },
    { "HelveticaNeue-Bold", "Liberation Sans" },
    { "HelveticaNeue-Light", "NanumBarunGothic" },
    { "HelveticaNeue-CondensedBold", "DejaVu Sans" },
    { "Futura-Medium", "NanumSquareRound" },
    { "Futura-CondensedMedium", "DejaVu Sans" },
    { "Futura-CondensedExtraBold", "DejaVu Sans" },
    { "AvenirNextCondensed-DemiBold", "NanumSquare" },
    { "AppleSDGothicNeo-Medium", "NanumBarunGothic" },
    { "Baskerville", "DejaVu Serif" },
    { "TimesNewRomanPSMT", "Liberation Serif" },
    { "TimesNewRomanPS-ItalicMT", "Liberation Serif" },
    { "CourierNewPSMT", "Liberation Mono" },
    { "AmericanTypewriter-Condensed", "DejaVu Serif" },
    { "ChalkboardSE-Regular", "NanumBarunpen" },
    { "BM-HANNAStd", "NanumSquareRound" },
    { "NanumGothicOTF", "NanumGothic" },
    { "NanumPenOTF", "Nanum Pen Script" },
};

TEST(FontTests, EveryNameTheApplicationUsesLoadsInItsAliasedFamily)
{
    for (const Alias& alias : kAliases) {
        auto font = UIFont::fontWithName(alias.name, 17);
        ASSERT_TRUE(font) << alias.name;
        // fontName stays the asked PostScript name while resolvedFamily reports the installed
        // family behind it, so the two are checked separately.
        EXPECT_EQ(font->fontName(), alias.name);
        EXPECT_EQ(font->pointSize(), 17);
        EXPECT_EQ(RenderFonts::resolvedFamily(alias.name), alias.family) << alias.name;
        // The bound lets the line height fall somewhat below the point size, to 15.3 for 17
        // points, but not further.
        EXPECT_GT(font->lineHeight(), 17 * 0.9) << alias.name;
        EXPECT_GT(font->ascender(), 0);
        EXPECT_LT(font->descender(), 0);
    }
    auto system = UIFont::systemFontOfSize(18), bold = UIFont::boldSystemFontOfSize(18);
    ASSERT_TRUE(system && bold);
    EXPECT_EQ(system->pointSize(), 18);
    // Only the names are compared, so this holds whatever families the system and bold system
    // fonts map to, as long as they differ.
    EXPECT_NE(system->fontName(), bold->fontName());
}

TEST(FontTests, UnknownNamesAndUnusableSizesGiveNoFont)
{
    // "DejaVu Sans" is installed, but the aliases do not name it.
    for (const char* name : { "", "NoSuchFont-Regular", "DejaVu Sans", "Futura" })
        EXPECT_FALSE(UIFont::fontWithName(name, 12)) << name;
    // Zero and negative sizes are refused even for a name that loads at 12 or 17 points.
    EXPECT_FALSE(UIFont::fontWithName("Helvetica", 0));
    EXPECT_FALSE(UIFont::fontWithName("Helvetica", -3));
}

TEST(FontTests, FontsAreSharedPerNameAndSize)
{
    auto a = UIFont::fontWithName("Futura-Medium", 15);
    // EXPECT_EQ on shared pointers compares identity: a second request for the same name and size
    // must return the same object, not an equal one.
    EXPECT_EQ(a, UIFont::fontWithName("Futura-Medium", 15));
    auto larger = a->fontWithSize(21);
    ASSERT_TRUE(larger);
    EXPECT_NE(a, larger);
    EXPECT_EQ(larger->fontName(), "Futura-Medium");
    // fontWithSize keeps the name but yields a separate object whose metrics follow the new size.
    EXPECT_GT(larger->lineHeight(), a->lineHeight());
}

// The aliases keep each face's character: weights, widths and spacing differ
// where the names say they do.
TEST(FontTests, AliasesKeepTheFeelOfTheirNames)
{
    const std::string sample = "Groceries and errands";
    // Every width is measured at 20 points on one sample string, so the comparisons reflect only
    // the faces.
    auto width = [&](const char* name) { return sizeWithFont(sample, UIFont::fontWithName(name, 20)).width; };
    EXPECT_GT(width("Helvetica-Bold"), width("Helvetica"));
    EXPECT_LT(width("Futura-CondensedMedium"), width("HelveticaNeue-CondensedBold"));
    EXPECT_GT(width("Futura-CondensedExtraBold"), width("Futura-CondensedMedium"));
    // Italic may come out wider or narrower than upright; the check only needs the two to differ.
    EXPECT_NE(width("TimesNewRomanPS-ItalicMT"), width("TimesNewRomanPSMT"));
    auto mono = UIFont::fontWithName("CourierNewPSMT", 20);
    // Eight narrow and eight wide glyphs measuring the same is what marks a monospaced face.
    EXPECT_EQ(sizeWithFont("iiiiiiii", mono).width, sizeWithFont("MMMMMMMM", mono).width);
}

// Hangul set in a Latin face falls back on a Korean font instead of boxes:
// it measures like the same text in the Korean gothic.
TEST(FontTests, HangulInALatinFaceFallsBackOnAKoreanFont)
{
    const std::string hangul = "오늘 할 일";
    CGSize inLatin = sizeWithFont(hangul, UIFont::fontWithName("Helvetica", 20));
    CGSize inKorean = sizeWithFont(hangul, UIFont::fontWithName("NanumGothicOTF", 20));
    // Widths within 2 points of each other count as the same setting.
    EXPECT_NEAR(inLatin.width, inKorean.width, 2);
}

} // namespace
