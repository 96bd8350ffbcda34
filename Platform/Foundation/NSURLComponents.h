#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A URL taken apart: scheme://host/path?query#fragment. The query and the
// fragment are kept as they came (percent-encoded); queryItems decodes them.
class NSURLComponents {
public:
    // nullopt when the text has no scheme ("letters:" at its start) or holds
    // spaces or control characters.
    static std::optional<NSURLComponents> componentsWithString(std::string_view url);

    const std::string& scheme() const { return _scheme; }
    const std::string& host() const { return _host; }
    const std::string& path() const { return _path; }
    const std::optional<std::string>& percentEncodedFragment() const { return _fragment; }

    // "a=1&b=x%20y&c" → (a, 1), (b, "x y"), (c, nullopt); '+' stays '+'.
    // Items whose escapes are broken are left out.
    using QueryItem = std::pair<std::string, std::optional<std::string>>;
    static std::vector<QueryItem> queryItems(std::string_view encoded);
    std::vector<QueryItem> queryItems() const { return _query ? queryItems(*_query) : std::vector<QueryItem> {}; }
    // The first item of that name that has a value.
    static std::optional<std::string> valueForItem(const std::vector<QueryItem>& items, std::string_view name);

    static std::optional<std::string> stringByRemovingPercentEncoding(std::string_view text);

private:
    std::string _scheme, _host, _path;
    std::optional<std::string> _query, _fragment;
};
