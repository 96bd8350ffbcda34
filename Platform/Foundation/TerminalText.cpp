/*
 * Turns untrusted bytes into printable text one UTF-8 sequence at a time. decode checks each
 * sequence, isHidden picks the code points to escape and escape spells them. A byte that fails to
 * decode is written as one \xNN, and the walk goes on from the next byte.
 */
#include "Platform/Foundation/TerminalText.h"

#include <cstdint>
#include <cstdio>
#include <optional>

namespace {

// The code point of the UTF-8 sequence at `text[i]` and its length; nullopt
// for a byte that does not start a well-formed, shortest-form sequence.
std::optional<std::pair<char32_t, size_t>> decode(std::string_view text, size_t i)
{
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char lead = byte(i);
    // The lead byte fixes the length: 0xxxxxxx gives 1, 110xxxxx 2, 1110xxxx 3 and 11110xxx 4; a
    // continuation byte or 0xF8 and above gives 0.
    size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + length > text.size())
        return std::nullopt;
    // For C3 A9, the length is 2, so the mask is 0x1F and c starts at 3; the loop then makes (3 <<
    // 6) | 0x29 = 0xE9.
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return std::nullopt;
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    static constexpr char32_t kSmallest[] = { 0, 0, 0x80, 0x800, 0x10000 };
    // Refuses overlong forms (C0 80 decodes to 0, which is below 0x80), values past U+10FFFF, and
    // surrogates.
    if (c < kSmallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return std::nullopt;
    return std::pair { c, length };
}

bool isHidden(char32_t c)
{
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) // C0, DEL, C1
        || c == 0x200E || c == 0x200F || (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

std::string escape(char32_t c)
{
    switch (c) {
    case '\n':
        return "\\n";
    case '\r':
        return "\\r";
    case '\t':
        return "\\t";
    case 0x1B:
        return "\\e";
    }
    char out[16];
    std::snprintf(out, sizeof out, c < 0x100 ? "\\x%02x" : "\\u%04x", unsigned(c));
    return out;
}

} // namespace

std::string printableText(std::string_view text, size_t maxBytes)
{
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        std::string piece;
        size_t length = 1;
        if (auto decoded = decode(text, i)) {
            length = decoded->second;
            if (decoded->first == '\\')
                piece = "\\\\";
            else if (isHidden(decoded->first))
                piece = escape(decoded->first);
            else
                piece = std::string(text.substr(i, length));
        } else {
            char byte[8];
            std::snprintf(byte, sizeof byte, "\\x%02x", unsigned(static_cast<unsigned char>(text[i])));
            piece = byte;
        }
        // A piece goes in whole or not at all, so a cut never splits an escape. With maxBytes 4,
        // ESC[2J gives \e[2 and then the note "1 more bytes".
        if (out.size() + piece.size() > maxBytes)
            break;
        out += piece;
        i += length;
    }
    if (i < text.size())
        out += "... (" + std::to_string(text.size() - i) + " more bytes)";
    return out;
}
