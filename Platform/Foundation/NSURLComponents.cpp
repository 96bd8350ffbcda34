/*
 * Splits URL text into scheme, host, path, query and fragment, and decodes percent escapes and
 * query items. componentsWithString removes pieces from the end of the text: the fragment first,
 * then the query, then the `//host` authority, and whatever is left is the path. queryItems splits
 * the stored query on '&' and decodes each name and value with stringByRemovingPercentEncoding,
 * and valueForItem searches that decoded list.
 */
#include "Platform/Foundation/NSURLComponents.h"

#include <cctype>

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::optional<NSURLComponents> NSURLComponents::componentsWithString(std::string_view url)
{
    // Bytes at or above 0x80 pass this check, so non-ASCII text is accepted as it stands.
    for (unsigned char c : url)
        if (c <= ' ' || c == 0x7F)
            return std::nullopt;
    size_t colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(url[0])))
        return std::nullopt;
    for (size_t i = 0; i < colon; ++i) {
        unsigned char c = static_cast<unsigned char>(url[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.')
            return std::nullopt;
    }
    NSURLComponents parts;
    parts._scheme = std::string(url.substr(0, colon));
    std::string_view rest = url.substr(colon + 1);
    // The '#' is taken before the '?', so a '?' inside the fragment stays there: "a:x#y?z" gives
    // fragment "y?z" and no query.
    if (size_t hash = rest.find('#'); hash != std::string_view::npos) {
        parts._fragment = std::string(rest.substr(hash + 1));
        rest = rest.substr(0, hash);
    }
    if (size_t question = rest.find('?'); question != std::string_view::npos) {
        parts._query = std::string(rest.substr(question + 1));
        rest = rest.substr(0, question);
    }
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        size_t slash = rest.find('/');
        parts._host = std::string(rest.substr(0, slash));
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    }
    parts._path = std::string(rest);
    return parts;
}

std::optional<std::string> NSURLComponents::stringByRemovingPercentEncoding(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // An escape needs two characters after the '%', so a text ending in "%4" fails as a whole.
        if (i + 2 >= text.size())
            return std::nullopt;
        int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        // "%41" gives 4*16+1 = 65; any byte can come out, NUL included.
        out += char(hi * 16 + lo);
        i += 2;
    }
    return out;
}

std::vector<NSURLComponents::QueryItem> NSURLComponents::queryItems(std::string_view encoded)
{
    std::vector<QueryItem> items;
    while (!encoded.empty()) {
        size_t amp = encoded.find('&');
        std::string_view item = encoded.substr(0, amp);
        // A trailing '&' or "&&" leaves empty items, which are skipped.
        encoded = amp == std::string_view::npos ? std::string_view() : encoded.substr(amp + 1);
        if (item.empty())
            continue;
        size_t equals = item.find('=');
        // The name ends at the first '=' and later ones belong to the value: "a=b=c" gives (a,
        // "b=c").
        auto name = stringByRemovingPercentEncoding(item.substr(0, equals));
        if (!name)
            continue;
        if (equals == std::string_view::npos) {
            items.emplace_back(*name, std::nullopt);
            continue;
        }
        auto value = stringByRemovingPercentEncoding(item.substr(equals + 1));
        if (value)
            items.emplace_back(*name, *value);
    }
    return items;
}

std::optional<std::string> NSURLComponents::valueForItem(const std::vector<QueryItem>& items, std::string_view name)
{
    // Items without a value are passed over, so "a&a=1" gives "1".
    for (const auto& [n, v] : items)
        if (n == name && v)
            return v;
    return std::nullopt;
}
