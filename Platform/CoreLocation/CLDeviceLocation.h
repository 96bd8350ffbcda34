#pragma once

#include "Platform/CoreLocation/CLLocation.h"
#include "Platform/Foundation/NSError.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

// Where the device's position comes from. The desktop's is GeoClue2 on the
// system bus, when the desktop runs it; tests put a scripted one in its place.
// A source reports on any thread; the device location hands the reports to
// the main thread.
class CLLocationSource {
public:
    using Report = std::function<void(std::shared_ptr<CLLocation> location, std::optional<NSError> error)>;
    virtual ~CLLocationSource() = default;
    virtual void start(Report report) = 0;
    virtual void stop() = 0;
};

// GeoClue2 over D-Bus (GDBus), on a thread of its own. Without the service,
// or when it refuses the application, it reports an error and nothing else.
std::unique_ptr<CLLocationSource> makeGeoClueLocationSource();

inline constexpr long kCLErrorLocationUnknown = 0;
inline constexpr long kCLErrorDenied = 1;

// The device's location as the map views use it: the source runs while
// someone observes, and the last location it reported stays known. Main
// thread only.
class CLDeviceLocation {
public:
    using Token = std::uint64_t;
    using Observer = std::function<void(const std::shared_ptr<CLLocation>& location, const NSError* error)>;

    static CLDeviceLocation& shared();

    Token startUpdating(Observer observer);
    void stopUpdating(Token token);
    bool isUpdating() const { return !_observers.empty(); }

    // The last location reported by the source, or nullptr.
    const std::shared_ptr<CLLocation>& lastLocation() const { return _last; }

    // Replaces the source (GeoClue2 unless set); nullptr goes back to it.
    // Forgets the last location.
    void setSource(std::unique_ptr<CLLocationSource> source);

private:
    CLDeviceLocation() = default;
    void startSource();
    void deliver(std::uint64_t generation, std::shared_ptr<CLLocation> location, std::optional<NSError> error);

    std::unique_ptr<CLLocationSource> _source;
    bool _running = false;
    std::uint64_t _generation = 0;
    std::map<Token, Observer> _observers;
    Token _nextToken = 1;
    std::shared_ptr<CLLocation> _last;
};
