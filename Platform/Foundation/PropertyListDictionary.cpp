/*
 * Wraps one owned libplist dictionary node, which is created empty, adopted from a parse by
 * fromData, or deep-copied out of a parent by dictionaryForKey. Each setter builds a fresh node
 * and passes it to the dictionary through set, so the root owns the whole tree. A moved-from
 * object holds an empty dictionary or the target's old tree, and its destructor frees that.
 */
#include "Platform/Foundation/PropertyListDictionary.h"

#include "Platform/Foundation/PropertyList.h"

#include <cstdlib>
#include <utility>

PropertyListDictionary::PropertyListDictionary()
    : _root(plist_new_dict())
{
}

PropertyListDictionary::PropertyListDictionary(void* root)
    : _root(root)
{
}

PropertyListDictionary::~PropertyListDictionary()
{
    if (_root)
        plist_free(_root);
}

PropertyListDictionary::PropertyListDictionary(PropertyListDictionary&& other) noexcept
    : _root(std::exchange(other._root, plist_new_dict()))
{
}

PropertyListDictionary& PropertyListDictionary::operator=(PropertyListDictionary&& other) noexcept
{
    // Swapping hands this object's old tree to `other`, whose destructor frees it.
    std::swap(_root, other._root);
    return *this;
}

std::optional<PropertyListDictionary> PropertyListDictionary::fromData(const NSData& bytes, NSError* error)
{
    plistio::Node root = plistio::parse(bytes, error);
    if (!root)
        return std::nullopt;
    // A well-formed list with an array or string at its root ends here, and the Node still owns
    // the root and frees it on return.
    if (!plistio::isType(root.get(), PLIST_DICT)) {
        setError(error, NSCocoaErrorDomain, NSFileReadCorruptFileError, "the property list is not a dictionary");
        return std::nullopt;
    }
    // Ownership leaves the Node only after the root is known to be a dictionary.
    return PropertyListDictionary(root.release());
}

std::optional<NSData> PropertyListDictionary::data(NSPropertyListFormat format) const
{
    return plistio::serialize(_root, format);
}

void PropertyListDictionary::set(const std::string& key, void* node) { plist_dict_set_item(_root, key.c_str(), node); }

void PropertyListDictionary::setString(const std::string& key, const std::string& value)
{
    set(key, plist_new_string(value.c_str()));
}

void PropertyListDictionary::setInteger(const std::string& key, std::uint64_t value)
{
    set(key, plist_new_uint(value));
}

void PropertyListDictionary::setStrings(const std::string& key, const std::vector<std::string>& values)
{
    plist_t array = plist_new_array();
    for (const auto& value : values)
        plist_array_append_item(array, plist_new_string(value.c_str()));
    set(key, array);
}

void PropertyListDictionary::setData(const std::string& key, const NSData& value)
{
    set(key, plist_new_data(reinterpret_cast<const char*>(value.data()), value.size()));
}

void PropertyListDictionary::setDictionary(const std::string& key, PropertyListDictionary value)
{
    set(key, std::exchange(value._root, plist_new_dict()));
}

std::optional<PropertyListDictionary> PropertyListDictionary::dictionaryForKey(const std::string& key) const
{
    plist_t node = plist_dict_get_item(_root, key.c_str());
    if (!plistio::isType(node, PLIST_DICT))
        return std::nullopt;
    // Changes to the returned dictionary never reach this one, and it stays valid if the key is
    // later replaced.
    return PropertyListDictionary(plist_copy(node));
}

std::map<std::string, NSData> PropertyListDictionary::dataEntries() const
{
    std::map<std::string, NSData> entries;
    plist_dict_iter iter = nullptr;
    plist_dict_new_iter(_root, &iter);
    for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        // Once the entries run out, the key comes back null, which ends the loop.
        plist_dict_next_item(_root, iter, &key, &value);
        if (!key)
            break;
        if (plistio::isType(value, PLIST_DATA)) {
            char* bytes = nullptr;
            std::uint64_t length = 0;
            plist_get_data_val(value, &bytes, &length);
            auto* first = reinterpret_cast<const std::uint8_t*>(bytes);
            // A data node whose buffer comes back null gives an empty NSData.
            entries[key] = bytes ? NSData(first, first + length) : NSData();
            std::free(bytes);
        }
        // Every key is freed here, including the keys of entries that were skipped because they
        // are not data.
        std::free(key);
    }
    std::free(iter);
    return entries;
}
