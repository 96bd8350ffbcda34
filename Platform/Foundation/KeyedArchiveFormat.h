#pragma once

// Names of the keyed-archive format shared by the archiver and the unarchiver.

#include <cstdint>
#include <string>

namespace keyedarchive {

inline constexpr const char* kArchiverKey = "$archiver";
inline constexpr const char* kArchiver = "NSKeyedArchiver";
inline constexpr const char* kVersionKey = "$version";
inline constexpr std::uint64_t kVersion = 100000;
inline constexpr const char* kTop = "$top";
inline constexpr const char* kRoot = "root";
inline constexpr const char* kObjects = "$objects";
inline constexpr const char* kNull = "$null";
inline constexpr const char* kClass = "$class";
inline constexpr const char* kClassName = "$classname";
inline constexpr const char* kClasses = "$classes";
inline constexpr const char* kTime = "NS.time";
inline constexpr const char* kKeys = "NS.keys";
inline constexpr const char* kObjectsOfDictionary = "NS.objects";
inline constexpr const char* kString = "NS.string";

// Keys of the caller that start with '$' get one more, so they cannot clash
// with the format's own.
inline std::string escapedKey(const std::string& key)
{
    return !key.empty() && key.front() == '$' ? "$" + key : key;
}

} // namespace keyedarchive
