#include "Platform/MessageUI/MFMimeMessage.h"

#include "Platform/Foundation/NSDateFormatter.h"
#include "Platform/Foundation/NSLocale.h"
#include "Platform/Foundation/NSTimeZone.h"

#include <cstdio>

namespace {

constexpr const char* kCRLF = "\r\n";
// Lines are folded near this width (the recommended limit); the hard limit
// of 998 is then never reached by anything the caller can give.
constexpr size_t kFoldWidth = 78;
// Bytes of UTF-8 per encoded word: 52 base64 characters, so a word and its
// "=?UTF-8?B?" ... "?=" frame fit a folded line after "Subject: ".
constexpr size_t kEncodedWordBytes = 39;
// Longer ASCII display names and words are written as encoded words, which
// can be folded anywhere.
constexpr size_t kLongestPlainToken = 60;
constexpr size_t kLongestAddress = 254;

bool isControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

bool isPlainPrintableASCII(std::string_view text)
{
    for (unsigned char c : text)
        if (c < 0x20 || c >= 0x7F)
            return false;
    return true;
}

bool hasControl(std::string_view text)
{
    for (unsigned char c : text)
        if (isControl(c))
            return true;
    return false;
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// RFC 5322 atext: letters, digits and these marks.
bool isAtext(unsigned char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return std::string_view("!#$%&'*+-/=?^_`{|}~").find(char(c)) != std::string_view::npos;
}

bool isDotAtom(std::string_view text)
{
    if (text.empty() || text.front() == '.' || text.back() == '.')
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = text[i];
        if (c == '.') {
            if (text[i + 1] == '.')
                return false;
        } else if (!isAtext(c)) {
            return false;
        }
    }
    return true;
}

// Where a UTF-8 text may be cut without splitting a character: not before a
// continuation byte.
size_t characterBoundaryAtOrBefore(std::string_view text, size_t index)
{
    size_t cut = index;
    while (cut > 0 && cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    // A run of continuation bytes longer than a character is not UTF-8; cut
    // it where asked rather than never.
    return cut == 0 ? index : cut;
}

std::vector<std::string> encodedWords(std::string_view text)
{
    std::vector<std::string> words;
    while (!text.empty()) {
        size_t take = text.size() <= kEncodedWordBytes ? text.size() : characterBoundaryAtOrBefore(text, kEncodedWordBytes);
        NSData chunk(text.begin(), text.begin() + take);
        words.push_back("=?UTF-8?B?" + MFMimeMessage::base64(chunk, 0) + "?=");
        text.remove_prefix(take);
    }
    return words;
}

// Tokens joined by single spaces, folded before a space where a line would
// grow past the fold width. Unfolding (removing the CRLFs) gives back
// "Name: " followed by the tokens joined by spaces.
std::string foldedHeader(std::string_view name, const std::vector<std::string>& tokens)
{
    std::string out(name);
    out += ':';
    size_t lineStart = 0;
    bool lineHasToken = false;
    for (const auto& token : tokens) {
        if (lineHasToken && out.size() - lineStart + 1 + token.size() > kFoldWidth) {
            out += kCRLF;
            lineStart = out.size();
        }
        out += ' ';
        out += token;
        lineHasToken = true;
    }
    return out;
}

// The words of a plain text split at single spaces; longer runs of spaces
// stay with the word that follows (or the last word), so joining the tokens
// with single spaces gives the text back.
std::vector<std::string> spaceSeparatedTokens(std::string_view text)
{
    std::vector<std::string> tokens;
    std::string pending;
    size_t start = 0;
    while (true) {
        size_t space = text.find(' ', start);
        std::string_view piece = text.substr(start, space == std::string_view::npos ? std::string_view::npos : space - start);
        if (piece.empty() && space != std::string_view::npos) {
            pending += ' ';
        } else {
            tokens.push_back(pending + std::string(piece));
            pending.clear();
        }
        if (space == std::string_view::npos)
            break;
        start = space + 1;
    }
    if (!pending.empty()) {
        if (tokens.empty())
            tokens.push_back(pending.substr(1));
        else
            tokens.back() += pending;
    }
    return tokens;
}

std::string quotedString(std::string_view text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string percentEncoded(std::string_view text)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if ((isAtext(c) || c == '.') && c != '*' && c != '\'' && c != '%' && c != '=' && c != '?' && c != '/') {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// The file-name parameter of Content-Disposition. Plain printable ASCII
// names are quoted; anything else (non-ASCII, control characters, very long
// names) is percent-encoded as RFC 2231 UTF-8, split into numbered sections
// that never cut an escape.
std::vector<std::string> fileNameParameter(std::string_view fileName)
{
    if (isPlainPrintableASCII(fileName) && fileName.size() <= kLongestPlainToken)
        return { "filename=" + quotedString(fileName) };
    std::string encoded = percentEncoded(fileName);
    std::vector<std::string> sections;
    size_t start = 0;
    while (start < encoded.size() || sections.empty()) {
        size_t take = std::min(kLongestPlainToken, encoded.size() - start);
        if (start + take < encoded.size()) {
            // Step back off a "%XY" escape cut in two.
            if (take >= 1 && encoded[start + take - 1] == '%')
                take -= 1;
            else if (take >= 2 && encoded[start + take - 2] == '%')
                take -= 2;
        }
        std::string value = encoded.substr(start, take);
        if (sections.empty())
            value = "UTF-8''" + value;
        sections.push_back("filename*" + std::to_string(sections.size()) + "*=" + value);
        start += take;
    }
    if (sections.size() == 1)
        return { "filename*=" + sections[0].substr(sections[0].find('=') + 1) };
    return sections;
}

// "type/subtype" of RFC 2045 tokens, optionally followed by parameters;
// nothing in it may break the header line.
bool isValidContentType(std::string_view type)
{
    if (hasControl(type) || !isPlainPrintableASCII(type))
        return false;
    std::string_view essence = trimmed(type.substr(0, type.find(';')));
    auto isToken = [](std::string_view text) {
        if (text.empty())
            return false;
        for (unsigned char c : text)
            if (c <= ' ' || std::string_view("()<>@,;:\\\"/[]?=").find(char(c)) != std::string_view::npos)
                return false;
        return true;
    };
    size_t slash = essence.find('/');
    return slash != std::string_view::npos && isToken(essence.substr(0, slash)) && isToken(essence.substr(slash + 1));
}

// A mailbox as header tokens: the name quoted, or encoded when it is not
// short plain ASCII, then the address in angle brackets.
std::vector<std::string> mailboxTokens(const MFMimeMessage::Mailbox& mailbox)
{
    if (mailbox.name.empty())
        return { mailbox.address };
    std::vector<std::string> tokens;
    if (isPlainPrintableASCII(mailbox.name) && mailbox.name.size() <= kLongestPlainToken)
        tokens.push_back(quotedString(mailbox.name));
    else
        tokens = encodedWords(mailbox.name);
    tokens.push_back("<" + mailbox.address + ">");
    return tokens;
}

// Each line break, whether CRLF, CR or LF, replaced.
std::string replacingLineBreaks(std::string_view text, std::string_view replacement)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            out += replacement;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The mailboxes of an address header, or nullopt naming the first bad one.
std::optional<std::vector<std::string>> addressTokens(const std::vector<std::string>& recipients, std::string* problem)
{
    std::vector<std::string> tokens;
    for (const auto& recipient : recipients) {
        auto mailbox = MFMimeMessage::parseMailbox(recipient);
        if (!mailbox) {
            if (problem)
                *problem = hasControl(recipient) ? "A recipient holds a line break or a control character"
                                                 : "\"" + recipient + "\" is not a mail address";
            return std::nullopt;
        }
        if (!tokens.empty())
            tokens.back() += ',';
        auto written = mailboxTokens(*mailbox);
        tokens.insert(tokens.end(), written.begin(), written.end());
    }
    return tokens;
}

} // namespace

std::string MFMimeMessage::base64(const NSData& data, size_t lineLength)
{
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string plain;
    plain.reserve((data.size() + 2) / 3 * 4);
    for (size_t i = 0; i < data.size(); i += 3) {
        unsigned n = unsigned(data[i]) << 16;
        if (i + 1 < data.size())
            n |= unsigned(data[i + 1]) << 8;
        if (i + 2 < data.size())
            n |= unsigned(data[i + 2]);
        plain += alphabet[(n >> 18) & 63];
        plain += alphabet[(n >> 12) & 63];
        plain += i + 1 < data.size() ? alphabet[(n >> 6) & 63] : '=';
        plain += i + 2 < data.size() ? alphabet[n & 63] : '=';
    }
    if (lineLength == 0)
        return plain;
    std::string lines;
    for (size_t i = 0; i < plain.size(); i += lineLength) {
        if (i)
            lines += kCRLF;
        lines.append(plain, i, lineLength);
    }
    return lines;
}

std::string MFMimeMessage::canonicalLineBreaks(std::string_view text) { return replacingLineBreaks(text, kCRLF); }

std::string MFMimeMessage::singleLine(std::string_view text) { return replacingLineBreaks(text, " "); }

std::string MFMimeMessage::quotedPrintable(std::string_view text)
{
    static const char* hex = "0123456789ABCDEF";
    // Encoded lines hold at most 76 characters, the soft break's '=' included.
    constexpr size_t kWidth = 76;
    std::string out;
    size_t start = 0;
    while (true) {
        size_t end = text.find(kCRLF, start);
        std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        size_t lineLength = 0;
        for (size_t i = 0; i < line.size(); ++i) {
            unsigned char c = line[i];
            bool last = i + 1 == line.size();
            std::string piece;
            // Spaces and tabs stay as they are except at the end of a line,
            // where mail transport may strip them.
            if ((c == ' ' || c == '\t') ? !last : (c >= 33 && c <= 126 && c != '=')) {
                piece = char(c);
            } else {
                piece = { '=', hex[c >> 4], hex[c & 15] };
            }
            // Room is left for the soft break unless this is the line's last piece.
            size_t limit = last ? kWidth : kWidth - 1;
            if (lineLength + piece.size() > limit) {
                out += "=\r\n";
                lineLength = 0;
            }
            out += piece;
            lineLength += piece.size();
        }
        if (end == std::string_view::npos)
            break;
        out += kCRLF;
        start = end + 2;
    }
    return out;
}

std::string MFMimeMessage::textHeader(std::string_view name, std::string_view value)
{
    std::string text = singleLine(value);
    auto tokens = spaceSeparatedTokens(text);
    bool encode = !isPlainPrintableASCII(text) || text.find("=?") != std::string::npos;
    for (const auto& token : tokens)
        encode = encode || token.size() > kLongestPlainToken;
    return foldedHeader(name, encode ? encodedWords(text) : tokens);
}

bool MFMimeMessage::isValidAddress(std::string_view address)
{
    if (address.empty() || address.size() > kLongestAddress || address.front() == '-')
        return false;
    size_t at = address.find('@');
    if (at == std::string_view::npos || address.find('@', at + 1) != std::string_view::npos)
        return false;
    return isDotAtom(address.substr(0, at)) && isDotAtom(address.substr(at + 1));
}

std::optional<MFMimeMessage::Mailbox> MFMimeMessage::parseMailbox(std::string_view recipient)
{
    if (hasControl(recipient))
        return std::nullopt;
    std::string_view text = trimmed(recipient);
    size_t open = text.rfind('<');
    if (open == std::string_view::npos || text.empty() || text.back() != '>')
        return isValidAddress(text) ? std::optional(Mailbox { "", std::string(text) }) : std::nullopt;
    std::string_view address = text.substr(open + 1, text.size() - open - 2);
    if (!isValidAddress(address))
        return std::nullopt;
    std::string name(trimmed(text.substr(0, open)));
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
        std::string unquoted;
        for (size_t i = 1; i + 1 < name.size(); ++i) {
            if (name[i] == '\\' && i + 2 < name.size())
                ++i;
            unquoted += name[i];
        }
        name = unquoted;
    }
    return Mailbox { name, std::string(address) };
}

std::string MFMimeMessage::dateValue(NSDate date)
{
    NSDateFormatter formatter;
    formatter.setLocale(NSLocale("en_US_POSIX"));
    formatter.setDateFormat("EEE, dd MMM yyyy HH:mm:ss");
    int offset = formatter.timeZone().secondsFromGMTForDate(date);
    char zone[16];
    int minutes = (offset < 0 ? -offset : offset) / 60;
    std::snprintf(zone, sizeof zone, "%c%02d%02d", offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
    return formatter.stringFromDate(date) + " " + zone;
}

std::optional<std::string> MFMimeMessage::serialize(const std::string& boundary, std::string* problem) const
{
    auto to = addressTokens(toRecipients, problem);
    auto cc = addressTokens(ccRecipients, problem);
    std::optional<std::vector<std::string>> sender;
    if (from && !trimmed(*from).empty()) {
        sender = addressTokens({ *from }, problem);
        if (!sender)
            return std::nullopt;
    }
    if (!to || !cc)
        return std::nullopt;
    for (const auto& attachment : attachments) {
        if (!isValidContentType(attachment.mimeType)) {
            if (problem)
                *problem = "The attachment \"" + attachment.fileName + "\" has no valid content type";
            return std::nullopt;
        }
    }

    std::string out;
    auto line = [&out](std::string_view text) {
        out += text;
        out += kCRLF;
    };
    line("Date: " + dateValue(date));
    line(sender ? foldedHeader("From", *sender) : "From:");
    if (!to->empty())
        line(foldedHeader("To", *to));
    if (!cc->empty())
        line(foldedHeader("Cc", *cc));
    if (subject)
        line(textHeader("Subject", *subject));
    line("MIME-Version: 1.0");
    line("Content-Type: multipart/mixed; boundary=\"" + boundary + "\"");
    line("");
    line("--" + boundary);
    line(std::string("Content-Type: text/") + (isHTML ? "html" : "plain") + "; charset=UTF-8");
    line("Content-Transfer-Encoding: quoted-printable");
    line("");
    // The CRLF before each delimiter belongs to the delimiter, not the part.
    line(quotedPrintable(canonicalLineBreaks(body)));
    for (const auto& attachment : attachments) {
        line("--" + boundary);
        line("Content-Type: " + attachment.mimeType);
        std::vector<std::string> disposition = fileNameParameter(attachment.fileName);
        disposition.insert(disposition.begin(), "attachment");
        for (size_t i = 0; i + 1 < disposition.size(); ++i)
            disposition[i] += ';';
        line(foldedHeader("Content-Disposition", disposition));
        line("Content-Transfer-Encoding: base64");
        line("");
        line(base64(attachment.data));
    }
    line("--" + boundary + "--");
    return out;
}
