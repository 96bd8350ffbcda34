#include "Platform/Foundation/PropertyList.h"

#include <cstdlib>
#include <cstring>

namespace plistio {

namespace {

constexpr size_t kMaxInput = 16 * 1024 * 1024;

bool looksLikeXML(const NSData& bytes)
{
    size_t i = 0;
    if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        i = 3;
    while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n'))
        ++i;
    return i < bytes.size() && bytes[i] == '<';
}

} // namespace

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
    if (length >= 8 && std::memcmp(data, "bplist00", 8) == 0)
        plist_from_bin(data, length, &root);
    else if (looksLikeXML(bytes))
        plist_from_xml(data, length, &root);
    if (!root)
        setError(error, NSCocoaErrorDomain, NSFileReadCorruptFileError, "not a property list");
    return Node(root);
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
    char* value = nullptr;
    plist_get_string_val(node, &value);
    if (!value)
        return std::nullopt;
    std::string result(value);
    std::free(value);
    return result;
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
