/*
 * Shares one device location among its observers. startUpdating registers an observer and starts
 * the source; stopUpdating stops the source once the last observer leaves. Each report hops to the
 * main queue and into deliver. A generation counter is bumped on every stop or replacement and
 * tagged onto each start, so reports from an earlier run are dropped.
 */
#include "Platform/CoreLocation/CLDeviceLocation.h"

#include "Platform/Foundation/NSRunLoop.h"

CLDeviceLocation& CLDeviceLocation::shared()
{
    static CLDeviceLocation location;
    return location;
}

void CLDeviceLocation::setSource(std::unique_ptr<CLLocationSource> source)
{
    if (_source && _running)
        _source->stop();
    _running = false;
    // Bumped so that reports already queued from the old source fail deliver's generation check.
    ++_generation;
    _source = std::move(source);
    _last = nullptr;
    // Those still observing go on with the new source.
    if (!_observers.empty())
        startSource();
}

void CLDeviceLocation::startSource()
{
    if (_running)
        return;
    if (!_source)
        _source = makeGeoClueLocationSource();
    _running = true;
    // Captured by value because the callback may fire on the source's thread after this object's
    // state has moved on; deliver compares it then.
    const std::uint64_t generation = _generation;
    _source->start([generation](std::shared_ptr<CLLocation> location, std::optional<NSError> error) {
        dispatch_async(dispatch_get_main_queue(), [generation, location, error] {
            CLDeviceLocation::shared().deliver(generation, location, error);
        });
    });
}

CLDeviceLocation::Token CLDeviceLocation::startUpdating(Observer observer)
{
    Token token = _nextToken++;
    _observers.emplace(token, std::move(observer));
    startSource();
    return token;
}

void CLDeviceLocation::stopUpdating(Token token)
{
    _observers.erase(token);
    if (_observers.empty() && _running) {
        _running = false;
        ++_generation;
        if (_source)
            _source->stop();
    }
}

void CLDeviceLocation::deliver(std::uint64_t generation, std::shared_ptr<CLLocation> location, std::optional<NSError> error)
{
    // A report of a source that was stopped or replaced since is stale.
    if (generation != _generation || !_running)
        return;
    if (location && !CLLocationCoordinate2DIsValid(location->coordinate())) {
        location = nullptr;
        error = NSError { "kCLErrorDomain", kCLErrorLocationUnknown, "The position source gave an impossible coordinate" };
    }
    if (!location && !error)
        error = NSError { "kCLErrorDomain", kCLErrorLocationUnknown, "The position is not known" };
    if (location)
        _last = location;
    // Iterates a copy so an observer may start or stop updating while being called; the count
    // check skips one removed earlier in this same loop.
    auto observers = _observers;
    for (auto& [token, observer] : observers)
        if (_observers.count(token) && observer)
            observer(location, location ? nullptr : &*error);
}
