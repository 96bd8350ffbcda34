#pragma once

#include "Platform/CoreLocation/CLDeviceLocation.h"
#include "Platform/MapKit/MapCanvasView.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class GMSMapView;

// Where the map kit's camera looks: a target and a fractional zoom (the
// world is 256 × 2^zoom points wide).
struct GMSCameraPosition {
    CLLocationCoordinate2D target;
    float zoom = 0;

    static GMSCameraPosition cameraWithLatitude(CLLocationDegrees latitude, CLLocationDegrees longitude, float zoom)
    {
        return { { latitude, longitude }, zoom };
    }
};

enum GMSMarkerAnimation { kGMSMarkerAnimationNone = 0, kGMSMarkerAnimationPop = 1 };

// A marker of the map kit: on a map once its map is set.
class GMSMarker : public NSObject {
public:
    static std::shared_ptr<GMSMarker> markerWithPosition(CLLocationCoordinate2D position);
    ~GMSMarker() override;

    CLLocationCoordinate2D position() const { return _position; }
    void setPosition(CLLocationCoordinate2D position);
    const std::optional<std::string>& title() const { return _title; }
    void setTitle(std::optional<std::string> title) { _title = std::move(title); }
    GMSMarkerAnimation appearAnimation() const { return _appearAnimation; }
    void setAppearAnimation(GMSMarkerAnimation animation) { _appearAnimation = animation; }

    std::shared_ptr<GMSMapView> map() const { return _map.lock(); }
    // Puts the marker on the map (with its appear animation), or takes it
    // off with nullptr.
    void setMap(const std::shared_ptr<GMSMapView>& map);

private:
    friend class GMSMapView;
    CLLocationCoordinate2D _position;
    std::optional<std::string> _title;
    GMSMarkerAnimation _appearAnimation = kGMSMarkerAnimationNone;
    std::weak_ptr<GMSMapView> _map;
    std::shared_ptr<MapMarkerView> _view;
};

class GMSMapViewDelegate {
public:
    virtual ~GMSMapViewDelegate() = default;
    virtual void mapViewDidTapAtCoordinate(GMSMapView* mapView, CLLocationCoordinate2D coordinate) { }
};

// The interactive map view of the outside map service's kit: a camera with a
// fractional zoom, markers, the device-location layer, and taps reported as
// coordinates to its delegate.
class GMSMapView : public MapCanvasView {
public:
    static std::shared_ptr<GMSMapView> mapWithFrame(CGRect frame, GMSCameraPosition camera);
    explicit GMSMapView(CGRect frame);
    ~GMSMapView() override;

    std::shared_ptr<GMSMapViewDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<GMSMapViewDelegate> delegate) { _delegate = std::move(delegate); }

    GMSCameraPosition camera() const;
    void setCamera(GMSCameraPosition camera);
    void animateToLocation(CLLocationCoordinate2D location);

    // Removes every marker (and anything else drawn on the map).
    void clear();
    std::vector<std::shared_ptr<GMSMarker>> markers() const { return _markers; }

    bool isMyLocationEnabled() const { return _locationToken != 0; }
    void setMyLocationEnabled(bool enabled);
    // The device location the layer holds; nullptr while none has arrived
    // since it was switched on.
    const std::shared_ptr<CLLocation>& myLocation() const { return _myLocation; }

private:
    friend class GMSMarker;
    void onTap(UIGestureRecognizer* recognizer);
    void attach(const std::shared_ptr<GMSMarker>& marker);
    void detach(GMSMarker* marker);

    std::weak_ptr<GMSMapViewDelegate> _delegate;
    std::vector<std::shared_ptr<GMSMarker>> _markers;
    std::shared_ptr<UITapGestureRecognizer> _tap;
    CLDeviceLocation::Token _locationToken = 0;
    std::shared_ptr<CLLocation> _myLocation;
};
