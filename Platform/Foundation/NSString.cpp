#include "Platform/Foundation/NSString.h"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// One decoded character: where it starts in the UTF-8 bytes and how many
// UTF-16 units it takes.
struct Character {
    size_t byteOffset;
    UChar32 codePoint;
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
        U8_NEXT(bytes, i, length, c);
        body(size_t(start), size_t(i), c < 0 ? 0xFFFD : c);
    }
}

std::vector<Character> decode(std::string_view text)
{
    std::vector<Character> characters;
    forEachCharacter(text, [&](size_t start, size_t, UChar32 c) {
        characters.push_back({ start, c, size_t(U16_LENGTH(c)) });
    });
    return characters;
}

// The UTF-8 offset of a UTF-16 index, if the index falls on a character
// boundary (the end counts).
std::optional<size_t> byteOffsetOfUnit(const std::vector<Character>& characters, size_t textBytes, size_t index)
{
    size_t unit = 0;
    for (const auto& c : characters) {
        if (unit == index)
            return c.byteOffset;
        if (unit > index)
            return std::nullopt;
        unit += c.units;
    }
    return unit == index ? std::optional<size_t>(textBytes) : std::nullopt;
}

std::u16string toUTF16(const std::vector<Character>& characters)
{
    std::u16string units;
    for (const auto& c : characters) {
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
    if (!from || !to || range.length > NSMaxRange(range))
        return std::nullopt;
    std::string result(text.substr(0, *from));
    result += replacement;
    result += text.substr(*to);
    return result;
}

NSRange NSStringRangeOfComposedCharacterSequenceAtIndex(std::string_view text, size_t index)
{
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
        UChar32 upper = u_toupper(c.codePoint);
        char buffer[U8_MAX_LENGTH];
        int32_t length = 0;
        U8_APPEND_UNSAFE(reinterpret_cast<uint8_t*>(buffer), length, upper);
        result.append(buffer, size_t(length));
    }
    return result;
}
