#pragma once

#include "Platform/Foundation/NSRunLoop.h"

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

class Bitmap;

// Where map tiles come from: a slippy-map tile server ("{z}", "{x}" and "{y}"
// in the URL template stand for the tile's zoom, column and row) and the
// line of attribution its licence asks to show on the map.
struct MapTileServer {
    static constexpr const char* kDefaultURLTemplate = "https://tile.openstreetmap.org/{z}/{x}/{y}.png";
    static constexpr const char* kDefaultAttribution = "\u00A9 OpenStreetMap contributors";

    std::string urlTemplate = kDefaultURLTemplate;
    std::string attribution = kDefaultAttribution;

    // An http(s) template with the three place holders.
    static bool isValidTemplate(const std::string& urlTemplate);
    std::string urlForTile(int zoom, int x, int y) const;
};

struct MapTileKey {
    int zoom = 0;
    int x = 0;
    int y = 0;
    auto operator<=>(const MapTileKey&) const = default;
};

// The tiles every map view draws: decoded tiles kept in memory (the most
// recently drawn), the server's files kept on disk under the cache folder,
// and missing ones fetched over HTTP, each at most once at a time. Offline,
// a tile that is neither in memory nor on disk stays missing (the map draws
// its grid there) and is asked for again after a pause. Main thread only.
class MapTileCache {
public:
    // The decoded tiles kept in memory take at most this many bytes: 192
    // tiles of 256 pixels a side, or 48 of 512.
    static constexpr std::size_t kMemoryBytes = 48 * 1024 * 1024;

    static MapTileCache& shared();
    // A tile's bytes (PNG or JPEG) decoded, or nullptr when they are not a
    // readable tile of at most kMaxTileSide pixels a side.
    static std::shared_ptr<Bitmap> decodeTile(const std::string& bytes);

    // The server; an invalid template keeps the default. Forgets the tiles
    // in memory (those on disk are kept per server).
    void setServer(MapTileServer server);
    const MapTileServer& server() const { return _server; }
    // "$XDG_CACHE_HOME/zumi/tiles" (or ~/.cache/zumi/tiles) unless set.
    void setDirectory(std::string directory);
    std::string directory() const;

    // The tile when it is at hand; otherwise nullptr, and the tile is
    // fetched, and the observers are told once it has arrived.
    std::shared_ptr<Bitmap> tile(MapTileKey key);
    // Asks nothing of the network.
    std::shared_ptr<Bitmap> cachedTile(MapTileKey key);

    using Token = std::uint64_t;
    Token addObserver(std::function<void()> tilesArrived);
    void removeObserver(Token token);

    // Where the current server's tile is kept on disk.
    std::string pathForTile(MapTileKey key) const;
    // Drops what is in memory and every pending fetch (tests, and a new server).
    void reset();

private:
    friend class MapTileCacheTestAccess;
    std::size_t fetchesInFlight() const { return _inFlight.size(); }
    // The bytes of the decoded tiles in memory.
    std::size_t memoryBytes() const { return _memoryBytes; }

    // A tile is 256 pixels a side, or 512 from a server for dense screens;
    // one whose header declares more is refused before it is decoded.
    static constexpr int kMaxTileSide = 512;
    // A tile fetched longer ago than this is drawn from disk and fetched again.
    static constexpr double kRefreshAge = 7 * 24 * 3600.0;
    // A failed fetch is not repeated sooner than this.
    static constexpr double kRetryDelay = 30.0;
    static constexpr std::size_t kMaxTileBytes = 2 * 1024 * 1024;

    MapTileCache();
    std::shared_ptr<Bitmap> loadFromDisk(MapTileKey key, bool& stale);
    // Memory first, then the disk; `stale` when the disk's copy is old.
    std::shared_ptr<Bitmap> lookUp(MapTileKey key, bool& stale);
    void remember(MapTileKey key, std::shared_ptr<Bitmap> bitmap);
    void fetch(MapTileKey key);
    void arrived(MapTileKey key, std::optional<std::string> bytes);

    MapTileServer _server;
    std::string _directory;
    std::list<MapTileKey> _recent; // most recent first
    std::map<MapTileKey, std::pair<std::shared_ptr<Bitmap>, std::list<MapTileKey>::iterator>> _memory;
    std::size_t _memoryBytes = 0;
    std::map<MapTileKey, std::uint64_t> _inFlight;
    std::map<MapTileKey, NSTimeInterval> _failedAt;
    std::map<Token, std::function<void()>> _observers;
    Token _nextObserver = 1;
    bool _notifyScheduled = false;
};
