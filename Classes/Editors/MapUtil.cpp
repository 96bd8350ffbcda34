#include "Classes/Editors/MapUtil.h"

#include <cmath>

namespace {

// Halves away from zero.
double nearest(double v) { return std::round(v); }

} // namespace

double MapUtil::longitudeToPixelSpaceX(double longitude)
{
    return nearest(kMercatorOffset + kMercatorRadius * longitude * M_PI / 180.0);
}

double MapUtil::latitudeToPixelSpaceY(double latitude)
{
    // The poles lie at the edges of the pixel space; the logarithm would be
    // infinite there.
    if (latitude == 90.0)
        return 0;
    if (latitude == -90.0)
        return kMercatorOffset * 2;
    // The sine and the logarithm in single precision, as the arithmetic was
    // first written; stored zoom levels depend on it.
    const float s = std::sin(static_cast<float>(latitude * M_PI / 180.0));
    const float ratio = (1.0f + s) / (1.0f - s);
    return nearest(kMercatorOffset - kMercatorRadius * static_cast<double>(std::log(ratio)) / 2.0);
}

double MapUtil::pixelSpaceXToLongitude(double pixelX)
{
    return (nearest(pixelX) - kMercatorOffset) / kMercatorRadius * 180.0 / M_PI;
}

double MapUtil::pixelSpaceYToLatitude(double pixelY)
{
    return (M_PI / 2.0 - 2.0 * std::atan(std::exp((nearest(pixelY) - kMercatorOffset) / kMercatorRadius))) * 180.0 / M_PI;
}

MKCoordinateSpan MapUtil::coordinateSpanWithMapView(const MKMapView& mapView, CLLocationCoordinate2D centerCoordinate,
    unsigned zoomLevel)
{
    const double centerPixelX = longitudeToPixelSpaceX(centerCoordinate.longitude);
    const double centerPixelY = latitudeToPixelSpaceY(centerCoordinate.latitude);
    const double zoomScale = std::exp2(20.0 - static_cast<double>(zoomLevel));
    const CGSize size = mapView.bounds().size;
    const double scaledWidth = size.width * zoomScale;
    const double scaledHeight = size.height * zoomScale;
    const double left = centerPixelX - scaledWidth / 2;
    const double top = centerPixelY - scaledHeight / 2;
    const double longitudeDelta = pixelSpaceXToLongitude(left + scaledWidth) - pixelSpaceXToLongitude(left);
    const double latitudeDelta = -(pixelSpaceYToLatitude(top + scaledHeight) - pixelSpaceYToLatitude(top));
    return { latitudeDelta, longitudeDelta };
}

unsigned MapUtil::zoomLevelWithMapView(const MKMapView& mapView, MKCoordinateRegion region)
{
    const double centerPixelX = longitudeToPixelSpaceX(region.center.longitude);
    const double left = longitudeToPixelSpaceX(region.center.longitude - region.span.longitudeDelta / 2);
    const double scaledWidth = 2 * (centerPixelX - left);
    const double zoom = 20.0 - std::log2(scaledWidth / mapView.bounds().size.width);
    // A region wider than the world, or a view without width: the widest level.
    if (!std::isfinite(zoom) || zoom < 0)
        return 0;
    return static_cast<unsigned>(zoom);
}
