/*
 * Value types and free functions in double precision for points, sizes, rectangles, edge insets
 * and 2D affine transforms, plus stream output for logs and tests. Most rectangle queries pass
 * their input through CGRectStandardize first, so a negative width or height extends left or up;
 * CGRectIsEmpty, CGRectOffset and UIEdgeInsetsInsetRect use the fields as given. Transforms act on
 * row vectors, so composing with Concat(t1, t2) applies t1 first, and Scale puts the new scale
 * before an existing transform.
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <ostream>

// Core Graphics' geometry: points, sizes, rectangles and affine transforms in
// points, y growing downwards as on the phone.
using CGFloat = double;

struct CGPoint {
    CGFloat x = 0, y = 0;
    bool operator==(const CGPoint&) const = default;
};

struct CGSize {
    CGFloat width = 0, height = 0;
    bool operator==(const CGSize&) const = default;
};

struct CGRect {
    CGPoint origin;
    CGSize size;
    bool operator==(const CGRect&) const = default;
};

struct UIEdgeInsets {
    CGFloat top = 0, left = 0, bottom = 0, right = 0;
    bool operator==(const UIEdgeInsets&) const = default;
};

inline CGPoint CGPointMake(CGFloat x, CGFloat y) { return { x, y }; }
inline CGSize CGSizeMake(CGFloat w, CGFloat h) { return { w, h }; }
inline CGRect CGRectMake(CGFloat x, CGFloat y, CGFloat w, CGFloat h) { return { { x, y }, { w, h } }; }
inline UIEdgeInsets UIEdgeInsetsMake(CGFloat t, CGFloat l, CGFloat b, CGFloat r) { return { t, l, b, r }; }
constexpr CGRect CGRectZero {};
constexpr CGPoint CGPointZero {};
constexpr CGSize CGSizeZero {};

// A rectangle with a negative width or height is normalised first, as Core
// Graphics does in every geometric query.
inline CGRect CGRectStandardize(CGRect r)
{
    // The origin moves to the far edge so the covered span stays put: x 10 with width -4 becomes x
    // 6 with width 4, still covering 6..10.
    if (r.size.width < 0) {
        r.origin.x += r.size.width;
        r.size.width = -r.size.width;
    }
    if (r.size.height < 0) {
        r.origin.y += r.size.height;
        r.size.height = -r.size.height;
    }
    return r;
}
inline CGFloat CGRectGetMinY(CGRect r) { return CGRectStandardize(r).origin.y; }
inline CGFloat CGRectGetMaxX(CGRect r) { r = CGRectStandardize(r); return r.origin.x + r.size.width; }
inline CGFloat CGRectGetMaxY(CGRect r) { r = CGRectStandardize(r); return r.origin.y + r.size.height; }
inline CGFloat CGRectGetMidX(CGRect r) { r = CGRectStandardize(r); return r.origin.x + r.size.width / 2; }
inline CGFloat CGRectGetMidY(CGRect r) { r = CGRectStandardize(r); return r.origin.y + r.size.height / 2; }
// Only a zero side counts, and no standardizing is done; CGRectIntersection's CGRectZero for no
// overlap is caught by this.
inline bool CGRectIsEmpty(CGRect r) { return r.size.width == 0 || r.size.height == 0; }
inline bool CGRectContainsPoint(CGRect r, CGPoint p)
{
    r = CGRectStandardize(r);
    // Half-open: min edges are inside and max edges outside, so for (0,0,10,10) the point (10,5)
    // is not contained.
    return p.x >= r.origin.x && p.x < r.origin.x + r.size.width && p.y >= r.origin.y
        && p.y < r.origin.y + r.size.height;
}
// Moves the origin only; a negative size stays negative.
inline CGRect CGRectOffset(CGRect r, CGFloat dx, CGFloat dy)
{
    r.origin.x += dx;
    r.origin.y += dy;
    return r;
}
inline CGRect CGRectInset(CGRect r, CGFloat dx, CGFloat dy)
{
    r = CGRectStandardize(r);
    // Each side moves in by dx or dy, and negative values grow it: (0,0,10,10) inset by 2,3 gives
    // (2,3,6,4). A size can come out negative; it is not clamped.
    return CGRectMake(r.origin.x + dx, r.origin.y + dy, r.size.width - 2 * dx, r.size.height - 2 * dy);
}
inline CGRect CGRectIntersection(CGRect a, CGRect b)
{
    a = CGRectStandardize(a);
    b = CGRectStandardize(b);
    CGFloat x0 = std::max(a.origin.x, b.origin.x), y0 = std::max(a.origin.y, b.origin.y);
    CGFloat x1 = std::min(CGRectGetMaxX(a), CGRectGetMaxX(b)), y1 = std::min(CGRectGetMaxY(a), CGRectGetMaxY(b));
    // Rectangles that only touch also give CGRectZero: (0,0,5,5) and (5,0,5,5) have x0 = x1 = 5.
    if (x1 <= x0 || y1 <= y0)
        return CGRectZero;
    return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}
// Works because CGRectIntersection returns a zero size whenever there is no overlap.
inline bool CGRectIntersectsRect(CGRect a, CGRect b) { return !CGRectIsEmpty(CGRectIntersection(a, b)); }
// Insets are subtracted from each side as given, without standardizing; insets wider than the
// rectangle leave a negative size.
inline CGRect UIEdgeInsetsInsetRect(CGRect r, UIEdgeInsets i)
{
    return CGRectMake(r.origin.x + i.left, r.origin.y + i.top, r.size.width - i.left - i.right,
        r.size.height - i.top - i.bottom);
}

// [ a  b  0 ]
// [ c  d  0 ]   applied to row vectors: x' = a x + c y + tx, y' = b x + d y + ty
// [ tx ty 1 ]
struct CGAffineTransform {
    // The defaults are the identity, so a value-initialised transform changes nothing.
    CGFloat a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    bool operator==(const CGAffineTransform&) const = default;
};
constexpr CGAffineTransform CGAffineTransformIdentity {};

inline CGAffineTransform CGAffineTransformMake(CGFloat a, CGFloat b, CGFloat c, CGFloat d, CGFloat tx, CGFloat ty)
{
    return { a, b, c, d, tx, ty };
}
inline CGAffineTransform CGAffineTransformMakeScale(CGFloat sx, CGFloat sy) { return { sx, 0, 0, sy, 0, 0 }; }
inline CGAffineTransform CGAffineTransformMakeTranslation(CGFloat tx, CGFloat ty) { return { 1, 0, 0, 1, tx, ty }; }
inline CGAffineTransform CGAffineTransformMakeRotation(CGFloat angle)
{
    CGFloat s = std::sin(angle), c = std::cos(angle);
    // With y growing downwards a positive angle turns clockwise on screen: (1,0) rotated by π/2
    // lands at (0,1).
    return { c, s, -s, c, 0, 0 };
}
// t1 then t2.
inline CGAffineTransform CGAffineTransformConcat(CGAffineTransform t1, CGAffineTransform t2)
{
    // The row-vector product t1 × t2: translating by (5,0) and then scaling by 2 gives tx = 10.
    return { t1.a * t2.a + t1.b * t2.c, t1.a * t2.b + t1.b * t2.d, t1.c * t2.a + t1.d * t2.c,
        t1.c * t2.b + t1.d * t2.d, t1.tx * t2.a + t1.ty * t2.c + t2.tx, t1.tx * t2.b + t1.ty * t2.d + t2.ty };
}
inline CGAffineTransform CGAffineTransformScale(CGAffineTransform t, CGFloat sx, CGFloat sy)
{
    // The scale comes first, in t's input space: a translation by 5 scaled by 2 maps x to 2x + 5.
    return CGAffineTransformConcat(CGAffineTransformMakeScale(sx, sy), t);
}
// Exact comparison: a transform rounding errors have left near the identity does not count.
inline bool CGAffineTransformIsIdentity(CGAffineTransform t) { return t == CGAffineTransformIdentity; }
inline CGAffineTransform CGAffineTransformInvert(CGAffineTransform t)
{
    // Translation (3,4) inverts to (-3,-4): det = 1, tx' = (0·4 − 1·3)/1 = −3, ty' = (0·3 − 1·4)/1
    // = −4.
    CGFloat det = t.a * t.d - t.b * t.c;
    if (det == 0)
        return t; // not invertible: returned unchanged, as Core Graphics does
    return { t.d / det, -t.b / det, -t.c / det, t.a / det, (t.c * t.ty - t.d * t.tx) / det,
        (t.b * t.tx - t.a * t.ty) / det };
}
inline CGPoint CGPointApplyAffineTransform(CGPoint p, CGAffineTransform t)
{
    return { t.a * p.x + t.c * p.y + t.tx, t.b * p.x + t.d * p.y + t.ty };
}

// The smallest rectangle that holds the transformed corners of `r`.
inline CGRect CGRectApplyAffineTransform(CGRect r, CGAffineTransform t)
{
    r = CGRectStandardize(r);
    CGPoint corners[4] = { r.origin, { r.origin.x + r.size.width, r.origin.y }, { r.origin.x, r.origin.y + r.size.height },
        { r.origin.x + r.size.width, r.origin.y + r.size.height } };
    // Infinite seeds let the first corner set every bound. Rotating (0,0,2,1) by π/2 moves the
    // corners to about (0,0), (0,2), (−1,0) and (−1,2), giving (−1,0,1,2).
    CGFloat x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (auto& c : corners) {
        CGPoint p = CGPointApplyAffineTransform(c, t);
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
    return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

// Stream operators for logs and test failure messages.
inline std::ostream& operator<<(std::ostream& os, CGPoint p) { return os << "(" << p.x << ", " << p.y << ")"; }
inline std::ostream& operator<<(std::ostream& os, CGSize s) { return os << "(" << s.width << " x " << s.height << ")"; }
inline std::ostream& operator<<(std::ostream& os, CGRect r)
{
    return os << "(" << r.origin.x << ", " << r.origin.y << ", " << r.size.width << ", " << r.size.height << ")";
}
