/*
 * Wraps a cairo context drawing into a Bitmap in points, with the bitmap's scale applied once at
 * construction, and offers Core Graphics-style state, clipping, paths, gradients, images and text.
 * Alongside cairo's save stack it keeps a save depth, a stack of interpolation qualities read by
 * drawBitmap, and a stack of transparency-layer alphas; restore and endTransparencyLayer pop them
 * in step, and the destructor unwinds what is left before marking the target dirty.
 * drawInTransparencyLayer can first replay a drawing onto a recording surface, via drawnExtent, to
 * clip a large layer to the pixels it actually touches.
 */
#include "Platform/Render/RenderContext.h"

#include "Platform/Render/BitmapStamp.h"
#include "Platform/Render/TextLayout.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <variant>

RenderContext::RenderContext(Bitmap& target)
    : _target(target)
    , _cr(cairo_create(target.cairoSurface()))
{
    // Every caller then works in points: at scale 2 a 10-point line covers 20 pixels.
    // currentTransform and setTransform divide this factor out and multiply it back in.
    cairo_scale(_cr, target.scale(), target.scale());
    BitmapNoteDrawing(target);
}

RenderContext::~RenderContext()
{
    // An unbalanced stack is a programming error; unwind it so the target
    // still receives what was drawn.
    while (!_layerAlphas.empty())
        endTransparencyLayer();
    while (_saveDepth > 0)
        restore();
    cairo_destroy(_cr);
    // Marked dirty once the cairo context is gone, so the stamp moves again for everything drawn
    // through this context.
    _target.markDirty();
}

void RenderContext::save()
{
    cairo_save(_cr);
    ++_saveDepth;
    // Copies the current quality, so a change made after save is dropped by the matching restore.
    _interpolation.push_back(_interpolation.back());
}

void RenderContext::restore()
{
    // An extra restore is ignored rather than popping cairo's stack and the quality stack below
    // where this context started.
    if (_saveDepth == 0)
        return;
    cairo_restore(_cr);
    --_saveDepth;
    _interpolation.pop_back();
}

void RenderContext::setBlendMode(CGBlendMode mode)
{
    // Only Copy maps to SOURCE, which replaces pixels including their alpha; every other mode
    // draws with ordinary OVER compositing.
    cairo_set_operator(_cr, mode == CGBlendMode::Copy ? CAIRO_OPERATOR_SOURCE : CAIRO_OPERATOR_OVER);
}

void RenderContext::setInterpolationQuality(CGInterpolationQuality quality) { _interpolation.back() = quality; }

void RenderContext::setShouldAntialias(bool antialias)
{
    cairo_set_antialias(_cr, antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
}

void RenderContext::translate(double dx, double dy) { cairo_translate(_cr, dx, dy); }
void RenderContext::scaleBy(double sx, double sy) { cairo_scale(_cr, sx, sy); }
void RenderContext::rotate(double radians) { cairo_rotate(_cr, radians); }

void RenderContext::concat(const CGAffineTransform& t)
{
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    cairo_transform(_cr, &m);
}

CGAffineTransform RenderContext::currentTransform() const
{
    cairo_matrix_t m;
    cairo_get_matrix(_cr, &m);
    double s = scale();
    // cairo's matrix includes the constructor's scale; dividing it out gives points back. At scale
    // 2 after translating by 5 points, m.x0 is 10 and tx comes back as 5.
    return { m.xx / s, m.yx / s, m.xy / s, m.yy / s, m.x0 / s, m.y0 / s };
}

void RenderContext::setTransform(const CGAffineTransform& t)
{
    double s = scale();
    cairo_matrix_t m;
    // The inverse of currentTransform: the device scale is applied again, so the identity here
    // still maps one point to scale pixels.
    cairo_matrix_init(&m, t.a * s, t.b * s, t.c * s, t.d * s, t.tx * s, t.ty * s);
    cairo_set_matrix(_cr, &m);
}

void RenderContext::clipToRect(CGRect r)
{
    r = CGRectStandardize(r);
    // Any pending path is discarded so only this rectangle becomes the clip.
    cairo_new_path(_cr);
    cairo_rectangle(_cr, r.origin.x, r.origin.y, r.size.width, r.size.height);
    cairo_clip(_cr);
}

void RenderContext::clipToRoundedRect(CGRect r, double radius) { clipToPath(RenderPath::roundedRect(r, radius)); }

void RenderContext::clipToPath(const RenderPath& path, FillRule rule)
{
    appendPath(path);
    cairo_set_fill_rule(_cr, rule == FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    cairo_clip(_cr);
}

CGRect RenderContext::clipBounds() const
{
    double x0, y0, x1, y1;
    cairo_clip_extents(_cr, &x0, &y0, &x1, &y1);
    // An empty clip is reported as CGRectZero, like CGRectIntersection when nothing overlaps.
    if (x1 <= x0 || y1 <= y0)
        return CGRectZero;
    return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

void RenderContext::beginTransparencyLayer(double alpha)
{
    // Drawing goes to an intermediate group until the matching end, and the alpha waits on
    // _layerAlphas until then.
    cairo_push_group(_cr);
    _layerAlphas.push_back(alpha);
}

void RenderContext::endTransparencyLayer()
{
    if (_layerAlphas.empty())
        return;
    double alpha = _layerAlphas.back();
    _layerAlphas.pop_back();
    cairo_pop_group_to_source(_cr);
    // Alpha of 1 or more paints the group as it is, between 0 and 1 fades it, and 0 or less drops
    // it.
    if (alpha >= 1)
        cairo_paint(_cr);
    else if (alpha > 0)
        cairo_paint_with_alpha(_cr, alpha);
    // The group was left as the source; replacing it with transparent black stops a later draw
    // that sets no colour from painting the layer again.
    cairo_set_source_rgba(_cr, 0, 0, 0, 0);
}

void RenderContext::noteSampledPattern()
{
    // Only the measuring pass run by drawnExtent records anything.
    if (!_measuring)
        return;
    cairo_matrix_t m;
    cairo_get_matrix(_cr, &m);
    // A rotated or sheared matrix marks the measurement as unusable for clipping, and
    // drawInTransparencyLayer then uses a full layer.
    if (m.xy != 0 || m.yx != 0)
        _measuredTurnedPattern = true;
}

std::variant<RenderContext::PixelBox, RenderContext::Extent> RenderContext::drawnExtent(const std::function<void()>& draw)
{
    // An unbounded recording in the target's pixels: the same transform,
    // operator and antialiasing; the clip is the target's own and is left
    // to the layer (cairo sizes a group to it).
    cairo_surface_t* recording = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
    cairo_t* measuring = cairo_create(recording);
    cairo_matrix_t m;
    cairo_get_matrix(_cr, &m);
    // The recording copies the matrix, so its ink lands on the same device pixels it would on the
    // target.
    cairo_set_matrix(measuring, &m);
    cairo_set_operator(measuring, cairo_get_operator(_cr));
    cairo_set_antialias(measuring, cairo_get_antialias(_cr));
    cairo_set_tolerance(measuring, cairo_get_tolerance(_cr));

    cairo_t* drawing = _cr;
    const int saveDepth = _saveDepth;
    const std::size_t interpolation = _interpolation.size(), layers = _layerAlphas.size();
    // The stacks are remembered by size, so whatever draw pushes while measuring is dropped
    // afterwards, and the real cairo context is never touched.
    auto back = [&] {
        _cr = drawing;
        _saveDepth = saveDepth;
        _interpolation.resize(interpolation);
        _layerAlphas.resize(layers);
        _measuring = false;
        cairo_destroy(measuring);
    };
    // With _cr swapped, every drawing method called from draw writes into the recording instead of
    // the target.
    _cr = measuring;
    _measuring = true;
    _measuredTurnedPattern = false;
    try {
        // On an exception the real context is restored and the recording freed before rethrowing,
        // so this object stays usable.
        draw();
    } catch (...) {
        back();
        cairo_surface_destroy(recording);
        throw;
    }
    back();
    if (_measuredTurnedPattern) {
        cairo_surface_destroy(recording);
        return Extent::WholeLayer;
    }
    double x, y, width, height;
    // With the copied matrix, the ink extents are in the target's pixels.
    cairo_recording_surface_ink_extents(recording, &x, &y, &width, &height);
    cairo_surface_destroy(recording);
    if (!(width > 0 && height > 0))
        return Extent::Nothing;
    // Two pixels of margin for the edge of antialiasing and hinted glyphs,
    // which the recording measures without the target's font options.
    constexpr int kMargin = 2;
    // Ink spanning x 10.3 to 20.6 gives left 8 and right 23, a box 15 pixels wide.
    const int left = int(std::floor(x)) - kMargin, top = int(std::floor(y)) - kMargin;
    const int right = int(std::ceil(x + width)) + kMargin, bottom = int(std::ceil(y + height)) + kMargin;
    return PixelBox { left, top, right - left, bottom - top };
}

void RenderContext::drawInLayer(double alpha, const std::function<void()>& draw)
{
    // A drawing that throws leaves the states and layers it began
    // unbalanced; they are unwound here, as the destructor would.
    const int saveDepth = _saveDepth;
    beginTransparencyLayer(alpha);
    // Counted after this layer begins, so the unwinding below first ends only the layers draw
    // began, then this one.
    const std::size_t layers = _layerAlphas.size();
    try {
        draw();
    } catch (...) {
        while (_layerAlphas.size() > layers)
            endTransparencyLayer();
        while (_saveDepth > saveDepth)
            restore();
        endTransparencyLayer();
        throw;
    }
    endTransparencyLayer();
}

void RenderContext::drawInTransparencyLayer(double alpha, const std::function<void()>& draw)
{
    // A nested layer is drawn straight into the recording, since only where ink lands is wanted.
    if (_measuring) {
        draw();
        return;
    }
    // Below this many pixels a whole layer costs less than drawing twice.
    constexpr double kSmallLayerPixels = 256 * 256;
    double x0, y0, x1, y1;
    cairo_clip_extents(_cr, &x0, &y0, &x1, &y1);
    cairo_matrix_t m;
    cairo_get_matrix(_cr, &m);
    // Clip area in user units times the matrix determinant gives device pixels: a 100×100-point
    // clip at scale 2 is 40,000 pixels, under 65,536, so it goes straight to a whole layer.
    if ((x1 - x0) * (y1 - y0) * std::abs(m.xx * m.yy - m.xy * m.yx) <= kSmallLayerPixels) {
        drawInLayer(alpha, draw);
        return;
    }
    auto extent = drawnExtent(draw);
    // Nothing drawn leaves the pixels as they are.
    if (std::holds_alternative<Extent>(extent) && std::get<Extent>(extent) == Extent::Nothing)
        return;
    // A gradient or a picture drawn turned is sampled at positions that a
    // shift of the layer's origin rounds differently.
    if (std::holds_alternative<Extent>(extent)) {
        drawInLayer(alpha, draw);
        return;
    }
    const PixelBox& box = std::get<PixelBox>(extent);
    save();
    // A clip on whole pixels cuts no pixel in part: inside it drawing is
    // as without it, and outside it the layer would have stayed clear.
    cairo_identity_matrix(_cr);
    cairo_new_path(_cr);
    cairo_rectangle(_cr, box.x, box.y, box.width, box.height);
    cairo_clip(_cr);
    // The box is in device pixels, so it is clipped under the identity matrix, and the caller's
    // matrix is restored before drawing.
    cairo_set_matrix(_cr, &m);
    // The save above is undone on both paths; drawInLayer has already unwound the states and
    // layers draw left open.
    try {
        drawInLayer(alpha, draw);
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

void RenderContext::endTransparencyLayerWithMask(const Bitmap& mask, CGRect maskRect)
{
    if (_layerAlphas.empty())
        return;
    double alpha = _layerAlphas.back();
    _layerAlphas.pop_back();
    // Popped before the size checks, so the layer always leaves cairo's group stack, even when
    // nothing is painted.
    cairo_pop_group_to_source(_cr);
    maskRect = CGRectStandardize(maskRect);
    if (maskRect.size.width <= 0 || maskRect.size.height <= 0 || alpha <= 0)
        return;
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(mask.cairoSurface());
    cairo_matrix_t m;
    // Maps user points to mask pixels: a 100-pixel mask over a 50-point rectangle at x 10 reads
    // pixel (30 − 10) × 2 = 40 at x = 30.
    cairo_matrix_init_scale(
        &m, mask.pixelWidth() / maskRect.size.width, mask.pixelHeight() / maskRect.size.height);
    cairo_matrix_translate(&m, -maskRect.origin.x, -maskRect.origin.y);
    cairo_pattern_set_matrix(pattern, &m);
    // Outside maskRect the pattern is transparent, so everything there is masked away.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_NONE);
    // cairo_mask takes no alpha, so the masked result is captured in a further group and painted
    // with the layer's alpha.
    if (alpha < 1) {
        cairo_push_group(_cr);
        cairo_mask(_cr, pattern);
        cairo_pop_group_to_source(_cr);
        cairo_paint_with_alpha(_cr, alpha);
    } else {
        cairo_mask(_cr, pattern);
    }
    cairo_pattern_destroy(pattern);
}

void RenderContext::setColor(const UIColor& c) { cairo_set_source_rgba(_cr, c.red, c.green, c.blue, c.alpha); }

void RenderContext::appendPath(const RenderPath& path)
{
    // Starts a fresh path, so paths never pile up from one call to the next.
    cairo_new_path(_cr);
    for (const RenderPath::Element& e : path.elements()) {
        switch (e.op) {
        case RenderPath::Op::Move:
            cairo_move_to(_cr, e.points[0].x, e.points[0].y);
            break;
        case RenderPath::Op::Line:
            cairo_line_to(_cr, e.points[0].x, e.points[0].y);
            break;
        case RenderPath::Op::Curve:
            cairo_curve_to(_cr, e.points[0].x, e.points[0].y, e.points[1].x, e.points[1].y, e.points[2].x,
                e.points[2].y);
            break;
        case RenderPath::Op::Close:
            cairo_close_path(_cr);
            break;
        }
    }
}

void RenderContext::applyStroke(const StrokeStyle& style)
{
    cairo_set_line_width(_cr, style.width);
    cairo_set_line_cap(_cr,
        style.cap == CGLineCap::Round        ? CAIRO_LINE_CAP_ROUND
            : style.cap == CGLineCap::Square ? CAIRO_LINE_CAP_SQUARE
                                             : CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(_cr,
        style.join == CGLineJoin::Round       ? CAIRO_LINE_JOIN_ROUND
            : style.join == CGLineJoin::Bevel ? CAIRO_LINE_JOIN_BEVEL
                                              : CAIRO_LINE_JOIN_MITER);
    // An empty dash vector turns dashing off; the dash offset is always 0.
    cairo_set_dash(_cr, style.dash.empty() ? nullptr : style.dash.data(), static_cast<int>(style.dash.size()), 0);
}

void RenderContext::clearRect(CGRect r)
{
    r = CGRectStandardize(r);
    cairo_save(_cr);
    // CLEAR inside a private save/restore empties the pixels whatever the blend mode and source,
    // and leaves both as they were.
    cairo_set_operator(_cr, CAIRO_OPERATOR_CLEAR);
    cairo_new_path(_cr);
    cairo_rectangle(_cr, r.origin.x, r.origin.y, r.size.width, r.size.height);
    cairo_fill(_cr);
    cairo_restore(_cr);
}

void RenderContext::fillRect(CGRect r, const UIColor& color) { fillPath(RenderPath::rect(r), color); }

void RenderContext::fillRoundedRect(CGRect r, double radius, const UIColor& color)
{
    fillPath(RenderPath::roundedRect(r, radius), color);
}

void RenderContext::fillEllipse(CGRect r, const UIColor& color) { fillPath(RenderPath::ellipse(r), color); }

bool RenderContext::drawsNothing(const UIColor& color) const
{
    // Only painted over does a clear colour leave everything as it was; put
    // in place it clears.
    return color.isClear() && cairo_get_operator(_cr) == CAIRO_OPERATOR_OVER;
}

void RenderContext::fillPath(const RenderPath& path, const UIColor& color, FillRule rule)
{
    if (drawsNothing(color))
        return;
    appendPath(path);
    setColor(color);
    cairo_set_fill_rule(_cr, rule == FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    cairo_fill(_cr);
}

void RenderContext::strokeLine(CGPoint from, CGPoint to, const UIColor& color, const StrokeStyle& style)
{
    RenderPath path;
    path.moveTo(from);
    path.lineTo(to);
    strokePath(path, color, style);
}

void RenderContext::strokeRect(CGRect r, const UIColor& color, const StrokeStyle& style)
{
    strokePath(RenderPath::rect(r), color, style);
}

void RenderContext::strokeRoundedRect(CGRect r, double radius, const UIColor& color, const StrokeStyle& style)
{
    strokePath(RenderPath::roundedRect(r, radius), color, style);
}

void RenderContext::strokeEllipse(CGRect r, const UIColor& color, const StrokeStyle& style)
{
    strokePath(RenderPath::ellipse(r), color, style);
}

void RenderContext::strokePath(const RenderPath& path, const UIColor& color, const StrokeStyle& style)
{
    // A zero or negative width returns before any cairo state changes.
    if (drawsNothing(color) || style.width <= 0)
        return;
    appendPath(path);
    setColor(color);
    applyStroke(style);
    cairo_stroke(_cr);
}

namespace {

void addStops(cairo_pattern_t* pattern, const std::vector<GradientStop>& stops)
{
    for (const GradientStop& s : stops)
        cairo_pattern_add_color_stop_rgba(pattern, s.location, s.color.red, s.color.green, s.color.blue, s.color.alpha);
    // PAD extends the end colours beyond the first and last stops, so the whole area is filled.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
}

} // namespace

void RenderContext::fillLinearGradient(
    const RenderPath& area, CGPoint start, CGPoint end, const std::vector<GradientStop>& stops)
{
    // Noted before drawing, so a measuring pass under rotation asks for a whole layer.
    noteSampledPattern();
    cairo_pattern_t* pattern = cairo_pattern_create_linear(start.x, start.y, end.x, end.y);
    addStops(pattern, stops);
    appendPath(area);
    cairo_set_source(_cr, pattern);
    cairo_fill(_cr);
    cairo_pattern_destroy(pattern);
}

void RenderContext::fillRadialGradient(const RenderPath& area, CGPoint center, double startRadius, double endRadius,
    const std::vector<GradientStop>& stops)
{
    noteSampledPattern();
    cairo_pattern_t* pattern
        = cairo_pattern_create_radial(center.x, center.y, startRadius, center.x, center.y, endRadius);
    addStops(pattern, stops);
    appendPath(area);
    cairo_set_source(_cr, pattern);
    cairo_fill(_cr);
    cairo_pattern_destroy(pattern);
}

void RenderContext::drawBitmap(const Bitmap& bitmap, CGRect dest, std::optional<CGRect> source, double alpha)
{
    noteSampledPattern();
    dest = CGRectStandardize(dest);
    const double s = bitmap.scale();
    // The source in whole pixels; a part of the bitmap is drawn from a
    // sub-surface so that filtering never reaches the pixels around it (a
    // stretched slice would otherwise blend into its neighbour).
    double sx = 0, sy = 0, sw = bitmap.pixelWidth(), sh = bitmap.pixelHeight();
    if (source) {
        CGRect src = CGRectStandardize(*source);
        // The source goes from points to pixels by the bitmap's scale and is clamped into the
        // bitmap: at scale 2, x 1.2 to 4.2 becomes pixels 2 to 8, width 6.
        sx = std::clamp(std::round(src.origin.x * s), 0.0, sw);
        sy = std::clamp(std::round(src.origin.y * s), 0.0, sh);
        sw = std::clamp(std::round(CGRectGetMaxX(src) * s), 0.0, sw) - sx;
        sh = std::clamp(std::round(CGRectGetMaxY(src) * s), 0.0, sh) - sy;
    }
    // Checked after clamping, so a source wholly outside the bitmap draws nothing.
    if (dest.size.width <= 0 || dest.size.height <= 0 || sw <= 0 || sh <= 0 || alpha <= 0)
        return;
    cairo_surface_t* surface = source ? cairo_surface_create_for_rectangle(bitmap.cairoSurface(), sx, sy, sw, sh)
                                      : cairo_surface_reference(bitmap.cairoSurface());
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface);
    // Pattern space is the source's pixels: user point → source pixel.
    cairo_matrix_t m;
    // A 20-pixel source into a 10-point destination at x 5 maps user x 7 to source pixel (7 − 5) ×
    // 2 = 4.
    cairo_matrix_init_scale(&m, sw / dest.size.width, sh / dest.size.height);
    cairo_matrix_translate(&m, -dest.origin.x, -dest.origin.y);
    cairo_pattern_set_matrix(pattern, &m);
    // Stretched edges repeat the border pixels instead of fading out.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    // Only None gives nearest-neighbour sampling; every other quality uses GOOD filtering.
    cairo_pattern_set_filter(pattern,
        _interpolation.back() == CGInterpolationQuality::None ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);

    cairo_save(_cr);
    cairo_set_source(_cr, pattern);
    cairo_new_path(_cr);
    cairo_rectangle(_cr, dest.origin.x, dest.origin.y, dest.size.width, dest.size.height);
    // Slices of one image (nine-slicing) meet edge to edge; antialiased
    // edges would let the background show through the seams.
    if (source)
        cairo_set_antialias(_cr, CAIRO_ANTIALIAS_NONE);
    // Full alpha fills the rectangle directly; otherwise the rectangle becomes a clip and the
    // source is painted through it with alpha, since cairo_fill takes no alpha.
    if (alpha >= 1) {
        cairo_fill(_cr);
    } else {
        cairo_clip(_cr);
        cairo_paint_with_alpha(_cr, alpha);
    }
    // Restore drops the source, the clip and any antialias change made above.
    cairo_restore(_cr);
    cairo_pattern_destroy(pattern);
    cairo_surface_destroy(surface);
}

void RenderContext::drawText(
    const TextLayout& layout, CGPoint origin, const UIColor& color, const std::optional<TextShadow>& shadow)
{
    cairo_save(_cr);
    // The layout's clip rectangle is relative to its own origin, so it is shifted by origin.
    if (auto clip = layout.clipRect()) {
        cairo_new_path(_cr);
        cairo_rectangle(_cr, origin.x + clip->origin.x, origin.y + clip->origin.y, clip->size.width,
            clip->size.height);
        cairo_clip(_cr);
    }
    const double x = origin.x + layout.drawOffsetX();
    PangoLayout* pango = layout.pangoLayout();
    // Lines past the last shown one are not drawn at all: the clip alone
    // would let through an accent or a tall letter of the next line that
    // rises above the line's top.
    const bool dropsLines = pango_layout_get_line_count(pango) > layout.lineCount();
    auto show = [&](double left, double top) {
        if (!dropsLines) {
            cairo_move_to(_cr, left, top);
            pango_cairo_show_layout(_cr, pango);
            return;
        }
        PangoLayoutIter* iter = pango_layout_get_iter(pango);
        int index = 0;
        do {
            PangoRectangle logical;
            pango_layout_iter_get_line_extents(iter, nullptr, &logical);
            // Each line is placed at its logical x and baseline, both measured from the layout's
            // top-left, so lines drawn one by one land where drawing the whole layout would put
            // them.
            cairo_move_to(_cr, left + double(logical.x) / PANGO_SCALE,
                top + double(pango_layout_iter_get_baseline(iter)) / PANGO_SCALE);
            pango_cairo_show_layout_line(_cr, pango_layout_iter_get_line_readonly(iter));
        } while (++index < layout.lineCount() && pango_layout_iter_next_line(iter));
        pango_layout_iter_free(iter);
    };
    // The shadow is drawn first so the text covers it; a clear shadow or text colour skips that
    // pass.
    if (shadow && !shadow->color.isClear()) {
        setColor(shadow->color);
        show(x + shadow->offset.width, origin.y + shadow->offset.height);
    }
    if (!color.isClear()) {
        setColor(color);
        show(x, origin.y);
    }
    cairo_restore(_cr);
}

void RenderContext::drawTextLines(const TextLayout& layout, CGPoint origin, const UIColor& color, double top, double bottom)
{
    // top and bottom are measured from the layout's top, like the line extents they are compared
    // with.
    if (color.isClear() || bottom <= top)
        return;
    cairo_save(_cr);
    setColor(color);
    const double x = origin.x + layout.drawOffsetX();
    PangoLayoutIter* iter = pango_layout_get_iter(layout.pangoLayout());
    int index = 0;
    do {
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(iter, nullptr, &logical);
        const double lineTop = double(logical.y) / PANGO_SCALE, height = double(logical.height) / PANGO_SCALE;
        const double inBand = std::min(lineTop + height, bottom) - std::max(lineTop, top);
        // A line is drawn only if at least half its height lies in the band: a 20-point line at y
        // 0 is drawn for 8 to 30 (12 inside) but not for 12 to 30 (8 inside). In a do-while,
        // continue jumps to the condition, so skipped lines still advance the iterator.
        if (height <= 0 || inBand < height / 2)
            continue;
        cairo_move_to(_cr, x + double(logical.x) / PANGO_SCALE,
            origin.y + double(pango_layout_iter_get_baseline(iter)) / PANGO_SCALE);
        pango_cairo_show_layout_line(_cr, pango_layout_iter_get_line_readonly(iter));
    } while (++index < layout.lineCount() && pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
    cairo_restore(_cr);
}

std::string RenderEngineVersion()
{
    // The versions of the two libraries in use, for diagnostics.
    return std::string("cairo ") + cairo_version_string() + ", pango " + pango_version_string();
}
