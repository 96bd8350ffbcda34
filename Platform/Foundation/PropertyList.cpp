#include "Platform/Foundation/PropertyList.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace plistio {

namespace {

constexpr size_t kMaxInput = 16 * 1024 * 1024;
// libplist parses containers recursively; a list nested deeper than any real
// one would exhaust the stack, so the nesting is measured before it parses.
constexpr int kMaxNesting = 256;
// More values than any list the application reads holds.
constexpr std::uint64_t kMaxExpandedNodes = 1000000;

std::uint64_t bigEndian(const std::uint8_t* bytes, size_t width)
{
    std::uint64_t value = 0;
    for (size_t i = 0; i < width; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

// Walks the object table of a binary list from its top object without
// recursion: false when the table is inconsistent, a container refers back to
// itself, the nesting passes the limit or a string holds a NUL. libplist
// keeps a string's length beside its bytes but asserts, when it is read, that
// the two agree (a UTF-16 string keeps a NUL code unit as a NUL byte); a
// dictionary's keys are such strings too, and libplist reads keys only
// through calls that assert (plist_dict_next_item), so they cannot be
// checked once parsed.
bool binaryListIsSafe(const NSData& bytes)
{
    constexpr size_t kHeader = 8, kTrailer = 32;
    if (bytes.size() < kHeader + kTrailer)
        return false;
    const std::uint8_t* trailer = bytes.data() + bytes.size() - kTrailer;
    size_t offsetSize = trailer[6], referenceSize = trailer[7];
    std::uint64_t count = bigEndian(trailer + 8, 8), top = bigEndian(trailer + 16, 8);
    std::uint64_t tableOffset = bigEndian(trailer + 24, 8);
    size_t end = bytes.size() - kTrailer;
    if (offsetSize < 1 || offsetSize > 8 || referenceSize < 1 || referenceSize > 8 || count == 0 || top >= count
        || tableOffset < kHeader || tableOffset > end || (end - tableOffset) / offsetSize < count)
        return false;

    auto offsetOf = [&](std::uint64_t object) {
        return bigEndian(bytes.data() + tableOffset + object * offsetSize, offsetSize);
    };
    // The references a container holds: its first reference's position and
    // how many; none for any other object, which fails when it is a string
    // with a NUL.
    auto children = [&](std::uint64_t object, size_t& first, std::uint64_t& n) {
        std::uint64_t at = offsetOf(object);
        if (at < kHeader || at >= tableOffset)
            return false;
        std::uint8_t marker = bytes[at];
        std::uint8_t kind = marker >> 4;
        const bool container = kind == 0xA || kind == 0xB || kind == 0xC || kind == 0xD;
        // ASCII, UTF-16 and UTF-8 strings.
        const bool string = kind == 0x5 || kind == 0x6 || kind == 0x7;
        n = 0;
        if (!container && !string)
            return true;
        n = marker & 0xF;
        size_t position = at + 1;
        if (n == 0xF) {
            if (position >= tableOffset || (bytes[position] >> 4) != 0x1)
                return false;
            size_t width = size_t(1) << (bytes[position] & 0xF);
            if (width > 8 || tableOffset - position - 1 < width)
                return false;
            n = bigEndian(bytes.data() + position + 1, width);
            position += 1 + width;
        }
        if (string) {
            const size_t unit = kind == 0x6 ? 2 : 1;
            if ((tableOffset - position) / unit < n)
                return false;
            const std::uint8_t* text = bytes.data() + position;
            for (std::uint64_t i = 0; i < n; ++i)
                if (unit == 1 ? text[i] == 0 : text[2 * i] == 0 && text[2 * i + 1] == 0)
                    return false;
            n = 0;
            return true;
        }
        if (kind == 0xD) {
            if (n > (std::uint64_t(1) << 62))
                return false;
            n *= 2;
        }
        if ((tableOffset - position) / referenceSize < n)
            return false;
        first = position;
        return true;
    };

    // Heights and expanded sizes are remembered per object: the parser
    // copies a shared object at every reference, so a few objects that refer
    // to each other many times can stand for an enormous tree.
    enum : std::uint8_t { Unvisited, Open, Done };
    std::vector<std::uint8_t> state(count, Unvisited);
    std::vector<std::uint32_t> height(count, 0);
    std::vector<std::uint64_t> expanded(count, 0);
    struct Frame {
        std::uint64_t object;
        size_t first;
        std::uint64_t n, next;
        std::uint32_t tallestChild;
        std::uint64_t size;
    };
    std::vector<Frame> stack;
    auto enter = [&](std::uint64_t object) {
        Frame frame{object, 0, 0, 0, 0, 1};
        if (!children(object, frame.first, frame.n))
            return false;
        state[object] = Open;
        stack.push_back(frame);
        return stack.size() <= size_t(kMaxNesting);
    };
    // Folds a finished child into the frame on top of the stack.
    auto addChild = [&](std::uint64_t child) {
        Frame& parent = stack.back();
        parent.tallestChild = std::max(parent.tallestChild, height[child]);
        parent.size += expanded[child];
        return stack.size() + height[child] <= size_t(kMaxNesting) && parent.size <= kMaxExpandedNodes;
    };
    if (!enter(top))
        return false;
    while (true) {
        Frame& frame = stack.back();
        if (frame.next == frame.n) {
            std::uint64_t done = frame.object;
            state[done] = Done;
            height[done] = frame.tallestChild + 1;
            expanded[done] = frame.size;
            stack.pop_back();
            if (stack.empty())
                return true;
            if (!addChild(done))
                return false;
            continue;
        }
        std::uint64_t child = bigEndian(bytes.data() + frame.first + frame.next * referenceSize, referenceSize);
        ++frame.next;
        if (child >= count || state[child] == Open)
            return false;
        if (state[child] == Done) {
            if (!addChild(child))
                return false;
        } else if (!enter(child)) {
            return false;
        }
    }
}

// Counts how deep the elements of an XML list nest.
bool xmlNestingIsSafe(const NSData& bytes)
{
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    int depth = 0;
    for (size_t i = text.find('<'); i != std::string_view::npos; i = text.find('<', i)) {
        std::string_view rest = text.substr(i);
        auto skipPast = [&](std::string_view terminator) {
            size_t end = text.find(terminator, i);
            i = end == std::string_view::npos ? text.size() : end + terminator.size();
        };
        if (rest.substr(0, 4) == "<!--")
            skipPast("-->");
        else if (rest.substr(0, 9) == "<![CDATA[")
            skipPast("]]>");
        else if (rest.substr(0, 2) == "<?" || rest.substr(0, 2) == "<!")
            skipPast(">");
        else {
            size_t close = text.find('>', i);
            if (close == std::string_view::npos)
                return true; // unterminated: the parser refuses it
            if (rest[1] == '/')
                --depth;
            else if (text[close - 1] != '/' && ++depth > kMaxNesting)
                return false;
            i = close + 1;
        }
    }
    return true;
}

bool looksLikeXML(const NSData& bytes)
{
    size_t i = 0;
    if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        i = 3;
    while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n'))
        ++i;
    return i < bytes.size() && bytes[i] == '<';
}

// libplist keeps a string's length beside its bytes but asserts, when the
// string is read, that the two agree: a NUL inside a string (an XML list can
// spell one, a binary one can carry it) would end the process at the first
// read. Such a list is refused whole. A binary list's strings, keys
// included, are checked before parsing (binaryListIsSafe); the XML parser
// ends a key at its first NUL, so only an XML list's values are checked here.
bool stringsAreWhole(plist_t root)
{
    return visitAll(root, [](plist_t node) {
        if (!isType(node, PLIST_STRING))
            return true;
        std::uint64_t length = 0;
        const char* text = plist_get_string_ptr(node, &length);
        return text && !std::memchr(text, '\0', length);
    });
}

} // namespace

bool visitAll(plist_t root, const std::function<bool(plist_t)>& visit)
{
    std::vector<plist_t> pending { root };
    while (!pending.empty()) {
        plist_t node = pending.back();
        pending.pop_back();
        if (!visit(node))
            return false;
        if (isType(node, PLIST_ARRAY)) {
            for (std::uint32_t i = 0, n = plist_array_get_size(node); i < n; ++i)
                pending.push_back(plist_array_get_item(node, i));
        } else if (isType(node, PLIST_DICT)) {
            plist_dict_iter iter = nullptr;
            plist_dict_new_iter(node, &iter);
            while (iter) {
                // The key is not asked for: libplist would copy it.
                plist_t value = nullptr;
                plist_dict_next_item(node, iter, nullptr, &value);
                if (!value)
                    break;
                pending.push_back(value);
            }
            std::free(iter);
        }
    }
    return true;
}

Node parse(const NSData& bytes, NSError* error)
{
    if (bytes.empty() || bytes.size() > kMaxInput) {
        setError(error, NSCocoaErrorDomain, NSFileReadCorruptFileError,
            bytes.empty() ? "property list is empty" : "property list is too large");
        return nullptr;
    }
    plist_t root = nullptr;
    const char* data = reinterpret_cast<const char*>(bytes.data());
    auto length = static_cast<std::uint32_t>(bytes.size());
    bool xml = false;
    if (length >= 8 && std::memcmp(data, "bplist00", 8) == 0) {
        if (binaryListIsSafe(bytes))
            plist_from_bin(data, length, &root);
    } else if (looksLikeXML(bytes) && xmlNestingIsSafe(bytes)) {
        xml = true;
        plist_from_xml(data, length, &root);
    }
    Node node(root);
    if (node && xml && !stringsAreWhole(root))
        node.reset();
    if (!node)
        setError(error, NSCocoaErrorDomain, NSFileReadCorruptFileError, "not a property list");
    return node;
}

std::optional<NSData> serialize(plist_t root, NSPropertyListFormat format)
{
    char* out = nullptr;
    std::uint32_t length = 0;
    if (format == NSPropertyListBinaryFormat_v1_0)
        plist_to_bin(root, &out, &length);
    else
        plist_to_xml(root, &out, &length);
    if (!out)
        return std::nullopt;
    NSData data(reinterpret_cast<std::uint8_t*>(out), reinterpret_cast<std::uint8_t*>(out) + length);
    std::free(out);
    return data;
}

std::optional<std::string> stringValue(plist_t node)
{
    if (!isType(node, PLIST_STRING))
        return std::nullopt;
    // Read with its length, which asserts nothing whatever the node holds.
    std::uint64_t length = 0;
    const char* value = plist_get_string_ptr(node, &length);
    if (!value)
        return std::nullopt;
    return std::string(value, length);
}

std::optional<std::uint64_t> integerValue(plist_t node)
{
    if (!isType(node, PLIST_UINT))
        return std::nullopt;
    std::uint64_t value = 0;
    plist_get_uint_val(node, &value);
    return value;
}

std::optional<bool> boolValue(plist_t node)
{
    if (!isType(node, PLIST_BOOLEAN))
        return std::nullopt;
    std::uint8_t value = 0;
    plist_get_bool_val(node, &value);
    return value != 0;
}

std::optional<double> realValue(plist_t node)
{
    if (!isType(node, PLIST_REAL))
        return std::nullopt;
    double value = 0;
    plist_get_real_val(node, &value);
    return value;
}

std::optional<std::uint64_t> uidValue(plist_t node)
{
    if (isType(node, PLIST_UID)) {
        std::uint64_t value = 0;
        plist_get_uid_val(node, &value);
        return value;
    }
    if (isType(node, PLIST_DICT) && plist_dict_get_size(node) == 1)
        return integerValue(plist_dict_get_item(node, "CF$UID"));
    return std::nullopt;
}

} // namespace plistio
