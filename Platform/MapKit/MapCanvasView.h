#pragma once

#include "Platform/CoreLocation/CLLocation.h"
#include "Platform/MapKit/MapTileCache.h"
#include "Platform/UIKit/UIView.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class NSTimer;
class UIGestureRecognizer;
class UILabel;
class UIPanGestureRecognizer;
class UITapGestureRecognizer;

// A marker on a map: a pin whose tip stands on its coordinate.
class MapMarkerView : public UIView {
public:
    static constexpr double kHeight = 40;

    MapMarkerView(CLLocationCoordinate2D coordinate, std::optional<std::string> title);
    CLLocationCoordinate2D coordinate() const { return _coordinate; }
    void setCoordinate(CLLocationCoordinate2D coordinate) { _coordinate = coordinate; }
    const std::optional<std::string>& title() const { return _title; }
    void drawContent(RenderContext& context, CGRect bounds) override;

private:
    static constexpr double kWidth = 28;

    CLLocationCoordinate2D _coordinate;
    std::optional<std::string> _title;
};

// The slippy map both map views are made of: raster tiles of the shared tile
// cache laid out in Web Mercator around a centre coordinate at a fractional
// zoom (the world is 256 × 2^zoom points wide), a grid where a tile is
// missing, the tile server's attribution, markers, and the device location
// as a dot. Dragging pans the map; a double tap zooms in one step about the
// point tapped, a two-finger tap out one step about the centre; the scroll
// wheel zooms in (turned away) and out about the point under the pointer,
// one step a wheel step.
class MapCanvasView : public UIView {
public:
    static constexpr double kTileSize = 256;
    static constexpr double kMinZoom = 1;
    // Beyond the tile servers' deepest level (kMaxTileZoom) the tiles of
    // that level are drawn enlarged.
    static constexpr double kMaxZoom = 21;
    static constexpr double kCameraAnimationDuration = 0.3;

    explicit MapCanvasView(CGRect frame);
    ~MapCanvasView() override;
    // The gestures need the view held by a shared_ptr; call once after making it.
    void installGestures();

    CLLocationCoordinate2D centerCoordinate() const { return _center; }
    double zoom() const { return _zoom; }
    // Moves the camera at once (ending any camera animation); the zoom is
    // kept within kMinZoom...kMaxZoom, the latitude within the map.
    void setCamera(CLLocationCoordinate2D center, double zoom);
    // Moves the camera over kCameraAnimationDuration on the run loop's clock.
    void animateCamera(CLLocationCoordinate2D center, double zoom);

    // Between coordinates and this view's points.
    CGPoint pointForCoordinate(CLLocationCoordinate2D coordinate) const;
    CLLocationCoordinate2D coordinateForPoint(CGPoint point) const;

    // With `popIn` the marker grows from its tip to its size.
    void addMarkerView(const std::shared_ptr<MapMarkerView>& marker, bool popIn);
    void removeMarkerView(const MapMarkerView* marker);
    void removeAllMarkerViews();

    // The device's location as a dot; nullopt hides it.
    void setUserLocationDot(std::optional<CLLocationCoordinate2D> coordinate);

    const std::shared_ptr<UITapGestureRecognizer>& doubleTapRecognizer() const { return _doubleTap; }

    // The tiles the view covers now, at the zoom it draws them with.
    std::vector<MapTileKey> visibleTiles() const;

    void layoutSubviews() override;
    void drawContent(RenderContext& context, CGRect bounds) override;
    void scrollWheel(UIEvent* event) override;

protected:
    // After every change of centre or zoom.
    virtual void cameraDidChange() { }

private:
    static constexpr int kMaxTileZoom = 19;
    // Web Mercator: a coordinate's place in a world `worldSize` points wide.
    static CGPoint worldPoint(CLLocationCoordinate2D coordinate, double worldSize);
    static CLLocationCoordinate2D worldCoordinate(CGPoint point, double worldSize);

    int tileZoom() const;
    void onPan(UIGestureRecognizer* recognizer);
    void onDoubleTap(UIGestureRecognizer* recognizer);
    void onTwoFingerTap(UIGestureRecognizer* recognizer);
    void applyCamera(CLLocationCoordinate2D center, double zoom);

    CLLocationCoordinate2D _center;
    double _zoom = 14;
    std::vector<std::shared_ptr<MapMarkerView>> _markers;
    std::shared_ptr<UIView> _userDot;
    std::optional<CLLocationCoordinate2D> _userCoordinate;
    std::shared_ptr<UILabel> _attribution;
    std::shared_ptr<UIPanGestureRecognizer> _pan;
    std::shared_ptr<UITapGestureRecognizer> _doubleTap;
    std::shared_ptr<UITapGestureRecognizer> _twoFingerTap;
    CGPoint _panStartCenter {};
    std::shared_ptr<NSTimer> _animation;
    MapTileCache::Token _tileObserver = 0;
};
