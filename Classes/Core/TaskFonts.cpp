/*
 * Builds the offered task fonts from a fixed table and picks the default font and size. Rows are
 * filtered by device language and by whether the font loads. Each public function calls
 * supportedFonts again, so it always reflects the current locale and installed fonts. Sizes are
 * plain strings from 25 to 40.
 */
#include "Classes/Core/TaskFonts.h"

#include "Platform/Foundation/NSLocale.h"
#include "Platform/UIKit/UIFont.h"

namespace {

// The function-local static is built once, on the first call, and then shared by every later call.
const std::vector<FontTableRow>& fontTable()
{
    static const std::vector<FontTableRow> table = {
        { "ko", "한나체", "BM-HANNAStd" },
        { "ko", "나눔고딕", "NanumGothicOTF" },
        { "ko", "나눔손글씨 펜", "NanumPenOTF" },
        { "en", "AvenirNextCondensed-DemiBold", "AvenirNextCondensed-DemiBold" },
        { "en", "Baskerville", "Baskerville" },
        { "en", "Futura-CondensedMedium", "Futura-CondensedMedium" },
        { "en", "Courier New", "CourierNewPSMT" },
        { "en", "AppleSDGothicNeo", "AppleSDGothicNeo-Medium" },
        { "en", "Helvetica Neue Condensed Bold", "HelveticaNeue-CondensedBold" },
        { "en", "Helvetica Neue Light", "HelveticaNeue-Light" },
        { "en", "Chalkboard", "ChalkboardSE-Regular" },
        { "en", "Times New Roman", "TimesNewRomanPSMT" },
        { "en", "Times New Roman", "TimesNewRomanPS-ItalicMT" },
        { "en", "AmericanTypewriter-Condensed", "AmericanTypewriter-Condensed" },
    };
    return table;
}

constexpr const char* kKorean = "ko";

// Compares the std::string language code with the C string by value.
bool deviceIsKorean() { return NSLocale::currentLocale().languageCode() == kKorean; }

} // namespace

std::vector<FontTableRow> TaskFonts::supportedFonts()
{
    bool korean = deviceIsKorean();
    std::vector<FontTableRow> rows;
    for (const auto& row : fontTable()) {
        // Korean rows are dropped on other devices, while English rows are kept everywhere.
        if (row.lang == kKorean && !korean)
            continue;
        // Size 10 only probes whether the font loads; fonts that fail are left out.
        if (!UIFont::fontWithName(row.font, 10))
            continue;
        rows.push_back(row);
    }
    return rows;
}

std::string TaskFonts::nameWithFontName(const std::string& fontName)
{
    // Both Times New Roman rows share one shown name, so either PostScript name maps back to it.
    for (const auto& row : supportedFonts())
        if (row.font == fontName)
            return row.name;
    return "";
}

std::optional<std::string> TaskFonts::defaultFontNameWithOutSize(int* outSize)
{
    auto rows = supportedFonts();
    // If the preferred font is not offered, the first offered row is used at size 36.
    const FontTableRow* candidate = rows.empty() ? nullptr : &rows.front();
    int size = 36;
    bool korean = deviceIsKorean();
    const std::string preferred = korean ? "나눔고딕" : "Futura-CondensedMedium";
    for (const auto& row : rows) {
        if (row.name == preferred) {
            // Points into the local `rows`, which lives until `font` is copied out on return.
            candidate = &row;
            size = korean ? 29 : 36;
            break;
        }
    }
    // Set even when nothing is offered: the caller then gets 36 with an empty result.
    if (outSize)
        *outSize = size;
    if (!candidate)
        return std::nullopt;
    return candidate->font;
}

std::vector<std::string> TaskFonts::supportedFontSizes()
{
    std::vector<std::string> sizes;
    // 16 entries, as "25" through "40".
    for (int size = 25; size <= 40; ++size)
        sizes.push_back(std::to_string(size));
    return sizes;
}

int TaskFonts::defaultFontSize()
{
    auto sizes = supportedFontSizes();
    for (const auto& size : sizes)
        if (std::stoi(size) == 36)
            return 36;
    return std::stoi(sizes.front());
}
