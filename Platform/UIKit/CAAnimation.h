#pragma once

#include "Platform/Foundation/NSObject.h"
#include "Platform/Render/CGGeometry.h"
#include "Platform/Render/UIColor.h"
#include "Platform/UIKit/CAMediaTimingFunction.h"

#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <variant>

// A value an animation moves between: a number (opacity, position.x,
// transform.scale, cornerRadius), a point, a size, a rectangle, an affine
// transform or a colour.
using CAValue = std::variant<double, CGPoint, CGSize, CGRect, CGAffineTransform, UIColor>;

// Linear interpolation of two values of the same kind; transforms are
// decomposed into translation, rotation and scale first, as the platform does.
CAValue CAValueInterpolate(const CAValue& from, const CAValue& to, double fraction);
// from + by, component by component (transforms: concatenated).
CAValue CAValueAdd(const CAValue& a, const CAValue& b);

// An affine transform taken apart: transform = scale · shear · rotation,
// then the translation (row vectors, as CGAffineTransform applies them).
struct CAAffineDecomposition {
    double tx = 0, ty = 0, sx = 1, sy = 1, angle = 0, shear = 0;
};
CAAffineDecomposition CAAffineDecompose(const CGAffineTransform& t);
CGAffineTransform CAAffineRecompose(const CAAffineDecomposition& d);

class CAAnimation;

// Told when an animation starts and stops. An animation holds its delegate
// strongly, as the platform does, until the animation is released.
class CAAnimationDelegate {
public:
    virtual ~CAAnimationDelegate() = default;
    virtual void animationDidStart(CAAnimation* animation) { }
    virtual void animationDidStop(CAAnimation* animation, bool finished) { }
};

inline constexpr const char* kCAFillModeRemoved = "removed";
inline constexpr const char* kCAFillModeForwards = "forwards";
inline constexpr const char* kCAFillModeBackwards = "backwards";
inline constexpr const char* kCAFillModeBoth = "both";

class CAAnimation : public NSObject {
public:
    // Layers copy an animation when it is added; changing the original
    // afterwards changes nothing on screen.
    virtual std::shared_ptr<CAAnimation> copy() const = 0;

    double duration() const { return _duration; }
    void setDuration(double d) { _duration = d; }
    // Zero: the moment the animation is added. Otherwise in the layer's time
    // (CACurrentMediaTime() converted through the layer's ancestors).
    double beginTime() const { return _beginTime; }
    void setBeginTime(double t) { _beginTime = t; }
    double timeOffset() const { return _timeOffset; }
    void setTimeOffset(double t) { _timeOffset = t; }
    double speed() const { return _speed; }
    void setSpeed(double s) { _speed = s; }
    void setTimingFunction(std::optional<CAMediaTimingFunction> f) { _timingFunction = f; }
    void setRepeatCount(float n) { _repeatCount = n; }
    void setAutoreverses(bool v) { _autoreverses = v; }
    void setFillMode(std::string mode) { _fillMode = std::move(mode); }
    bool isRemovedOnCompletion() const { return _removedOnCompletion; }
    void setRemovedOnCompletion(bool v) { _removedOnCompletion = v; }
    std::shared_ptr<CAAnimationDelegate> delegate() const { return _delegate; }
    void setDelegate(std::shared_ptr<CAAnimationDelegate> d) { _delegate = std::move(d); }

    // Length of all passes, in the animation's parent time; infinite when
    // it repeats forever.
    double activeDuration() const;
    // Progress 0...1 of the current pass for a time measured from the
    // animation's begin in its parent's time, after repeats, reversal and
    // pacing; nullopt when the animation has no effect at that moment.
    std::optional<double> progressAt(double timeSinceBegin) const;

protected:
    CAAnimation() = default;
    void copyTimingTo(CAAnimation& other) const;

private:
    static constexpr double kDefaultDuration = 0.25;
    // Length of one pass (duration, or the default when zero or less).
    double simpleDuration() const { return _duration > 0 ? _duration : kDefaultDuration; }

    double _duration = 0;
    double _beginTime = 0;
    double _timeOffset = 0;
    double _speed = 1;
    std::optional<CAMediaTimingFunction> _timingFunction;
    float _repeatCount = 0;
    bool _autoreverses = false;
    std::string _fillMode = kCAFillModeRemoved;
    bool _removedOnCompletion = true;
    std::shared_ptr<CAAnimationDelegate> _delegate;
};

class CAPropertyAnimation : public CAAnimation {
public:
    const std::string& keyPath() const { return _keyPath; }
    void setKeyPath(std::string k) { _keyPath = std::move(k); }

protected:
    CAPropertyAnimation() = default;
    std::string _keyPath;
    bool _additive = false;
};

// Moves one property between two values. Missing values are taken from the
// layer's underlying value at each frame: from + by, from → underlying,
// underlying → to, underlying → underlying + by.
class CABasicAnimation : public CAPropertyAnimation {
public:
    static std::shared_ptr<CABasicAnimation> animationWithKeyPath(const std::string& keyPath);
    std::shared_ptr<CAAnimation> copy() const override;

    void setFromValue(std::optional<CAValue> v) { _fromValue = std::move(v); }
    void setToValue(std::optional<CAValue> v) { _toValue = std::move(v); }
    void setByValue(std::optional<CAValue> v) { _byValue = std::move(v); }

    // The value at a progress, given the value beneath the animation.
    CAValue valueAt(double progress, const CAValue& underlying) const;

private:
    std::optional<CAValue> _fromValue, _toValue, _byValue;
};

// The current time on the run loop's clock, as layers measure it.
double CACurrentMediaTime();
