#pragma once

#include "Platform/Render/Bitmap.h"
#include "Platform/Render/CGGeometry.h"
#include "Platform/Render/RenderPath.h"
#include "Platform/Render/UIColor.h"

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

typedef struct _cairo cairo_t;
class TextLayout;

enum class CGLineCap { Butt, Round, Square };
enum class CGLineJoin { Miter, Round, Bevel };
enum class FillRule { Winding, EvenOdd };
// How what is drawn combines with what is there: painted over it, or put in
// its place (a transparent colour then clears what it covers).
enum class CGBlendMode { Normal, Copy };
// How drawn bitmaps are filtered when they are scaled.
enum class CGInterpolationQuality { Default, None };

struct StrokeStyle {
    double width = 1;
    CGLineCap cap = CGLineCap::Butt;
    CGLineJoin join = CGLineJoin::Miter;
    std::vector<double> dash; // on, off, ... lengths in points; empty for a solid line
};

struct GradientStop {
    double location; // 0...1 along the gradient
    UIColor color;
};

// A shadow under drawn text: colour and offset in points.
struct TextShadow {
    UIColor color;
    CGSize offset;
};

// Drawing onto a Bitmap in points: the bitmap's scale is applied underneath,
// so a 1-point line covers 2 pixels on a scale-2 bitmap. Colours are straight
// RGBA; the target holds premultiplied pixels. The context keeps its own stack
// of states (transform, clip) and of transparency layers; both must be
// balanced before it is destroyed.
class RenderContext {
public:
    explicit RenderContext(Bitmap& target);
    ~RenderContext();
    RenderContext(const RenderContext&) = delete;
    RenderContext& operator=(const RenderContext&) = delete;

    Bitmap& bitmap() { return _target; }
    double scale() const { return _target.scale(); }

    void save();
    void restore();

    void translate(double dx, double dy);
    void scaleBy(double sx, double sy);
    void rotate(double radians);
    void concat(const CGAffineTransform& t);
    // The transform from user points to the bitmap's points.
    CGAffineTransform currentTransform() const;
    // Replaces the transform (in the bitmap's points).
    void setTransform(const CGAffineTransform& t);

    // Part of the state that save() and restore() keep.
    void setBlendMode(CGBlendMode mode);
    void setInterpolationQuality(CGInterpolationQuality quality);
    void setShouldAntialias(bool antialias);

    void clipToRect(CGRect r);
    void clipToRoundedRect(CGRect r, double radius);
    void clipToPath(const RenderPath& path, FillRule rule = FillRule::Winding);
    // The clip's bounds in user points; empty when nothing can be drawn.
    CGRect clipBounds() const;

    // Everything drawn until the matching end is composited at once with
    // `alpha`, as a layer's opacity applies to its whole subtree.
    void beginTransparencyLayer(double alpha = 1);
    void endTransparencyLayer();
    // Ends a layer begun with alpha 1, compositing it through the alpha of
    // `mask` laid into `maskRect` (user points): a layer's mask.
    void endTransparencyLayerWithMask(const Bitmap& mask, CGRect maskRect);
    // What `draw` draws, composited at once with `alpha` as between
    // beginTransparencyLayer and endTransparencyLayer, on a layer only as
    // large as what it covers instead of one as large as the clip: `draw`
    // runs twice, first onto a recording that gives its extent. The pixels
    // come out the same: a small layer, and one holding a gradient or a
    // picture drawn turned, is as large as the clip. Inside the recording,
    // layers drawn this way are drawn straight (their extent is all that
    // counts there). A `draw` that throws leaves the context as it was.
    void drawInTransparencyLayer(double alpha, const std::function<void()>& draw);

    // Sets every pixel inside `r` to transparent.
    void clearRect(CGRect r);
    void fillRect(CGRect r, const UIColor& color);
    void fillRoundedRect(CGRect r, double radius, const UIColor& color);
    void fillEllipse(CGRect r, const UIColor& color);
    void fillPath(const RenderPath& path, const UIColor& color, FillRule rule = FillRule::Winding);

    void strokeLine(CGPoint from, CGPoint to, const UIColor& color, const StrokeStyle& style = {});
    void strokeRect(CGRect r, const UIColor& color, const StrokeStyle& style = {});
    void strokeRoundedRect(CGRect r, double radius, const UIColor& color, const StrokeStyle& style = {});
    void strokeEllipse(CGRect r, const UIColor& color, const StrokeStyle& style = {});
    void strokePath(const RenderPath& path, const UIColor& color, const StrokeStyle& style = {});

    // Gradients fill `area`. Linear: from `start` to `end`, padded beyond.
    // Radial: circles from (center, startRadius) to (center, endRadius).
    void fillLinearGradient(const RenderPath& area, CGPoint start, CGPoint end, const std::vector<GradientStop>& stops);
    void fillRadialGradient(const RenderPath& area, CGPoint center, double startRadius, double endRadius,
        const std::vector<GradientStop>& stops);

    // Draws the part `source` (in the bitmap's points; the whole bitmap when
    // empty) stretched into `dest`, smoothly filtered, at `alpha`.
    void drawBitmap(const Bitmap& bitmap, CGRect dest, std::optional<CGRect> source = std::nullopt, double alpha = 1);

    // Draws a laid-out text with its top-left corner at `origin`, clipped as
    // the layout asks (a clipped single line, dropped lines).
    void drawText(const TextLayout& layout, CGPoint origin, const UIColor& color,
        const std::optional<TextShadow>& shadow = std::nullopt);
    // Draws the lines of a laid-out text that are in sight in the band from
    // `top` to `bottom` (points from the origin, down), each whole: an accent
    // rising above it, a descender or the part of it past the band's edge
    // included. A line counts as in sight when at least half of it lies in
    // the band; the rest are not drawn at all. For text that scrolls in a
    // view, where a clip at the view's edge would cut the accents off the
    // first line shown and leave slivers of the lines beyond.
    void drawTextLines(const TextLayout& layout, CGPoint origin, const UIColor& color, double top, double bottom);

    // For the Render module's own use.
    cairo_t* cairo() const { return _cr; }

private:
    void setColor(const UIColor& color);
    bool drawsNothing(const UIColor& color) const;
    void appendPath(const RenderPath& path);
    void applyStroke(const StrokeStyle& style);
    struct PixelBox {
        int x, y, width, height;
    };
    enum class Extent { Nothing, WholeLayer };
    // The pixels of the target that `draw` would touch, found by drawing
    // onto a recording; Nothing when it would touch none, WholeLayer when
    // only a layer as large as the clip gives the same pixels.
    std::variant<PixelBox, Extent> drawnExtent(const std::function<void()>& draw);
    // A layer as large as the clip around `draw`, unwound if it throws.
    void drawInLayer(double alpha, const std::function<void()>& draw);
    void noteSampledPattern();

    Bitmap& _target;
    cairo_t* _cr;
    int _saveDepth = 0;
    std::vector<CGInterpolationQuality> _interpolation { CGInterpolationQuality::Default };
    std::vector<double> _layerAlphas;
    // Drawing goes to a recording whose extent drawnExtent() takes.
    bool _measuring = false;
    bool _measuredTurnedPattern = false;
};

// The versions of the drawing libraries underneath ("cairo 1.16.0, pango
// 1.50.12"): what was drawn by one may come out differently from another.
std::string RenderEngineVersion();
