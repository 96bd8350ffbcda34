#pragma once

// What the tests read of the outside services' clients and the program
// never asks (see FoundationTestAccess.h).

#include "Platform/Cloud/DBRestClient.h"
#include "Platform/MapKit/MapTileCache.h"

#include <cstddef>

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
