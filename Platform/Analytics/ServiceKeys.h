#pragma once

#include "Platform/Foundation/NSError.h"

#include <map>
#include <optional>
#include <string>
#include <utility>

// The keys of the outside services (analytics, map kit, social network,
// cloud storage), read from the bundle's "services.json":
//   { "analytics": { "apiKey": "..." }, "cloud": { "appKey": "...", ... } }
// so that no key is written into the code.
class ServiceKeys {
public:
    static constexpr size_t kMaxFileBytes = 64 * 1024;

    // The bundle's file; nullopt with an error when it is missing or malformed.
    static std::optional<ServiceKeys> mainBundleKeys(NSError* error = nullptr);

    // A non-empty string value, or nullopt.
    std::optional<std::string> value(const std::string& service, const std::string& name) const;

private:
    friend class ServiceKeysTestAccess;
    static std::optional<ServiceKeys> keysFromFile(const std::string& path, NSError* error = nullptr);
    static std::optional<ServiceKeys> keysFromJSON(const std::string& json, NSError* error = nullptr);

    std::map<std::pair<std::string, std::string>, std::string> _values;
};
