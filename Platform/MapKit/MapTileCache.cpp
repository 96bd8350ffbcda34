/*
 * Keeps map tiles in three tiers behind one shared instance: decoded bitmaps in memory under a
 * byte budget with least-recently-used eviction, the server's raw bytes on disk in one folder per
 * URL template, and HTTP fetches for the rest. tile() checks the key, asks lookUp (memory, then
 * disk) and starts fetch when nothing was found or the disk copy is old. The HTTP callback hands
 * the bytes to arrived, which decodes, remembers and writes them, then schedules one batched call
 * to the observers. _memory and _recent must change together, since each _memory entry holds its
 * key's iterator into _recent.
 */
#include "Platform/MapKit/MapTileCache.h"

#include "Platform/Foundation/HTTPClient.h"
#include "Platform/Foundation/NSPathUtilities.h"
#include "Platform/Foundation/ProcessReset.h"
#include "Platform/Render/Bitmap.h"
#include "Platform/UIKit/UIImage.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The callback handed to ProcessReset puts the shared cache back on the default server and the
// default folder; setServer({}) is valid because a default-constructed server carries the default
// template.
const ProcessReset tileServer([] {
    MapTileCache::shared().setServer({});
    MapTileCache::shared().setDirectory("");
});

void replaceAll(std::string& text, const std::string& from, const std::string& to)
{
    // The search resumes after the inserted text, so a replacement is never scanned again: with
    // "{z}" replaced by "3", "a{z}b{z}" becomes "a3b3".
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// Tiles of different servers never mix on disk.
std::string folderNameOf(const std::string& urlTemplate)
{
    // A 64-bit xor-then-multiply hash of the template's bytes, printed as 16 hex digits with
    // leading zeros, gives each template a fixed-width folder name with no URL characters in it.
    std::uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : urlTemplate) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

std::size_t bytesOf(const Bitmap& bitmap)
{
    // Charged as stride × height, so any padding at the end of each row counts against the budget.
    return std::size_t(bitmap.stride()) * std::size_t(bitmap.pixelHeight());
}

} // namespace

std::shared_ptr<Bitmap> MapTileCache::decodeTile(const std::string& bytes)
{
    // A few kilobytes of picture may declare thousands of pixels a side: the
    // header is read first, and a tile larger than any map asks for is
    // refused before anything is decoded.
    std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
    auto size = UIImage::pixelSizeOfData(data);
    // A header that cannot be read gives no size and is refused as well.
    if (!size || size->width > kMaxTileSide || size->height > kMaxTileSide)
        return nullptr;
    auto image = UIImage::imageWithData(data);
    return image ? image->bitmap() : nullptr;
}

bool MapTileServer::isValidTemplate(const std::string& urlTemplate)
{
    bool web = urlTemplate.rfind("https://", 0) == 0 || urlTemplate.rfind("http://", 0) == 0;
    return web && urlTemplate.find("{z}") != std::string::npos && urlTemplate.find("{x}") != std::string::npos
        && urlTemplate.find("{y}") != std::string::npos;
}

std::string MapTileServer::urlForTile(int zoom, int x, int y) const
{
    std::string url = urlTemplate;
    replaceAll(url, "{z}", std::to_string(zoom));
    replaceAll(url, "{x}", std::to_string(x));
    replaceAll(url, "{y}", std::to_string(y));
    return url;
}

MapTileCache& MapTileCache::shared()
{
    static MapTileCache cache;
    return cache;
}

MapTileCache::MapTileCache() = default;

void MapTileCache::setServer(MapTileServer server)
{
    if (!MapTileServer::isValidTemplate(server.urlTemplate))
        server.urlTemplate = MapTileServer::kDefaultURLTemplate;
    // Only the template is checked; an invalid one falls back to the default while the given
    // attribution is kept.
    _server = std::move(server);
    reset();
}

void MapTileCache::setDirectory(std::string directory)
{
    _directory = std::move(directory);
    reset();
}

std::string MapTileCache::directory() const
{
    if (!_directory.empty())
        return _directory;
    // An empty directory, the state the process reset restores, means the application cache
    // folder.
    return applicationCacheDirectory() + "/tiles";
}

std::string MapTileCache::pathForTile(MapTileKey key) const
{
    // Key {3, 4, 5} gives <directory>/<16 hex digits>/3/4/5.tile.
    return directory() + "/" + folderNameOf(_server.urlTemplate) + "/" + std::to_string(key.zoom) + "/"
        + std::to_string(key.x) + "/" + std::to_string(key.y) + ".tile";
}

void MapTileCache::reset()
{
    // Each pending request is cancelled before the token map is cleared, since the tokens are the
    // only handle on those requests.
    for (const auto& [key, token] : _inFlight)
        HTTPClient::shared().cancel(token);
    _inFlight.clear();
    _failedAt.clear();
    _memory.clear();
    _recent.clear();
    _memoryBytes = 0;
    _notifyScheduled = false;
}

MapTileCache::Token MapTileCache::addObserver(std::function<void()> tilesArrived)
{
    Token token = _nextObserver++;
    _observers.emplace(token, std::move(tilesArrived));
    return token;
}

void MapTileCache::removeObserver(Token token) { _observers.erase(token); }

void MapTileCache::remember(MapTileKey key, std::shared_ptr<Bitmap> bitmap)
{
    auto forget = [this](decltype(_memory)::iterator at) {
        _memoryBytes -= bytesOf(*at->second.first);
        _recent.erase(at->second.second);
        _memory.erase(at);
    };
    if (auto found = _memory.find(key); found != _memory.end())
        forget(found);
    _memoryBytes += bytesOf(*bitmap);
    _recent.push_front(key);
    _memory.emplace(key, std::make_pair(std::move(bitmap), _recent.begin()));
    // The newest tile always stays: the map is drawing it.
    while (_memoryBytes > kMemoryBytes && _memory.size() > 1)
        forget(_memory.find(_recent.back()));
}

std::shared_ptr<Bitmap> MapTileCache::loadFromDisk(MapTileKey key, bool& stale)
{
    const std::string path = pathForTile(key);
    std::error_code error;
    auto size = fs::file_size(path, error);
    // The size is checked before reading, so a missing, empty or over-2-MiB file is never read.
    if (error || size == 0 || size > kMaxTileBytes)
        return nullptr;
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto bitmap = decodeTile(bytes);
    if (!bitmap)
        return nullptr;
    auto written = fs::last_write_time(path, error);
    // Stale only when the write time is readable and older than kRefreshAge (seven days); an
    // unreadable time counts as fresh.
    stale = !error && fs::file_time_type::clock::now() - written > std::chrono::duration<double>(kRefreshAge);
    return bitmap;
}

std::shared_ptr<Bitmap> MapTileCache::lookUp(MapTileKey key, bool& stale)
{
    stale = false;
    auto found = _memory.find(key);
    if (found != _memory.end()) {
        // splice moves the key to the front without invalidating the iterator stored in _memory. A
        // memory hit reports stale as false, so only a tile loaded from disk can start a refresh.
        _recent.splice(_recent.begin(), _recent, found->second.second);
        return found->second.first;
    }
    auto bitmap = loadFromDisk(key, stale);
    if (bitmap)
        remember(key, bitmap);
    return bitmap;
}

std::shared_ptr<Bitmap> MapTileCache::cachedTile(MapTileKey key)
{
    bool stale = false;
    // The same lookup as tile(), but the stale flag is dropped, nothing is fetched and the key is
    // not range-checked.
    return lookUp(key, stale);
}

std::shared_ptr<Bitmap> MapTileCache::tile(MapTileKey key)
{
    // Clamping keeps the shift defined for any zoom; the check below still refuses zooms outside
    // 0…30. At zoom 2 the grid is 4 × 4, so x = 4 or y = −1 returns nullptr.
    const int tiles = 1 << std::clamp(key.zoom, 0, 30);
    if (key.zoom < 0 || key.zoom > 30 || key.x < 0 || key.y < 0 || key.x >= tiles || key.y >= tiles)
        return nullptr;
    bool stale = false;
    auto bitmap = lookUp(key, stale);
    // A stale tile is still returned for drawing while its refresh runs.
    if (!bitmap || stale)
        fetch(key);
    return bitmap;
}

void MapTileCache::fetch(MapTileKey key)
{
    // One request per key: a second call while the first is pending does nothing.
    if (_inFlight.count(key))
        return;
    auto failed = _failedAt.find(key);
    // After a failure at run-loop time 100 s, calls up to 130 s do nothing; the next one fetches
    // again.
    if (failed != _failedAt.end() && NSRunLoop::mainRunLoop().now() - failed->second < kRetryDelay)
        return;
    HTTPRequest request;
    request.url = _server.urlForTile(key.zoom, key.x, key.y);
    request.timeout = 20;
    request.maxResponseBytes = kMaxTileBytes;
    request.redirects = HTTPRedirects::FollowedToHTTPS;
    // _inFlight is cleared before arrived runs; any failure, a non-200 status included, reaches
    // arrived as nullopt so that its time is recorded.
    auto token = HTTPClient::shared().send(std::move(request), [this, key](const HTTPResult& result) {
        _inFlight.erase(key);
        if (result.ok() && result.response->status == 200)
            arrived(key, result.response->body);
        else
            arrived(key, std::nullopt);
    });
    _inFlight.emplace(key, token);
}

void MapTileCache::arrived(MapTileKey key, std::optional<std::string> bytes)
{
    auto bitmap = bytes ? decodeTile(*bytes) : nullptr;
    if (!bitmap) {
        // Undecodable bytes count as a failure, as a network error does, and nothing is written to
        // disk.
        _failedAt[key] = NSRunLoop::mainRunLoop().now();
        return;
    }
    _failedAt.erase(key);
    remember(key, bitmap);

    // Written beside and renamed into place, so that a reader never sees
    // half a tile. A cache that cannot be written only costs refetching.
    const fs::path path = pathForTile(key);
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    // The process id in the temporary name keeps two processes that share the folder from writing
    // the same .part file.
    const fs::path part = path.string() + ".part" + std::to_string(::getpid());
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out.write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
        if (!out)
            error = std::make_error_code(std::errc::io_error);
    }
    if (!error)
        fs::rename(part, path, error);
    // A failed write or rename leaves no .part file behind; the copy in memory stays.
    if (error)
        fs::remove(part, error);

    // Many tiles arriving before the main queue runs cause a single round of observer calls.
    if (_notifyScheduled)
        return;
    _notifyScheduled = true;
    dispatch_async(dispatch_get_main_queue(), [this] {
        _notifyScheduled = false;
        // Iterating a copy lets an observer add or remove observers; one removed during this round
        // is skipped by the count check.
        auto observers = _observers;
        for (auto& [token, observer] : observers)
            if (_observers.count(token) && observer)
                observer();
    });
}
