/*
 * Turns a time fraction into a progress fraction along a cubic Bézier curve running from (0,0) to
 * (1,1), with named presets and a linear fallback for any other name.
 */
#include "Platform/UIKit/CAMediaTimingFunction.h"

#include <algorithm>
#include <cmath>

CAMediaTimingFunction CAMediaTimingFunction::functionWithName(const std::string& name)
{
    if (name == kCAMediaTimingFunctionEaseIn)
        return { 0.42, 0, 1, 1 };
    if (name == kCAMediaTimingFunctionEaseOut)
        return { 0, 0, 0.58, 1 };
    if (name == kCAMediaTimingFunctionEaseInEaseOut)
        return { 0.42, 0, 0.58, 1 };
    if (name == kCAMediaTimingFunctionDefault)
        return { 0.25, 0.1, 0.25, 1 };
    return { 0, 0, 1, 1 };
}

namespace {

// One coordinate of the Bézier with end points 0 and 1.
double bezier(double t, double p1, double p2)
{
    double u = 1 - t;
    // Cubic Bernstein form with end points 0 and 1; p1 and p2 are the two control coordinates.
    return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
}

double bezierSlope(double t, double p1, double p2)
{
    double u = 1 - t;
    // The derivative of bezier with respect to t, used for the Newton steps.
    return 3 * u * u * p1 + 6 * u * t * (p2 - p1) + 3 * t * t * (1 - p2);
}

} // namespace

double CAMediaTimingFunction::solve(double x) const
{
    if (x <= 0)
        return 0;
    if (x >= 1)
        return 1;
    // Both control points on the diagonal make the curve y = x.
    if (c1x == c1y && c2x == c2y)
        return x;
    // Find the curve parameter whose x is the time fraction: Newton first,
    // bisection where the slope is too flat for it.
    double t = x;
    for (int i = 0; i < 8; ++i) {
        double error = bezier(t, c1x, c2x) - x;
        if (std::abs(error) < 1e-9)
            return bezier(t, c1y, c2y);
        double slope = bezierSlope(t, c1x, c2x);
        if (std::abs(slope) < 1e-6)
            break;
        // Newton runs at most 8 steps from t = x and returns as soon as the x error drops below
        // 1e-9.
        t -= error / slope;
    }
    // Bisection starts again from t = x, not from where Newton stopped, and halves at most 60
    // times.
    double lo = 0, hi = 1;
    t = x;
    for (int i = 0; i < 60; ++i) {
        double value = bezier(t, c1x, c2x);
        if (std::abs(value - x) < 1e-10)
            break;
        if (value < x)
            lo = t;
        else
            hi = t;
        t = (lo + hi) / 2;
    }
    return bezier(t, c1y, c2y);
}
