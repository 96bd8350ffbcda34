#pragma once

// A property-list dictionary written and read by typed keys, for code
// outside Foundation that keeps a small list of its own (the store's
// metadata). The bytes it reads are outside input: anything but a
// well-formed list with a dictionary at its root is refused.

#include "Platform/Foundation/NSData.h"
#include "Platform/Foundation/NSError.h"
#include "Platform/Foundation/NSPropertyList.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

class PropertyListDictionary {
public:
    PropertyListDictionary();
    ~PropertyListDictionary();
    PropertyListDictionary(PropertyListDictionary&& other) noexcept;
    PropertyListDictionary& operator=(PropertyListDictionary&& other) noexcept;
    PropertyListDictionary(const PropertyListDictionary&) = delete;
    PropertyListDictionary& operator=(const PropertyListDictionary&) = delete;

    // nullopt, with the reason in `error`, for bytes that are not a property
    // list or whose root is not a dictionary.
    static std::optional<PropertyListDictionary> fromData(const NSData& bytes, NSError* error);
    std::optional<NSData> data(NSPropertyListFormat format) const;

    // Each replaces what the key held.
    void setString(const std::string& key, const std::string& value);
    void setInteger(const std::string& key, std::uint64_t value);
    void setStrings(const std::string& key, const std::vector<std::string>& values);
    void setData(const std::string& key, const NSData& value);
    void setDictionary(const std::string& key, PropertyListDictionary value);

    // A copy of the dictionary the key holds; nullopt when it holds
    // nothing or something else.
    std::optional<PropertyListDictionary> dictionaryForKey(const std::string& key) const;
    // The entries whose values are data; entries of other types are left out.
    std::map<std::string, NSData> dataEntries() const;

private:
    explicit PropertyListDictionary(void* root);
    void set(const std::string& key, void* node);

    // libplist's dictionary node, owned.
    void* _root;
};
