#pragma once

#include "Platform/Foundation/NSObject.h"

#include <cmath>

using CLLocationDegrees = double;
using CLLocationAccuracy = double;

struct CLLocationCoordinate2D {
    CLLocationDegrees latitude = 0;
    CLLocationDegrees longitude = 0;
    bool operator==(const CLLocationCoordinate2D&) const = default;
};

// A coordinate on the globe: both values finite, the latitude within ±90 and
// the longitude within ±180.
inline bool CLLocationCoordinate2DIsValid(CLLocationCoordinate2D c)
{
    return std::isfinite(c.latitude) && std::isfinite(c.longitude) && std::fabs(c.latitude) <= 90
        && std::fabs(c.longitude) <= 180;
}

// A located point, as a position source or a geocoder reports it.
class CLLocation : public NSObject {
public:
    CLLocation(CLLocationDegrees latitude, CLLocationDegrees longitude, CLLocationAccuracy horizontalAccuracy = 0)
        : _coordinate { latitude, longitude }
        , _horizontalAccuracy(horizontalAccuracy)
    {
    }
    CLLocationCoordinate2D coordinate() const { return _coordinate; }
    // Metres; negative when unknown.
    CLLocationAccuracy horizontalAccuracy() const { return _horizontalAccuracy; }

private:
    CLLocationCoordinate2D _coordinate;
    CLLocationAccuracy _horizontalAccuracy;
};
