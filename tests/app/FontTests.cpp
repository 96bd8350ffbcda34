/*
 * Checks the font style table, its default font and size, and the display name lookup under two
 * locales, then the font size list. Each table test sets the current locale before reading the
 * table because the rows, the default font and the default size all differ between the en_US and
 * ko_KR runs. Rows are compared by their font field, or whole, against fixed expected lists.
 */
#include "Classes/Settings/FontSizeViewController.h"
#include "Classes/Settings/FontStyleViewController.h"
#include "Platform/Foundation/NSLocale.h"

#include <gtest/gtest.h>

namespace {

// Keeps each row's font in row order, so one ASSERT_EQ can compare the whole table against the
// expected list.
std::vector<std::string> fontsOf(const std::vector<FontTableRow>& rows)
{
    std::vector<std::string> fonts;
    for (const auto& row : rows)
        fonts.push_back(row.font);
    return fonts;
}

class FontTable : public testing::Test {
protected:
};

TEST_F(FontTable, ElsewhereTheKoreanFontsAreNotOffered)
{
    // Set before supported_fonts, since the ko_KR test gets a different table from the same call.
    NSLocale::setCurrentLocale(NSLocale("en_US"));
    auto rows = FontStyleViewController::supported_fonts();
    std::vector<std::string> expected = { "AvenirNextCondensed-DemiBold", "Baskerville", "Futura-CondensedMedium",
        "CourierNewPSMT", "AppleSDGothicNeo-Medium", "HelveticaNeue-CondensedBold", "HelveticaNeue-Light",
        "ChalkboardSE-Regular", "TimesNewRomanPSMT", "TimesNewRomanPS-ItalicMT", "AmericanTypewriter-Condensed" };
    // ASSERT, not EXPECT, so the indexing of rows[8] and rows[9] below only runs once the table is
    // known to have all eleven rows.
    ASSERT_EQ(fontsOf(rows), expected);
    // The two rows of one name differ only in their fonts.
    EXPECT_EQ(rows[8].name, "Times New Roman");
    EXPECT_EQ(rows[9].name, "Times New Roman");

    int size = 0;
    // The out parameter receives the default size; the nullptr call below shows the pointer is
    // optional and the name comes back either way.
    EXPECT_EQ(FontStyleViewController::defaultFontNameWithOutSize(&size), "Futura-CondensedMedium");
    EXPECT_EQ(size, 36);
    EXPECT_EQ(FontStyleViewController::defaultFontNameWithOutSize(nullptr), "Futura-CondensedMedium");

    EXPECT_EQ(FontStyleViewController::nameWithFontName("CourierNewPSMT"), "Courier New");
    // The same font gets a name in the ko_KR test but an empty name here, so the lookup answers
    // from the current locale's table; a font in neither table also yields "".
    EXPECT_EQ(FontStyleViewController::nameWithFontName("NanumGothicOTF"), "");
    EXPECT_EQ(FontStyleViewController::nameWithFontName("Futura-Medium"), "");
}

TEST_F(FontTable, OnAKoreanDeviceAllFourteenAndNanumGothicAt29)
{
    NSLocale::setCurrentLocale(NSLocale("ko_KR"));
    auto rows = FontStyleViewController::supported_fonts();
    // Three rows more than the en_US table: rows 0 and 2 carry the "ko" tag, and the last row
    // matches the last en_US row.
    ASSERT_EQ(rows.size(), 14u);
    EXPECT_EQ(rows[0], (FontTableRow { "ko", "한나체", "BM-HANNAStd" }));
    EXPECT_EQ(rows[2], (FontTableRow { "ko", "나눔손글씨 펜", "NanumPenOTF" }));
    EXPECT_EQ(rows[13].font, "AmericanTypewriter-Condensed");

    int size = 0;
    EXPECT_EQ(FontStyleViewController::defaultFontNameWithOutSize(&size), "NanumGothicOTF");
    // The Korean default pairs a different font with size 29 instead of 36.
    EXPECT_EQ(size, 29);
    EXPECT_EQ(FontStyleViewController::nameWithFontName("NanumGothicOTF"), "나눔고딕");
}

TEST_F(FontTable, SizesRunFrom25To40WithDefault36)
{
    auto sizes = FontSizeViewController::supported_font_sizes();
    // Sixteen entries are exactly one per whole size from 25 to 40 inclusive (40 - 25 + 1), stored
    // as strings.
    ASSERT_EQ(sizes.size(), 16u);
    EXPECT_EQ(sizes.front(), "25");
    EXPECT_EQ(sizes.back(), "40");
    EXPECT_EQ(FontSizeViewController::defaultFontSize(), 36);
}

} // namespace
