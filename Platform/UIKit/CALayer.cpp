/*
 * Keeps a tree of layers whose model values, sublayers, optional mask and keyed animations feed a
 * renderer. Every mutation goes through assign, changed or bumpVersions, which set the file-wide
 * dirty flags and stamp a fresh version on the layer and each ancestor. Animations run on each
 * layer's own clock: the global time passed down through every superlayer, or through the masked
 * layer for a mask. End timers on the main run loop mark animations finished and tell their
 * delegates. Changing a speed, begin time, time offset or parent re-schedules those timers across
 * the subtree. Presentation values come from applying each running basic animation to a copy of
 * the model by key path.
 */
#include "Platform/UIKit/CALayer.h"
#include "Platform/UIKit/CALayerRedisplay.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace {

// Set by any change and cleared only by clearScreenDirty; isScreenDirty also reports true while
// any animation is moving.
bool gScreenDirty = true;
// Whether anything besides the content of the layers below changed since the
// last frame; when not, a frame may redraw just those layers' area.
bool gBeyondRedisplay = true;
// Layers that asked for redisplay since the last frame, held weakly so the record keeps none
// alive; setNeedsDisplay caps it at 64 entries.
std::vector<std::weak_ptr<CALayer>> gRedisplayed;
// Animations that are still moving somewhere; while any is, every frame differs.
long gMovingAnimations = 0;
// Layers that hold animations.
std::set<CALayer*> gAnimatedLayers;
// The source of the layers' version numbers, and the screen's epoch.
std::uint64_t gLastVersion = 0;
std::uint64_t gScreenEpoch = 0;

// Calls f with a reference to the field a plain key path names; false for
// key paths that are not a plain field.
template <class State, class F>
bool visitField(State& s, const std::string& key, F&& f)
{
    // Each branch passes the field itself, so the same walk serves both reading a copy and writing
    // in place; order does not matter because every key is compared whole.
    if (key == "position")
        f(s.position);
    else if (key == "position.x")
        f(s.position.x);
    else if (key == "position.y")
        f(s.position.y);
    else if (key == "bounds")
        f(s.bounds);
    else if (key == "bounds.size")
        f(s.bounds.size);
    else if (key == "bounds.origin")
        f(s.bounds.origin);
    else if (key == "bounds.size.width")
        f(s.bounds.size.width);
    else if (key == "bounds.size.height")
        f(s.bounds.size.height);
    else if (key == "anchorPoint")
        f(s.anchorPoint);
    else if (key == "opacity")
        f(s.opacity);
    else if (key == "transform")
        f(s.transform);
    else if (key == "backgroundColor")
        f(s.backgroundColor);
    else if (key == "cornerRadius")
        f(s.cornerRadius);
    else if (key == "borderWidth")
        f(s.borderWidth);
    else if (key == "borderColor")
        f(s.borderColor);
    else if (key == "shadowOpacity")
        f(s.shadowOpacity);
    else if (key == "shadowOffset")
        f(s.shadowOffset);
    else if (key == "shadowRadius")
        f(s.shadowRadius);
    else if (key == "shadowColor")
        f(s.shadowColor);
    else
        return false;
    return true;
}

// The parts of the transform that "transform.*" key paths name.
double* transformPart(CAAffineDecomposition& d, const std::string& key)
{
    // Returned pointers point into d, so they are valid only while the caller's decomposition
    // lives.
    if (key == "transform.scale.x")
        return &d.sx;
    if (key == "transform.scale.y")
        return &d.sy;
    if (key == "transform.rotation" || key == "transform.rotation.z")
        return &d.angle;
    if (key == "transform.translation.x")
        return &d.tx;
    if (key == "transform.translation.y")
        return &d.ty;
    return nullptr;
}

// Plain fields are tried first; only keys starting with "transform." fall through to the
// decomposition.
std::optional<CAValue> valueForKeyPath(const CALayerState& s, const std::string& key)
{
    std::optional<CAValue> result;
    if (visitField(s, key, [&](const auto& field) { result = CAValue(field); }))
        return result;
    // rfind with start 0 checks only the prefix; for example "opacity" returns nullopt here
    // without decomposing.
    if (key.rfind("transform.", 0) != 0)
        return std::nullopt;
    CAAffineDecomposition d = CAAffineDecompose(s.transform);
    // The average of the two scales, e.g. sx 2 and sy 4 read as 3; setting it writes the same
    // number to both.
    if (key == "transform.scale")
        return (d.sx + d.sy) / 2;
    if (key == "transform.translation")
        return CGSizeMake(d.tx, d.ty);
    if (double* part = transformPart(d, key))
        return *part;
    return std::nullopt;
}

// Writes back into the state only when the value's type matches; a mismatch leaves the state
// unchanged without any signal.
void setValueForKeyPath(CALayerState& s, const std::string& key, const CAValue& v)
{
    if (visitField(s, key, [&](auto& field) {
            // Takes the alternative whose type equals the field's own, so a double for "position"
            // or a CGPoint for "opacity" is ignored.
            if (auto p = std::get_if<std::decay_t<decltype(field)>>(&v))
                field = *p;
        }))
        return;
    if (key.rfind("transform.", 0) != 0)
        return;
    CAAffineDecomposition d = CAAffineDecompose(s.transform);
    // At most one of these is non-null, and each branch below needs the one of the type it uses.
    const double* number = std::get_if<double>(&v);
    const CGSize* size = std::get_if<CGSize>(&v);
    // Any key or type that matches no branch returns before recomposing, so the transform stays
    // exactly as it was.
    if (key == "transform.scale" && number)
        d.sx = d.sy = *number;
    else if (key == "transform.translation" && size) {
        d.tx = size->width;
        d.ty = size->height;
    } else if (double* part = transformPart(d, key); part && number)
        *part = *number;
    else
        return;
    // The change goes in through the decomposition, so the other parts keep their decomposed
    // values.
    s.transform = CAAffineRecompose(d);
}

} // namespace

std::optional<CAValue> CALayer::stateValue(const CALayerState& state, const std::string& keyPath)
{
    return valueForKeyPath(state, keyPath);
}

// Example: bounds (0,0,100,50), anchor (0.5,0.5) and identity transform give ax 50 and ay 25; with
// position (200,100) the bounds origin maps to (150,75).
CGAffineTransform CALayerState::toSuperlayer() const
{
    // Bounds point → relative to the anchor → transformed → moved to the position.
    CGFloat ax = bounds.origin.x + anchorPoint.x * bounds.size.width;
    CGFloat ay = bounds.origin.y + anchorPoint.y * bounds.size.height;
    CGAffineTransform m = CGAffineTransformMakeTranslation(-ax, -ay);
    m = CGAffineTransformConcat(m, transform);
    return CGAffineTransformConcat(m, CGAffineTransformMakeTranslation(position.x, position.y));
}

CGRect CALayerState::frame() const
{
    CGFloat w = bounds.size.width, h = bounds.size.height;
    // The identity case skips the matrix math; it gives the same box as the general path, e.g.
    // (150,75,100,50) for the example above.
    if (CGAffineTransformIsIdentity(transform))
        return CGRectMake(position.x - anchorPoint.x * w, position.y - anchorPoint.y * h, w, h);
    return CGRectApplyAffineTransform(bounds, toSuperlayer());
}

CALayer::CALayer() = default;

// Clears the raw back-pointers of the mask and the sublayers, which may outlive this layer through
// their own owners.
CALayer::~CALayer()
{
    gAnimatedLayers.erase(this);
    if (_mask)
        _mask->_maskedLayer = nullptr;
    for (auto& sub : _sublayers)
        sub->_superlayer = nullptr;
    // Animations still running stop unfinished; their delegates hear of it
    // on the next turn.
    auto& loop = NSRunLoop::mainRunLoop();
    // Each end timer is cancelled and each still-moving animation leaves the global count, so
    // isScreenDirty does not stay true for a gone layer.
    for (auto& r : _animations) {
        if (r.endToken)
            loop.cancel(r.endToken);
        if (r.moving)
            --gMovingAnimations;
        // reportStop holds the animation itself, so the delegate can still receive it after this
        // layer is gone.
        if (!r.stopped)
            reportStop(r.animation, false);
    }
}

bool CALayer::isScreenDirty() { return gScreenDirty || gMovingAnimations > 0; }
void CALayer::markScreenDirty()
{
    gScreenDirty = gBeyondRedisplay = true;
    // A new epoch tells the renderer that nothing it kept is still valid.
    ++gScreenEpoch;
}
std::uint64_t CALayer::screenEpoch() { return gScreenEpoch; }
void CALayer::clearScreenDirty()
{
    gScreenDirty = gBeyondRedisplay = false;
    // Forgets the redisplay record together with the flags, so the next frame's record starts
    // empty.
    gRedisplayed.clear();
}
void CALayer::changed()
{
    gScreenDirty = gBeyondRedisplay = true;
    bumpVersions();
}

void CALayer::markChangedWithoutVersion() { gScreenDirty = gBeyondRedisplay = true; }

void CALayer::bumpVersions()
{
    // One new number goes to every layer on the chain, so one change gives the whole chain equal
    // versions.
    const std::uint64_t version = ++gLastVersion;
    // A mask has no superlayer; what it changes is the layer it masks.
    for (CALayer* l = this; l; l = l->_superlayer ? l->_superlayer : l->_maskedLayer)
        l->_subtreeVersion = version;
}

const std::set<CALayer*>& CALayerAnimatedLayers() { return gAnimatedLayers; }

std::optional<std::vector<std::shared_ptr<CALayer>>> CALayerOnlyRedisplayedLayers()
{
    // A moving animation or any change beyond redisplay means a partial redraw would miss
    // something.
    if (gBeyondRedisplay || gMovingAnimations > 0)
        return std::nullopt;
    std::vector<std::shared_ptr<CALayer>> layers;
    // Layers freed since they asked for redisplay are skipped, not reported.
    for (auto& weak : gRedisplayed)
        if (auto layer = weak.lock())
            layers.push_back(std::move(layer));
    return layers;
}

void CALayer::setBounds(CGRect bounds) { assign(_model.bounds, bounds); }
void CALayer::setPosition(CGPoint position) { assign(_model.position, position); }
void CALayer::setAffineTransform(CGAffineTransform t) { assign(_model.transform, t); }
void CALayer::setFrame(CGRect frame)
{
    // Standardizing first turns a negative width or height into a positive size with the origin
    // moved.
    frame = CGRectStandardize(frame);
    // With a transform other than the identity the frame is only a bounding
    // box; as on the platform, the size then goes to the bounds untransformed.
    const CGPoint position = CGPointMake(frame.origin.x + _model.anchorPoint.x * frame.size.width,
        frame.origin.y + _model.anchorPoint.y * frame.size.height);
    // An unchanged frame still marks the screen dirty but leaves the versions alone.
    if (_model.bounds.size == frame.size && _model.position == position) {
        markChangedWithoutVersion();
        return;
    }
    _model.bounds.size = frame.size;
    _model.position = position;
    changed();
}
// Clamped before the comparison, so 1.5 is stored, and compared, as 1.
void CALayer::setOpacity(double opacity) { assign(_model.opacity, std::clamp(opacity, 0.0, 1.0)); }
void CALayer::setHidden(bool hidden) { assign(_hidden, hidden); }
void CALayer::setMasksToBounds(bool v) { assign(_masksToBounds, v); }
void CALayer::setBackgroundColor(UIColor c) { assign(_model.backgroundColor, c); }
void CALayer::setCornerRadius(double r) { assign(_model.cornerRadius, r); }
void CALayer::setBorderWidth(double w) { assign(_model.borderWidth, w); }
void CALayer::setBorderColor(UIColor c) { assign(_model.borderColor, c); }
void CALayer::setShadowOffset(CGSize s) { assign(_model.shadowOffset, s); }
void CALayer::setShadowColor(UIColor c) { assign(_model.shadowColor, c); }
void CALayer::setContents(std::shared_ptr<UIImage> image)
{
    // The display version moves even when the same image is set again; the subtree version moves
    // only when the image differs.
    ++_displayVersion;
    assign(_contents, std::move(image));
}
void CALayer::setMask(std::shared_ptr<CALayer> mask)
{
    // The old mask loses its back-pointer before the new one is installed.
    if (_mask)
        _mask->_maskedLayer = nullptr;
    if (mask) {
        // A mask may not also sit in a tree; leaving it moves the old parent's versions.
        mask->removeFromSuperlayer();
        mask->_maskedLayer = this;
    }
    _mask = std::move(mask);
    // The mask now runs on this layer's clock, so its end timers are scheduled again.
    if (_mask)
        _mask->retimeSubtree();
    changed();
}

void CALayer::setSpeed(double speed)
{
    // Every end timer below depends on the product of speeds, so the subtree is re-timed after the
    // store.
    _speed = speed;
    retimeSubtree();
    changed();
}
void CALayer::setTimeOffset(double t)
{
    _timeOffset = t;
    retimeSubtree();
    changed();
}
void CALayer::setBeginTime(double t)
{
    _beginTime = t;
    retimeSubtree();
    changed();
}

double CALayer::convertTimeFromGlobal(double globalTime) const
{
    const CALayer* parent = _superlayer ? _superlayer : _maskedLayer;
    double t = parent ? parent->convertTimeFromGlobal(globalTime) : globalTime;
    // Recursive from the root down. Example: parent time 5, begin time 1, speed 2, offset 0.5 give
    // (5 - 1) * 2 + 0.5 = 8.5.
    return (t - _beginTime) * _speed + _timeOffset;
}

// Follows the same parent chain as convertTimeFromGlobal; a zero speed anywhere gives 0.
double CALayer::effectiveSpeed() const
{
    double s = 1;
    for (const CALayer* l = this; l; l = l->_superlayer ? l->_superlayer : l->_maskedLayer)
        s *= l->_speed;
    return s;
}

// Tree

void CALayer::attachSublayer(const std::shared_ptr<CALayer>& layer, size_t index)
{
    // Null and self are ignored, so a layer never becomes its own sublayer.
    if (!layer || layer.get() == this)
        return;
    // The copy keeps the layer alive while its old parent drops its own reference.
    auto keep = layer;
    if (keep->_superlayer)
        keep->removeFromSuperlayer();
    // An index past the end appends.
    index = std::min(index, _sublayers.size());
    _sublayers.insert(_sublayers.begin() + long(index), keep);
    keep->_superlayer = this;
    // The layer now runs on this parent's clock, so its end timers are recomputed.
    keep->retimeSubtree();
    changed();
}

void CALayer::addSublayer(std::shared_ptr<CALayer> layer) { attachSublayer(layer, _sublayers.size()); }

void CALayer::insertSublayerBelow(std::shared_ptr<CALayer> layer, const CALayer* sibling)
{
    // Removing first when the layer is already here makes the sibling's index, taken next, reflect
    // the list without it.
    if (layer.get() == sibling)
        return;
    auto keep = layer;
    if (keep->_superlayer == this)
        keep->removeFromSuperlayer();
    auto it = std::find_if(_sublayers.begin(), _sublayers.end(), [&](auto& l) { return l.get() == sibling; });
    // An unknown sibling puts the layer at the bottom, index 0.
    attachSublayer(keep, it == _sublayers.end() ? 0 : size_t(it - _sublayers.begin()));
}

void CALayer::removeFromSuperlayer()
{
    CALayer* parent = _superlayer;
    if (!parent)
        return;
    auto it = std::find_if(parent->_sublayers.begin(), parent->_sublayers.end(),
        [&](auto& l) { return l.get() == this; });
    // The back-pointer is cleared before bumpVersions because the parent's chain must not reach
    // back through this layer; this layer's own bump comes later, from changed.
    _superlayer = nullptr;
    // The layer it left looks different now.
    parent->bumpVersions();
    if (it != parent->_sublayers.end()) {
        // Keep this layer alive until its time base is settled.
        auto keep = *it;
        parent->_sublayers.erase(it);
        // With no parent the layer runs on global time, so its timers are rescheduled before the
        // last reference may go.
        keep->retimeSubtree();
    }
    changed();
}

// Animations

void CALayer::addAnimation(const std::shared_ptr<CAAnimation>& animation, const std::string& requestedKey)
{
    if (!animation)
        return;
    // Anonymous keys come from a per-layer counter, e.g. "anonymous-1", "anonymous-2".
    std::string key = requestedKey.empty() ? "anonymous-" + std::to_string(++_nextAnonymousKey) : requestedKey;
    // Any animation under the same key stops unfinished first, so keys stay unique within a layer.
    removeAnimationForKey(key);
    Running r;
    r.key = key;
    // A copy is stored, so later edits to the caller's animation object do not reach the running
    // one.
    r.animation = animation->copy();
    // A zero begin time means now in this layer's time, and it is written into the copy.
    r.begin = r.animation->beginTime() != 0 ? r.animation->beginTime() : localTime();
    if (!r.animation->beginTime())
        r.animation->setBeginTime(r.begin);
    r.moving = true;
    // Each moving animation keeps isScreenDirty true until it ends or is removed.
    ++gMovingAnimations;
    _animations.push_back(std::move(r));
    gAnimatedLayers.insert(this);
    bumpVersions();
    Running& added = _animations.back();
    scheduleEnd(added);
    if (auto delegate = added.animation->delegate()) {
        // animationDidStart: when the animation begins on the clock.
        double speed = effectiveSpeed();
        // Layer time turns into run-loop seconds by dividing by the effective speed; with speed 0
        // or below the start fires on the next turn.
        double wait = speed > 0 ? std::max(0.0, (added.begin - localTime()) / speed) : 0;
        std::weak_ptr<CAAnimation> weak = added.animation;
        // The weak capture keeps this pending call from holding the animation alive.
        NSRunLoop::mainRunLoop().scheduleAfter(wait, [weak] {
            if (auto a = weak.lock())
                if (auto d = a->delegate())
                    d->animationDidStart(a.get());
        });
    }
    changed();
}

void CALayer::scheduleEnd(Running& r)
{
    auto& loop = NSRunLoop::mainRunLoop();
    // A previous timer is always cancelled, so rescheduling never leaves two ends pending.
    if (r.endToken) {
        loop.cancel(r.endToken);
        r.endToken = 0;
    }
    if (r.stopped)
        return;
    double active = r.animation->activeDuration();
    double speed = effectiveSpeed();
    // An infinite duration, or a clock stopped or running backwards, gets no end timer.
    if (std::isinf(active) || speed <= 0)
        return;
    // Example: begin 10, active duration 2, local time 11 and effective speed 0.5 give (12 - 11) /
    // 0.5 = 2 seconds.
    double remaining = (r.begin + active - localTime()) / speed;
    std::weak_ptr<CALayer> weak = weakSelf<CALayer>();
    std::weak_ptr<CAAnimation> animation = r.animation;
    std::string key = r.key;
    // Key and animation pointer are both checked later, so a stale timer cannot finish a newer
    // animation added under the same key.
    r.endToken = loop.scheduleAfter(std::max(0.0, remaining), [weak, animation, key] {
        auto layer = weak.lock();
        auto a = animation.lock();
        if (layer && a)
            layer->finishAnimation(key, a);
    });
}

// Stopped animations need no end, so only live ones are rescheduled; the walk also enters the
// mask, which sits outside the sublayers.
void CALayer::retimeSubtree()
{
    for (auto& r : _animations)
        if (!r.stopped)
            scheduleEnd(r);
    for (auto& sub : _sublayers)
        sub->retimeSubtree();
    if (_mask)
        _mask->retimeSubtree();
}

void CALayer::finishAnimation(const std::string& key, std::shared_ptr<CAAnimation> animation)
{
    // Holds this layer alive in case the delegate's callback releases its last owner.
    auto keep = self<CALayer>();
    auto it = std::find_if(_animations.begin(), _animations.end(),
        [&](auto& r) { return r.key == key && r.animation == animation; });
    if (it == _animations.end())
        return;
    it->endToken = 0;
    it->stopped = true;
    if (it->moving) {
        it->moving = false;
        --gMovingAnimations;
    }
    // Kept animations stay listed as stopped; removal happens before the delegate hears of it.
    if (animation->isRemovedOnCompletion())
        _animations.erase(it);
    changed();
    if (auto delegate = animation->delegate())
        delegate->animationDidStop(animation.get(), true);
}

void CALayer::reportStop(std::shared_ptr<CAAnimation> animation, bool finished)
{
    if (!animation->delegate())
        return;
    // Delivery waits for a later run-loop turn, so the delegate never runs inside the removal that
    // caused it.
    NSRunLoop::mainRunLoop().scheduleAfter(0, [animation, finished] {
        if (auto delegate = animation->delegate())
            delegate->animationDidStop(animation.get(), finished);
    });
}

std::shared_ptr<const CAAnimation> CALayer::animationForKey(const std::string& key) const
{
    for (auto& r : _animations)
        if (r.key == key)
            return r.animation;
    return nullptr;
}

void CALayer::removeAnimationForKey(const std::string& key)
{
    auto it = std::find_if(_animations.begin(), _animations.end(), [&](auto& r) { return r.key == key; });
    if (it == _animations.end())
        return;
    Running r = std::move(*it);
    _animations.erase(it);
    if (r.endToken)
        NSRunLoop::mainRunLoop().cancel(r.endToken);
    if (r.moving)
        --gMovingAnimations;
    if (!r.stopped)
        reportStop(r.animation, false);
    changed();
}

void CALayer::removeAllAnimations()
{
    while (!_animations.empty())
        removeAnimationForKey(_animations.front().key);
}

void CALayer::discardAllAnimations()
{
    // A copy is walked because the set is cleared first and layers destroyed during the walk must
    // not change it.
    auto layers = gAnimatedLayers;
    gAnimatedLayers.clear();
    // Dropping one layer's completions may free views whose layers are
    // further down the list, so every layer is held until all are done.
    std::vector<std::shared_ptr<NSObject>> keep;
    keep.reserve(layers.size());
    for (CALayer* layer : layers)
        keep.push_back(layer->weak_from_this().lock());
    for (CALayer* layer : layers) {
        std::vector<Running> dropped;
        // Swapping out empties the list before the cancels, and no delegate is told.
        dropped.swap(layer->_animations);
        layer->bumpVersions();
        for (auto& r : dropped) {
            if (r.endToken)
                NSRunLoop::mainRunLoop().cancel(r.endToken);
            if (r.moving)
                --gMovingAnimations;
        }
    }
}

void CALayer::setInteractionBlockingForKey(const std::string& key)
{
    for (auto& r : _animations)
        if (r.key == key)
            r.blocksInteraction = true;
}

bool CALayer::hasInteractionBlockingAnimation() const
{
    if (_animations.empty())
        return false;
    double now = localTime();
    // Blocking lasts from the begin time to the end of the active duration, in layer time.
    for (auto& r : _animations)
        if (r.blocksInteraction && !r.stopped && now < r.begin + r.animation->activeDuration())
            return true;
    return false;
}

void CALayer::applyAnimations(CALayerState& state, double now) const
{
    for (auto& r : _animations) {
        // Only basic animations change values; any other kind is skipped.
        auto* basic = dynamic_cast<const CABasicAnimation*>(r.animation.get());
        if (!basic)
            continue;
        auto progress = basic->progressAt(now - r.begin);
        if (!progress)
            continue;
        // Animations apply in the order added, so a later one on the same key path starts from the
        // earlier one's result.
        auto underlying = valueForKeyPath(state, basic->keyPath());
        if (!underlying)
            continue;
        setValueForKeyPath(state, basic->keyPath(), basic->valueAt(*progress, *underlying));
    }
}

CALayerState CALayer::presentationStateAt(double localTime) const
{
    CALayerState state = _model;
    if (!_animations.empty())
        applyAnimations(state, localTime);
    return state;
}

CALayerState CALayer::presentationState() const
{
    // Skips the clock when nothing animates.
    if (_animations.empty())
        return _model;
    return presentationStateAt(localTime());
}

void CALayer::drawInContext(RenderContext&) { }

void CALayer::setNeedsDisplay()
{
    gScreenDirty = true;
    ++_displayVersion;
    bumpVersions();
    // A layer not owned by a shared_ptr has an expired weak reference, which forces a full redraw
    // instead of being recorded.
    auto weak = weakSelf<CALayer>();
    // A layer nobody holds yet cannot be followed: redraw everything.
    if (weak.expired())
        gBeyondRedisplay = true;
    else if (!gBeyondRedisplay && gRedisplayed.size() < 64)
        gRedisplayed.push_back(std::move(weak));
    else
        gBeyondRedisplay = true;
}
