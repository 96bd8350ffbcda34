#pragma once

#include "Platform/Foundation/NSObject.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/Render/CGGeometry.h"
#include "Platform/Render/UIColor.h"
#include "Platform/UIKit/CAAnimation.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class RenderContext;
class UIImage;
class UIView;

// The values a layer shows at one moment: its model values with every
// running animation applied.
struct CALayerState {
    CGPoint position;
    CGRect bounds;
    CGPoint anchorPoint { 0.5, 0.5 };
    CGAffineTransform transform;
    double opacity = 1;
    UIColor backgroundColor = UIColor::clearColor();
    double cornerRadius = 0;
    double borderWidth = 0;
    UIColor borderColor = UIColor::blackColor();
    double shadowOpacity = 0;
    CGSize shadowOffset { 0, -3 };
    double shadowRadius = 3;
    UIColor shadowColor = UIColor::blackColor();

    // The layer's frame in its superlayer: the bounding box of its bounds
    // transformed about the anchor point and moved to the position.
    CGRect frame() const;
    // Maps a point of the layer's bounds into its superlayer's coordinates.
    CGAffineTransform toSuperlayer() const;
};

// A rectangle of content with geometry, opacity, a background, a border, an
// optional mask and animations. Every view owns one; standalone layers may be
// added beneath a view's layer. Animations run on the layer's own time, which
// is the run loop's clock scaled by the speed of the layer and of each of its
// superlayers.
class CALayer : public NSObject {
public:
    CALayer();
    ~CALayer() override;
    static std::shared_ptr<CALayer> layer() { return std::make_shared<CALayer>(); }

    // Geometry (model values).
    CGRect bounds() const { return _model.bounds; }
    void setBounds(CGRect bounds);
    CGPoint position() const { return _model.position; }
    void setPosition(CGPoint position);
    CGPoint anchorPoint() const { return _model.anchorPoint; }
    CGAffineTransform affineTransform() const { return _model.transform; }
    void setAffineTransform(CGAffineTransform t);
    CGRect frame() const { return _model.frame(); }
    void setFrame(CGRect frame);

    // Appearance (model values).
    double opacity() const { return _model.opacity; }
    void setOpacity(double opacity);
    bool isHidden() const { return _hidden; }
    void setHidden(bool hidden);
    bool masksToBounds() const { return _masksToBounds; }
    void setMasksToBounds(bool v);
    UIColor backgroundColor() const { return _model.backgroundColor; }
    void setBackgroundColor(UIColor c);
    double cornerRadius() const { return _model.cornerRadius; }
    void setCornerRadius(double r);
    double borderWidth() const { return _model.borderWidth; }
    void setBorderWidth(double w);
    UIColor borderColor() const { return _model.borderColor; }
    void setBorderColor(UIColor c);
    double shadowOpacity() const { return _model.shadowOpacity; }
    CGSize shadowOffset() const { return _model.shadowOffset; }
    void setShadowOffset(CGSize s);
    double shadowRadius() const { return _model.shadowRadius; }
    UIColor shadowColor() const { return _model.shadowColor; }
    void setShadowColor(UIColor c);
    bool isOpaque() const { return _opaque; }
    void setOpaque(bool v) { _opaque = v; }
    // An image drawn to fill the bounds (a mask layer's alpha usually comes
    // from one).
    std::shared_ptr<UIImage> contents() const { return _contents; }
    void setContents(std::shared_ptr<UIImage> image);
    // Only the mask's alpha counts: where it is transparent, this layer and
    // its sublayers are not drawn. The mask lies in this layer's bounds
    // coordinates and has no superlayer.
    std::shared_ptr<CALayer> mask() const { return _mask; }
    void setMask(std::shared_ptr<CALayer> mask);
    // For a mask, the layer it masks; nullptr otherwise.
    CALayer* maskedLayer() const { return _maskedLayer; }

    // Time. Changing the speed re-times the running animations beneath.
    double speed() const { return _speed; }
    void setSpeed(double speed);
    double timeOffset() const { return _timeOffset; }
    void setTimeOffset(double t);
    double beginTime() const { return _beginTime; }
    void setBeginTime(double t);
    double localTime() const { return convertTimeFromGlobal(CACurrentMediaTime()); }

    // Tree. A view's layer lies in its superview's layer; standalone layers
    // are listed here too, in drawing order.
    CALayer* superlayer() const { return _superlayer; }
    const std::vector<std::shared_ptr<CALayer>>& sublayers() const { return _sublayers; }
    void addSublayer(std::shared_ptr<CALayer> layer);
    void insertSublayerBelow(std::shared_ptr<CALayer> layer, const CALayer* sibling);
    void removeFromSuperlayer();
    // The view this layer belongs to, if any.
    UIView* delegateView() const { return _view; }

    // Animations, by key. Adding one under a key in use removes the old one,
    // which then stops with finished = false. An empty key gets a unique one.
    void addAnimation(const std::shared_ptr<CAAnimation>& animation, const std::string& key);
    std::shared_ptr<const CAAnimation> animationForKey(const std::string& key) const;
    void removeAnimationForKey(const std::string& key);
    void removeAllAnimations();
    // Drops every animation of every layer without telling anyone (between
    // tests): completions that hold their own views would otherwise keep
    // them alive for ever.
    static void discardAllAnimations();
    bool hasAnimations() const { return !_animations.empty(); }

    // The model values with the running animations applied, now.
    CALayerState presentationState() const;
    const CALayerState& modelState() const { return _model; }

    // A property of a layer state by key path ("position.x",
    // "transform.scale", ...); nullopt for key paths layers do not animate.
    static std::optional<CAValue> stateValue(const CALayerState& state, const std::string& keyPath);

    // Drawing of a standalone layer; a view's layer draws through its view.
    virtual void drawInContext(RenderContext& context);
    void setNeedsDisplay();

    // Counters of changes, for a renderer that keeps what it drew: the
    // subtree version moves whenever anything in this layer or beneath it
    // may look different or stand elsewhere (a property, the sublayers, an
    // animation added or removed, a redisplay); the display version only
    // when this layer's own drawing changes (setNeedsDisplay, contents).
    // `screenEpoch` moves when something outside the layers changed what
    // the screen shows (markScreenDirty): nothing kept is valid after it.
    std::uint64_t subtreeVersion() const { return _subtreeVersion; }
    std::uint64_t displayVersion() const { return _displayVersion; }
    static std::uint64_t screenEpoch();

    // Whether something on screen may have changed since the last frame;
    // the renderer clears it.
    static bool isScreenDirty();
    static void markScreenDirty();
    static void clearScreenDirty();

    // Internal: which running animation blocks touches (block animations
    // without allow-user-interaction) and which view the layer serves.
    bool hasInteractionBlockingAnimation() const;
    void setInteractionBlockingForKey(const std::string& key);
    void setDelegateView(UIView* view) { _view = view; }

private:
    // A time of the run loop's clock in this layer's time.
    double convertTimeFromGlobal(double globalTime) const;
    // The product of the speeds from this layer up to the root.
    double effectiveSpeed() const;
    CALayerState presentationStateAt(double localTime) const;

    struct Running {
        std::string key;
        std::shared_ptr<CAAnimation> animation;
        double begin = 0; // in this layer's time
        bool stopped = false; // its delegate has heard animationDidStop
        bool moving = false;  // not yet at its end
        bool blocksInteraction = false;
        NSRunLoop::Token endToken = 0;
    };
    void attachSublayer(const std::shared_ptr<CALayer>& layer, size_t index);
    void applyAnimations(CALayerState& state, double localTime) const;
    void scheduleEnd(Running& running);
    void retimeSubtree();
    void finishAnimation(const std::string& key, std::shared_ptr<CAAnimation> animation);
    static void reportStop(std::shared_ptr<CAAnimation> animation, bool finished);
    void changed();
    // Moves the subtree version of this layer and of every layer above it.
    void bumpVersions();
    // Only a value that differs moves the versions: layout sets the same
    // frames over and over.
    template <class T, class V>
    void assign(T& field, V&& value)
    {
        if (field == value) {
            markChangedWithoutVersion();
            return;
        }
        field = std::forward<V>(value);
        changed();
    }
    void markChangedWithoutVersion();

    CALayerState _model;
    bool _hidden = false;
    bool _masksToBounds = false;
    bool _opaque = false;
    std::uint64_t _subtreeVersion = 0;
    std::uint64_t _displayVersion = 0;
    double _speed = 1;
    double _timeOffset = 0;
    double _beginTime = 0;
    std::shared_ptr<UIImage> _contents;
    std::shared_ptr<CALayer> _mask;
    CALayer* _superlayer = nullptr;
    // The layer this one masks: a mask has no superlayer but runs on the
    // masked layer's time.
    CALayer* _maskedLayer = nullptr;
    std::vector<std::shared_ptr<CALayer>> _sublayers;
    UIView* _view = nullptr;
    std::vector<Running> _animations;
    unsigned long _nextAnonymousKey = 0;
};
