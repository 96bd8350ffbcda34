#pragma once

#include "Classes/Editors/TaskDelegate.h"
#include "Platform/CoreData/NSManagedObject.h"
#include "Platform/CoreLocation/CLGeocoder.h"
#include "Platform/MapKit/GMSMapView.h"
#include "Platform/MapKit/MKMapView.h"
#include "Platform/UIKit/UIViewController.h"

#include <memory>
#include <optional>
#include <string>

class IndicatorViewController;
class UIButton;
class UIGestureRecognizer;
class UIImageView;
class UILabel;
class UIScrollView;
class UIView;

// The place attachment: in pick mode (`player` false) the user puts one
// marker on a map, by a tap or by asking for the device location, sees its
// address and confirms, and the new task goes on to the text editor; in show
// mode (`player` true) the stored place is shown with its stored address
// and can be opened in the outside map application (or the web map). The
// map is the system's map view or the map kit's, by the map-provider setting.
class AddLocationViewController : public UIViewController, public MKMapViewDelegate, public GMSMapViewDelegate {
public:
    static constexpr double kDefaultLatitude = 37.517045;
    static constexpr double kDefaultLongitude = 127.048645;

    AddLocationViewController();
    ~AddLocationViewController() override;

    std::shared_ptr<TaskDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<TaskDelegate> delegate) { _delegate = std::move(delegate); }
    const std::shared_ptr<NSManagedObject>& task() const { return _task; }
    void setTask(std::shared_ptr<NSManagedObject> task) { _task = std::move(task); }
    const std::shared_ptr<NSManagedObject>& mapData() const { return _mapData; }
    void setMapData(std::shared_ptr<NSManagedObject> mapData) { _mapData = std::move(mapData); }
    bool player() const { return _player; }
    void setPlayer(bool player) { _player = player; }

    void loadView() override;
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    // Actions.
    void onClose(NSObject* sender);
    // Escape closes the editor as its close button does.
    bool accessibilityPerformEscape() override
    {
        onClose(nullptr);
        return true;
    }
    void onMyLocation(NSObject* sender);
    void onDone(NSObject* sender);
    void onOpenMap(NSObject* sender);
    void mapViewTapped(UIGestureRecognizer* recognizer);

    // Map callbacks.
    void mapViewDidUpdateUserLocation(MKMapView* mapView, MKUserLocation* userLocation) override;
    void mapViewDidFailToLocateUserWithError(MKMapView* mapView, const NSError* error) override;
    void mapViewDidTapAtCoordinate(GMSMapView* mapView, CLLocationCoordinate2D coordinate) override;

    // The marker at the location (nullptr: at 0, 0), its address looked up
    // when `geocoding` is set.
    void updateMarker(const std::shared_ptr<CLLocation>& location, bool geocoding);
    void updateMap(CLLocationCoordinate2D coordinate);
    void updateAddress(const std::optional<std::string>& address);
    void updateUserLocationMap(bool flag);
    void clearMap();
    // The marker's coordinate, (0, 0) without one.
    CLLocationCoordinate2D locationMap() const;
    float mapZoom() const;
    // "apple", "google" or "".
    std::string mapType() const;
    MKCoordinateSpan mapSpan() const;

    std::shared_ptr<MKMapView> appleMap() const;
    std::shared_ptr<GMSMapView> googleMap() const;
    std::shared_ptr<UIView> mapView() const;

    const std::shared_ptr<UIView>& view_content() const { return _view_content; }
    const std::shared_ptr<UIImageView>& iv_bg() const { return _iv_bg; }
    const std::shared_ptr<UIScrollView>& sv_address() const { return _sv_address; }
    const std::shared_ptr<UILabel>& lb_address() const { return _lb_address; }
    const std::shared_ptr<UIButton>& btn_close() const { return _btn_close; }
    const std::shared_ptr<UIButton>& btn_mylocation() const { return _btn_mylocation; }
    const std::shared_ptr<UIButton>& btn_done() const { return _btn_done; }
    const std::shared_ptr<UIButton>& btn_openmap() const { return _btn_openmap; }
    const std::shared_ptr<IndicatorViewController>& indicator() const { return _indicator; }

private:
    friend class AddLocationViewControllerTestAccess;
    // The coordinate the address label's text was looked up for (or stored
    // with); nullopt while the text belongs to no place on the map.
    const std::optional<CLLocationCoordinate2D>& addressCoordinate() const { return _addressCoordinate; }

    static constexpr long kAppleMapTag = 1000;
    static constexpr long kGoogleMapTag = 2000;
    static constexpr float kDefaultZoom = 14.0f;
    static constexpr const char* kMarkerTitle = "ZUMI";

    void handOffToTextEditor();
    bool hasMarker() const;
    void placeStartMarkerIfNone();

    std::weak_ptr<TaskDelegate> _delegate;
    std::shared_ptr<NSManagedObject> _task;
    std::shared_ptr<NSManagedObject> _mapData;
    bool _player = false;

    CLLocationCoordinate2D _start { kDefaultLatitude, kDefaultLongitude };
    float _startZoom = kDefaultZoom;
    std::shared_ptr<CLGeocoder> _geocoder;
    std::optional<CLLocationCoordinate2D> _addressCoordinate;
    bool _mapCleared = false;

    std::shared_ptr<UIView> _view_content;
    std::shared_ptr<UIImageView> _iv_bg;
    std::shared_ptr<UIScrollView> _sv_address;
    std::shared_ptr<UILabel> _lb_address;
    std::shared_ptr<UIButton> _btn_close;
    std::shared_ptr<UIButton> _btn_mylocation;
    std::shared_ptr<UIButton> _btn_done;
    std::shared_ptr<UIButton> _btn_openmap;
    std::shared_ptr<IndicatorViewController> _indicator;
};
