#pragma once

// What the tests read of the outside services' clients and the program
// never asks (see FoundationTestAccess.h).

#include "Platform/Analytics/ServiceKeys.h"
#include "Platform/Cloud/DBRestClient.h"
#include "Platform/Cloud/DBSession.h"
#include "Platform/MapKit/MapTileCache.h"
#include "Platform/MessageUI/MFMimeMessage.h"
#include "Platform/Social/FBSession.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

class MapTileCacheTestAccess {
public:
    static std::size_t fetchesInFlight(const MapTileCache& cache) { return cache.fetchesInFlight(); }
    static std::size_t memoryBytes(const MapTileCache& cache) { return cache.memoryBytes(); }
};

class DBRestClientTestAccess {
public:
    // Requests made and not yet reported.
    static std::size_t requestCount(const DBRestClient& client) { return client.requestCount(); }
};

class DBSessionTestAccess {
public:
    static std::string credentialsPath(const DBSession& session) { return session.credentialsPath(); }
};

class FBSessionTestAccess {
public:
    static std::string tokenCachePath() { return FBSession::tokenCachePath(); }
};

class MFMimeMessageTestAccess {
public:
    static std::string quotedPrintable(std::string_view text) { return MFMimeMessage::quotedPrintable(text); }
    static std::string textHeader(std::string_view name, std::string_view value)
    {
        return MFMimeMessage::textHeader(name, value);
    }
};

class ServiceKeysTestAccess {
public:
    static std::optional<ServiceKeys> keysFromFile(const std::string& path, NSError* error = nullptr)
    {
        return ServiceKeys::keysFromFile(path, error);
    }
    static std::optional<ServiceKeys> keysFromJSON(const std::string& json, NSError* error = nullptr)
    {
        return ServiceKeys::keysFromJSON(json, error);
    }
};
