/*
 * parseEntity splits raw text into an Entity's ordered headers and body. parts() reads the
 * boundary parameter from an Entity and parses each piece between delimiters again with
 * parseEntity, and decodedBody undoes a part's transfer encoding. decodeWords works on header
 * values from header(), and checkLines runs on raw text before any parsing. Header lookups ignore
 * case, and header() throws when a name appears twice, so each lookup also checks it occurs at
 * most once.
 */
#pragma once

// Reads a written mail back the way a receiving mail program would, written
// from the RFCs independently of the writer: unfolds headers, decodes RFC
// 2047 words and RFC 2231 parameters, splits multipart bodies at their
// delimiters and decodes quoted-printable and base64 parts. Anything it
// cannot read throws, so a malformed message fails the test that reads it.

#include "Platform/Foundation/NSData.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace mime {

// Accepts upper- and lower-case digits; anything else throws, so a malformed escape fails the
// test.
inline int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    throw std::runtime_error(std::string("not a hexadecimal digit: ") + c);
}

// Collects six bits per character and emits a byte whenever eight are ready. For "QQ==", Q is 16,
// so after two characters the 12 bits give (16 << 6 | 16) >> 4 = 65, leaving 4 bits, and the two
// '=' are counted.
inline NSData decodeBase64(const std::string& text)
{
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    NSData out;
    unsigned buffer = 0;
    int bits = 0;
    size_t padding = 0;
    for (char c : text) {
        // Line breaks are skipped so a body wrapped over several lines decodes as one stream.
        if (c == '\r' || c == '\n')
            continue;
        if (c == '=') {
            ++padding;
            continue;
        }
        // Any character after an '=' throws, so padding can only close the data.
        if (padding)
            throw std::runtime_error("base64 data after padding");
        size_t value = alphabet.find(c);
        if (value == std::string::npos)
            throw std::runtime_error(std::string("not base64: ") + c);
        buffer = (buffer << 6) | unsigned(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(std::uint8_t((buffer >> bits) & 0xFF));
        }
    }
    // Six or more leftover bits mean one lone character, which cannot form a byte; more than two
    // '=' also throws.
    if (bits >= 6 || padding > 2)
        throw std::runtime_error("truncated base64");
    return out;
}

// Every character but '=' is copied unchanged, CR and LF included, so hard line breaks come back
// as CRLF.
inline std::string decodeQuotedPrintable(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '=') {
            out += text[i];
            continue;
        }
        // A soft line break is dropped entirely.
        if (text.compare(i, 3, "=\r\n") == 0) {
            i += 2;
            continue;
        }
        // An escape needs two characters after '='; "=A" at the very end throws.
        if (i + 2 >= text.size())
            throw std::runtime_error("cut quoted-printable escape");
        out += char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
        i += 2;
    }
    return out;
}

// Encoded words (B and Q) in an unstructured value; white space between two
// adjacent encoded words is dropped.
inline std::string decodeWords(const std::string& value)
{
    std::string out;
    size_t i = 0;
    bool lastWasWord = false;
    std::string pendingSpace;
    // White space is held in pendingSpace until the next token shows whether it sits between two
    // encoded words. For "=?UTF-8?Q?a?= =?UTF-8?Q?b?=" the space is dropped and the result is
    // "ab", while "x =?UTF-8?Q?a?=" keeps it as "x a".
    while (i < value.size()) {
        if (value.compare(i, 2, "=?") == 0) {
            size_t charsetEnd = value.find('?', i + 2);
            size_t encodingEnd = charsetEnd == std::string::npos ? charsetEnd : value.find('?', charsetEnd + 1);
            size_t end = encodingEnd == std::string::npos ? encodingEnd : value.find("?=", encodingEnd + 1);
            // Without a full charset, encoding and "?=" terminator the "=?" is read as ordinary
            // text.
            if (end != std::string::npos) {
                std::string charset = value.substr(i + 2, charsetEnd - i - 2);
                char encoding = char(std::toupper(value[charsetEnd + 1]));
                std::string payload = value.substr(encodingEnd + 1, end - encodingEnd - 1);
                if (charset != "UTF-8" && charset != "utf-8")
                    throw std::runtime_error("unexpected charset " + charset);
                std::string decoded;
                if (encoding == 'B') {
                    decoded = NSStringFromData(decodeBase64(payload));
                } else if (encoding == 'Q') {
                    // In Q words '_' stands for a space and must become one before the escapes are
                    // decoded.
                    std::replace(payload.begin(), payload.end(), '_', ' ');
                    decoded = decodeQuotedPrintable(payload);
                } else {
                    throw std::runtime_error("unknown word encoding");
                }
                if (!lastWasWord)
                    out += pendingSpace;
                pendingSpace.clear();
                out += decoded;
                lastWasWord = true;
                i = end + 2;
                continue;
            }
        }
        if (value[i] == ' ' || value[i] == '\t') {
            pendingSpace += value[i++];
            continue;
        }
        out += pendingSpace;
        pendingSpace.clear();
        out += value[i++];
        lastWasWord = false;
    }
    // White space at the very end is kept.
    return out + pendingSpace;
}

struct Entity {
    // In order; names as written, values unfolded with the one space after
    // the colon removed.
    std::vector<std::pair<std::string, std::string>> headers;
    // Everything after the blank line, still transfer-encoded.
    std::string body;

    // Names compare ASCII case-insensitively; values come back in header order.
    std::vector<std::string> all(const std::string& name) const
    {
        std::vector<std::string> found;
        for (const auto& [key, value] : headers) {
            if (key.size() == name.size()
                && std::equal(key.begin(), key.end(), name.begin(),
                    [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
                found.push_back(value);
        }
        return found;
    }
    // Empty when the header is absent; a repeated header throws instead of choosing one.
    std::optional<std::string> header(const std::string& name) const
    {
        auto found = all(name);
        if (found.size() > 1)
            throw std::runtime_error("header " + name + " given more than once");
        return found.empty() ? std::nullopt : std::optional(found[0]);
    }
    // The value before its first ';'.
    std::string essence(const std::string& name) const
    {
        // An absent header gives an empty string, and a value with no ';' is returned whole.
        auto value = header(name).value_or("");
        return value.substr(0, value.find(';'));
    }
    // A parameter of a structured header, quoted or RFC 2231 (with sections).
    std::optional<std::string> parameter(const std::string& name, const std::string& attribute) const
    {
        auto value = header(name);
        if (!value)
            return std::nullopt;
        std::map<int, std::string> sections;
        std::optional<std::string> plain;
        // Walks the ';'-separated list; a trailing ';' with nothing after it ends the walk.
        size_t at = value->find(';');
        while (at != std::string::npos) {
            size_t start = value->find_first_not_of(" \t", at + 1);
            if (start == std::string::npos)
                break;
            size_t equals = value->find('=', start);
            if (equals == std::string::npos)
                throw std::runtime_error("parameter without a value");
            std::string key = value->substr(start, equals - start);
            std::string text;
            size_t next;
            // A quoted value runs to the next unescaped '"'; a backslash makes the following
            // character literal.
            if ((*value)[equals + 1] == '"') {
                size_t i = equals + 2;
                for (; i < value->size() && (*value)[i] != '"'; ++i) {
                    if ((*value)[i] == '\\')
                        ++i;
                    text += (*value)[i];
                }
                if (i >= value->size())
                    throw std::runtime_error("unterminated quoted parameter");
                next = value->find(';', i);
            } else {
                next = value->find(';', equals);
                text = value->substr(equals + 1, next == std::string::npos ? std::string::npos : next - equals - 1);
                // Unquoted values lose trailing spaces and tabs.
                while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
                    text.pop_back();
            }
            auto percentDecoded = [](const std::string& s) {
                std::string out;
                for (size_t i = 0; i < s.size(); ++i) {
                    if (s[i] == '%') {
                        out += char(hexValue(s.at(i + 1)) * 16 + hexValue(s.at(i + 2)));
                        i += 2;
                    } else {
                        out += s[i];
                    }
                }
                return out;
            };
            // Three forms are read: attribute=value, attribute*=charset''percent-encoded, and
            // numbered sections attribute*N or attribute*N*. Keys must match the attribute's case
            // exactly.
            if (key == attribute) {
                plain = text;
            } else if (key == attribute + "*") {
                // The value starts after the first two adjacent single quotes, which is where it
                // starts when the language part is empty.
                size_t quote = text.find("''");
                if (quote == std::string::npos)
                    throw std::runtime_error("extended parameter without charset");
                plain = percentDecoded(text.substr(quote + 2));
            } else if (key.rfind(attribute + "*", 0) == 0) {
                std::string rest = key.substr(attribute.size() + 1);
                bool encoded = !rest.empty() && rest.back() == '*';
                if (encoded)
                    rest.pop_back();
                int index = std::stoi(rest);
                // Only section 0 carries the charset prefix; every section with a trailing '*' is
                // percent-decoded.
                if (index == 0 && encoded) {
                    size_t quote = text.find("''");
                    if (quote == std::string::npos)
                        throw std::runtime_error("extended parameter without charset");
                    text = text.substr(quote + 2);
                }
                sections[index] = encoded ? percentDecoded(text) : text;
            }
            at = next;
        }
        // Sections win over a plain value and are joined in index order. A missing index, such as
        // 0 and 2 without 1, throws.
        if (!sections.empty()) {
            std::string joined;
            int expected = 0;
            for (const auto& [index, text] : sections) {
                if (index != expected++)
                    throw std::runtime_error("parameter sections out of order");
                joined += text;
            }
            return joined;
        }
        return plain;
    }
};

// Checks the line discipline of a whole message: CRLF only, no line over 998
// characters (without its CRLF).
inline void checkLines(const std::string& text, size_t longest = 998)
{
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos)
            throw std::runtime_error("text does not end with CRLF");
        std::string line = text.substr(start, end - start);
        if (line.find('\r') != std::string::npos || line.find('\n') != std::string::npos)
            throw std::runtime_error("bare CR or LF in line: " + line);
        if (line.size() > longest)
            throw std::runtime_error("line of " + std::to_string(line.size()) + " characters: " + line.substr(0, 60));
        start = end + 2;
    }
}

inline Entity parseEntity(const std::string& text)
{
    Entity entity;
    size_t end = text.find("\r\n\r\n");
    // The head keeps the CRLF of its last header line, so every header line ends in one; text with
    // no blank line is all header with an empty body.
    std::string head = end == std::string::npos ? text : text.substr(0, end + 2);
    entity.body = end == std::string::npos ? "" : text.substr(end + 4);
    size_t start = 0;
    while (start < head.size()) {
        size_t lineEnd = head.find("\r\n", start);
        std::string line = head.substr(start, lineEnd - start);
        start = lineEnd + 2;
        // A continuation line is appended with its leading white space kept, so unfolding removes
        // only the CRLF.
        if (!line.empty() && (line[0] == ' ' || line[0] == '\t')) {
            if (entity.headers.empty())
                throw std::runtime_error("continuation line before any header");
            entity.headers.back().second += line;
            continue;
        }
        size_t colon = line.find(':');
        if (colon == std::string::npos || colon == 0)
            throw std::runtime_error("not a header line: " + line);
        std::string name = line.substr(0, colon);
        // Control characters, space, DEL and non-ASCII bytes are refused in a name, whether char
        // is signed or not.
        for (char c : name)
            if (c <= ' ' || c >= 127)
                throw std::runtime_error("bad header name: " + name);
        std::string value = line.substr(colon + 1);
        // Only one space after the colon is removed; any further white space stays in the value.
        if (!value.empty() && value[0] == ' ')
            value.erase(0, 1);
        entity.headers.emplace_back(name, value);
    }
    return entity;
}

// The parts of a multipart body.
inline std::vector<Entity> parts(const Entity& entity)
{
    auto boundary = entity.parameter("Content-Type", "boundary");
    if (!boundary || boundary->empty())
        throw std::runtime_error("multipart without boundary");
    std::string delimiter = "--" + *boundary;
    // The first delimiter may open the body; later ones follow a CRLF, which
    // belongs to the delimiter.
    std::string body = "\r\n" + entity.body;
    std::vector<Entity> found;
    // Text before the first delimiter, the preamble, is skipped.
    size_t at = body.find("\r\n" + delimiter);
    if (at == std::string::npos)
        throw std::runtime_error("no opening delimiter");
    while (true) {
        size_t after = at + 2 + delimiter.size();
        // A delimiter followed by "--" closes the body, and anything after it is ignored.
        if (body.compare(after, 2, "--") == 0)
            return found;
        // Anything else after a delimiter, even trailing white space, throws.
        if (body.compare(after, 2, "\r\n") != 0)
            throw std::runtime_error("delimiter not followed by CRLF");
        size_t next = body.find("\r\n" + delimiter, after);
        if (next == std::string::npos)
            throw std::runtime_error("no closing delimiter");
        // A part is the text between the CRLF after its delimiter and the CRLF that opens the next
        // delimiter.
        found.push_back(parseEntity(body.substr(after + 2, next - after - 2)));
        at = next;
    }
}

// A part's content after its transfer encoding.
inline NSData decodedBody(const Entity& part)
{
    // With no Content-Transfer-Encoding the body is 7bit and taken as it is; the name is matched
    // case-sensitively.
    std::string encoding = part.header("Content-Transfer-Encoding").value_or("7bit");
    if (encoding == "base64")
        return decodeBase64(part.body);
    if (encoding == "quoted-printable")
        return NSDataFromString(decodeQuotedPrintable(part.body));
    // Any other encoding, such as 8bit or binary, also returns the body bytes unchanged.
    return NSDataFromString(part.body);
}

} // namespace mime
