#pragma once

#include <optional>
#include <string>

// The map kit of the outside map service: its service key, handed over at
// launch and kept for the map views.
class GMSServices {
public:
    // False (and nothing kept) for an empty key.
    static bool provideAPIKey(const std::string& key);
    // The licence and attribution text of the map data and tiles the map
    // views show (the bundle's "MapData.license"); nullopt when the bundle
    // lacks it.
    static std::optional<std::string> openSourceLicenseInfo();
    // Forgets the key (tests).
    static void reset();

private:
    friend class GMSServicesTestAccess;
    static std::optional<std::string> APIKey();
};
