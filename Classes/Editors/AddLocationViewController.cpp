/*
 * Lets the user place a marker for a location task; in player mode it instead shows a stored place
 * with its address and a link out to a maps application. viewDidLoad builds one of two map views
 * according to the configured map type, and the helpers find it again by tag and ask whichever
 * exists. updateMarker places a marker: it clears the old address, redraws the marker and, when
 * asked, reverse geocodes, and the answer fills the address strip only if the marker still stands
 * on that coordinate. Done writes the map type, zoom, coordinate and a matching address into
 * _mapData. clearMap then sets _mapCleared so that delayed blocks do nothing, before the task is
 * passed on or dismissed.
 */
#include "Classes/Editors/AddLocationViewController.h"

#include "Classes/Core/ConfigureInfo.h"
#include "Classes/Core/MapLinks.h"
#include "Classes/Core/ScreenKit.h"
#include "Classes/Core/UIViewControllerPopup.h"
#include "Classes/Core/ZUMIModel.h"
#include "Classes/Editors/CaptureHandOff.h"
#include "Classes/Editors/IndicatorViewController.h"
#include "Classes/Editors/MapUtil.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/UIKit/NSStringDrawing.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UIScrollView.h"
#include "Platform/UIKit/UITapGestureRecognizer.h"

namespace {

// Delays in seconds: after loading before the first marker, before falling back from the device's
// location, and after Done before the hand-off.
constexpr double kStartDelay = 0.3;
constexpr double kDeviceLocationDelay = 1.0;
constexpr double kHandOffDelay = 0.2;
constexpr double kAddressFontSize = 14;
// Only space reserved for the joined address; a longer address still grows past it.
constexpr std::size_t kAddressCapacity = 100;

// The interface's layout: the map fills the top, the address strip lies
// under it, the buttons along the bottom.
constexpr double kMargin = 8;
constexpr double kButtonSize = 44;
constexpr double kAddressHeight = 28;
constexpr unsigned kAllAutoresizing = 63;

// Turns seconds into a dispatch time from now: 0.3 becomes 300,000,000 nanoseconds.
dispatch_time_t after(double seconds)
{
    return dispatch_time(DISPATCH_TIME_NOW, static_cast<std::int64_t>(seconds * NSEC_PER_SEC));
}

} // namespace

AddLocationViewController::AddLocationViewController()
{
    // Picking or showing a place may take longer than the idle timeout.
    UIApplication::sharedApplication()->setIdleTimerDisabled(true);
}

AddLocationViewController::~AddLocationViewController()
{
    // Cancels a lookup still running, and turns back on the idle timer that the constructor turned
    // off.
    if (_geocoder)
        _geocoder->cancelGeocode();
    UIApplication::sharedApplication()->setIdleTimerDisabled(false);
}

void AddLocationViewController::loadView()
{
    auto root = std::make_shared<UIView>(UIScreen::mainScreen()->applicationFrame());
    root->setBackgroundColor(UIColor::colorWithRed(0.1, 0.11, 0.13, 1));
    const CGRect bounds = root->bounds();
    const double width = bounds.size.width;
    // On a root 460 tall the buttons start at 410 and the address row at 376. The map area then
    // spans y 8 to 368, and the strip spans y 372 to 400.
    const double buttonsTop = bounds.size.height - kButtonSize - 6;
    const double addressTop = buttonsTop - kAddressHeight - 6;
    auto me = self<AddLocationViewController>();

    _view_content = std::make_shared<UIView>(CGRectMake(kMargin, kMargin, width - 2 * kMargin, addressTop - 2 * kMargin));
    _view_content->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    _view_content->setClipsToBounds(true);
    root->addSubview(_view_content);

    // The frame image lies over the map with the same frame and takes no touches, so the map still
    // gets them. Its insets keep 25 points at the top and bottom unstretched.
    _iv_bg = std::make_shared<UIImageView>(_view_content->frame());
    if (auto frameImage = UIImage::imageNamed("location_masking_bg"))
        _iv_bg->setImage(frameImage->resizableImageWithCapInsets(UIEdgeInsetsMake(25, 0, 25, 0)));
    _iv_bg->setUserInteractionEnabled(false);
    _iv_bg->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    root->addSubview(_iv_bg);

    _sv_address = std::make_shared<UIScrollView>(CGRectMake(kMargin, addressTop - kMargin / 2, width - 2 * kMargin, kAddressHeight));
    _sv_address->setShowsHorizontalScrollIndicator(false);
    _sv_address->setShowsVerticalScrollIndicator(false);
    _sv_address->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
    root->addSubview(_sv_address);
    _lb_address = std::make_shared<UILabel>(CGRectMake(0, 0, _sv_address->bounds().size.width, kAddressHeight));
    _lb_address->setFont(UIFont::systemFontOfSize(kAddressFontSize));
    _lb_address->setTextColor(UIColor::colorWithRed(0.93, 0.93, 0.91, 1));
    _lb_address->setBackgroundColor(UIColor::clearColor());
    _lb_address->setAccessibilityLabel(std::string("Address"));
    _sv_address->addSubview(_lb_address);

    // Each button sends its action to this controller on touch up, and keeps its place at the
    // bottom as the height changes.
    auto button = [&](double x, const char* image, const char* label, void (AddLocationViewController::*action)(NSObject*)) {
        auto b = ScreenKit::imageButton(CGRectMake(x, buttonsTop, kButtonSize, kButtonSize), image, std::string(label));
        b->setAutoresizingMask(UIViewAutoresizingFlexibleTopMargin);
        b->addTarget(me, action, UIControlEventTouchUpInside);
        root->addSubview(b);
        return b;
    };
    _btn_close = button(kMargin, "location_close_btn", "Close", &AddLocationViewController::onClose);
    _btn_mylocation = button((width - kButtonSize) / 2, "location_mylocation_btn", "My Location",
        &AddLocationViewController::onMyLocation);
    // Done and Open Map share the bottom-right place; viewDidLoad hides one of them depending on
    // the mode.
    _btn_done = button(width - kMargin - kButtonSize, "location_done_btn", "Done", &AddLocationViewController::onDone);
    _btn_openmap = button(width - kMargin - kButtonSize, "location_openmap_btn", "Open Map",
        &AddLocationViewController::onOpenMap);

    setView(root);
}

void AddLocationViewController::viewDidLoad()
{
    UIViewController::viewDidLoad();
    auto me = self<AddLocationViewController>();
    // Only in player mode are the start and zoom read from _mapData. A missing latitude or
    // longitude gives 0, and a missing zoom gives kDefaultZoom.
    if (_player && _mapData) {
        _start = { _mapData->doubleValue(MapDataKey::latitude).value_or(0),
            _mapData->doubleValue(MapDataKey::longitude).value_or(0) };
        _startZoom = static_cast<float>(_mapData->doubleValue(MapDataKey::zoom).value_or(kDefaultZoom));
    }

    const CGRect mapFrame = _view_content->bounds();
    // A nonzero configured map type builds the MK map, and zero builds the GMS map. The tag lets
    // appleMap and googleMap find whichever was built.
    if (ConfigureInfo::shareAppConfigureInfo()->mapType() != 0) {
        auto map = MKMapView::make(mapFrame);
        map->setTag(kAppleMapTag);
        map->setDelegate(me);
        map->setAutoresizingMask(kAllAutoresizing);
        // The MK map takes a whole zoom level: 14.7 gives 14, and zero or below gives 0.
        const unsigned zoomLevel = _startZoom > 0 ? static_cast<unsigned>(_startZoom) : 0;
        map->setRegion(MKCoordinateRegionMake(_start, MapUtil::coordinateSpanWithMapView(*map, _start, zoomLevel)), true);
        _view_content->addSubview(map);
        // Placing by tap on the MK map needs this recognizer; the GMS map reports taps through
        // mapViewDidTapAtCoordinate instead.
        if (!_player) {
            auto tap = std::make_shared<UITapGestureRecognizer>();
            tap->addTarget(me, &AddLocationViewController::mapViewTapped);
            // A double tap zooms the map; only a single one places the marker.
            tap->requireGestureRecognizerToFail(map->doubleTapRecognizer());
            map->addGestureRecognizer(tap);
        }
    } else {
        auto map = GMSMapView::mapWithFrame(mapFrame, GMSCameraPosition::cameraWithLatitude(_start.latitude, _start.longitude, _startZoom));
        map->setTag(kGoogleMapTag);
        map->setDelegate(me);
        map->setAutoresizingMask(kAllAutoresizing);
        _view_content->addSubview(map);
    }

    // Player mode hides the picking buttons and shows only Open Map beside Close.
    _btn_mylocation->setHidden(_player);
    _btn_done->setHidden(_player);
    _btn_openmap->setHidden(!_player);

    // The block holds the controller until it runs, and does nothing if the map was cleared in the
    // meantime.
    dispatch_after(after(kStartDelay), dispatch_get_main_queue(), [me] {
        if (me->_mapCleared)
            return;
        if (me->_player) {
            me->updateMarker(std::make_shared<CLLocation>(me->_start.latitude, me->_start.longitude), false);
            me->updateAddress(me->_mapData ? me->_mapData->stringValue(MapDataKey::address) : std::nullopt);
            // Set after updateMarker, which resets it, so Done in player mode stores the shown
            // address again for the unchanged place.
            me->_addressCoordinate = me->_start;
        } else {
            me->updateUserLocationMap(true);
        }
    });
}

void AddLocationViewController::viewDidLayoutSubviews()
{
    UIViewController::viewDidLayoutSubviews();
    ScreenKit::layOutBelowStatusBar(*view());
}

// ---- Maps ---------------------------------------------------------------------------

std::shared_ptr<MKMapView> AddLocationViewController::appleMap() const
{
    // Null before loadView, or when the tagged view is missing or of another class.
    return _view_content ? std::dynamic_pointer_cast<MKMapView>(_view_content->viewWithTag(kAppleMapTag)) : nullptr;
}

std::shared_ptr<GMSMapView> AddLocationViewController::googleMap() const
{
    return _view_content ? std::dynamic_pointer_cast<GMSMapView>(_view_content->viewWithTag(kGoogleMapTag)) : nullptr;
}

std::shared_ptr<UIView> AddLocationViewController::mapView() const
{
    // The MK map is checked first.
    if (auto apple = appleMap())
        return apple;
    return googleMap();
}

std::string AddLocationViewController::mapType() const
{
    if (appleMap())
        return "apple";
    if (googleMap())
        return "google";
    // An empty string when neither map exists.
    return "";
}

CLLocationCoordinate2D AddLocationViewController::locationMap() const
{
    // The first annotation or marker is the place; with no marker, or no map, the place is (0, 0).
    if (auto apple = appleMap()) {
        if (!apple->annotations().empty())
            return apple->annotations().front()->coordinate();
    } else if (auto google = googleMap()) {
        auto markers = google->markers();
        if (!markers.empty())
            return markers.front()->position();
    }
    return { 0, 0 };
}

float AddLocationViewController::mapZoom() const
{
    if (auto google = googleMap())
        return google->camera().zoom;
    // The MK map has no zoom value of its own, so MapUtil derives one from its region.
    if (auto apple = appleMap())
        return static_cast<float>(MapUtil::zoomLevelWithMapView(*apple, apple->region()));
    return kDefaultZoom;
}

MKCoordinateSpan AddLocationViewController::mapSpan() const
{
    if (auto apple = appleMap())
        return apple->region().span;
    // A fixed fallback span for anything but the MK map.
    return { 300, 300 };
}

void AddLocationViewController::updateMap(CLLocationCoordinate2D coordinate)
{
    if (auto apple = appleMap()) {
        // Every marker is removed first, so at most one stands, and the map then moves to it.
        apple->removeAnnotations(apple->annotations());
        auto annotation = std::make_shared<MKPointAnnotation>();
        annotation->setCoordinate(coordinate);
        annotation->setTitle(std::string(kMarkerTitle));
        apple->addAnnotation(annotation);
        apple->setCenterCoordinate(coordinate, true);
    } else if (auto google = googleMap()) {
        google->clear();
        auto marker = GMSMarker::markerWithPosition(coordinate);
        marker->setTitle(std::string(kMarkerTitle));
        marker->setAppearAnimation(kGMSMarkerAnimationPop);
        marker->setMap(google);
        google->animateToLocation(coordinate);
    }
}

void AddLocationViewController::updateMarker(const std::shared_ptr<CLLocation>& location, bool geocoding)
{
    // A null location puts the marker at (0, 0), and no lookup follows.
    const CLLocationCoordinate2D coordinate = location ? location->coordinate() : CLLocationCoordinate2D { 0, 0 };
    // Whatever was being looked up belonged to the marker that goes now.
    if (_geocoder) {
        _geocoder->cancelGeocode();
        _geocoder = nullptr;
    }
    // So did its address: the label stays empty until a lookup answers for
    // the new place, so that it never shows what Done would not store.
    _addressCoordinate.reset();
    updateAddress(std::nullopt);
    updateMap(coordinate);
    // Without geocoding or a location, only the marker moves and the address stays empty.
    if (!geocoding || !location)
        return;
    _geocoder = std::make_shared<CLGeocoder>();
    // A weak reference, so a pending lookup does not keep a closed controller alive.
    std::weak_ptr<AddLocationViewController> weak = weakSelf<AddLocationViewController>();
    _geocoder->reverseGeocodeLocation(location,
        [weak, coordinate](const std::vector<std::shared_ptr<CLPlacemark>>& placemarks, const NSError* error) {
            if (error || placemarks.empty())
                return;
            const auto& dictionary = placemarks.front()->addressDictionary();
            auto lines = dictionary.find(CLPlacemark::kFormattedAddressLinesKey);
            if (lines == dictionary.end())
                return;
            std::string address;
            address.reserve(kAddressCapacity);
            // Each formatted line is followed by a space: lines "A" and "B" give "A B ".
            for (const auto& line : lines->second)
                address += line + " ";
            // The label and _addressCoordinate are changed on the main queue, from the address and
            // coordinate captured by value.
            dispatch_async(dispatch_get_main_queue(), [weak, coordinate, address] {
                auto me = weak.lock();
                // An answer for a marker that has moved on is dropped.
                if (!me || !(me->locationMap() == coordinate))
                    return;
                // Recording the coordinate lets Done check that the address belongs to the place
                // it stores.
                me->_addressCoordinate = coordinate;
                me->updateAddress(address);
            });
        });
}

void AddLocationViewController::updateAddress(const std::optional<std::string>& address)
{
    if (!_lb_address || !_sv_address)
        return;
    const double height = _lb_address->bounds().size.height;
    // Measured on one line up to 1024 wide at the label's height; no address measures zero.
    const CGSize measured = address
        ? sizeWithFont(*address, _lb_address->font(), CGSize { 1024, height }, NSLineBreakByWordWrapping)
        : CGSize { 0, 0 };
    const CGSize strip = _sv_address->bounds().size;
    // The content is as wide as the text, so a longer address scrolls sideways; the label is never
    // narrower than the strip.
    _sv_address->setContentSize({ measured.width, strip.height });
    CGRect frame = _lb_address->frame();
    frame.size.width = std::max(measured.width, strip.width);
    _lb_address->setFrame(frame);
    _lb_address->setText(address);
}

void AddLocationViewController::updateUserLocationMap(bool flag)
{
    if (auto apple = appleMap()) {
        // On the MK map the real location arrives through mapViewDidUpdateUserLocation; the
        // delayed check covers the case where none has come within a second.
        apple->setShowsUserLocation(flag);
        // The system map answers only once it has a location; without one
        // the marker goes to the starting place, as on the kit's map.
        if (flag) {
            std::weak_ptr<AddLocationViewController> weak = weakSelf<AddLocationViewController>();
            dispatch_after(after(kDeviceLocationDelay), dispatch_get_main_queue(), [weak] {
                if (auto me = weak.lock())
                    me->placeStartMarkerIfNone();
            });
        }
        return;
    }
    auto google = googleMap();
    if (!google)
        return;
    google->setMyLocationEnabled(flag);
    if (!flag)
        return;
    auto me = self<AddLocationViewController>();
    // This block holds the controller until it runs. It tries the map's own location, then the
    // device's last location, and only then the start.
    dispatch_after(after(kDeviceLocationDelay), dispatch_get_main_queue(), [me] {
        auto map = me->googleMap();
        if (!map)
            return;
        std::shared_ptr<CLLocation> location = map->myLocation();
        if (!location)
            location = CLDeviceLocation::shared().lastLocation();
        if (location) {
            me->updateMarker(location, true);
            return;
        }
        me->placeStartMarkerIfNone();
    });
}

void AddLocationViewController::placeStartMarkerIfNone()
{
    // No device location yet: (0, 0) would be a point in the ocean. The
    // marker stays where it is, or goes to the starting place, and no
    // address is looked up. A map cleared for the screen's going stays empty.
    if (!_mapCleared && !hasMarker())
        updateMarker(std::make_shared<CLLocation>(_start.latitude, _start.longitude), false);
}

bool AddLocationViewController::hasMarker() const
{
    if (auto apple = appleMap())
        return !apple->annotations().empty();
    if (auto google = googleMap())
        return !google->markers().empty();
    return false;
}

void AddLocationViewController::clearMap()
{
    // Set first, so that blocks still waiting to place the start marker do nothing afterwards.
    _mapCleared = true;
    if (_geocoder) {
        _geocoder->cancelGeocode();
        _geocoder = nullptr;
    }
    if (auto apple = appleMap()) {
        apple->removeAnnotations(apple->annotations());
        apple->setShowsUserLocation(false);
        // The map's delegate is detached, so the map no longer calls back into this controller.
        apple->setDelegate({});
    }
    if (auto google = googleMap()) {
        google->clear();
        google->setMyLocationEnabled(false);
        google->setDelegate({});
    }
}

// ---- Callbacks --------------------------------------------------------------------

void AddLocationViewController::mapViewDidUpdateUserLocation(MKMapView*, MKUserLocation* userLocation)
{
    auto keepAlive = self<AddLocationViewController>();
    // One location is enough: location display is turned off so later updates do not call this
    // again and move the marker.
    updateUserLocationMap(false);
    if (userLocation)
        updateMarker(userLocation->location(), true);
}

// Nothing to do here: the delayed check scheduled by updateUserLocationMap still places the start
// marker when no location arrives.
void AddLocationViewController::mapViewDidFailToLocateUserWithError(MKMapView*, const NSError*) { }

void AddLocationViewController::mapViewDidTapAtCoordinate(GMSMapView*, CLLocationCoordinate2D coordinate)
{
    // Player mode shows a stored place, so taps on the map are ignored.
    if (_player)
        return;
    updateMarker(std::make_shared<CLLocation>(coordinate.latitude, coordinate.longitude), true);
}

void AddLocationViewController::mapViewTapped(UIGestureRecognizer* recognizer)
{
    auto apple = appleMap();
    // Acts only on a finished tap; the recognizer waits for the double tap to fail first.
    if (!apple || !recognizer || recognizer->state() != UIGestureRecognizerState::Ended)
        return;
    const CGPoint point = recognizer->locationInView(apple.get());
    const CLLocationCoordinate2D coordinate = apple->convertPointToCoordinateFromView(point, apple.get());
    updateMarker(std::make_shared<CLLocation>(coordinate.latitude, coordinate.longitude), true);
}

// ---- Actions ------------------------------------------------------------------------

void AddLocationViewController::onMyLocation(NSObject*)
{
    if (!_player)
        updateUserLocationMap(true);
}

void AddLocationViewController::onClose(NSObject*)
{
    auto keepAlive = self<AddLocationViewController>();
    // Clears first, so no delayed block places a marker while the screen goes away.
    clearMap();
    if (auto delegate = _delegate.lock())
        delegate->cancelTaskWithController(this, _task);
    dismissViewControllerAnimated(true, nullptr);
}

void AddLocationViewController::onDone(NSObject*)
{
    auto keepAlive = self<AddLocationViewController>();
    // Done before any place is known stores the starting place, not (0, 0).
    if (!_player)
        placeStartMarkerIfNone();
    // Read before clearMap below, which removes the marker and would make the place read (0, 0).
    const CLLocationCoordinate2D place = locationMap();
    if (_mapData) {
        _mapData->setValue(MapDataKey::maptype, mapType());
        _mapData->setValue(MapDataKey::zoom, static_cast<double>(mapZoom()));
        _mapData->setValue(MapDataKey::latitude, place.latitude);
        _mapData->setValue(MapDataKey::longitude, place.longitude);
        // Only an address found for this very place is stored with it.
        const bool addressOfPlace = _addressCoordinate && *_addressCoordinate == place;
        // Any other case stores an empty address, replacing what _mapData held.
        _mapData->setValue(MapDataKey::address, addressOfPlace ? _lb_address->text().value_or("") : std::string());
    }
    clearMap();

    // Player mode only updates the existing task and closes.
    if (_player) {
        if (auto delegate = _delegate.lock())
            delegate->updateTaskWithController(this, _task);
        dismissViewControllerAnimated(true, nullptr);
        return;
    }
    // The indicator stays up for kHandOffDelay; the block captures keepAlive, which keeps the
    // controller alive until the hand-off.
    _indicator = std::make_shared<IndicatorViewController>();
    showViewController(*this, _indicator, true, nullptr);
    dispatch_after(after(kHandOffDelay), dispatch_get_main_queue(), [keepAlive] { keepAlive->handOffToTextEditor(); });
}

void AddLocationViewController::handOffToTextEditor()
{
    auto keepAlive = self<AddLocationViewController>();
    // The indicator is hidden before the task is handed to the text editor with immediate
    // dismissal.
    if (_indicator)
        hideViewControllerAnimated(*_indicator, true, nullptr);
    _indicator = nullptr;
    ::handOffToTextEditor(*this, _delegate, _task, HandOffDismissal::Immediate);
}

void AddLocationViewController::onOpenMap(NSObject*)
{
    const CLLocationCoordinate2D place = locationMap();
    const double zoom = mapZoom();
    auto application = UIApplication::sharedApplication();
    std::string url = MapLinks::mapApplicationLink(zoom, place.latitude, place.longitude);
    // Falls back to the web map link when the maps application link cannot be opened.
    if (!application->canOpenURL(url))
        url = MapLinks::webMapLink(zoom, place.latitude, place.longitude);
    application->openURL(url);
}
