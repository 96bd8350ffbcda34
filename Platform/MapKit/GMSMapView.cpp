/*
 * Implements the map kit's markers and map view on top of the shared map canvas. A marker keeps
 * its own position, title and appear animation. setMap hands the marker to a map view, whose
 * attach builds a MapMarkerView for it and keeps a strong reference in _markers, while the marker
 * keeps only a weak pointer back, so the map owns its markers and not the reverse. detach undoes
 * both sides. The map view also sends single taps, turned into coordinates, to a weakly held
 * delegate, and runs the device-location layer through a CLDeviceLocation token that its
 * destructor stops.
 */
#include "Platform/MapKit/GMSMapView.h"

#include "Platform/UIKit/UITapGestureRecognizer.h"

#include <algorithm>

// ---- Marker -------------------------------------------------------------------

std::shared_ptr<GMSMarker> GMSMarker::markerWithPosition(CLLocationCoordinate2D position)
{
    auto marker = std::make_shared<GMSMarker>();
    marker->_position = position;
    return marker;
}

GMSMarker::~GMSMarker()
{
    // If the marker still has a pin view when it is destroyed, that view is taken off its
    // superview.
    if (_view)
        _view->removeFromSuperview();
}

void GMSMarker::setPosition(CLLocationCoordinate2D position)
{
    _position = position;
    // Only a marker that is on a map has a view, and the map is asked to lay out again so the pin
    // moves.
    if (_view) {
        _view->setCoordinate(position);
        if (auto map = _map.lock())
            map->setNeedsLayout();
    }
}

void GMSMarker::setMap(const std::shared_ptr<GMSMapView>& map)
{
    // keepAlive holds the marker while the old map's detach erases its entry in _markers, which
    // may be the last strong reference; attach also needs a shared_ptr to store.
    auto keepAlive = self<GMSMarker>();
    if (auto old = _map.lock())
        old->detach(this);
    // Cleared here because only attach sets _map again, so setMap(nullptr) leaves it empty.
    _map.reset();
    if (map)
        map->attach(keepAlive);
}

// ---- Map view -------------------------------------------------------------------

std::shared_ptr<GMSMapView> GMSMapView::mapWithFrame(CGRect frame, GMSCameraPosition camera)
{
    auto view = std::make_shared<GMSMapView>(frame);
    view->installGestures();
    view->_tap = std::make_shared<UITapGestureRecognizer>();
    view->_tap->addTarget(view, &GMSMapView::onTap);
    // A double tap zooms; only a single one is a tap on the map.
    view->_tap->requireGestureRecognizerToFail(view->doubleTapRecognizer());
    view->addGestureRecognizer(view->_tap);
    view->setCamera(camera);
    return view;
}

GMSMapView::GMSMapView(CGRect frame)
    : MapCanvasView(frame)
{
}

GMSMapView::~GMSMapView()
{
    if (_locationToken)
        CLDeviceLocation::shared().stopUpdating(_locationToken);
}

GMSCameraPosition GMSMapView::camera() const { return { centerCoordinate(), static_cast<float>(zoom()) }; }

void GMSMapView::setCamera(GMSCameraPosition camera) { MapCanvasView::setCamera(camera.target, camera.zoom); }

void GMSMapView::animateToLocation(CLLocationCoordinate2D location) { animateCamera(location, zoom()); }

void GMSMapView::attach(const std::shared_ptr<GMSMarker>& marker)
{
    marker->_map = weakSelf<GMSMapView>();
    // A fresh pin view is made on each attach, because detach has dropped any earlier one.
    marker->_view = std::make_shared<MapMarkerView>(marker->position(), marker->title());
    _markers.push_back(marker);
    addMarkerView(marker->_view, marker->appearAnimation() == kGMSMarkerAnimationPop);
}

void GMSMapView::detach(GMSMarker* marker)
{
    if (marker->_view)
        removeMarkerView(marker->_view.get());
    marker->_view = nullptr;
    // Looked up by raw pointer because the marker passes `this` when it calls detach.
    auto it = std::find_if(_markers.begin(), _markers.end(), [&](const auto& m) { return m.get() == marker; });
    if (it != _markers.end())
        _markers.erase(it);
}

void GMSMapView::clear()
{
    // Iterates over a copy, because each setMap(nullptr) calls detach, which erases from _markers
    // during the loop.
    auto markers = _markers;
    for (auto& marker : markers)
        marker->setMap(nullptr);
    // Also removes canvas marker views that no GMSMarker added.
    removeAllMarkerViews();
}

void GMSMapView::setMyLocationEnabled(bool enabled)
{
    // The layer counts as on while the token is nonzero, so asking for the current state does
    // nothing.
    if (enabled == isMyLocationEnabled())
        return;
    auto& device = CLDeviceLocation::shared();
    if (!enabled) {
        device.stopUpdating(_locationToken);
        _locationToken = 0;
        _myLocation = nullptr;
        setUserLocationDot(std::nullopt);
        return;
    }
    std::weak_ptr<GMSMapView> weak = weakSelf<GMSMapView>();
    // The callback holds only a weak pointer, so updates after the view is gone are dropped; a
    // null location (an error) leaves the layer as it is.
    _locationToken = device.startUpdating([weak](const std::shared_ptr<CLLocation>& location, const NSError*) {
        auto me = weak.lock();
        if (!me || !location)
            return;
        me->_myLocation = location;
        me->setUserLocationDot(location->coordinate());
    });
}

void GMSMapView::onTap(UIGestureRecognizer* recognizer)
{
    if (recognizer->state() != UIGestureRecognizerState::Ended)
        return;
    // keepAlive holds the map in case the delegate drops the last reference to it during its call.
    auto keepAlive = self<GMSMapView>();
    const CLLocationCoordinate2D coordinate = coordinateForPoint(recognizer->locationInView(this));
    if (auto delegate = _delegate.lock())
        delegate->mapViewDidTapAtCoordinate(this, coordinate);
}
