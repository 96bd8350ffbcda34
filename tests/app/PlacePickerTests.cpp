/*
 * Tests the place picker on both map engines against a local tile and geocoding service, and tests
 * the MapUtil conversions that map positions and zoom levels depend on. PlacePickerTest installs
 * that service in a temporary folder and takes over the device location source. This lets each
 * test decide when, and whether, a location arrives. Each scenario then drives the picker on a
 * fake clock. It first checks the marker, then the address lookup, which finishTransfers must
 * complete, and then what Done or Close writes into the MapData record. Stored places are added
 * directly with addPlaceTask and opened from their row, which puts the picker in show mode.
 */
#include "tests/app/MainScreenTestSupport.h"

#include "Classes/Editors/AddLocationViewController.h"
#include "Classes/Editors/AddTextViewController.h"
#include "Classes/Editors/IndicatorViewController.h"
#include "Classes/Editors/MapUtil.h"
#include "Platform/Foundation/HTTPClient.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIScrollView.h"
#include "support/AppTestAccess.h"
#include "support/LocalMapService.h"
#include "support/TemporaryHome.h"

#include <cmath>

namespace {

// The picker's own default place is used, so the expectations follow any change to it.
constexpr double kDefaultLatitude = AddLocationViewController::kDefaultLatitude;
constexpr double kDefaultLongitude = AddLocationViewController::kDefaultLongitude;

// ---- MapUtil ------------------------------------------------------------------------

TEST(MapUtilTests, PixelSpaceRoundTripsAndFixedPoints)
{
    // Pixel space at zoom 20 is 2^29 pixels wide. Longitude 0 falls at half of that, 2^28, and
    // -180 and 180 fall at the two edges.
    EXPECT_EQ(MapUtil::longitudeToPixelSpaceX(0), 268435456);
    EXPECT_EQ(MapUtil::longitudeToPixelSpaceX(180), 536870912);
    EXPECT_EQ(MapUtil::longitudeToPixelSpaceX(-180), 0);
    EXPECT_EQ(MapUtil::latitudeToPixelSpaceY(0), 268435456);
    // The poles without the logarithm (which would be infinite).
    EXPECT_EQ(MapUtil::latitudeToPixelSpaceY(90), 0);
    EXPECT_EQ(MapUtil::latitudeToPixelSpaceY(-90), 536870912);
    // North is up: the pixel row grows southwards.
    EXPECT_LT(MapUtil::latitudeToPixelSpaceY(37.5), MapUtil::latitudeToPixelSpaceY(-37.5));

    // A pixel at zoom 20 is 360 / 2^29 degrees of longitude; latitude rows are
    // taken in single precision, so they round trip less finely.
    for (double longitude : { -179.5, -73.985, 0.0, 2.3522, 127.048645, 179.999 }) {
        SCOPED_TRACE(longitude);
        EXPECT_NEAR(MapUtil::pixelSpaceXToLongitude(MapUtil::longitudeToPixelSpaceX(longitude)), longitude, 1e-6);
    }
    // A whole pixel row spans less latitude near the equator than a single-precision row can
    // resolve, so 1e-3 is allowed.
    for (double latitude : { -80.0, -33.8688, 0.0, 37.517045, 51.5, 84.0 }) {
        SCOPED_TRACE(latitude);
        EXPECT_NEAR(MapUtil::pixelSpaceYToLatitude(MapUtil::latitudeToPixelSpaceY(latitude)), latitude, 1e-3);
    }
}

TEST(MapUtilTests, ZoomLevelAndSpanRoundTripAtSeveralZoomsAndLatitudes)
{
    // The 304 by 362 view size enters the expected span below.
    auto map = MKMapView::make(CGRectMake(0, 0, 304, 362));
    for (unsigned zoom : { 2u, 8u, 14u, 15u, 19u }) {
        for (double latitude : { -60.0, 0.0, 37.517045, 70.0 }) {
            SCOPED_TRACE(testing::Message() << "zoom " << zoom << " latitude " << latitude);
            const CLLocationCoordinate2D centre { latitude, 127.048645 };
            auto span = MapUtil::coordinateSpanWithMapView(*map, centre, zoom);
            // The width is the view's points at 2^(20 - zoom) pixels each.
            EXPECT_NEAR(span.longitudeDelta, 304 * std::exp2(20.0 - zoom) * 360 / 536870912.0, 1e-6);
            EXPECT_GT(span.latitudeDelta, 0);
            // Going from zoom to span and back must give the same whole level at every latitude
            // tried, from -60 to 70.
            EXPECT_EQ(MapUtil::zoomLevelWithMapView(*map, MKCoordinateRegionMake(centre, span)), zoom);
            // The map shown with that region reads back the same level.
            map->setRegion(MKCoordinateRegionMake(centre, span), false);
            // Setting the region on the map may adjust it, so the level is read back from the map
            // itself as well.
            EXPECT_EQ(MapUtil::zoomLevelWithMapView(*map, map->region()), zoom);
        }
    }
}

// ---- The screen ---------------------------------------------------------------------

class PlacePickerTest : public MainScreenTest {
protected:
    // The tile service and the scripted location source are set up before any test launches the
    // screen.
    void SetUp() override
    {
        MainScreenTest::SetUp();
        service.install(folder.path() + "/tiles");
        // The pointer stays valid while the fixture lives; tests report positions through it.
        device = &scriptDeviceLocation();
    }
    void TearDown() override
    {
        // Transfers still running are cancelled first, so no reply can land after the screen is
        // torn down.
        HTTPClient::shared().cancelAll();
        MainScreenTest::TearDown();
    }

    // mapType 0 opens the kit map (googleMap) and 1 opens the system map (appleMap), as the tests
    // below check.
    void launchWithMap(int mapType)
    {
        settings->setMapType(mapType);
        // Marks the first-task guide as seen, so it cannot cover the picker.
        settings->setIsFirstTaskGuide(true);
        launch();
        driver.settle();
    }

    // Null whenever the screen presents something else, such as the text editor that follows Done.
    std::shared_ptr<AddLocationViewController> picker() const
    {
        return std::dynamic_pointer_cast<AddLocationViewController>(screen->presentedViewController());
    }

    // Lets the geocoder's and the tiles' transfers finish and their answers land.
    void finishTransfers()
    {
        // Ten is passed as the limit for finishing pending transfers; the result must be true.
        EXPECT_TRUE(HTTPClient::shared().finishPendingTransfers(10));
        // The short advance lets replies that were queued on the main loop update the label.
        driver.advance(0.05);
    }

    // An empty label reads as "", so a failed lookup and an unset label compare the same.
    std::string address() { return picker()->lb_address()->text().value_or(""); }

    // A stored task with its place, as Done would have left it.
    std::shared_ptr<NSManagedObject> addPlaceTask(const std::string& content, double latitude, double longitude,
        double zoom, const std::string& storedAddress)
    {
        // MapData shares the task's guid and stores maptype "google", so the kit engine's
        // fractional zoom applies unless settings choose the system map.
        auto task = addTask({ .content = content });
        auto mapData = context->insertNewObjectForEntityForName("MapData");
        const std::string guid = task->stringValue("guid").value_or("");
        mapData->setValue("guid", guid);
        mapData->setValue("latitude", latitude);
        mapData->setValue("longitude", longitude);
        mapData->setValue("zoom", zoom);
        mapData->setValue("address", storedAddress);
        mapData->setValue("maptype", std::string("google"));
        // The task links to its place through the map field, which holds the shared guid.
        task->setValue("map", guid);
        mgr->save();
        return task;
    }

    // The picker of a stored place, opened from the row's attachment button.
    void openFromRow(const std::string& content)
    {
        // The row is looked up by its content text, so the text must be unique among stored tasks.
        auto row = rowOf(content);
        ASSERT_TRUE(row) << driver.dumpViewTree();
        driver.tap(row->btnFunction());
        driver.advance(1);
        ASSERT_TRUE(picker()) << "the row's place button opens the picker";
    }

    // 1e-6 degrees is about a tenth of a metre, so any real move of the marker fails the check.
    static void expectAt(CLLocationCoordinate2D c, double latitude, double longitude)
    {
        EXPECT_NEAR(c.latitude, latitude, 1e-6);
        EXPECT_NEAR(c.longitude, longitude, 1e-6);
    }

    LocalMapService service;
    TemporaryHome folder;
    // Set in SetUp; null until then.
    ScriptedLocationSource* device = nullptr;
};

// Follows a new place on the kit map: the default centre, then the device fix, then a tap that
// moves the marker, then Done. Done fills MapData and hands the task to the text editor, which
// saves it.
TEST_F(PlacePickerTest, PickOnTheKitMapFromDeviceLocationAndTapThenDoneHandsTheTaskToTheTextEditor)
{
    launchWithMap(0);
    // Starts a new place task directly instead of going through the attachment popup.
    ZUMIViewControllerTestAccess::startPlaceTask(*screen);
    driver.advance(0.1);
    auto shown = picker();
    ASSERT_TRUE(shown);
    auto map = shown->googleMap();
    ASSERT_TRUE(map);
    EXPECT_FALSE(shown->appleMap());
    EXPECT_EQ(map->tag(), 2000);
    EXPECT_EQ(map->autoresizingMask(), 63u);
    EXPECT_EQ(shown->mapType(), "google");
    // No device location has arrived yet, so the map opens on the picker's default place.
    expectAt(map->centerCoordinate(), kDefaultLatitude, kDefaultLongitude);
    EXPECT_FALSE(shown->btn_done()->isHidden());
    EXPECT_FALSE(shown->btn_mylocation()->isHidden());
    EXPECT_TRUE(shown->btn_openmap()->isHidden());
    EXPECT_TRUE(UIApplication::sharedApplication()->isIdleTimerDisabled());

    // 0.3 s after loading the device location is asked for; the kit's layer
    // is read 1.0 s after that.
    driver.advance(0.25);
    // After 0.35 s in total, past the 0.3 s delay, the map is asking for the device location.
    EXPECT_TRUE(map->isMyLocationEnabled());
    device->report(37.5665, 126.978);
    // The 1.0 s wait lets the kit's location layer be read and the marker placed.
    driver.advance(1.0);
    ASSERT_EQ(map->markers().size(), 1u);
    expectAt(shown->locationMap(), 37.5665, 126.978);
    EXPECT_EQ(map->markers()[0]->title(), "ZUMI");
    EXPECT_EQ(map->markers()[0]->appearAnimation(), kGMSMarkerAnimationPop);
    finishTransfers();
    // Each address line followed by one blank.
    EXPECT_EQ(address(), "37.5665 Test Street Gangnam-gu Seoul ");
    // The address scroll view only scrolls sideways: its content is exactly as tall as its bounds.
    EXPECT_DOUBLE_EQ(shown->sv_address()->contentSize().height, shown->sv_address()->bounds().size.height);
    EXPECT_GT(shown->sv_address()->contentSize().width, 100);

    // A tap moves the marker (the map waits to tell a double tap first).
    map->setCamera(GMSCameraPosition::cameraWithLatitude(37.5, 127.03, 15.3f));
    // Half a second lets the new camera settle before the tap point is turned into a coordinate.
    driver.advance(0.5);
    const CGPoint tapAt { 100, 120 };
    // The coordinate is taken before the tap, so the check does not depend on any camera move the
    // tap causes.
    const CLLocationCoordinate2D tapped = map->coordinateForPoint(tapAt);
    driver.tapAt(map->convertPointToView(tapAt, nullptr));
    // The half-second wait covers the map's delay while it waits to rule out a double tap.
    driver.advance(0.5);
    expectAt(shown->locationMap(), tapped.latitude, tapped.longitude);
    EXPECT_EQ(map->markers().size(), 1u);
    finishTransfers();
    EXPECT_EQ(address(), LocalMapService::shownAddressFor(tapped.latitude));
    // The zoom is read before Done, because the map is cleared as the screen leaves.
    const double zoomBeforeDone = map->camera().zoom;

    auto mapData = shown->mapData();
    auto task = shown->task();
    driver.tap(shown->btn_done());
    driver.advance(0.05);
    // 0.05 s after Done the hand-off is still running, so the busy popup must be up while MapData
    // is checked.
    EXPECT_TRUE(shown->indicator()) << "the busy popup shows during the hand-off";
    EXPECT_EQ(mapData->stringValue("maptype"), "google");
    EXPECT_NEAR(mapData->doubleValue("zoom").value_or(0), zoomBeforeDone, 1e-4);
    // Camera zoom 15.3 was set above, so the stored zoom keeps its fraction.
    EXPECT_NE(std::fmod(zoomBeforeDone, 1.0), 0.0) << "the kit's zoom is stored as it is, fractional";
    EXPECT_NEAR(mapData->doubleValue("latitude").value_or(0), tapped.latitude, 1e-9);
    EXPECT_NEAR(mapData->doubleValue("longitude").value_or(0), tapped.longitude, 1e-9);
    EXPECT_EQ(mapData->stringValue("address"), LocalMapService::shownAddressFor(tapped.latitude));
    EXPECT_TRUE(map->markers().empty()) << "the map is cleared before the screen goes";
    // The map's delegate is unset, so no late map callback can reach a picker that is gone.
    EXPECT_FALSE(map->delegate());

    // One more second lets the picker leave and the editor arrive.
    driver.advance(1);
    auto editor = std::dynamic_pointer_cast<AddTextViewController>(screen->presentedViewController());
    ASSERT_TRUE(editor) << "the text editor follows the picker";
    EXPECT_EQ(editor->task(), task);
    EXPECT_FALSE(editor->editmode());
    EXPECT_EQ(editor->delegate().get(), static_cast<TaskDelegate*>(screen.get()));
    EXPECT_DOUBLE_EQ(editor->view()->layer()->speed(), 2.5);
    EXPECT_FALSE(shown->indicator());
    EXPECT_FALSE(UIApplication::sharedApplication()->isIdleTimerDisabled() && !shown->isViewLoaded());

    // Committed through the editor, the task and its place are stored together.
    driver.typeText("Pick up the parcel");
    // Calls Add directly instead of tapping it, since the test checks what is stored, not the
    // button.
    editor->onAdd(nullptr);
    driver.advance(1);
    std::shared_ptr<NSManagedObject> stored;
    // The record is found by guid, because the stored copy is a different object from the scratch
    // context's task.
    for (auto& record : records("Task"))
        if (record->stringValue("guid") == task->stringValue("guid"))
            stored = record;
    ASSERT_TRUE(stored);
    // The stored entity is TodayTask, checked through a lookup for Task.
    EXPECT_EQ(stored->entityName(), "TodayTask");
    EXPECT_FALSE(stored->stringValue("content").value_or("").empty());
    auto place = mgr->entityWithGuid(stored->stringValue("map").value_or(""), "MapData");
    ASSERT_TRUE(place);
    EXPECT_EQ(place->stringValue("address"), LocalMapService::shownAddressFor(tapped.latitude));
}

// On the system map each location request moves the marker once and then stops following. The
// my-location button asks again. Done stores the whole zoom level and maptype apple.
TEST_F(PlacePickerTest, PickOnTheSystemMapFollowsEachDeviceLocationRequestOnceAndStoresAWholeZoom)
{
    launchWithMap(1);
    ZUMIViewControllerTestAccess::startPlaceTask(*screen);
    driver.advance(0.5);
    auto shown = picker();
    ASSERT_TRUE(shown);
    auto map = shown->appleMap();
    ASSERT_TRUE(map);
    EXPECT_EQ(map->tag(), 1000);
    // The system map opens at level 14.
    EXPECT_EQ(MapUtil::zoomLevelWithMapView(*map, map->region()), 14u);
    EXPECT_TRUE(map->showsUserLocation());
    EXPECT_TRUE(map->annotations().empty());

    device->report(37.55, 127.0);
    driver.advance(0.1);
    ASSERT_EQ(map->annotations().size(), 1u);
    EXPECT_EQ(map->annotations()[0]->title(), "ZUMI");
    expectAt(shown->locationMap(), 37.55, 127.0);
    // Showing the user's location turns off after the first fix, so the 36.0, 128.0 report that
    // follows leaves the marker at 37.55.
    EXPECT_FALSE(map->showsUserLocation()) << "each request moves the marker once";
    device->report(36.0, 128.0);
    driver.advance(0.1);
    expectAt(shown->locationMap(), 37.55, 127.0);
    finishTransfers();
    EXPECT_EQ(address(), "37.5500 Test Street Gangnam-gu Seoul ");

    // This turns following back on, so the next report moves the marker.
    driver.tap(shown->btn_mylocation());
    EXPECT_TRUE(map->showsUserLocation());
    device->report(36.0, 128.0);
    driver.advance(0.1);
    expectAt(shown->locationMap(), 36.0, 128.0);
    finishTransfers();
    EXPECT_EQ(address(), "36.0000 Test Street Gangnam-gu Seoul ");

    auto mapData = shown->mapData();
    driver.tap(shown->btn_done());
    driver.advance(0.05);
    EXPECT_EQ(mapData->stringValue("maptype"), "apple");
    // 14.0 exactly, with no fraction, matching the level the map opened at.
    EXPECT_EQ(mapData->doubleValue("zoom"), 14.0);
    EXPECT_EQ(mapData->stringValue("address"), "36.0000 Test Street Gangnam-gu Seoul ");
}

// A tap on the system map puts the marker at the coordinate under the tap, and the address
// follows.
TEST_F(PlacePickerTest, TheSystemMapPlacesTheMarkerWhereTapped)
{
    launchWithMap(1);
    ZUMIViewControllerTestAccess::startPlaceTask(*screen);
    driver.advance(0.5);
    auto map = picker()->appleMap();
    ASSERT_TRUE(map);
    // The point is taken in map coordinates and turned into window coordinates for the driver, so
    // the map's position on screen does not matter.
    const CGPoint tapAt { 200, 80 };
    const CLLocationCoordinate2D tapped = map->coordinateForPoint(tapAt);
    driver.tapAt(map->convertPointToView(tapAt, nullptr));
    driver.advance(0.5);
    expectAt(picker()->locationMap(), tapped.latitude, tapped.longitude);
    finishTransfers();
    EXPECT_EQ(address(), LocalMapService::shownAddressFor(tapped.latitude));
}

// A stored place opens in show mode on whichever engine the settings choose. It shows the stored
// address, ignores taps and my-location, never geocodes, and Close writes nothing.
TEST_F(PlacePickerTest, AStoredPlaceShowsItsStoredAddressInTheSettingsMapAndNeverGeocodes)
{
    launchWithMap(1);
    // The place is stored with kit zoom 15.3 while the settings select the system map.
    addPlaceTask("Lunch at the market", 37.5704, 126.9997, 15.3, "Gwangjang Market, Jongno-gu ");
    struct Case {
        const char* engine;
        int mapType;
    };
    // The same stored place is opened once on each engine; only the setting changes between runs.
    for (const Case& c : { Case { "system map", 1 }, Case { "kit map", 0 } }) {
        SCOPED_TRACE(c.engine);
        settings->setMapType(c.mapType);
        openFromRow("Lunch at the market");
        auto shown = picker();
        ASSERT_TRUE(shown);
        // A player present means show mode: Done and my-location are hidden and Open Map is shown.
        EXPECT_TRUE(shown->player());
        EXPECT_TRUE(shown->btn_done()->isHidden());
        EXPECT_TRUE(shown->btn_mylocation()->isHidden());
        EXPECT_FALSE(shown->btn_openmap()->isHidden());
        expectAt(shown->locationMap(), 37.5704, 126.9997);
        EXPECT_EQ(address(), "Gwangjang Market, Jongno-gu ");
        // A stored kit zoom of 15.3 opens on level 15 of the system map.
        EXPECT_FLOAT_EQ(shown->mapZoom(), c.mapType ? 15.0f : 15.3f);

        // Taps and the my-location button move nothing in show mode.
        auto map = shown->mapView();
        // A tap and a direct onMyLocation call are both tried, and the marker must not move.
        driver.tapAt(map->convertPointToView(CGPointMake(60, 60), nullptr));
        shown->onMyLocation(nullptr);
        // 1.5 s covers both the location-request delay and the layer read, so a late move would
        // still be caught.
        driver.advance(1.5);
        expectAt(shown->locationMap(), 37.5704, 126.9997);
        finishTransfers();
        EXPECT_EQ(address(), "Gwangjang Market, Jongno-gu ");
        // No request is ever sent, so the stored address is never replaced by a looked-up one.
        EXPECT_EQ(service.geocodeRequests(), 0u);

        driver.tap(shown->btn_close());
        driver.advance(1);
        EXPECT_FALSE(picker());
    }
    auto stored = mgr->entityWithGuid(taskNamed("Lunch at the market")->stringValue("map").value_or(""), "MapData");
    // The record still holds the address given to addPlaceTask after both runs.
    EXPECT_EQ(stored->stringValue("address"), "Gwangjang Market, Jongno-gu ") << "Close writes nothing";
}

// Open Map opens exactly one URL: the map application's scheme when it can be opened, else the web
// map. The picker stays open either way.
TEST_F(PlacePickerTest, OpenMapUsesTheMapApplicationWhenItCanElseTheWebMap)
{
    launchWithMap(0);
    addPlaceTask("Meet Jun", 37.517045, 127.048645, 14.9, "Somewhere ");
    auto application = UIApplication::sharedApplication();
    struct Case {
        const char* what;
        bool applicationInstalled;
        const char* url;
    };
    // Both URLs carry zoom 14 for a stored 14.9, so the level is cut down, not rounded.
    const Case cases[] = {
        { "installed", true, "comgooglemaps://?q=37.517045,127.048645&center=37.517045,127.048645&zoom=14&views=transit" },
        { "not installed", false, "https://maps.google.com/maps?z=14&t=m&q=loc:37.517045+127.048645&sensor=true" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> opened;
        // The handler is called both to ask whether a URL can be opened and to open it. Only real
        // opens are recorded.
        application->setURLHandler([&](const std::string& url, bool open) {
            const bool mapApplication = url.rfind("comgooglemaps://", 0) == 0;
            if (open)
                opened.push_back(url);
            // Every URL can be opened except the map application's scheme while it is not
            // installed, which forces the web fallback.
            return !mapApplication || c.applicationInstalled;
        });
        openFromRow("Meet Jun");
        driver.tap(picker()->btn_openmap());
        driver.advance(0.1);
        // One URL only: when the application cannot open, the web map is not opened as well.
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0], c.url);
        EXPECT_TRUE(picker()) << "the screen stays";
        driver.tap(picker()->btn_close());
        driver.advance(1);
    }
}

// With no device fix the kit map keeps its default place and sends no lookup. A last known
// location from earlier updates is used on the next opening.
TEST_F(PlacePickerTest, WithoutADeviceLocationTheKitMapKeepsTheDefaultPlaceAndLooksNothingUp)
{
    launchWithMap(0);
    ZUMIViewControllerTestAccess::startPlaceTask(*screen);
    // 0.3 s before the request, 1.0 s before the layer is read, plus 0.2 s of margin.
    driver.advance(0.3 + 1.0 + 0.2);
    auto shown = picker();
    ASSERT_TRUE(shown);
    expectAt(shown->locationMap(), kDefaultLatitude, kDefaultLongitude);
    finishTransfers();
    // The default place sends no geocode request, so the address label stays empty.
    EXPECT_EQ(service.geocodeRequests(), 0u) << "(0, 0) is never looked up";
    EXPECT_EQ(address(), "");

    // The last known location is used when the layer has none of its own.
    shown->onClose(nullptr);
    driver.advance(1);
    // Starts device updates with no target so that the report below becomes the last known
    // location.
    auto token = CLDeviceLocation::shared().startUpdating(nullptr);
    device->report(35.1, 129.0);
    driver.advance(0.1);
    // Stopped before the picker opens, so the new picker cannot get this fix as a live update.
    CLDeviceLocation::shared().stopUpdating(token);
    ZUMIViewControllerTestAccess::startPlaceTask(*screen);
    driver.advance(1.5);
    ASSERT_TRUE(picker());
    // The picker opens on the stored fix even though no live report arrives.
    expectAt(picker()->locationMap(), 35.1, 129.0);
}

// On both engines each wheel step changes the zoom by one level, keeping the point under the
// pointer fixed. A two-finger tap zooms out one level about the centre. Neither gesture moves the
// marker.
TEST_F(PlacePickerTest, TheWheelZoomsAboutThePointerAndATwoFingerTapZoomsOutOnBothMaps)
{
    launchWithMap(0);
    for (int mapType : { 0, 1 }) {
        SCOPED_TRACE(mapType ? "system map" : "kit map");
        settings->setMapType(mapType);
        ZUMIViewControllerTestAccess::startPlaceTask(*screen);
        // 1.8 s lets the location request and layer read end before gestures begin.
        driver.advance(0.3 + 1.0 + 0.5);
        auto shown = picker();
        ASSERT_TRUE(shown);
        std::shared_ptr<MapCanvasView> map = shown->googleMap();
        if (mapType)
            map = shown->appleMap();
        ASSERT_TRUE(map);
        // Later zoom checks are relative, since the two engines open at different levels.
        const double startZoom = map->zoom();
        const CLLocationCoordinate2D marker = shown->locationMap();

        // Turned away from the user the wheel zooms in, towards the user out,
        // and the place under the pointer stays under it.
        const CGPoint at { 80, 100 };
        const CGPoint onScreen = map->convertPointToView(at, nullptr);
        const CLLocationCoordinate2D held = map->coordinateForPoint(at);
        struct Turn {
            double steps;
            double zoom;
        };
        // Steps add to the zoom, including fractions: +1 gives start + 1, -2.5 gives start - 1.5,
        // and 0.25 gives start - 1.25.
        for (const Turn& turn : { Turn { 1, startZoom + 1 }, Turn { -2.5, startZoom - 1.5 }, Turn { 0.25, startZoom - 1.25 } }) {
            EXPECT_TRUE(driver.scrollWheelAt(onScreen, turn.steps));
            EXPECT_NEAR(map->zoom(), turn.zoom, 1e-9) << turn.steps;
            // The coordinate under the point stays within 1e-6 degrees after each turn.
            expectAt(map->coordinateForPoint(at), held.latitude, held.longitude);
        }

        // Two fingers tapped together zoom out one step about the centre.
        const CLLocationCoordinate2D centre = map->centerCoordinate();
        // The two touch points are 30 points apart, and their midpoint does not matter: the map
        // zooms about its centre.
        driver.twoFingerTapAt(map->convertPointToView({ 150, 150 }, nullptr), map->convertPointToView({ 180, 150 }, nullptr));
        driver.advance(MapCanvasView::kCameraAnimationDuration + 0.1);
        // From start - 1.25 one more level out gives start - 2.25.
        EXPECT_NEAR(map->zoom(), startZoom - 2.25, 1e-9);
        expectAt(map->centerCoordinate(), centre.latitude, centre.longitude);
        expectAt(shown->locationMap(), marker.latitude, marker.longitude);
        // Neither gesture moved the marker, so no lookup followed.
        EXPECT_EQ(service.geocodeRequests(), 0u) << "neither the wheel nor two fingers move the marker";

        // The zoom stops at the world's whole width; a wheel off the map
        // leaves it be.
        driver.scrollWheelAt(onScreen, -40);
        // Forty steps out would pass kMinZoom, so the zoom is clamped there.
        EXPECT_DOUBLE_EQ(map->zoom(), MapCanvasView::kMinZoom);
        // The wheel event lands on the Done button, outside the map, so the zoom stays clamped.
        driver.scrollWheelAt(shown->btn_done()->convertPointToView(CGPointMake(5, 5), nullptr), 3);
        EXPECT_DOUBLE_EQ(map->zoom(), MapCanvasView::kMinZoom);

        shown->onClose(nullptr);
        driver.advance(1);
    }
}

// Only the lookup for the marker's current place may fill the label. A stale, failed or
// implausible reply leaves it empty, and Done stores exactly what the label shows.
TEST_F(PlacePickerTest, OnlyAnAddressLookedUpForTheMarkersPlaceIsShownAndStored)
{
    launchWithMap(0);
    ZUMIViewControllerTestAccess::startPlaceTask(*screen);
    driver.advance(2);
    auto shown = picker();
    auto map = shown->googleMap();
    ASSERT_TRUE(map);

    // A lookup still on its way when the marker moves is dropped.
    shown->mapViewDidTapAtCoordinate(map.get(), { 37.51, 127.01 });
    // The first tap's lookup is still pending when the second tap moves the marker, so only
    // 37.52's reply may show.
    shown->mapViewDidTapAtCoordinate(map.get(), { 37.52, 127.02 });
    finishTransfers();
    EXPECT_EQ(address(), "37.5200 Test Street Gangnam-gu Seoul ");

    // Whenever the marker moves, the old place's address leaves the label
    // at once; only this place's lookup may fill it again. What the label
    // shows is what Done stores.
    struct Case {
        const char* lookup;
        // Status, body and content type returned for the geocode request.
        LocalHTTPServer::Reply reply;
    };
    // The second reply gives longitude 720, outside any valid range, so its address must be
    // refused.
    const Case cases[] = {
        { "failing", { 500, "", "text/plain" } },
        { "naming an impossible coordinate", { 200, LocalMapService::reply(37.53, 720, "Nowhere"), "application/json" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lookup);
        // Every geocode request after this gets the case's reply, whatever the coordinate.
        service.setGeocode([reply = c.reply](double, double) { return reply; });
        shown->mapViewDidTapAtCoordinate(map.get(), { 37.53, 127.03 });
        // The old address is cleared as soon as the marker moves, before the new reply arrives.
        EXPECT_EQ(address(), "") << "while the lookup runs";
        finishTransfers();
        EXPECT_EQ(address(), "");
        // No coordinate is recorded as matching the shown address.
        EXPECT_FALSE(AddLocationViewControllerTestAccess::addressCoordinate(*shown));
    }

    auto mapData = shown->mapData();
    driver.tap(shown->btn_done());
    driver.advance(0.05);
    // The marker's place is stored even though the address lookup failed.
    EXPECT_NEAR(mapData->doubleValue("latitude").value_or(0), 37.53, 1e-9);
    EXPECT_EQ(mapData->stringValue("address"), "");
    driver.advance(1);
}

// Done with no device fix stores the default place and an empty address on both engines. This
// holds at once and after the location request times out, and no lookup is sent.
TEST_F(PlacePickerTest, WithoutADeviceLocationDoneStoresTheDefaultPlaceNeverTheOcean)
{
    struct Case {
        const char* engine;
        int mapType;
        double doneAfter; // seconds after the picker opens
    };
    for (const Case& c : { Case { "kit map, at once", 0, 0.05 }, Case { "system map, at once", 1, 0.05 },
             Case { "system map, after the location request", 1, 0.3 + 1.0 + 0.2 } }) {
        SCOPED_TRACE(c.engine);
        settings->setMapType(c.mapType);
        // The screen launches only once; later cases reuse it after closing the editor.
        if (!screen)
            launchWithMap(c.mapType);
        ZUMIViewControllerTestAccess::startPlaceTask(*screen);
        // 0.05 s is before the 0.3 s request; 1.5 s is after the request and the layer read with
        // no fix.
        driver.advance(c.doneAfter);
        auto shown = picker();
        ASSERT_TRUE(shown);
        auto mapData = shown->mapData();
        // Calls onDone directly, so MapData is checked before any animation or hand-off.
        shown->onDone(nullptr);
        EXPECT_NEAR(mapData->doubleValue("latitude").value_or(0), kDefaultLatitude, 1e-9);
        EXPECT_NEAR(mapData->doubleValue("longitude").value_or(0), kDefaultLongitude, 1e-9);
        EXPECT_EQ(mapData->stringValue("address"), "");
        driver.advance(2);
        // Two seconds later there has still been no lookup, so the default place is never sent to
        // the geocoder.
        EXPECT_EQ(service.geocodeRequests(), 0u);
        // The text editor the picker handed over to lets the task go.
        if (auto editor = std::dynamic_pointer_cast<AddTextViewController>(screen->presentedViewController()))
            editor->onClose(nullptr);
        driver.advance(1);
        // Each case must leave nothing presented, or the next startPlaceTask would not show its
        // picker.
        ASSERT_FALSE(screen->presentedViewController());
    }
}

// Close on a new place drops the scratch context along with the task, and no MapData reaches the
// store.
TEST_F(PlacePickerTest, CloseCancelsTheNewTaskAndWritesNothing)
{
    launchWithMap(0);
    ZUMIViewControllerTestAccess::startPlaceTask(*screen);
    driver.advance(2);
    auto shown = picker();
    ASSERT_TRUE(shown);
    auto mapData = shown->mapData();
    // A scratch context exists while the new task is being edited.
    EXPECT_TRUE(screen->addingManagedObjectContext());
    driver.tap(shown->btn_close());
    driver.advance(1);
    EXPECT_FALSE(picker());
    EXPECT_FALSE(screen->addingManagedObjectContext()) << "the scratch context is dropped";
    // The record that was held keeps latitude 0, so Close does not fill it with the map's place.
    EXPECT_EQ(mapData->doubleValue("latitude"), 0.0);
    // No MapData record reaches the store.
    EXPECT_TRUE(records("MapData").empty());
}

// Renders the picker with the status bar, a device fix, its address and every visible tile cached,
// then saves a screenshot.
TEST_F(PlacePickerTest, PickerScreenshotWithMarkerAddressAndTiles)
{
    settings->setIsShowStatusBar(true);
    launchWithMap(0);
    ZUMIViewControllerTestAccess::startPlaceTask(*screen);
    driver.advance(0.4);
    // The report comes 0.4 s after opening, after the 0.3 s request, so it is taken up.
    device->report(37.517045, 127.048645);
    driver.advance(1.5);
    auto shown = picker();
    ASSERT_TRUE(shown);
    finishTransfers();
    // Ask for the tiles the map covers, let them arrive, then draw.
    for (const auto& key : shown->googleMap()->visibleTiles())
        MapTileCache::shared().tile(key);
    // A second wait collects the tiles requested above.
    finishTransfers();
    for (const auto& key : shown->googleMap()->visibleTiles())
        EXPECT_TRUE(MapTileCache::shared().cachedTile(key)) << key.x << "," << key.y;
    // 37.517045 shows as 37.5170 in the address's four-decimal latitude.
    EXPECT_EQ(address(), "37.5170 Test Street Gangnam-gu Seoul ");
    // An empty result means the screenshot was not saved.
    EXPECT_FALSE(driver.saveScreenshot("place-picker").empty());
}

} // namespace
