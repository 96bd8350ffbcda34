/*
 * A pannable, zoomable Web Mercator map drawn from tiles, shared by both map view kinds. The
 * camera is a centre coordinate plus a fractional zoom, and the world is kTileSize·2^zoom points
 * wide. worldPoint and worldCoordinate project between coordinates and that world, and
 * pointForCoordinate and coordinateForPoint add the offset from the view's middle. Every camera
 * change goes through applyCamera, which clamps the values and asks for layout and redraw. Layout
 * places the pins, the location dot and the attribution label; drawing fetches tiles from the
 * shared MapTileCache, whose observer triggers a redraw as tiles arrive. The factories call
 * installGestures right after make_shared.
 */
#include "Platform/MapKit/MapCanvasView.h"

#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/Render/Bitmap.h"
#include "Platform/Render/RenderContext.h"
#include "Platform/Render/RenderPath.h"
#include "Platform/UIKit/UIEvent.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIPanGestureRecognizer.h"
#include "Platform/UIKit/UITapGestureRecognizer.h"

#include <algorithm>
#include <cmath>

namespace {

// Web Mercator stops short of the poles, where the map would be infinitely tall.
constexpr double kMaxLatitude = 85.05112878;
constexpr double kMarkerPopDuration = 0.25;
constexpr double kUserDotSize = 16;
// The attribution label's height and its gap from the bottom-right corner, in points.
constexpr double kAttributionHeight = 14;
constexpr double kAttributionInset = 4;

const UIColor kGroundColor = UIColor::colorWithRed(0.93, 0.92, 0.89, 1);
// Colour of the grid drawn in place of a tile that is not in the cache.
const UIColor kGridColor = UIColor::colorWithRed(0.82, 0.81, 0.78, 1);

CLLocationCoordinate2D clampedCoordinate(CLLocationCoordinate2D c)
{
    // A non-finite latitude or longitude becomes a default-constructed coordinate rather than
    // spreading NaN through the projection.
    if (!std::isfinite(c.latitude) || !std::isfinite(c.longitude))
        return {};
    c.latitude = std::clamp(c.latitude, -kMaxLatitude, kMaxLatitude);
    // remainder wraps longitude into [-180, 180]: 190 gives -170, and 540 gives -180. The next
    // step turns -180 into 180, so that meridian always comes out as 180.
    c.longitude = std::remainder(c.longitude, 360.0);
    if (c.longitude == -180)
        c.longitude = 180;
    return c;
}

double clampedZoom(double zoom)
{
    // A non-finite zoom falls back to 14; any other zoom is clamped to [kMinZoom, kMaxZoom].
    return std::isfinite(zoom) ? std::clamp(zoom, MapCanvasView::kMinZoom, MapCanvasView::kMaxZoom) : 14;
}

class UserLocationDot : public UIView {
public:
    using UIView::UIView;
    // A white disc with a blue disc inset 3 points, giving a white ring.
    void drawContent(RenderContext& context, CGRect bounds) override
    {
        context.fillEllipse(bounds, UIColor::whiteColor());
        context.fillEllipse(CGRectInset(bounds, 3, 3), UIColor::colorWithRed(0.16, 0.5, 0.95, 1));
    }
};

} // namespace

// ---- Marker -----------------------------------------------------------------

MapMarkerView::MapMarkerView(CLLocationCoordinate2D coordinate, std::optional<std::string> title)
    : UIView(CGRectMake(0, 0, kWidth, kHeight))
    , _coordinate(coordinate)
    , _title(std::move(title))
{
    // The pin ignores touches, so taps on it reach the map's recognizers.
    setUserInteractionEnabled(false);
    setAccessibilityLabel(_title);
}

void MapMarkerView::drawContent(RenderContext& context, CGRect bounds)
{
    const double w = bounds.size.width, h = bounds.size.height;
    const double r = w / 2 - 2;
    const CGPoint head { w / 2, r + 2 };
    RenderPath pin;
    pin.moveTo({ w / 2, h });
    pin.curveTo({ w / 2 - r * 0.35, h - r * 0.9 }, { head.x - r, head.y + r * 0.9 }, { head.x - r, head.y });
    pin.arc(head, r, M_PI, 2 * M_PI);
    pin.curveTo({ head.x + r, head.y + r * 0.9 }, { w / 2 + r * 0.35, h - r * 0.9 }, { w / 2, h });
    pin.close();
    context.fillPath(pin, UIColor::colorWithRed(0.86, 0.2, 0.17, 1));
    StrokeStyle stroke;
    stroke.width = 1.2;
    context.strokePath(pin, UIColor::colorWithRed(0.55, 0.08, 0.06, 1), stroke);
    context.fillEllipse(CGRectMake(head.x - 4.5, head.y - 4.5, 9, 9), UIColor::whiteColor());
}

// ---- Canvas -------------------------------------------------------------------

MapCanvasView::MapCanvasView(CGRect frame)
    : UIView(frame)
{
    // Clipping keeps tiles and pins that reach past the edges from being drawn outside the view.
    setClipsToBounds(true);
    setBackgroundColor(kGroundColor);
    setMultipleTouchEnabled(true);

    _attribution = std::make_shared<UILabel>(CGRectZero);
    _attribution->setFont(UIFont::systemFontOfSize(9));
    _attribution->setTextColor(UIColor::colorWithWhite(0.2, 1));
    _attribution->setBackgroundColor(UIColor::colorWithWhite(1, 0.7));
    _attribution->setText(MapTileCache::shared().server().attribution);
    _attribution->setUserInteractionEnabled(false);
    addSubview(_attribution);

    // The observer captures a raw `this`; the destructor removes it, so the cache never calls into
    // a destroyed view.
    _tileObserver = MapTileCache::shared().addObserver([this] { setNeedsDisplay(); });
}

MapCanvasView::~MapCanvasView()
{
    MapTileCache::shared().removeObserver(_tileObserver);
    // A running camera animation's timer is stopped; its callback would also stop itself once the
    // weak pointer fails.
    if (_animation)
        _animation->invalidate();
}

void MapCanvasView::installGestures()
{
    // A second call does nothing, so the recognizers are never added twice.
    if (_pan)
        return;
    auto me = self<MapCanvasView>();
    _pan = std::make_shared<UIPanGestureRecognizer>();
    // The pan takes only one finger, leaving two-finger touches to the two-finger tap.
    _pan->setMaximumNumberOfTouches(1);
    _pan->addTarget(me, &MapCanvasView::onPan);
    addGestureRecognizer(_pan);
    _doubleTap = std::make_shared<UITapGestureRecognizer>();
    _doubleTap->setNumberOfTapsRequired(2);
    _doubleTap->addTarget(me, &MapCanvasView::onDoubleTap);
    addGestureRecognizer(_doubleTap);
    _twoFingerTap = std::make_shared<UITapGestureRecognizer>();
    _twoFingerTap->setNumberOfTouchesRequired(2);
    _twoFingerTap->addTarget(me, &MapCanvasView::onTwoFingerTap);
    addGestureRecognizer(_twoFingerTap);
}

CGPoint MapCanvasView::worldPoint(CLLocationCoordinate2D c, double worldSize)
{
    c = clampedCoordinate(c);
    // Longitude maps linearly, with -180 at 0 and 180 at worldSize. Latitude uses y = (1 − ln(tan
    // φ + sec φ)/π)/2·worldSize: the equator lands at worldSize/2 and kMaxLatitude lands at about
    // 0.
    const double x = (c.longitude + 180) / 360 * worldSize;
    const double phi = c.latitude * M_PI / 180;
    const double y = (1 - std::log(std::tan(phi) + 1 / std::cos(phi)) / M_PI) / 2 * worldSize;
    return { x, y };
}

CLLocationCoordinate2D MapCanvasView::worldCoordinate(CGPoint p, double worldSize)
{
    const double longitude = p.x / worldSize * 360 - 180;
    // This inverts worldPoint: n = π(1 − 2y/worldSize) and latitude = atan(sinh n). The result is
    // then clamped and wrapped, so points outside the world come back onto it.
    const double n = M_PI * (1 - 2 * p.y / worldSize);
    const double latitude = std::atan(std::sinh(n)) * 180 / M_PI;
    return clampedCoordinate({ latitude, longitude });
}

CGPoint MapCanvasView::pointForCoordinate(CLLocationCoordinate2D coordinate) const
{
    const double world = kTileSize * std::exp2(_zoom);
    CGPoint centre = worldPoint(_center, world);
    CGPoint p = worldPoint(coordinate, world);
    // The shorter way round the date line.
    double dx = p.x - centre.x;
    if (dx > world / 2)
        dx -= world;
    else if (dx < -world / 2)
        dx += world;
    const CGRect b = bounds();
    return { b.origin.x + b.size.width / 2 + dx, b.origin.y + b.size.height / 2 + (p.y - centre.y) };
}

CLLocationCoordinate2D MapCanvasView::coordinateForPoint(CGPoint point) const
{
    const double world = kTileSize * std::exp2(_zoom);
    CGPoint centre = worldPoint(_center, world);
    const CGRect b = bounds();
    // No date-line handling is needed here, because worldCoordinate wraps any longitude that falls
    // outside the world.
    return worldCoordinate({ centre.x + point.x - (b.origin.x + b.size.width / 2),
                               centre.y + point.y - (b.origin.y + b.size.height / 2) },
        world);
}

void MapCanvasView::applyCamera(CLLocationCoordinate2D center, double zoom)
{
    // Every camera change clamps here, and cameraDidChange runs only after the new centre and zoom
    // are stored.
    _center = clampedCoordinate(center);
    _zoom = clampedZoom(zoom);
    setNeedsLayout();
    setNeedsDisplay();
    cameraDidChange();
}

void MapCanvasView::setCamera(CLLocationCoordinate2D center, double zoom)
{
    // Setting the camera directly cancels any running animation. The animation itself calls
    // applyCamera so that it does not cancel itself.
    if (_animation) {
        _animation->invalidate();
        _animation = nullptr;
    }
    applyCamera(center, zoom);
}

void MapCanvasView::animateCamera(CLLocationCoordinate2D center, double zoom)
{
    // Stops any running animation where it stands, so the new one starts from the current
    // interpolated camera.
    setCamera(_center, _zoom);
    const CLLocationCoordinate2D from = _center;
    const double fromZoom = _zoom;
    const CLLocationCoordinate2D to = clampedCoordinate(center);
    const double toZoom = clampedZoom(zoom);
    // The longitude difference is taken the short way round: from 170 to -170 it is +20, not -340.
    double dLongitude = to.longitude - from.longitude;
    if (dLongitude > 180)
        dLongitude -= 360;
    else if (dLongitude < -180)
        dLongitude += 360;
    const double start = NSRunLoop::mainRunLoop().now();
    std::weak_ptr<MapCanvasView> weak = weakSelf<MapCanvasView>();
    // The timer repeats at 60 Hz and holds only a weak pointer; if the view is gone, the timer
    // invalidates itself.
    _animation = NSTimer::scheduledTimerWithTimeInterval(1.0 / 60, true, [=](NSTimer& timer) {
        auto me = weak.lock();
        if (!me) {
            timer.invalidate();
            return;
        }
        // t runs from 0 to 1 over kCameraAnimationDuration. The smoothstep 3t²−2t³ is slow at both
        // ends; t 0.25 gives 0.15625 and t 0.5 gives 0.5.
        double t = std::clamp((NSRunLoop::mainRunLoop().now() - start) / kCameraAnimationDuration, 0.0, 1.0);
        const double eased = t * t * (3 - 2 * t);
        // The longitude may pass beyond ±180 partway through; applyCamera wraps it back.
        me->applyCamera({ from.latitude + (to.latitude - from.latitude) * eased, from.longitude + dLongitude * eased },
            fromZoom + (toZoom - fromZoom) * eased);
        if (t >= 1) {
            timer.invalidate();
            me->_animation = nullptr;
        }
    });
}

void MapCanvasView::addMarkerView(const std::shared_ptr<MapMarkerView>& marker, bool popIn)
{
    if (!marker)
        return;
    _markers.push_back(marker);
    // Pins go below the attribution label so the label stays readable.
    insertSubviewBelowSubview(marker, _attribution.get());
    // Laid out at once so the pin sits at its coordinate, not at its initial 0,0 frame, before any
    // pop starts.
    layoutSubviews();
    if (!popIn)
        return;
    // The pop starts the pin at 5% scale and grows it to full size over kMarkerPopDuration.
    marker->setTransform(CGAffineTransformMakeScale(0.05, 0.05));
    UIView::animateWithDuration(kMarkerPopDuration, [marker] { marker->setTransform(CGAffineTransformIdentity); });
}

void MapCanvasView::removeMarkerView(const MapMarkerView* marker)
{
    // Markers are matched by pointer; an unknown marker is ignored.
    auto it = std::find_if(_markers.begin(), _markers.end(), [&](const auto& m) { return m.get() == marker; });
    if (it == _markers.end())
        return;
    (*it)->removeFromSuperview();
    _markers.erase(it);
}

void MapCanvasView::removeAllMarkerViews()
{
    for (auto& marker : _markers)
        marker->removeFromSuperview();
    _markers.clear();
}

void MapCanvasView::setUserLocationDot(std::optional<CLLocationCoordinate2D> coordinate)
{
    _userCoordinate = coordinate;
    // The dot is created at the first coordinate and inserted at index 0, below the pins and the
    // label. After that, a nullopt only hides it.
    if (coordinate && !_userDot) {
        _userDot = std::make_shared<UserLocationDot>(CGRectMake(0, 0, kUserDotSize, kUserDotSize));
        _userDot->setUserInteractionEnabled(false);
        _userDot->setAccessibilityLabel(std::string("Current Location"));
        insertSubviewAtIndex(_userDot, 0);
    }
    if (_userDot)
        _userDot->setHidden(!coordinate);
    setNeedsLayout();
}

void MapCanvasView::layoutSubviews()
{
    UIView::layoutSubviews();
    const CGRect b = bounds();
    for (auto& marker : _markers) {
        CGPoint tip = pointForCoordinate(marker->coordinate());
        // The pin's tip is at the bottom of its view, so the view's centre is placed half its
        // height above the coordinate's point.
        marker->setCenter({ tip.x, tip.y - MapMarkerView::kHeight / 2 });
    }
    if (_userDot && _userCoordinate)
        _userDot->setCenter(pointForCoordinate(*_userCoordinate));
    // The text is read again at each layout and the label resized. Its width is the fitted width
    // plus 6, at most the view's width, placed kAttributionInset from the bottom right; a
    // 100-point fit in a 320×480 view gives width 106 at x 210, y 462.
    _attribution->setText(MapTileCache::shared().server().attribution);
    _attribution->sizeToFit();
    CGSize size = _attribution->bounds().size;
    size.width = std::min(size.width + 6, b.size.width);
    // Clear of a frame the screen may lay over the map's edges.
    _attribution->setFrame(CGRectMake(b.origin.x + b.size.width - size.width - kAttributionInset,
        b.origin.y + b.size.height - kAttributionHeight - kAttributionInset, size.width, kAttributionHeight));
    _attribution->setTextAlignment(NSTextAlignmentCenter);
}

// The tile level is the zoom rounded half away from zero (3.4 gives 3, 3.5 gives 4), capped at
// kMaxTileZoom. Tiles are scaled to world/2^z points, so at zoom 3.4 with 256-point tiles each is
// drawn about 338 points wide.
int MapCanvasView::tileZoom() const { return std::min(static_cast<int>(std::lround(_zoom)), kMaxTileZoom); }

std::vector<MapTileKey> MapCanvasView::visibleTiles() const
{
    std::vector<MapTileKey> keys;
    const int z = tileZoom();
    const double world = kTileSize * std::exp2(_zoom);
    const double tile = world / std::exp2(z);
    const CGRect b = bounds();
    const CGPoint centre = worldPoint(_center, world);
    const double left = centre.x - b.size.width / 2, top = centre.y - b.size.height / 2;
    const int count = 1 << z;
    // The column range is left unclamped because columns wrap around the date line; rows are
    // clamped to 0…count−1 because nothing lies above or below the world.
    const int x0 = static_cast<int>(std::floor(left / tile)), x1 = static_cast<int>(std::floor((left + b.size.width) / tile));
    const int y0 = std::max(0, static_cast<int>(std::floor(top / tile)));
    const int y1 = std::min(count - 1, static_cast<int>(std::floor((top + b.size.height) / tile)));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            keys.push_back({ z, ((x % count) + count) % count, y });
    return keys;
}

void MapCanvasView::drawContent(RenderContext& context, CGRect bounds)
{
    // Uses the same tile grid as visibleTiles, so the tiles drawn are the ones that call lists.
    const int z = tileZoom();
    const double world = kTileSize * std::exp2(_zoom);
    const double tile = world / std::exp2(z);
    const CGPoint centre = worldPoint(_center, world);
    const double left = centre.x - bounds.size.width / 2, top = centre.y - bounds.size.height / 2;
    const int count = 1 << z;
    context.fillRect(bounds, kGroundColor);
    const int x0 = static_cast<int>(std::floor(left / tile)), x1 = static_cast<int>(std::floor((left + bounds.size.width) / tile));
    const int y0 = std::max(0, static_cast<int>(std::floor(top / tile)));
    const int y1 = std::min(count - 1, static_cast<int>(std::floor((top + bounds.size.height) / tile)));
    auto& cache = MapTileCache::shared();
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            // The destination uses the unwrapped column, so a wrapped tile is still drawn where it
            // falls on screen.
            const CGRect dest = CGRectMake(bounds.origin.x + x * tile - left, bounds.origin.y + y * tile - top, tile, tile);
            if (auto bitmap = cache.tile({ z, ((x % count) + count) % count, y })) {
                context.drawBitmap(*bitmap, dest);
                continue;
            }
            // No tile (offline, or still on its way): a plain grid, so the
            // map still shows movement.
            for (int i = 0; i <= 4; ++i) {
                const double dx = dest.origin.x + tile * i / 4, dy = dest.origin.y + tile * i / 4;
                context.strokeLine({ dx, dest.origin.y }, { dx, dest.origin.y + tile }, kGridColor);
                context.strokeLine({ dest.origin.x, dy }, { dest.origin.x + tile, dy }, kGridColor);
            }
        }
    }
}

void MapCanvasView::onPan(UIGestureRecognizer* recognizer)
{
    auto* pan = static_cast<UIPanGestureRecognizer*>(recognizer);
    const double world = kTileSize * std::exp2(_zoom);
    // The centre's world point is saved at the start because the translation is measured from the
    // gesture's start. Each change sets the centre from that saved point, not from the previous
    // step.
    if (pan->state() == UIGestureRecognizerState::Began)
        _panStartCenter = worldPoint(_center, world);
    if (pan->state() != UIGestureRecognizerState::Began && pan->state() != UIGestureRecognizerState::Changed)
        return;
    const CGPoint moved = pan->translationInView(this);
    // Dragging the map right moves the centre left, hence the subtraction.
    setCamera(worldCoordinate({ _panStartCenter.x - moved.x, _panStartCenter.y - moved.y }, world), _zoom);
}

void MapCanvasView::onDoubleTap(UIGestureRecognizer* recognizer)
{
    if (recognizer->state() != UIGestureRecognizerState::Ended)
        return;
    // The point tapped stays under the finger: the new centre lies halfway
    // between the old one and that point.
    const CGPoint at = recognizer->locationInView(this);
    const CGRect b = bounds();
    const CGPoint middle { b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2 };
    // Example: in a view 200 wide, a tap at x 150 gives a middle of 100 and a new centre at 125.
    // After the zoom doubles, the tap lies 50 points from the centre, as it did before.
    const CGPoint newCentre { middle.x + (at.x - middle.x) / 2, middle.y + (at.y - middle.y) / 2 };
    animateCamera(coordinateForPoint(newCentre), _zoom + 1);
}

void MapCanvasView::onTwoFingerTap(UIGestureRecognizer* recognizer)
{
    if (recognizer->state() != UIGestureRecognizerState::Ended)
        return;
    // Zooms out one level about the current centre; animateCamera clamps at kMinZoom.
    animateCamera(_center, _zoom - 1);
}

void MapCanvasView::scrollWheel(UIEvent* event)
{
    // Events that are not scrolls go to UIView's handling.
    if (!event || event->type() != UIEventType::Scroll) {
        UIView::scrollWheel(event);
        return;
    }
    // One zoom level per unit of vertical scroll. If clamping leaves the zoom unchanged, as at a
    // limit, nothing moves.
    const double zoom = clampedZoom(_zoom + event->scrollDelta().y);
    if (zoom == _zoom)
        return;
    // The coordinate under the pointer stays under it.
    const CGPoint at = event->locationInView(this);
    const CLLocationCoordinate2D held = coordinateForPoint(at);
    const CGRect b = bounds();
    const CGPoint fromMiddle { at.x - (b.origin.x + b.size.width / 2), at.y - (b.origin.y + b.size.height / 2) };
    const double world = kTileSize * std::exp2(zoom);
    const CGPoint heldWorld = worldPoint(held, world);
    // The new centre is the held coordinate's world point at the new zoom, minus the pointer's
    // offset from the middle.
    setCamera(worldCoordinate({ heldWorld.x - fromMiddle.x, heldWorld.y - fromMiddle.y }, world), zoom);
}
