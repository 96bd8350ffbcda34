/*
 * Implements the UTF-8 string helpers by decoding the bytes into code points, each with its UTF-16
 * width. Platform-style UTF-16 indexes and ranges are mapped back onto byte offsets, and the
 * original UTF-8 is then sliced at those offsets. Grapheme clusters, case folding and mark
 * stripping go through ICU on a UTF-16 copy, and each ICU buffer is sized first by a call with no
 * buffer. Percent escaping works byte by byte on the UTF-8 directly.
 */
#include "Platform/Foundation/NSString.h"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <vector>

namespace {

// One decoded character: where it starts in the UTF-8 bytes and how many
// UTF-16 units it takes.
struct Character {
    // Start of the character in the input; the next character's byteOffset, or the text size for
    // the last one, is where it ends.
    size_t byteOffset;
    UChar32 codePoint;
    // 1 for code points up to U+FFFF, 2 for those beyond, which UTF-16 stores as a surrogate pair.
    size_t units;
};

// Each character with its code point; a byte that is not valid UTF-8 is a
// character of its own that reads as U+FFFD.
void forEachCharacter(std::string_view text, const std::function<void(size_t start, size_t end, UChar32)>& body)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    int32_t length = int32_t(text.size());
    int32_t i = 0;
    while (i < length) {
        int32_t start = i;
        UChar32 c;
        // U8_NEXT moves i past one well-formed character or past the ill-formed bytes, setting c
        // negative in the latter case; that negative value is turned into U+FFFD here, so no
        // caller ever sees it.
        U8_NEXT(bytes, i, length, c);
        body(size_t(start), size_t(i), c < 0 ? 0xFFFD : c);
    }
}

std::vector<Character> decode(std::string_view text)
{
    std::vector<Character> characters;
    forEachCharacter(text, [&](size_t start, size_t, UChar32 c) {
        // For "a😀" this yields {0, 'a', 1} and {1, U+1F600, 2}: three UTF-16 units over five
        // bytes.
        characters.push_back({ start, c, size_t(U16_LENGTH(c)) });
    });
    return characters;
}

// The UTF-8 offset of a UTF-16 index, if the index falls on a character
// boundary (the end counts).
std::optional<size_t> byteOffsetOfUnit(const std::vector<Character>& characters, size_t textBytes, size_t index)
{
    // Walks the characters adding up units: in "a😀b" the starts are units 0, 1 and 3 at bytes 0, 1
    // and 5, so index 2 lands inside the emoji and yields nullopt once unit passes it.
    size_t unit = 0;
    for (const auto& c : characters) {
        if (unit == index)
            return c.byteOffset;
        if (unit > index)
            return std::nullopt;
        unit += c.units;
    }
    // An index equal to the total unit count maps to the byte length; anything larger is nullopt.
    return unit == index ? std::optional<size_t>(textBytes) : std::nullopt;
}

std::u16string toUTF16(const std::vector<Character>& characters)
{
    std::u16string units;
    for (const auto& c : characters) {
        // Rebuilds UTF-16 from the decoded code points, so bad bytes become U+FFFD and the unit
        // count matches NSStringLength.
        if (U16_LENGTH(c.codePoint) == 1) {
            units.push_back(char16_t(c.codePoint));
        } else {
            units.push_back(char16_t(U16_LEAD(c.codePoint)));
            units.push_back(char16_t(U16_TRAIL(c.codePoint)));
        }
    }
    return units;
}

} // namespace

size_t NSStringLength(std::string_view text)
{
    size_t units = 0;
    for (const auto& c : decode(text))
        units += c.units;
    return units;
}

std::optional<std::string> NSStringByReplacingCharactersInRange(std::string_view text, NSRange range,
    std::string_view replacement)
{
    auto characters = decode(text);
    auto from = byteOffsetOfUnit(characters, text.size(), range.location);
    auto to = byteOffsetOfUnit(characters, text.size(), NSMaxRange(range));
    // Both ends must fall on character boundaries; the length test catches location + length
    // wrapping around, where the sum comes out smaller than length.
    if (!from || !to || range.length > NSMaxRange(range))
        return std::nullopt;
    std::string result(text.substr(0, *from));
    result += replacement;
    result += text.substr(*to);
    return result;
}

std::optional<std::string> NSStringSubstringWithRange(std::string_view text, NSRange range)
{
    auto characters = decode(text);
    auto from = byteOffsetOfUnit(characters, text.size(), range.location);
    auto to = byteOffsetOfUnit(characters, text.size(), NSMaxRange(range));
    if (!from || !to || range.length > NSMaxRange(range))
        return std::nullopt;
    return std::string(text.substr(*from, *to - *from));
}

std::optional<size_t> NSStringUTF8OffsetOfIndex(std::string_view text, size_t index)
{
    return byteOffsetOfUnit(decode(text), text.size(), index);
}

size_t NSStringIndexOfUTF8Offset(std::string_view text, size_t offset)
{
    auto characters = decode(text);
    size_t unit = 0;
    for (size_t i = 0; i < characters.size(); ++i) {
        // next is the byte where character i ends.
        size_t next = i + 1 < characters.size() ? characters[i + 1].byteOffset : text.size();
        // At this character's start or inside it.
        if (next > offset)
            return unit;
        unit += characters[i].units;
    }
    // Offsets at or past the end give the full unit length.
    return unit;
}

NSRange NSStringRangeOfComposedCharacterSequenceAtIndex(std::string_view text, size_t index)
{
    // ICU break iterators index UTF-16, so the search runs on a UTF-16 copy; units is declared
    // before breaks and so outlives the iterator that points into it.
    std::u16string units = toUTF16(decode(text));
    if (index >= units.size())
        return { NSNotFound, 0 };
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UBreakIterator, decltype(&ubrk_close)> breaks(
        ubrk_open(UBRK_CHARACTER, "", reinterpret_cast<const UChar*>(units.data()), int32_t(units.size()), &status),
        &ubrk_close);
    if (U_FAILURE(status) || !breaks) {
        // Without break rules, a surrogate pair is still one character.
        size_t start = index > 0 && U16_IS_TRAIL(units[index]) && U16_IS_LEAD(units[index - 1]) ? index - 1 : index;
        return { start, size_t(U16_IS_LEAD(units[start]) && start + 1 < units.size() ? 2 : 1) };
    }
    // ubrk_following gives the first boundary after index and ubrk_preceding the one before that,
    // so for "e" + U+0301 and index 1 the result is {0, 2}.
    int32_t end = ubrk_following(breaks.get(), int32_t(index));
    int32_t start = ubrk_preceding(breaks.get(), end);
    return { size_t(start), size_t(end - start) };
}

void NSStringEnumerateCharacters(std::string_view text, const std::function<void(std::string_view character)>& body)
{
    forEachCharacter(text, [&](size_t start, size_t end, UChar32) { body(text.substr(start, end - start)); });
}

std::string NSStringByTrimmingWhitespace(std::string_view text)
{
    size_t begin = text.size();
    size_t end = 0;
    // u_isblank: U+0009 and general category Zs, the Unicode White_Space
    // characters that do not end a line.
    forEachCharacter(text, [&](size_t start, size_t stop, UChar32 c) {
        // Blank characters are skipped; begin ends at the first non-blank start and end at the
        // last non-blank stop, so an empty or all-blank text leaves begin = size > end = 0 and
        // yields "".
        if (u_isblank(c))
            return;
        begin = std::min(begin, start);
        end = stop;
    });
    return begin < end ? std::string(text.substr(begin, end - begin)) : std::string();
}

std::string NSStringUppercaseString(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (const auto& c : decode(text)) {
        // u_toupper maps one code point to one, so "ß" stays "ß"; an ill-formed byte, read as
        // U+FFFD, is written back as that character's three bytes.
        UChar32 upper = u_toupper(c.codePoint);
        char buffer[U8_MAX_LENGTH];
        int32_t length = 0;
        U8_APPEND_UNSAFE(reinterpret_cast<uint8_t*>(buffer), length, upper);
        result.append(buffer, size_t(length));
    }
    return result;
}

namespace {

std::u16string fromUTF8(std::string_view text)
{
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    // Stored text is outside input: malformed UTF-8 becomes U+FFFD rather
    // than failing the whole comparison.
    u_strFromUTF8WithSub(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), 0xFFFD, nullptr,
        &status);
    std::u16string result(static_cast<size_t>(length), u'\0');
    status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(reinterpret_cast<UChar*>(result.data()), length, &length, text.data(),
        static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status))
        return u"";
    return result;
}

std::string toUTF8(const std::u16string& text)
{
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    auto source = reinterpret_cast<const UChar*>(text.data());
    // Same two-pass sizing as fromUTF8; on failure the result is empty.
    u_strToUTF8WithSub(nullptr, 0, &length, source, static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
    std::string result(static_cast<size_t>(length), '\0');
    status = U_ZERO_ERROR;
    u_strToUTF8WithSub(result.data(), length, &length, source, static_cast<int32_t>(text.size()), 0xFFFD, nullptr,
        &status);
    return U_FAILURE(status) ? std::string() : result;
}

std::u16string normalize(const UNormalizer2* normalizer, const std::u16string& text)
{
    UErrorCode status = U_ZERO_ERROR;
    auto source = reinterpret_cast<const UChar*>(text.data());
    int32_t length = unorm2_normalize(normalizer, source, static_cast<int32_t>(text.size()), nullptr, 0, &status);
    std::u16string result(static_cast<size_t>(length), u'\0');
    status = U_ZERO_ERROR;
    unorm2_normalize(normalizer, source, static_cast<int32_t>(text.size()), reinterpret_cast<UChar*>(result.data()),
        length, &status);
    // On failure the input comes back unnormalized.
    return U_FAILURE(status) ? text : result;
}

} // namespace

std::string NSStringByFoldingWithOptions(std::string_view text, unsigned options)
{
    bool caseless = options & NSCaseInsensitiveSearch;
    bool markless = options & NSDiacriticInsensitiveSearch;
    if (!caseless && !markless)
        return std::string(text);

    bool ascii = true;
    for (unsigned char c : text) {
        if (c >= 0x80) {
            ascii = false;
            break;
        }
    }
    // ASCII has no combining marks, so only case can change here; with only the diacritic option
    // the text returns as it is.
    if (ascii) {
        std::string result(text);
        if (caseless) {
            for (char& c : result)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        return result;
    }

    std::u16string units = fromUTF8(text);
    if (caseless) {
        UErrorCode status = U_ZERO_ERROR;
        auto source = reinterpret_cast<const UChar*>(units.data());
        // Full case folding can change the length ("ß" folds to "ss"), hence the preflight; on
        // failure units is kept unfolded.
        int32_t length = u_strFoldCase(nullptr, 0, source, static_cast<int32_t>(units.size()), U_FOLD_CASE_DEFAULT,
            &status);
        std::u16string folded(static_cast<size_t>(length), u'\0');
        status = U_ZERO_ERROR;
        u_strFoldCase(reinterpret_cast<UChar*>(folded.data()), length, source, static_cast<int32_t>(units.size()),
            U_FOLD_CASE_DEFAULT, &status);
        if (U_SUCCESS(status))
            units = std::move(folded);
    }
    if (markless) {
        UErrorCode status = U_ZERO_ERROR;
        const UNormalizer2* nfd = unorm2_getNFDInstance(&status);
        const UNormalizer2* nfc = unorm2_getNFCInstance(&status);
        if (U_SUCCESS(status)) {
            // Decomposition splits "É" into "E" + U+0301 so the accent becomes a separate mark
            // that the loop can drop.
            std::u16string decomposed = normalize(nfd, units);
            std::u16string stripped;
            stripped.reserve(decomposed.size());
            int32_t i = 0;
            auto length = static_cast<int32_t>(decomposed.size());
            while (i < length) {
                int32_t start = i;
                UChar32 c;
                U16_NEXT(decomposed.data(), i, length, c);
                // Only nonspacing marks (Mn) are dropped; spacing and enclosing marks stay.
                if (u_charType(c) != U_NON_SPACING_MARK)
                    stripped.append(decomposed, static_cast<size_t>(start), static_cast<size_t>(i - start));
            }
            // Recompose so that scripts whose syllables decompose into
            // letters (Hangul) still compare whole syllables.
            units = normalize(nfc, stripped);
        }
    }
    return toUTF8(units);
}


namespace {

std::string percentEncoded(std::string_view text, std::string_view keep)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')
            || keep.find(char(c)) != std::string_view::npos) {
            out += char(c);
        } else {
            // Each other byte becomes %XX in uppercase hex: a space gives "%20" and "é" (bytes C3
            // A9) gives "%C3%A9".
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

} // namespace

// '%' is kept, so an existing escape such as "%20" passes through unchanged, and a bare '%' is not
// escaped either.
std::string NSStringByAddingPercentEscapes(std::string_view text) { return percentEncoded(text, "!#$&'()*+,-./:;=?@[]_~%"); }

// Here reserved punctuation is escaped too: "a=b&c" becomes "a%3Db%26c".
std::string NSStringByAddingPercentEncodingForQueryValue(std::string_view text) { return percentEncoded(text, "-._~"); }
