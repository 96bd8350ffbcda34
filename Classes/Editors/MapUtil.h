#pragma once

#include "Platform/MapKit/MKMapView.h"

// Mercator arithmetic between zoom levels and map regions, in the pixel space
// of the whole world at zoom level 20 (2^29 pixels across).
class MapUtil {
public:
    static double longitudeToPixelSpaceX(double longitude);
    static double latitudeToPixelSpaceY(double latitude);
    static double pixelSpaceXToLongitude(double pixelX);
    static double pixelSpaceYToLatitude(double pixelY);

    // The span a map view of this size shows around `centerCoordinate` at
    // the zoom level.
    static MKCoordinateSpan coordinateSpanWithMapView(const MKMapView& mapView, CLLocationCoordinate2D centerCoordinate,
        unsigned zoomLevel);
    // The whole zoom level at which the map view shows the region's width.
    static unsigned zoomLevelWithMapView(const MKMapView& mapView, MKCoordinateRegion region);
private:
    static constexpr double kMercatorOffset = 268435456.0; // 2^28
    static constexpr double kMercatorRadius = 85445659.44705395; // kMercatorOffset / pi
};
