#pragma once

#include "Platform/Foundation/NSCoding.h"
#include "Platform/Foundation/NSData.h"
#include "Platform/Foundation/NSDate.h"
#include "Platform/Foundation/NSError.h"
#include "Platform/Foundation/NSPropertyList.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

// Writes the platform's keyed archive: a property list with "$archiver"
// "NSKeyedArchiver", "$version" 100000, "$top" {"root": UID 1} and
// "$objects", whose first entry is "$null" and whose other entries are the
// objects, each referred to by UID. Integers and booleans are stored inline
// in the dictionary of the object being encoded; strings, dates and
// dictionaries are entries of their own; a nil object is UID 0 ("$null").
class NSKeyedArchiver {
public:
    static std::optional<NSData> archivedDataWithRootObject(const NSCoding& root,
        NSPropertyListFormat format = NSPropertyListBinaryFormat_v1_0);
    // Writes the binary archive to the file atomically.
    static bool archiveRootObject(const NSCoding& root, const std::string& path, NSError* error = nullptr);

    void encodeInt32ForKey(std::int32_t value, const std::string& key);
    void encodeBoolForKey(bool value, const std::string& key);
    void encodeDoubleForKey(double value, const std::string& key);
    void encodeObjectForKey(const std::optional<std::string>& value, const std::string& key);
    void encodeObjectForKey(const std::optional<NSDate>& value, const std::string& key);
    void encodeObjectForKey(const std::optional<NSBoolDictionary>& value, const std::string& key);
    // An object that encodes itself, with its class hierarchy.
    void encodeObjectForKey(const NSCoding& object, const std::string& key);

    ~NSKeyedArchiver();
    NSKeyedArchiver(const NSKeyedArchiver&) = delete;
    NSKeyedArchiver& operator=(const NSKeyedArchiver&) = delete;

private:
    void encodeObjectForKey(const char* value, const std::string& key);

    NSKeyedArchiver();
    void set(const std::string& key, void* node);
    std::uint64_t append(void* node);
    std::uint64_t stringReference(const std::string& value);
    std::uint64_t boolReference(bool value);
    std::uint64_t classReference(const std::vector<std::string>& classes);
    // Encodes the object into a new entry of "$objects" and returns it.
    std::uint64_t objectReference(const NSCoding& object);

    void* _objects;           // the "$objects" array, owned
    void* _current = nullptr; // dictionary of the object being encoded
    std::map<std::string, std::uint64_t> _strings;
    std::map<std::string, std::uint64_t> _classes;
    std::map<bool, std::uint64_t> _booleans;
    std::map<const NSCoding*, std::uint64_t> _encoded;
    // An object without a class hierarchy was met: no archive.
    bool _failed = false;
};
