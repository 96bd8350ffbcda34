#pragma once

#include "Platform/CoreLocation/CLDeviceLocation.h"
#include "Platform/CoreLocation/CLGeocoder.h"
#include "Platform/MapKit/MapTileCache.h"
#include "Platform/Render/Bitmap.h"
#include "Platform/Render/RenderContext.h"
#include "support/LocalHTTPServer.h"

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

// A tile server and a geocoding service on this machine for the map tests:
// tiles are drawn on request (a street grid, with a park or a river on some),
// and a reverse lookup answers with an address that names the coordinate.
// install() points the shared tile cache (with a disk cache in `tileFolder`)
// and the geocoder at it.
class LocalMapService {
public:
    using Geocode = std::function<LocalHTTPServer::Reply(double latitude, double longitude)>;

    LocalMapService()
    {
        server.route("GET", "/tiles/(\\d+)/(\\d+)/(\\d+)\\.png", [this](const LocalHTTPServer::Request& r) {
            return LocalHTTPServer::Reply { 200, tile(std::stoi(r.matches[2]), std::stoi(r.matches[3])), "image/png" };
        });
        server.route("GET", "/reverse", [this](const LocalHTTPServer::Request& r) {
            Geocode answer;
            {
                std::lock_guard guard(_lock);
                answer = _geocode;
            }
            return answer(std::stod(r.param("lat")), std::stod(r.param("lon")));
        });
        setGeocode(nullptr);
    }
    // The server's thread answers from the state below, which goes before
    // the server would: stop it first, so a tile or address still asked for
    // finds the server stopped, not the state gone.
    ~LocalMapService() { server.stop(); }
    LocalMapService(const LocalMapService&) = delete;
    LocalMapService& operator=(const LocalMapService&) = delete;

    void install(const std::string& tileFolder)
    {
        MapTileCache::shared().setServer({ server.url("/tiles/{z}/{x}/{y}.png"), "\u00A9 Local test tiles" });
        MapTileCache::shared().setDirectory(tileFolder);
        CLGeocoder::setServiceURL(server.url());
    }

    // nullptr: the default address, "<lat> Test Street, Gangnam-gu, Seoul".
    void setGeocode(Geocode geocode)
    {
        if (!geocode)
            geocode = [](double latitude, double longitude) {
                return LocalHTTPServer::Reply { 200, reply(latitude, longitude, addressFor(latitude)), "application/json" };
            };
        std::lock_guard guard(_lock);
        _geocode = std::move(geocode);
    }

    static std::string addressFor(double latitude)
    {
        char number[32];
        std::snprintf(number, sizeof number, "%.4f", latitude);
        return std::string(number) + " Test Street, Gangnam-gu, Seoul";
    }
    // The address as the place picker shows it: each line and a blank.
    static std::string shownAddressFor(double latitude)
    {
        std::string lines = addressFor(latitude);
        for (auto at = lines.find(", "); at != std::string::npos; at = lines.find(", "))
            lines.replace(at, 2, " ");
        return lines + " ";
    }
    static std::string reply(double latitude, double longitude, const std::string& displayName)
    {
        char text[512];
        std::snprintf(text, sizeof text, R"({"lat":"%.7f","lon":"%.7f","display_name":"%s"})", latitude, longitude,
            displayName.c_str());
        return text;
    }

    std::size_t geocodeRequests() const
    {
        std::size_t count = 0;
        for (const auto& request : server.requests())
            count += request.path == "/reverse";
        return count;
    }

    LocalHTTPServer server;

private:
    std::string tile(int x, int y)
    {
        std::lock_guard guard(_lock);
        auto key = std::make_pair(x, y);
        auto found = _tiles.find(key);
        if (found != _tiles.end())
            return found->second;
        auto bitmap = Bitmap::create(256, 256);
        {
            RenderContext context(*bitmap);
            context.fillRect(CGRectMake(0, 0, 256, 256), UIColor::colorWithRed(0.95, 0.94, 0.91, 1));
            if ((x + 2 * y) % 5 == 0)
                context.fillRect(CGRectMake(40, 150, 120, 80), UIColor::colorWithRed(0.78, 0.89, 0.71, 1));
            if ((x * 3 + y) % 7 == 0)
                context.fillRect(CGRectMake(0, 90, 256, 28), UIColor::colorWithRed(0.67, 0.83, 0.93, 1));
            StrokeStyle road;
            road.width = 7;
            StrokeStyle street;
            street.width = 3;
            for (double at : { 20.0, 148.0 }) {
                context.strokeLine({ at, 0 }, { at, 256 }, UIColor::colorWithRed(0.99, 0.84, 0.6, 1), road);
                context.strokeLine({ 0, at + 30 }, { 256, at + 30 }, UIColor::whiteColor(), road);
            }
            for (double at : { 84.0, 212.0 })
                context.strokeLine({ at, 0 }, { at, 256 }, UIColor::whiteColor(), street);
        }
        auto png = bitmap->encodePNG();
        return _tiles[key] = std::string(png.begin(), png.end());
    }

    std::mutex _lock;
    Geocode _geocode;
    std::map<std::pair<int, int>, std::string> _tiles;
};

// The device's position as a test scripts it.
class ScriptedLocationSource : public CLLocationSource {
public:
    void start(Report report) override
    {
        _report = std::move(report);
        ++starts;
    }
    void stop() override
    {
        _report = nullptr;
        ++stops;
    }
    bool isRunning() const { return _report != nullptr; }
    void report(double latitude, double longitude)
    {
        if (_report)
            _report(std::make_shared<CLLocation>(latitude, longitude, 10), std::nullopt);
    }
    void fail()
    {
        if (_report)
            _report(nullptr, NSError { "kCLErrorDomain", kCLErrorDenied, "denied" });
    }
    int starts = 0;
    int stops = 0;

private:
    Report _report;
};

// Installs a scripted source as the device's and returns it (owned by the
// device location).
inline ScriptedLocationSource& scriptDeviceLocation()
{
    auto source = std::make_unique<ScriptedLocationSource>();
    auto& scripted = *source;
    CLDeviceLocation::shared().setSource(std::move(source));
    return scripted;
}

// The map services as a new process finds them, but with no position source
// of the desktop's: tests script the device location.
inline void resetMapServices()
{
    MapTileCache::shared().setServer({});
    MapTileCache::shared().setDirectory("");
    CLGeocoder::setServiceURL("");
    CLDeviceLocation::shared().setSource(std::make_unique<ScriptedLocationSource>());
}
