/*
 * Provides the media-time clock, blending and adding of CAValue kinds, and the taking apart of
 * affine transforms so they blend by scale, shear, angle and translation. CAAnimation turns a time
 * since its begin into a pass progress through duration, repeats, reversal, speed, offset, fill
 * mode and timing function. CABasicAnimation picks from and to values from those set and the
 * underlying value. A frame calls progressAt first and then valueAt with the result.
 */
#include "Platform/UIKit/CAAnimation.h"

#include "Platform/Foundation/NSRunLoop.h"

#include <algorithm>
#include <cmath>

double CACurrentMediaTime()
{
    // Media time counts from a fixed moment early in the process, as the
    // platform's does from boot: small numbers keep animation arithmetic
    // exact to well below a microsecond.
    static const double epoch = NSRunLoop::mainRunLoop().now();
    return NSRunLoop::mainRunLoop().now() - epoch;
}

namespace {

// f = 0 gives a and f = 1 gives b; lerp(2, 6, 0.25) is 3.
double lerp(double a, double b, double f) { return a + (b - a) * f; }

} // namespace

// Works row by row: the first row's length is sx, its share in the second row is the shear, and
// what remains has length sy. Scale(2, 3) gives sx 2, sy 3, shear 0, angle 0; a 90° rotation (a 0,
// b 1, c -1, d 0) gives sx 1, sy 1, angle π/2.
CAAffineDecomposition CAAffineDecompose(const CGAffineTransform& t)
{
    CAAffineDecomposition d;
    d.tx = t.tx;
    d.ty = t.ty;
    d.sx = std::hypot(t.a, t.b);
    double a = t.a, b = t.b, c = t.c, dd = t.d;
    // A zero-length row is left undivided, so no NaN appears and the scale stays 0.
    if (d.sx > 0) {
        a /= d.sx;
        b /= d.sx;
    }
    d.shear = a * c + b * dd;
    c -= a * d.shear;
    dd -= b * d.shear;
    d.sy = std::hypot(c, dd);
    if (d.sy > 0) {
        c /= d.sy;
        dd /= d.sy;
        d.shear /= d.sy;
    }
    // A reflection shows as a negative determinant: flip one axis.
    if (a * dd - b * c < 0) {
        d.sx = -d.sx;
        d.shear = -d.shear;
        a = -a;
        b = -b;
    }
    d.angle = std::atan2(b, a);
    return d;
}

CGAffineTransform CAAffineRecompose(const CAAffineDecomposition& d)
{
    CGAffineTransform scale = CGAffineTransformMakeScale(d.sx, d.sy);
    CGAffineTransform shear = CGAffineTransformMake(1, 0, d.shear, 1, 0, 0);
    CGAffineTransform m = CGAffineTransformConcat(CGAffineTransformConcat(scale, shear),
        CGAffineTransformMakeRotation(d.angle));
    // Set rather than concatenated, so the translation is neither scaled nor rotated.
    m.tx = d.tx;
    m.ty = d.ty;
    return m;
}

namespace {

CGAffineTransform interpolateTransform(const CGAffineTransform& from, const CGAffineTransform& to, double f)
{
    // Equal matrices come back exactly, free of rounding from the round trip.
    if (from == to)
        return from;
    CAAffineDecomposition a = CAAffineDecompose(from), b = CAAffineDecompose(to);
    double delta = b.angle - a.angle;
    // The shorter way round.
    while (delta > M_PI)
        delta -= 2 * M_PI;
    while (delta < -M_PI)
        delta += 2 * M_PI;
    CAAffineDecomposition r { lerp(a.tx, b.tx, f), lerp(a.ty, b.ty, f), lerp(a.sx, b.sx, f), lerp(a.sy, b.sy, f),
        a.angle + delta * f, lerp(a.shear, b.shear, f) };
    return CAAffineRecompose(r);
}

} // namespace

CAValue CAValueInterpolate(const CAValue& from, const CAValue& to, double f)
{
    // Different kinds cannot blend: the value stays from until f reaches 1.
    if (from.index() != to.index())
        return f < 1 ? from : to;
    return std::visit(
        [&](const auto& a) -> CAValue {
            using T = std::decay_t<decltype(a)>;
            // Safe because both hold the same alternative.
            const T& b = std::get<T>(to);
            if constexpr (std::is_same_v<T, double>)
                return lerp(a, b, f);
            else if constexpr (std::is_same_v<T, CGPoint>)
                return CGPointMake(lerp(a.x, b.x, f), lerp(a.y, b.y, f));
            else if constexpr (std::is_same_v<T, CGSize>)
                return CGSizeMake(lerp(a.width, b.width, f), lerp(a.height, b.height, f));
            else if constexpr (std::is_same_v<T, CGRect>)
                return CGRectMake(lerp(a.origin.x, b.origin.x, f), lerp(a.origin.y, b.origin.y, f),
                    lerp(a.size.width, b.size.width, f), lerp(a.size.height, b.size.height, f));
            else if constexpr (std::is_same_v<T, CGAffineTransform>)
                return interpolateTransform(a, b, f);
            else
                return UIColor::colorWithRed(lerp(a.red, b.red, f), lerp(a.green, b.green, f),
                    lerp(a.blue, b.blue, f), lerp(a.alpha, b.alpha, f));
        },
        from);
}

CAValue CAValueAdd(const CAValue& x, const CAValue& y)
{
    // Different kinds: x comes back unchanged.
    if (x.index() != y.index())
        return x;
    return std::visit(
        [&](const auto& a) -> CAValue {
            using T = std::decay_t<decltype(a)>;
            const T& b = std::get<T>(y);
            if constexpr (std::is_same_v<T, double>)
                return a + b;
            else if constexpr (std::is_same_v<T, CGPoint>)
                return CGPointMake(a.x + b.x, a.y + b.y);
            else if constexpr (std::is_same_v<T, CGSize>)
                return CGSizeMake(a.width + b.width, a.height + b.height);
            else if constexpr (std::is_same_v<T, CGRect>)
                return CGRectMake(a.origin.x + b.origin.x, a.origin.y + b.origin.y, a.size.width + b.size.width,
                    a.size.height + b.size.height);
            else if constexpr (std::is_same_v<T, CGAffineTransform>)
                return CGAffineTransformConcat(a, b);
            else
                return UIColor::colorWithRed(a.red + b.red, a.green + b.green, a.blue + b.blue, a.alpha + b.alpha);
        },
        x);
}

double CAAnimation::activeDuration() const
{
    // A repeat count of 0 or less means one pass. Duration 0.5, 3 repeats, autoreversing, speed 2
    // gives 0.5·2·3/2 = 1.5.
    double passes = _repeatCount > 0 ? double(_repeatCount) : 1.0;
    if (std::isinf(passes))
        return std::numeric_limits<double>::infinity();
    double oneWay = simpleDuration() * (_autoreverses ? 2 : 1);
    return oneWay * passes / (_speed > 0 ? _speed : 1);
}

std::optional<double> CAAnimation::progressAt(double sinceBegin) const
{
    bool fillsBackwards = _fillMode == kCAFillModeBackwards || _fillMode == kCAFillModeBoth;
    bool fillsForwards = _fillMode == kCAFillModeForwards || _fillMode == kCAFillModeBoth;
    double speed = _speed > 0 ? _speed : 1;
    double active = activeDuration();
    double d = simpleDuration();
    double cycle = d * (_autoreverses ? 2 : 1);
    double inCycle;
    if (sinceBegin < 0) {
        if (!fillsBackwards)
            return std::nullopt;
        // Before the begin, the pass is held at the time offset.
        inCycle = std::fmod(_timeOffset, cycle);
    } else if (sinceBegin >= active) {
        if (!fillsForwards)
            return std::nullopt;
        // Held where the last pass ended (its start, when it ran backwards).
        double total = active * speed;
        // Duration 1 with 1.5 repeats holds at 0.5. With 1 repeat, the remainder 0 becomes the
        // full cycle, so t = 1; autoreversing, the full cycle of 2 gives t = 0.
        inCycle = total - cycle * std::floor(total / cycle);
        if (inCycle == 0 && total > 0)
            inCycle = cycle;
    } else {
        // Autoreversing, duration 1, at 1.5 s: cycle 2, inCycle 1.5 > 1, so t = (2 − 1.5)/1 = 0.5
        // on the way back.
        inCycle = std::fmod(sinceBegin * speed + _timeOffset, cycle);
    }
    double t = std::clamp(inCycle <= d ? inCycle / d : (cycle - inCycle) / d, 0.0, 1.0);
    // With no timing function set, progress is linear.
    CAMediaTimingFunction f = _timingFunction ? *_timingFunction
                                              : CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionLinear);
    return f.solve(t);
}

// Each subclass's copy() starts here; the delegate pointer is shared, not duplicated.
void CAAnimation::copyTimingTo(CAAnimation& other) const
{
    other._duration = _duration;
    other._beginTime = _beginTime;
    other._timeOffset = _timeOffset;
    other._speed = _speed;
    other._timingFunction = _timingFunction;
    other._repeatCount = _repeatCount;
    other._autoreverses = _autoreverses;
    other._fillMode = _fillMode;
    other._removedOnCompletion = _removedOnCompletion;
    other._delegate = _delegate;
}

std::shared_ptr<CABasicAnimation> CABasicAnimation::animationWithKeyPath(const std::string& keyPath)
{
    auto animation = std::make_shared<CABasicAnimation>();
    animation->setKeyPath(keyPath);
    return animation;
}

std::shared_ptr<CAAnimation> CABasicAnimation::copy() const
{
    auto other = std::make_shared<CABasicAnimation>();
    copyTimingTo(*other);
    other->_keyPath = _keyPath;
    other->_additive = _additive;
    other->_fromValue = _fromValue;
    other->_toValue = _toValue;
    other->_byValue = _byValue;
    return other;
}

CAValue CABasicAnimation::valueAt(double progress, const CAValue& underlying) const
{
    // With no values set, from and to are both the underlying value, so nothing changes.
    CAValue from = underlying, to = underlying;
    if (_fromValue && _toValue) {
        from = *_fromValue;
        to = *_toValue;
    } else if (_fromValue && _byValue) {
        from = *_fromValue;
        // from + by through CAValueAdd, so transforms concatenate.
        to = CAValueAdd(*_fromValue, *_byValue);
    } else if (_byValue && _toValue) {
        // to − by ... to: expressed as from = to − by by adding the negation
        // is not defined for every kind, so start from the underlying value.
        from = underlying;
        to = *_toValue;
    } else if (_fromValue) {
        from = *_fromValue;
        to = underlying;
    } else if (_toValue) {
        to = *_toValue;
    } else if (_byValue) {
        to = CAValueAdd(underlying, *_byValue);
    }
    CAValue value = CAValueInterpolate(from, to, progress);
    // Additive: underlying 10 and to 5 at progress 1 give 15.
    return _additive ? CAValueAdd(underlying, value) : value;
}
