/*
 * Loads per-service keys from a JSON file of objects into a map keyed by (service, name) pairs,
 * and answers lookups from that map. mainBundleKeys finds the file in the bundle, keysFromFile
 * reads it through readPrivateFile within kMaxFileBytes, and keysFromJSON parses it. Each step
 * returns nullopt with the error set as soon as one fails.
 */
#include "Platform/Analytics/ServiceKeys.h"

#include "Platform/Foundation/NSBundle.h"
#include "Platform/Foundation/PrivateFile.h"

#include <nlohmann/json.hpp>

std::optional<ServiceKeys> ServiceKeys::mainBundleKeys(NSError* error)
{
    auto path = NSBundle::mainBundle().pathForResource("services", "json");
    if (!path) {
        setError(error, NSCocoaErrorDomain, NSFileNoSuchFileError, "The bundle has no services.json");
        return std::nullopt;
    }
    return keysFromFile(*path, error);
}

std::optional<ServiceKeys> ServiceKeys::keysFromFile(const std::string& path, NSError* error)
{
    auto bytes = readPrivateFile(path, kMaxFileBytes, error);
    return bytes ? keysFromJSON(*bytes, error) : std::nullopt;
}

std::optional<ServiceKeys> ServiceKeys::keysFromJSON(const std::string& json, NSError* error)
{
    // Parsing without exceptions: malformed text yields a discarded value instead of throwing.
    auto root = nlohmann::json::parse(json, nullptr, false);
    if (root.is_discarded() || !root.is_object()) {
        setError(error, NSCocoaErrorDomain, NSFileReadCorruptFileError, "services.json is not a JSON object");
        return std::nullopt;
    }
    ServiceKeys keys;
    for (const auto& [service, entries] : root.items()) {
        // One service that is not an object rejects the whole file. Inside a service, any value
        // that is not a non-empty string is skipped without an error, so { "a": { "k": 3 } } loads
        // with no keys.
        if (!entries.is_object()) {
            setError(error, NSCocoaErrorDomain, NSFileReadCorruptFileError,
                "services.json: \"" + service + "\" is not an object of keys");
            return std::nullopt;
        }
        for (const auto& [name, value] : entries.items())
            if (value.is_string() && !value.get_ref<const std::string&>().empty())
                keys._values[{ service, name }] = value.get<std::string>();
    }
    return keys;
}

std::optional<std::string> ServiceKeys::value(const std::string& service, const std::string& name) const
{
    auto it = _values.find({ service, name });
    return it == _values.end() ? std::nullopt : std::optional<std::string>(it->second);
}
