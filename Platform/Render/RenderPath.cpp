/*
 * Builds a path as a flat list of move, line, cubic-curve and close elements, keeping the current
 * point and the start of the current subpath so that quadratics, arcs and close know where they
 * begin. Quadratic curves and circular arcs are turned into cubic Béziers, so a path holds only
 * the four element kinds. The shape helpers standardize their rectangle first and each add one
 * closed subpath, and the static factories wrap them in a new path. bounds() reads back the stored
 * points.
 */
#include "Platform/Render/RenderPath.h"

#include <cmath>
#include <numbers>

void RenderPath::moveTo(CGPoint p)
{
    _elements.push_back({ Op::Move, { p } });
    _current = _subpathStart = p;
}

void RenderPath::lineTo(CGPoint p)
{
    // A line on an empty path has nowhere to start from, so it becomes the path's first move
    // instead.
    if (_elements.empty())
        return moveTo(p);
    _elements.push_back({ Op::Line, { p } });
    _current = p;
}

void RenderPath::curveTo(CGPoint c1, CGPoint c2, CGPoint end)
{
    // An empty path starts the curve at its first control point, so the curve always has a defined
    // start.
    if (_elements.empty())
        moveTo(c1);
    _elements.push_back({ Op::Curve, { c1, c2, end } });
    _current = end;
}

void RenderPath::quadTo(CGPoint c, CGPoint end)
{
    // Degree elevation: each cubic control lies two thirds of the way from one end toward the
    // quadratic control, e.g. from (0,0) via (3,3) to (6,0) gives controls (2,2) and (4,2). On an
    // empty path the start is taken to be the control itself.
    CGPoint p0 = _elements.empty() ? c : _current;
    CGPoint c1 { p0.x + 2.0 / 3 * (c.x - p0.x), p0.y + 2.0 / 3 * (c.y - p0.y) };
    CGPoint c2 { end.x + 2.0 / 3 * (c.x - end.x), end.y + 2.0 / 3 * (c.y - end.y) };
    curveTo(c1, c2, end);
}

void RenderPath::arc(CGPoint center, double radius, double start, double end, bool clockwise)
{
    constexpr double twoPi = 2 * std::numbers::pi;
    // The end angle is moved by whole turns until the sweep runs the asked way: start 0 and end
    // −π/2, clockwise, becomes end 3π/2, a three-quarter turn.
    if (clockwise) {
        while (end < start)
            end += twoPi;
    } else {
        while (end > start)
            end -= twoPi;
    }
    CGPoint first { center.x + radius * std::cos(start), center.y + radius * std::sin(start) };
    // An arc after other elements joins them with a straight line to its first point; in the
    // rounded rectangles that line has zero length.
    if (_elements.empty())
        moveTo(first);
    else
        lineTo(first);
    // Quarter turns or less per Bézier keep the error invisible.
    int segments = std::max(1, static_cast<int>(std::ceil(std::abs(end - start) / (std::numbers::pi / 2) - 1e-9)));
    // The 1e-9 above keeps an exact quarter turn from rounding up to two segments; a zero sweep
    // still yields one degenerate segment.
    double step = (end - start) / segments;
    // Handle length per unit radius is 4/3·tan(step/4), about 0.5523 for a quarter turn; a
    // negative step makes it negative, which turns the handles for a counter-clockwise sweep.
    double k = 4.0 / 3 * std::tan(step / 4);
    for (int i = 0; i < segments; ++i) {
        double a0 = start + i * step, a1 = a0 + step;
        CGPoint p0 { center.x + radius * std::cos(a0), center.y + radius * std::sin(a0) };
        CGPoint p1 { center.x + radius * std::cos(a1), center.y + radius * std::sin(a1) };
        // The handles run along the tangent (−sin, cos): forward out of p0 and backward into p1.
        CGPoint c1 { p0.x - k * radius * std::sin(a0), p0.y + k * radius * std::cos(a0) };
        CGPoint c2 { p1.x + k * radius * std::sin(a1), p1.y - k * radius * std::cos(a1) };
        curveTo(c1, c2, p1);
    }
}

void RenderPath::close()
{
    // Closing an empty path, or closing twice, adds nothing; a close moves the current point back
    // to the subpath's start.
    if (_elements.empty() || _elements.back().op == Op::Close)
        return;
    _elements.push_back({ Op::Close, {} });
    _current = _subpathStart;
}

void RenderPath::addRect(CGRect r)
{
    // Standardizing makes a negative width or height positive, so the corners always go top-left,
    // top-right, bottom-right, bottom-left.
    r = CGRectStandardize(r);
    moveTo(r.origin);
    lineTo({ CGRectGetMaxX(r), r.origin.y });
    lineTo({ CGRectGetMaxX(r), CGRectGetMaxY(r) });
    lineTo({ r.origin.x, CGRectGetMaxY(r) });
    close();
}

void RenderPath::addRoundedRect(CGRect r, double radius) { addRoundedRect(r, radius, radius, radius, radius); }

void RenderPath::addRoundedRect(CGRect r, double tl, double tr, double br, double bl)
{
    r = CGRectStandardize(r);
    // Radii are clamped to [0, half the shorter side] so corners never overlap: a 100×40 rectangle
    // with radius 30 gets 20, and its short sides become whole half circles. Negative radii become
    // 0.
    double limit = std::min(r.size.width, r.size.height) / 2;
    auto clamp = [limit](double v) { return std::clamp(v, 0.0, limit); };
    tl = clamp(tl), tr = clamp(tr), br = clamp(br), bl = clamp(bl);
    double x0 = r.origin.x, y0 = r.origin.y, x1 = CGRectGetMaxX(r), y1 = CGRectGetMaxY(r);
    constexpr double pi = std::numbers::pi;
    moveTo({ x0 + tl, y0 });
    lineTo({ x1 - tr, y0 });
    // A zero radius leaves a square corner; each arc is a clockwise quarter turn starting where
    // the preceding line ended.
    if (tr > 0)
        arc({ x1 - tr, y0 + tr }, tr, -pi / 2, 0);
    lineTo({ x1, y1 - br });
    if (br > 0)
        arc({ x1 - br, y1 - br }, br, 0, pi / 2);
    lineTo({ x0 + bl, y1 });
    if (bl > 0)
        arc({ x0 + bl, y1 - bl }, bl, pi / 2, pi);
    lineTo({ x0, y0 + tl });
    if (tl > 0)
        arc({ x0 + tl, y0 + tl }, tl, pi, 3 * pi / 2);
    close();
}

void RenderPath::addEllipse(CGRect r)
{
    r = CGRectStandardize(r);
    double cx = CGRectGetMidX(r), cy = CGRectGetMidY(r), rx = r.size.width / 2, ry = r.size.height / 2;
    constexpr double k = 0.5522847498307936; // 4/3 (√2 − 1): a quarter circle as one Bézier
    // Four quarter curves from the rightmost point, clockwise on screen through the bottom, left
    // and top.
    moveTo({ cx + rx, cy });
    curveTo({ cx + rx, cy + k * ry }, { cx + k * rx, cy + ry }, { cx, cy + ry });
    curveTo({ cx - k * rx, cy + ry }, { cx - rx, cy + k * ry }, { cx - rx, cy });
    curveTo({ cx - rx, cy - k * ry }, { cx - k * rx, cy - ry }, { cx, cy - ry });
    curveTo({ cx + k * rx, cy - ry }, { cx + rx, cy - k * ry }, { cx + rx, cy });
    close();
}

CGRect RenderPath::bounds() const
{
    bool any = false;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    for (const Element& e : _elements) {
        // A curve stores three points, a move or line one, a close none.
        int count = e.op == Op::Curve ? 3 : e.op == Op::Close ? 0 : 1;
        for (int i = 0; i < count; ++i) {
            CGPoint p = e.points[i];
            if (!any) {
                x0 = x1 = p.x, y0 = y1 = p.y, any = true;
            } else {
                x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
            }
        }
    }
    // A path with no points has zero bounds, not an empty rectangle at some point.
    return any ? CGRectMake(x0, y0, x1 - x0, y1 - y0) : CGRectZero;
}

RenderPath RenderPath::rect(CGRect r)
{
    RenderPath p;
    p.addRect(r);
    return p;
}

RenderPath RenderPath::roundedRect(CGRect r, double radius)
{
    RenderPath p;
    p.addRoundedRect(r, radius);
    return p;
}

RenderPath RenderPath::ellipse(CGRect r)
{
    RenderPath p;
    p.addEllipse(r);
    return p;
}
