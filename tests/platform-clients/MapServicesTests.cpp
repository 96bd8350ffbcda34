/*
 * Exercises reverse geocoding, the map tile cache, both map views and the device location feed
 * against a LocalMapService whose local server records every request it gets. Asynchronous work is
 * driven to its end by finishing the shared HTTP client's pending transfers and then draining the
 * main run loop, in that order, because replies come back through the client and their handlers
 * run on the main loop. MapTileCache, HTTPClient and CLDeviceLocation are shared objects that
 * outlive a single test, so tests reset or stop what they started.
 */
#include "Platform/CoreLocation/CLDeviceLocation.h"
#include "Platform/CoreLocation/CLGeocoder.h"
#include "Platform/Foundation/HTTPClient.h"
#include "Platform/Foundation/NSFileManager.h"
#include "Platform/MapKit/GMSMapView.h"
#include "Platform/MapKit/MKMapView.h"
#include "Platform/MapKit/MapTileCache.h"
#include "Platform/Render/Bitmap.h"
#include "Platform/Render/RenderContext.h"
#include "support/ClientsTestAccess.h"
#include "support/LocalMapService.h"
#include "support/TemporaryHome.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace {

// Built at static initialisation with resetMapServices, tying the shared map services to
// ProcessReset rather than to any one test.
const ProcessReset mapServices(&resetMapServices);

// Collects what one reverse lookup's completion handler received; calls lets a test tell a handler
// that ran once from one that ran twice or not at all.
struct GeocodeOutcome {
    std::vector<std::shared_ptr<CLPlacemark>> placemarks;
    std::optional<NSError> error;
    int calls = 0;
};

// Runs one reverse lookup to completion before returning. The handler captures outcome by
// reference, so it must have run before the return; the transfer finish and the run loop drain
// below are what make that so.
GeocodeOutcome geocode(double latitude, double longitude)
{
    GeocodeOutcome outcome;
    auto geocoder = std::make_shared<CLGeocoder>();
    geocoder->reverseGeocodeLocation(std::make_shared<CLLocation>(latitude, longitude),
        [&](const std::vector<std::shared_ptr<CLPlacemark>>& placemarks, const NSError* error) {
            ++outcome.calls;
            outcome.placemarks = placemarks;
            // The error pointer is null on success, so error stays empty and has_value() alone
            // tells a failure.
            if (error)
                outcome.error = *error;
        });
    // Completes the HTTP transfer first; the drain then runs the handler that the completion
    // queued on the main run loop.
    HTTPClient::shared().finishPendingTransfers(10);
    NSRunLoop::mainRunLoop().drain();
    return outcome;
}

std::vector<std::string> linesOf(const CLPlacemark& placemark)
{
    // at() throws std::out_of_range when the placemark has no formatted lines, failing the test
    // instead of comparing against an empty list.
    return placemark.addressDictionary().at(CLPlacemark::kFormattedAddressLinesKey);
}

TEST(GeocoderTests, AReverseLookupAsksTheServiceAndSplitsItsAddressIntoLines)
{
    LocalMapService service;
    TemporaryHome tiles;
    service.install(tiles.path());
    // The expected first line carries the asked latitude at four decimals, 37.517045 giving
    // "37.5170", so the lines come from this very request.
    auto outcome = geocode(37.517045, 127.048645);
    ASSERT_EQ(outcome.calls, 1);
    ASSERT_EQ(outcome.placemarks.size(), 1u);
    EXPECT_EQ(linesOf(*outcome.placemarks[0]),
        (std::vector<std::string> { "37.5170 Test Street", "Gangnam-gu", "Seoul" }));
    auto requests = service.server.requests();
    ASSERT_EQ(requests.size(), 1u);
    // The coordinates travel as query text, so they are compared as parsed numbers within 1e-6
    // rather than as strings.
    EXPECT_EQ(requests[0].param("format"), "jsonv2");
    EXPECT_NEAR(std::stod(requests[0].param("lat")), 37.517045, 1e-6);
    EXPECT_NEAR(std::stod(requests[0].param("lon")), 127.048645, 1e-6);
}

TEST(GeocoderTests, RepliesAreCheckedAsOutsideInput)
{
    struct Case {
        const char* what;
        int status;
        std::string body;
        // Each reply is raw service output; cases with no expected lines must end in an error and
        // no placemark.
        std::vector<std::string> lines; // empty: an error
    };
    const Case cases[] = {
        { "control characters become blanks", 200, R"({"lat":"1","lon":"2","display_name":"Line\none,\u0007two"})",
            { "Line one", "two" } },
        { "no lat/lon keeps the place asked", 200, R"({"display_name":"Somewhere"})", { "Somewhere" } },
        { "latitude out of range", 200, R"({"lat":"91.5","lon":"2","display_name":"x"})", {} },
        { "longitude not finite", 200, R"({"lat":"1","lon":"1e999","display_name":"x"})", {} },
        { "coordinate not a number", 200, R"({"lat":"north","lon":"2","display_name":"x"})", {} },
        { "the service found nothing", 200, R"({"error":"Unable to geocode"})", {} },
        { "not JSON", 200, "<html>busy</html>", {} },
        { "an address of blanks", 200, R"({"display_name":" , ,"})", {} },
        { "a server error", 503, R"({"display_name":"x"})", {} },
    };
    // One service serves every case; only its geocode reply changes between iterations.
    LocalMapService service;
    TemporaryHome tiles;
    service.install(tiles.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Replaces the service's reply for this case; c stays valid because the case array lives
        // for the whole loop and each lookup finishes inside geocode.
        service.setGeocode([&c](double, double) { return LocalHTTPServer::Reply { c.status, c.body, "application/json" }; });
        auto outcome = geocode(1, 2);
        // Even a refused reply answers the handler exactly once.
        EXPECT_EQ(outcome.calls, 1);
        if (c.lines.empty()) {
            EXPECT_TRUE(outcome.placemarks.empty());
            EXPECT_TRUE(outcome.error.has_value());
        } else {
            ASSERT_EQ(outcome.placemarks.size(), 1u);
            EXPECT_EQ(linesOf(*outcome.placemarks[0]), c.lines);
            // When the reply has no lat and lon, the placemark keeps the asked point (1, 2), so
            // its location is still a valid coordinate.
            EXPECT_TRUE(CLLocationCoordinate2DIsValid(outcome.placemarks[0]->location()->coordinate()));
        }
    }
}

TEST(GeocoderTests, AnImpossibleCoordinateIsNeverSentAndACancelledLookupNeverAnswers)
{
    LocalMapService service;
    TemporaryHome tiles;
    service.install(tiles.path());
    // A NaN latitude is refused before any request: the handler still answers once, with an error,
    // and the server counts no geocode request.
    auto outcome = geocode(NAN, 10);
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_TRUE(outcome.error.has_value());
    EXPECT_EQ(service.geocodeRequests(), 0u);

    int calls = 0;
    auto geocoder = std::make_shared<CLGeocoder>();
    geocoder->reverseGeocodeLocation(std::make_shared<CLLocation>(1, 2), [&](const auto&, const NSError*) { ++calls; });
    // Cancelled straight after starting, before the transfer can finish; after the finish and the
    // drain the handler has still not run.
    geocoder->cancelGeocode();
    HTTPClient::shared().finishPendingTransfers(10);
    NSRunLoop::mainRunLoop().drain();
    EXPECT_EQ(calls, 0);
}

class TileCacheTest : public testing::Test {
protected:
    LocalMapService service;
    TemporaryHome folder;
    // Tiles go to a subfolder that does not exist yet, so a test can tell from its absence that
    // nothing was written.
    void SetUp() override { service.install(folder.path() + "/tiles"); }
};

TEST_F(TileCacheTest, TilesComeFromTheServerThenFromTheDiskWhenItIsGone)
{
    auto& cache = MapTileCache::shared();
    int arrivals = 0;
    // The observer fires once per tile that arrives; it is removed at the end because the cache is
    // shared with later tests.
    auto observer = cache.addObserver([&] { ++arrivals; });
    // Zoom 14, column 13973, row 6346, requested as /tiles/14/13973/6346.png, zoom first, then x,
    // then y.
    const MapTileKey key { 14, 13973, 6346 };
    // A missing tile returns null at once and starts a fetch in the background.
    EXPECT_EQ(cache.tile(key), nullptr) << "fetched, not waited for";
    EXPECT_EQ(MapTileCacheTestAccess::fetchesInFlight(cache), 1u);
    EXPECT_EQ(cache.tile(key), nullptr);
    // Asking again while the fetch runs starts no second one.
    EXPECT_EQ(MapTileCacheTestAccess::fetchesInFlight(cache), 1u) << "one fetch a tile at a time";
    ASSERT_TRUE(HTTPClient::shared().finishPendingTransfers(10));
    NSRunLoop::mainRunLoop().drain();
    EXPECT_EQ(arrivals, 1);
    auto fetched = cache.tile(key);
    ASSERT_NE(fetched, nullptr);
    EXPECT_EQ(fetched->pixelWidth(), 256);
    EXPECT_EQ(service.server.requestCount(), 1u);
    EXPECT_EQ(service.server.requests()[0].path, "/tiles/14/13973/6346.png");
    // The cache sends a non-empty User-Agent on tile requests.
    EXPECT_FALSE(service.server.requests()[0].header("User-Agent").empty());

    // Offline, with nothing in memory: the disk has the tile, and a tile
    // never fetched stays missing without holding anything up.
    service.server.stop();
    // With the server stopped, reset empties memory only; the tile read next must come from the
    // disk copy written by the first fetch.
    cache.reset();
    auto fromDisk = cache.tile(key);
    ASSERT_NE(fromDisk, nullptr);
    EXPECT_EQ(fromDisk->pixelAt(128, 128), fetched->pixelAt(128, 128));
    const MapTileKey never { 14, 1, 1 };
    // A tile never fetched has no disk copy, and its fetch fails against the stopped server.
    EXPECT_EQ(cache.tile(never), nullptr);
    HTTPClient::shared().finishPendingTransfers(10);
    NSRunLoop::mainRunLoop().drain();
    EXPECT_EQ(cache.tile(never), nullptr);
    // After the failed fetch, asking for the tile again does not start another request right away.
    EXPECT_EQ(MapTileCacheTestAccess::fetchesInFlight(cache), 0u) << "a failed tile is not asked for again at once";
    cache.removeObserver(observer);
}

TEST_F(TileCacheTest, ABrokenTileOrAnOutOfRangeOneIsNeverKept)
{
    // Every zoom-3 tile is answered with bytes that do not decode as PNG.
    service.server.route("GET", "/tiles/3/.*", [](const LocalHTTPServer::Request&) {
        return LocalHTTPServer::Reply { 200, "not a picture", "image/png" };
    });
    auto& cache = MapTileCache::shared();
    EXPECT_EQ(cache.tile({ 3, 1, 1 }), nullptr);
    HTTPClient::shared().finishPendingTransfers(10);
    EXPECT_EQ(cache.tile({ 3, 1, 1 }), nullptr);
    // A tile that fails to decode is neither kept in memory nor written to disk.
    EXPECT_FALSE(std::filesystem::exists(folder.path() + "/tiles")) << "nothing broken written to disk";
    // Zoom z has 2^z tiles a side: at zoom 2 columns run 0 to 3, so x 4 is outside, as are a
    // negative row and a negative zoom.
    for (MapTileKey outside : { MapTileKey { 2, 4, 0 }, MapTileKey { 2, 0, -1 }, MapTileKey { -1, 0, 0 } })
        EXPECT_EQ(cache.tile(outside), nullptr);
    // Only the broken zoom-3 fetch reached the server; the out-of-range keys were refused without
    // a request.
    EXPECT_EQ(service.server.requestCount(), 1u);
}

// A tile of 8 KB that declares 8192 x 8192 pixels would take 256 MB
// decoded: it is refused on its header. Tiles for dense screens (512 a
// side) are kept, and what memory holds is bounded by bytes.
TEST_F(TileCacheTest, AnOversizedTileIsRefusedAndMemoryIsBoundedByBytes)
{
    // The fixture's PNG header declares 8192 x 8192 pixels.
    auto huge = NSFileManager::defaultManager().contentsAtPath(ZUMI_TEST_FIXTURES "/tiles/8192x8192.png");
    ASSERT_TRUE(huge);
    // One blank 512 x 512 bitmap, encoded once, answers every zoom-9 tile.
    auto big = Bitmap::create(512, 512);
    auto bigPNG = big->encodePNG();
    service.server.route("GET", "/tiles/5/.*", [&](const LocalHTTPServer::Request&) {
        return LocalHTTPServer::Reply { 200, std::string(huge->begin(), huge->end()), "image/png" };
    });
    service.server.route("GET", "/tiles/9/.*", [&](const LocalHTTPServer::Request&) {
        return LocalHTTPServer::Reply { 200, std::string(bigPNG.begin(), bigPNG.end()), "image/png" };
    });
    auto& cache = MapTileCache::shared();
    EXPECT_EQ(cache.tile({ 5, 1, 1 }), nullptr);
    ASSERT_TRUE(HTTPClient::shared().finishPendingTransfers(10));
    NSRunLoop::mainRunLoop().drain();
    EXPECT_EQ(cache.tile({ 5, 1, 1 }), nullptr);
    EXPECT_EQ(MapTileCacheTestAccess::memoryBytes(cache), 0u);
    // pathForTile gives where the tile would have been written; its absence shows the tile was
    // refused before reaching the disk.
    EXPECT_FALSE(std::filesystem::exists(cache.pathForTile({ 5, 1, 1 })));

    // A decoded 512 x 512 tile at four bytes a pixel takes 1,048,576 bytes; asking for eight tiles
    // more than kMemoryBytes holds forces the cache to drop some.
    const std::size_t tileBytes = 512 * 512 * 4;
    const int count = int(MapTileCache::kMemoryBytes / tileBytes) + 8;
    for (int x = 0; x < count; ++x)
        cache.tile({ 9, x, 0 });
    // More tiles are in flight here than in the other tests, so the transfers get 30 rather than
    // 10.
    ASSERT_TRUE(HTTPClient::shared().finishPendingTransfers(30));
    NSRunLoop::mainRunLoop().drain();
    EXPECT_LE(MapTileCacheTestAccess::memoryBytes(cache), MapTileCache::kMemoryBytes);
    // After evicting, memory sits within one tile of the bound, neither over it nor far under it.
    EXPECT_GE(MapTileCacheTestAccess::memoryBytes(cache), MapTileCache::kMemoryBytes - tileBytes);
    // The last tile requested is among those still held.
    auto newest = cache.cachedTile({ 9, count - 1, 0 });
    ASSERT_NE(newest, nullptr);
    EXPECT_EQ(newest->pixelWidth(), 512);
    cache.reset();
    // reset brings the byte count back to zero.
    EXPECT_EQ(MapTileCacheTestAccess::memoryBytes(cache), 0u);
}

TEST_F(TileCacheTest, AMapDrawsTheTilesItHasAndAGridWhereItHasNone)
{
    // A 300 x 300 view at zoom 14 spans at least four 256-pixel tiles.
    auto map = GMSMapView::mapWithFrame(CGRectMake(0, 0, 300, 300), GMSCameraPosition::cameraWithLatitude(37.5, 127.0, 14));
    auto keys = map->visibleTiles();
    ASSERT_GE(keys.size(), 4u);
    // Only the first tile is fetched.
    MapTileCache::shared().tile(keys[0]);
    HTTPClient::shared().finishPendingTransfers(10);
    // The stored tile is returned here without a run loop drain.
    auto first = MapTileCache::shared().tile(keys[0]);
    ASSERT_NE(first, nullptr);
    // The tile's pixel at (5, 5) serves as the land colour to look for in the drawn map.
    const BitmapPixel land = first->pixelAt(5, 5);
    // Stopped before drawing, so every tile but the first stays missing and is drawn as ground
    // with a grid.
    service.server.stop();

    auto bitmap = Bitmap::create(300, 300);
    {
        RenderContext context(*bitmap);
        // Drawing asks the cache for the missing tiles; the finish after it lets those failed
        // fetches complete so none is left pending.
        map->drawContent(context, map->bounds());
    }
    HTTPClient::shared().finishPendingTransfers(10);
    // Where the first tile lies the tile's land colour shows; elsewhere the
    // plain ground with its grid.
    auto centre = map->pointForCoordinate(map->coordinateForPoint({ 150, 150 }));
    EXPECT_NEAR(centre.x, 150, 1e-6);
    int tilePixels = 0;
    for (int y = 0; y < 300; y += 5)
        for (int x = 0; x < 300; x += 5)
            tilePixels += bitmap->pixelAt(x, y) == land;
    EXPECT_GT(tilePixels, 0);
    // The one tile must show in some samples but in fewer than half of them, 1800, since the rest
    // of the view is grid.
    EXPECT_LT(tilePixels, 60 * 60 / 2);
}

TEST(MapViewTests, CoordinatesAndPointsRoundTripAndTheRegionFollowsTheZoom)
{
    auto map = MKMapView::make(CGRectMake(0, 0, 300, 400));
    // A latitude span of 0 with a longitude span of 0.02 leaves the zoom to the longitude span,
    // which region() gives back.
    map->setRegion(MKCoordinateRegionMake({ 37.517045, 127.048645 }, { 0, 0.02 }), false);
    EXPECT_NEAR(map->region().span.longitudeDelta, 0.02, 1e-9);
    EXPECT_NEAR(map->centerCoordinate().latitude, 37.517045, 1e-9);
    // Both corners and an inner point map to a coordinate and back to the same pixel within 1e-6.
    for (CGPoint p : { CGPoint { 0, 0 }, CGPoint { 150, 200 }, CGPoint { 299, 17 } }) {
        auto back = map->pointForCoordinate(map->coordinateForPoint(p));
        EXPECT_NEAR(back.x, p.x, 1e-6);
        EXPECT_NEAR(back.y, p.y, 1e-6);
    }
    // Across the date line the shorter way round.
    map->setCamera({ 0, 179.9 }, 10);
    EXPECT_LT(std::fabs(map->pointForCoordinate({ 0, -179.9 }).x - 150), 300);
}

TEST(DeviceLocationTests, TheSourceRunsWhileObservedAndImpossiblePositionsAreRefused)
{
    // A scripted location source that the test feeds by hand and that counts its stops.
    auto& source = scriptDeviceLocation();
    auto& device = CLDeviceLocation::shared();
    std::vector<std::string> seen;
    // The source starts when the first observer is added. Each delivery records the latitude's
    // first four characters, std::to_string(37.5) giving "37.5", or "error" when no location came.
    auto token = device.startUpdating([&](const std::shared_ptr<CLLocation>& location, const NSError* error) {
        seen.push_back(location ? std::to_string(location->coordinate().latitude).substr(0, 4) : "error");
    });
    EXPECT_TRUE(source.isRunning());
    source.report(37.5, 127);
    // Latitude 95 is outside -90 to 90 and reaches the observer as an error, not as a location.
    source.report(95, 0);
    NSRunLoop::mainRunLoop().drain();
    EXPECT_EQ(seen, (std::vector<std::string> { "37.5", "error" }));
    ASSERT_NE(device.lastLocation(), nullptr);
    // The refused position leaves lastLocation at the last valid one.
    EXPECT_EQ(device.lastLocation()->coordinate().latitude, 37.5);

    // A report queued before the stop is not delivered after it.
    source.report(1, 1);
    // Stopped with a report still queued; the drain after it delivers nothing.
    device.stopUpdating(token);
    NSRunLoop::mainRunLoop().drain();
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_FALSE(source.isRunning());
    // Removing the only observer stops the source, once.
    EXPECT_EQ(source.stops, 1);
}

} // namespace
