#pragma once

#include "Platform/CoreLocation/CLDeviceLocation.h"
#include "Platform/MapKit/MapCanvasView.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

struct MKCoordinateSpan {
    CLLocationDegrees latitudeDelta = 0;
    CLLocationDegrees longitudeDelta = 0;
};

struct MKCoordinateRegion {
    CLLocationCoordinate2D center;
    MKCoordinateSpan span;
};

inline MKCoordinateRegion MKCoordinateRegionMake(CLLocationCoordinate2D center, MKCoordinateSpan span)
{
    return { center, span };
}

// A point on the map with a title, drawn as a pin.
class MKPointAnnotation : public NSObject {
public:
    CLLocationCoordinate2D coordinate() const { return _coordinate; }
    void setCoordinate(CLLocationCoordinate2D coordinate) { _coordinate = coordinate; }
    const std::optional<std::string>& title() const { return _title; }
    void setTitle(std::optional<std::string> title) { _title = std::move(title); }

private:
    CLLocationCoordinate2D _coordinate;
    std::optional<std::string> _title;
};

// The device's position as the map shows it.
class MKUserLocation : public NSObject {
public:
    // nullptr until the first position arrives.
    const std::shared_ptr<CLLocation>& location() const { return _location; }
    void setLocation(std::shared_ptr<CLLocation> location) { _location = std::move(location); }
    bool isUpdating() const { return _updating; }
    void setUpdating(bool updating) { _updating = updating; }

private:
    std::shared_ptr<CLLocation> _location;
    bool _updating = false;
};

class MKMapView;

class MKMapViewDelegate {
public:
    virtual ~MKMapViewDelegate() = default;
    virtual void mapViewDidUpdateUserLocation(MKMapView* mapView, MKUserLocation* userLocation) { }
    virtual void mapViewDidFailToLocateUserWithError(MKMapView* mapView, const NSError* error) { }
};

// The system's map view: a region (centre and span in degrees), point
// annotations, and the user's location while showsUserLocation is on.
class MKMapView : public MapCanvasView {
public:
    static std::shared_ptr<MKMapView> make(CGRect frame);
    explicit MKMapView(CGRect frame);
    ~MKMapView() override;

    std::shared_ptr<MKMapViewDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<MKMapViewDelegate> delegate) { _delegate = std::move(delegate); }

    // The region the view shows: its width spans the longitude delta.
    MKCoordinateRegion region() const;
    // Shows the region's longitude span across the view's width, centred
    // on its centre. A span that is not positive keeps the zoom.
    void setRegion(MKCoordinateRegion region, bool animated);
    void setCenterCoordinate(CLLocationCoordinate2D coordinate, bool animated);

    const std::vector<std::shared_ptr<MKPointAnnotation>>& annotations() const { return _annotations; }
    void addAnnotation(const std::shared_ptr<MKPointAnnotation>& annotation);
    void removeAnnotations(std::vector<std::shared_ptr<MKPointAnnotation>> annotations);

    bool showsUserLocation() const { return _locationToken != 0; }
    void setShowsUserLocation(bool shows);
    const std::shared_ptr<MKUserLocation>& userLocation() const { return _userLocation; }

    // A point of `view` (nullptr: the window) as a coordinate on the map.
    CLLocationCoordinate2D convertPointToCoordinateFromView(CGPoint point, const UIView* view) const;

private:
    void removeAnnotation(const std::shared_ptr<MKPointAnnotation>& annotation);

    void userLocationChanged(const std::shared_ptr<CLLocation>& location, const NSError* error);

    std::weak_ptr<MKMapViewDelegate> _delegate;
    std::vector<std::shared_ptr<MKPointAnnotation>> _annotations;
    std::vector<std::shared_ptr<MapMarkerView>> _annotationViews;
    std::shared_ptr<MKUserLocation> _userLocation = std::make_shared<MKUserLocation>();
    CLDeviceLocation::Token _locationToken = 0;
};
