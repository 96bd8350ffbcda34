// Map tiles as a tile server (or the disk cache) hands them over.

#include "FuzzTarget.h"

#include "Platform/MapKit/MapTileCache.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    MapTileCache::decodeTile(fuzz::text(data, size));
    return 0;
}
