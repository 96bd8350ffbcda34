/*
 * The system-style map view, built over the shared map canvas. It turns a region given as a centre
 * and a longitude span into the canvas's zoom, and turns the zoom back into a region. Point
 * annotations are kept in two parallel vectors: the annotation at index i has its pin view at
 * index i of _annotationViews. While showsUserLocation is on, the view holds a CLDeviceLocation
 * token and sends each update or failure through userLocationChanged to the weakly held delegate.
 */
#include "Platform/MapKit/MKMapView.h"

#include <algorithm>
#include <cmath>

std::shared_ptr<MKMapView> MKMapView::make(CGRect frame)
{
    auto view = std::make_shared<MKMapView>(frame);
    view->installGestures();
    return view;
}

MKMapView::MKMapView(CGRect frame)
    : MapCanvasView(frame)
{
}

MKMapView::~MKMapView()
{
    if (_locationToken)
        CLDeviceLocation::shared().stopUpdating(_locationToken);
}

MKCoordinateRegion MKMapView::region() const
{
    const CGRect b = bounds();
    // The world is kTileSize·2^zoom points wide, so the view's width covers width·360/world
    // degrees; with kTileSize 256, a width of 512 at zoom 1 spans 360°.
    const double world = kTileSize * std::exp2(zoom());
    // The latitude span is measured down the centre column, because Mercator stretches latitude
    // unevenly with height.
    const CLLocationCoordinate2D top = coordinateForPoint({ b.origin.x + b.size.width / 2, b.origin.y });
    const CLLocationCoordinate2D bottom = coordinateForPoint({ b.origin.x + b.size.width / 2, b.origin.y + b.size.height });
    return { centerCoordinate(), { top.latitude - bottom.latitude, b.size.width * 360 / world } };
}

void MKMapView::setRegion(MKCoordinateRegion region, bool animated)
{
    double newZoom = zoom();
    const double width = bounds().size.width;
    const double span = region.span.longitudeDelta;
    // This inverts region(): zoom = log2(360·width/(span·kTileSize)). A zero, negative, NaN or
    // infinite span, or a zero width, keeps the current zoom, and the latitude delta is never
    // used.
    if (std::isfinite(span) && span > 0 && width > 0)
        newZoom = std::log2(360 * width / (span * kTileSize));
    if (animated)
        animateCamera(region.center, newZoom);
    else
        setCamera(region.center, newZoom);
}

void MKMapView::setCenterCoordinate(CLLocationCoordinate2D coordinate, bool animated)
{
    if (animated)
        animateCamera(coordinate, zoom());
    else
        setCamera(coordinate, zoom());
}

void MKMapView::addAnnotation(const std::shared_ptr<MKPointAnnotation>& annotation)
{
    // A null annotation, or one already on the map, is ignored, so each annotation has exactly one
    // pin.
    if (!annotation || std::find(_annotations.begin(), _annotations.end(), annotation) != _annotations.end())
        return;
    auto marker = std::make_shared<MapMarkerView>(annotation->coordinate(), annotation->title());
    _annotations.push_back(annotation);
    _annotationViews.push_back(marker);
    addMarkerView(marker, false);
}

void MKMapView::removeAnnotation(const std::shared_ptr<MKPointAnnotation>& annotation)
{
    auto it = std::find(_annotations.begin(), _annotations.end(), annotation);
    if (it == _annotations.end())
        return;
    // The same index is used in both vectors, which stay in step.
    auto index = it - _annotations.begin();
    removeMarkerView(_annotationViews[index].get());
    _annotationViews.erase(_annotationViews.begin() + index);
    _annotations.erase(it);
}

void MKMapView::removeAnnotations(std::vector<std::shared_ptr<MKPointAnnotation>> annotations)
{
    for (const auto& annotation : annotations)
        removeAnnotation(annotation);
}

void MKMapView::setShowsUserLocation(bool shows)
{
    if (shows == showsUserLocation())
        return;
    auto& device = CLDeviceLocation::shared();
    if (!shows) {
        device.stopUpdating(_locationToken);
        _locationToken = 0;
        // Switching off clears the updating flag and hides the dot but keeps the last location in
        // _userLocation.
        _userLocation->setUpdating(false);
        setUserLocationDot(std::nullopt);
        return;
    }
    _userLocation->setUpdating(true);
    std::weak_ptr<MKMapView> weak = weakSelf<MKMapView>();
    _locationToken = device.startUpdating([weak](const std::shared_ptr<CLLocation>& location, const NSError* error) {
        if (auto me = weak.lock())
            me->userLocationChanged(location, error);
    });
}

void MKMapView::userLocationChanged(const std::shared_ptr<CLLocation>& location, const NSError* error)
{
    // keepAlive holds the view in case a delegate call drops the last reference to it.
    auto keepAlive = self<MKMapView>();
    // A null location is treated as a failure: the error goes to the delegate and the stored
    // location stays unchanged.
    if (!location) {
        if (auto delegate = _delegate.lock())
            delegate->mapViewDidFailToLocateUserWithError(this, error);
        return;
    }
    _userLocation->setLocation(location);
    setUserLocationDot(location->coordinate());
    if (auto delegate = _delegate.lock())
        delegate->mapViewDidUpdateUserLocation(this, _userLocation.get());
}

CLLocationCoordinate2D MKMapView::convertPointToCoordinateFromView(CGPoint point, const UIView* view) const
{
    // The point is first converted into this view's space, then mapped through the camera.
    return coordinateForPoint(convertPointFromView(point, view));
}
