#pragma once

#include "Platform/Foundation/NSRange.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// Text is UTF-8 std::string; where the platform counts characters (lengths,
// ranges) it counts UTF-16 code units, so an emoji outside the basic plane
// counts 2. A byte that is not valid UTF-8 counts as one unit (it reads as
// U+FFFD).

// The length in UTF-16 code units.
size_t NSStringLength(std::string_view text);

// The text with the UTF-16 range replaced; nullopt when the range reaches
// past the end or cuts a character in two.
std::optional<std::string> NSStringByReplacingCharactersInRange(std::string_view text, NSRange range,
    std::string_view replacement);

// The user-perceived character (a base with its combining marks, an emoji
// sequence, a Hangul syllable of jamo) that holds the unit at `index`;
// {NSNotFound, 0} when the index is past the end.
NSRange NSStringRangeOfComposedCharacterSequenceAtIndex(std::string_view text, size_t index);

// The text in the UTF-16 range; nullopt when the range reaches past the end or
// cuts a character in two.
std::optional<std::string> NSStringSubstringWithRange(std::string_view text, NSRange range);

// Between UTF-16 indexes and UTF-8 byte offsets of the same text: the byte
// offset of a unit index (nullopt past the end or inside a character), and
// the unit index of the character a byte offset falls in (the length past
// the end).
std::optional<size_t> NSStringUTF8OffsetOfIndex(std::string_view text, size_t index);
size_t NSStringIndexOfUTF8Offset(std::string_view text, size_t offset);

// Calls `body` with the UTF-8 bytes of each character (code point) in turn.
void NSStringEnumerateCharacters(std::string_view text, const std::function<void(std::string_view character)>& body);

// The text without the white space at either end, as trimming by the
// platform's whitespace character set does: tab and every space separator
// (space, no-break space, ideographic space, the typographic spaces). Line
// ends are not white space here and stay.
std::string NSStringByTrimmingWhitespace(std::string_view text);

// Simple (one-to-one) Unicode upper-casing of each character.
std::string NSStringUppercaseString(std::string_view text);

// Options of NSStringByFoldingWithOptions, with the platform's values.
enum NSStringCompareOptions : unsigned {
    NSCaseInsensitiveSearch = 1,
    NSDiacriticInsensitiveSearch = 128,
};

// The text case-folded and/or stripped of combining marks, for comparing
// texts as equal whatever their case or accents: "Crème BRÛLÉE" folds to
// "creme brulee" under both options.
std::string NSStringByFoldingWithOptions(std::string_view text, unsigned options);

// The text made fit for a URL, as escaping with the UTF-8 encoding does:
// every byte but letters, digits and the URL's own punctuation
// (!#$&'()*+,-./:;=?@[]_~%) becomes %XX, so spaces, quotes and text beyond
// ASCII are escaped while the address keeps its shape.
std::string NSStringByAddingPercentEscapes(std::string_view text);
// The same with only letters, digits and "-._~" left as they are: the form
// a query value or an OAuth parameter takes.
std::string NSStringByAddingPercentEncodingForQueryValue(std::string_view text);
