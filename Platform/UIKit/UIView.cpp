/*
 * Implements views on top of layers: geometry and appearance setters write the view's CALayer, and
 * many of them first report to the animation code. Animation blocks sit on a global stack; a
 * setter called inside one records the layer's value from before the change, and when the block
 * closes each changed key gets a basic animation from that value to the new model value, all
 * sharing one completion. A layout request marks the view and its ancestors and installs a
 * run-loop turn observer that lays out every window from the top down. Hierarchy changes keep the
 * subview list and the sublayer order in step, sending the will/did callbacks around each move.
 */
#include "Platform/UIKit/UIView.h"

#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIGestureRecognizer.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIRenderer.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UIViewController.h"
#include "Platform/UIKit/UIWindow.h"

#include <algorithm>
#include <cmath>

// ---------------------------------------------------------------------------
// Animation blocks

namespace {

// Delegate shared by every animation a block starts. It counts the running ones and calls the
// completion when the count reaches zero, passing true only if every one finished; the completion
// is moved out and cleared so it runs once.
struct AnimationGroup final : CAAnimationDelegate {
    UIView::Completion completion;
    int pending = 0;
    bool allFinished = true;

    void animationDidStop(CAAnimation*, bool finished) override
    {
        allFinished = allFinished && finished;
        if (--pending == 0 && completion) {
            auto call = std::move(completion);
            completion = nullptr;
            call(allFinished);
        }
    }
};

// One animatable key of one view changed inside a block, with the value its animation will start
// from; the strong pointer keeps the view alive until the block commits.
struct PendingChange {
    std::shared_ptr<UIView> view;
    std::string key;
    CAValue from;
};

// One open animateWithDuration call: its timing, its options and the changes recorded while its
// closure runs.
struct BlockContext {
    double duration;
    double delay;
    UIViewAnimationOptions options;
    std::vector<PendingChange> changes;
};

// Stack of open blocks; nested calls push on top, and setters record into the innermost one.
std::vector<BlockContext> gBlocks;
bool gAnimationsEnabled = true;
// Nesting depth of performWithoutAnimation; any non-zero depth stops recording.
int gWithoutAnimation = 0;

CAMediaTimingFunction curveFunction(UIViewAnimationOptions options)
{
    // The curve sits in bits 16 to 19 of the options; 1, 2 and 3 pick ease-in, ease-out and
    // linear, and any other value, zero included, gives ease-in-ease-out.
    switch ((unsigned(options) >> 16) & 0xF) {
    case 1:
        return CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseIn);
    case 2:
        return CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseOut);
    case 3:
        return CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionLinear);
    default:
        return CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseInEaseOut);
    }
}

// Recording happens only inside a block, with animations enabled and outside every
// performWithoutAnimation.
bool isAnimating() { return !gBlocks.empty() && gAnimationsEnabled && gWithoutAnimation == 0; }

// Called before a model value changes inside an animation block: remembers
// where the animation starts (what is on screen with begin-from-current-state,
// else the value before the change).
void recordChange(UIView* view, const char* key)
{
    if (!isAnimating())
        return;
    BlockContext& block = gBlocks.back();
    // A key already recorded for this view keeps its first value, so the animation starts where
    // the block began: setAlpha(0.5) then setAlpha(0) inside one block animates from the original
    // 1 to 0, not from 0.5.
    for (auto& c : block.changes)
        if (c.view.get() == view && c.key == key)
            return;
    auto strong = std::dynamic_pointer_cast<UIView>(view->weak_from_this().lock());
    if (!strong)
        return; // a view nobody owns cannot be animated
    const CALayerState& state = (block.options & UIViewAnimationOptionBeginFromCurrentState)
        ? view->layer()->presentationState()
        : view->layer()->modelState();
    // A key the layer cannot report yields no value and is not animated.
    auto from = CALayer::stateValue(state, key);
    if (from)
        block.changes.push_back({ std::move(strong), key, *from });
}

void commitBlock(BlockContext block, UIView::Completion completion)
{
    // Pending layout of each changed view runs before the animations are built, so the target
    // values read below already include what layout set.
    if (block.options & UIViewAnimationOptionLayoutSubviews) {
        for (size_t i = 0; i < block.changes.size(); ++i)
            block.changes[i].view->layoutIfNeeded();
    }
    auto group = std::make_shared<AnimationGroup>();
    group->completion = std::move(completion);
    // A zero or negative duration, or animations switched off, leaves the new model values in
    // place at once; the completion is then scheduled below.
    bool animate = block.duration > 0 && gAnimationsEnabled;
    for (auto& change : block.changes) {
        if (!animate)
            break;
        CALayer* layer = change.view->layer();
        auto to = CALayer::stateValue(layer->modelState(), change.key);
        // A key that ended where it started needs no animation and adds nothing to the pending
        // count.
        if (!to || *to == change.from)
            continue;
        auto animation = CABasicAnimation::animationWithKeyPath(change.key);
        animation->setFromValue(change.from);
        animation->setToValue(*to);
        animation->setDuration(block.duration);
        animation->setTimingFunction(curveFunction(block.options));
        // A delayed animation starts later in layer time and fills backwards, so during the delay
        // the layer shows the starting value rather than jumping to the new one.
        if (block.delay > 0) {
            animation->setBeginTime(layer->localTime() + block.delay);
            animation->setFillMode(kCAFillModeBackwards);
        }
        if (block.options & UIViewAnimationOptionRepeat)
            animation->setRepeatCount(std::numeric_limits<float>::infinity());
        if (block.options & UIViewAnimationOptionAutoreverse)
            animation->setAutoreverses(true);
        animation->setDelegate(group);
        // Each started animation adds one to the group's count; its stop takes one away through
        // animationDidStop.
        ++group->pending;
        layer->addAnimation(animation, change.key);
        // Without allow-user-interaction, the layer blocks touches while this key animates;
        // hitTest checks this through isInteractionBlockedByAnimation.
        if (!(block.options & UIViewAnimationOptionAllowUserInteraction))
            layer->setInteractionBlockingForKey(change.key);
    }
    if (group->pending == 0 && group->completion) {
        // Nothing moves: the completion still runs, finished, once the
        // delay is over (on the next turn without one).
        double wait = std::max(0.0, block.delay);
        auto call = std::move(group->completion);
        group->completion = nullptr;
        NSRunLoop::mainRunLoop().scheduleAfter(wait, [call] { call(true); });
    }
}

} // namespace

// Pushes a context, runs the closure so that setters record into it, then pops and commits it. The
// closure's changes animate together; a nested block commits its own changes when it returns, and
// these are not also recorded in the outer block.
void UIView::animateWithDuration(double duration, double delay, UIViewAnimationOptions options,
    Animations animations, Completion completion)
{
    // Nested blocks take the duration and curve of the block around them
    // unless they ask to override them.
    if (!gBlocks.empty()) {
        const BlockContext& outer = gBlocks.back();
        if (!(options & UIViewAnimationOptionOverrideInheritedDuration))
            duration = outer.duration;
        // Keeps this block's other option bits and copies the outer block's curve bits: an ease-in
        // block nested in a linear block ends up linear unless it sets the override option.
        if (!(options & UIViewAnimationOptionOverrideInheritedCurve))
            options = UIViewAnimationOptions((unsigned(options) & ~(0xFu << 16)) | (unsigned(outer.options) & (0xFu << 16)));
    }
    // The delay is never inherited from an outer block.
    gBlocks.push_back({ duration, delay, options, {} });
    if (animations)
        animations();
    // Popped before committing, so that commit, and any layout it runs, sees the outer block, or
    // none, as current.
    BlockContext block = std::move(gBlocks.back());
    gBlocks.pop_back();
    commitBlock(std::move(block), std::move(completion));
}

void UIView::animateWithDuration(double duration, Animations animations, Completion completion)
{
    animateWithDuration(duration, 0, UIViewAnimationOptionCurveEaseInOut, std::move(animations), std::move(completion));
}

void UIView::animateWithDuration(double duration, Animations animations)
{
    animateWithDuration(duration, 0, UIViewAnimationOptionCurveEaseInOut, std::move(animations), nullptr);
}

// Changes made inside take effect at once even within an open block; the counter nests, so an
// inner call cannot resume recording while an outer one is still running.
void UIView::performWithoutAnimation(const Animations& actions)
{
    ++gWithoutAnimation;
    if (actions)
        actions();
    --gWithoutAnimation;
}

void UIView::setAnimationsEnabled(bool enabled) { gAnimationsEnabled = enabled; }
bool UIView::areAnimationsEnabled() { return gAnimationsEnabled; }

void UIView::transitionWithView(const std::shared_ptr<UIView>& view, double duration, UIViewAnimationOptions options,
    Animations animations, Completion completion)
{
    // The transition kind sits in bits 20 to 23, and only cross-dissolve is drawn as a transition.
    // Any other kind, a null view, a non-positive duration or disabled animations runs the closure
    // as a plain animation block with the same options.
    bool dissolve = (unsigned(options) & (0xFu << 20)) == unsigned(UIViewAnimationOptionTransitionCrossDissolve);
    if (!view || !dissolve || duration <= 0 || !gAnimationsEnabled) {
        animateWithDuration(duration, 0, options, std::move(animations), std::move(completion));
        return;
    }
    // The content as it stands now is laid over the view as a picture that
    // fades out while the changed content shows through.
    CGRect bounds = view->bounds();
    // Snapshot of the view's presentation state at screen scale, taken before the changes. If the
    // bitmap cannot be made the overlay has no contents and only the fade's timing remains.
    auto before = Bitmap::createWithPointSize(bounds.size, UIScreen::mainScreen()->scale());
    if (before) {
        RenderContext context(*before);
        UIRenderLayer(context, *view->layer(), UIRenderValues::Presentation);
    }
    // The changes are applied at once, not animated, so only the overlay's fade is seen.
    performWithoutAnimation(animations);
    auto overlay = CALayer::layer();
    overlay->setFrame(bounds);
    if (before)
        overlay->setContents(UIImage::imageWithBitmap(before));
    // Model opacity 0 keeps the overlay invisible once the fade ends, until the completion removes
    // it.
    overlay->setOpacity(0);
    view->layer()->addSublayer(overlay);

    auto fade = CABasicAnimation::animationWithKeyPath("opacity");
    fade->setFromValue(1.0);
    fade->setToValue(0.0);
    fade->setDuration(duration);
    fade->setTimingFunction(curveFunction(options));
    auto group = std::make_shared<AnimationGroup>();
    std::weak_ptr<CALayer> weakOverlay = overlay;
    // Captures the overlay weakly, so the completion neither keeps it alive nor fails if it is
    // already gone; the overlay leaves its superlayer before the caller's completion runs.
    group->completion = [weakOverlay, completion = std::move(completion)](bool finished) {
        if (auto layer = weakOverlay.lock())
            layer->removeFromSuperlayer();
        if (completion)
            completion(finished);
    };
    // Exactly one animation runs here; the count is set directly because nothing passes through
    // commitBlock.
    group->pending = 1;
    fade->setDelegate(group);
    overlay->addAnimation(fade, "transition");
}

// ---------------------------------------------------------------------------
// Layout pass

namespace {

// Token of the layout turn observer; zero means none has been added yet.
NSRunLoop::Token gLayoutObserver = 0;

void runLayoutPass()
{
    // Layout may ask for more layout; a few passes settle it.
    for (int pass = 0; pass < 8; ++pass) {
        bool any = false;
        for (auto& window : UIApplication::sharedApplication()->windows()) {
            if (window->needsLayout() || window->subtreeNeedsLayout()) {
                any = true;
                window->layoutIfNeeded();
            }
        }
        // Stops as soon as a pass finds no window needing layout; requests still left after eight
        // passes wait for the next turn.
        if (!any)
            break;
    }
}

void ensureLayoutObserver()
{
    auto& loop = NSRunLoop::mainRunLoop();
    // Installs the observer at most once; a stored token whose observer is no longer registered is
    // replaced.
    if (gLayoutObserver && loop.hasTurnObserver(gLayoutObserver))
        return;
    gLayoutObserver = loop.addTurnObserver(runLayoutPass);
}

} // namespace

// ---------------------------------------------------------------------------
// UIView

UIView::UIView(CGRect frame)
    : _layer(std::make_shared<CALayer>())
{
    // The layer points back at its view; the destructor clears this link.
    _layer->setDelegateView(this);
    _layer->setFrame(frame);
}

// Subviews are detached from this view and their layers removed, but they live on while others
// hold them; every gesture recognizer is detached too.
UIView::~UIView()
{
    for (auto& sub : _subviews) {
        sub->_superview = nullptr;
        sub->_layer->removeFromSuperlayer();
    }
    for (auto& recognizer : _gestureRecognizers)
        recognizer->attachToView(nullptr);
    _layer->setDelegateView(nullptr);
}

CGRect UIView::frame() const { return _layer->frame(); }

void UIView::setFrame(CGRect frame)
{
    // Standardised so a negative width or height becomes a positive size with the origin moved.
    frame = CGRectStandardize(frame);
    // Sizes are compared before and after, so autoresizing and layout run only when the size
    // really changes, never on a pure move.
    CGSize oldSize = _layer->bounds().size;
    // Recorded before the layer changes, because recordChange reads the value from before the
    // change.
    recordChange(this, "position");
    recordChange(this, "bounds");
    _layer->setFrame(frame);
    if (_layer->bounds().size != oldSize)
        boundsSizeDidChange(oldSize);
}

CGRect UIView::bounds() const { return _layer->bounds(); }

void UIView::setBounds(CGRect bounds)
{
    CGSize oldSize = _layer->bounds().size;
    recordChange(this, "bounds");
    _layer->setBounds(bounds);
    if (bounds.size != oldSize)
        boundsSizeDidChange(oldSize);
}

CGPoint UIView::center() const { return _layer->position(); }

void UIView::setCenter(CGPoint center)
{
    recordChange(this, "position");
    _layer->setPosition(center);
}

CGAffineTransform UIView::transform() const { return _layer->affineTransform(); }

void UIView::setTransform(CGAffineTransform transform)
{
    recordChange(this, "transform");
    _layer->setAffineTransform(transform);
}

double UIView::alpha() const { return _layer->opacity(); }

void UIView::setAlpha(double alpha)
{
    recordChange(this, "opacity");
    _layer->setOpacity(alpha);
}

bool UIView::isHidden() const { return _layer->isHidden(); }
// Hidden and clipping are not recorded, so inside a block they change at once.
void UIView::setHidden(bool hidden) { _layer->setHidden(hidden); }
bool UIView::clipsToBounds() const { return _layer->masksToBounds(); }
void UIView::setClipsToBounds(bool clips) { _layer->setMasksToBounds(clips); }
UIColor UIView::backgroundColor() const { return _layer->backgroundColor(); }

void UIView::setBackgroundColor(UIColor color)
{
    recordChange(this, "backgroundColor");
    _layer->setBackgroundColor(color);
}

bool UIView::isOpaque() const { return _layer->isOpaque(); }
void UIView::setOpaque(bool opaque) { _layer->setOpaque(opaque); }

void UIView::setContentMode(UIViewContentMode mode)
{
    _contentMode = mode;
    // A new content mode needs a redraw.
    setNeedsDisplay();
}

// Resizing

void UIView::boundsSizeDidChange(CGSize oldSize)
{
    // Subviews are resized right away; the view's own layoutSubviews runs later in the layout pass
    // and sees their new frames.
    if (_autoresizesSubviews)
        resizeSubviews(oldSize);
    setNeedsLayout();
}

void UIView::resizeSubviews(CGSize oldSize)
{
    CGSize newSize = _layer->bounds().size;
    // Iterates a copy so a subview that changes the hierarchy while resizing cannot break the
    // loop.
    auto subviews = _subviews;
    for (auto& sub : subviews)
        sub->autoresizeWithSuperviewSizeChange(oldSize, newSize);
}

namespace {

// Shares `delta` between the flexible parts of one axis in proportion to
// their sizes (equally when they are all zero). Returns the change of the
// leading margin and of the length.
std::pair<CGFloat, CGFloat> shareAxis(CGFloat delta, CGFloat lead, CGFloat length, CGFloat trail, bool flexLead,
    bool flexLength, bool flexTrail)
{
    // Example: delta 30 with lead 10 and length 50 flexible and trail fixed: sum 60, lead gets
    // 30·10/60 = 5, length gets 25. The trailing margin takes whatever is left and is not
    // returned.
    int count = int(flexLead) + int(flexLength) + int(flexTrail);
    if (count == 0 || delta == 0)
        return { 0, 0 };
    CGFloat sum = (flexLead ? lead : 0) + (flexLength ? length : 0) + (flexTrail ? trail : 0);
    if (sum != 0)
        return { flexLead ? delta * lead / sum : 0, flexLength ? delta * length / sum : 0 };
    // All flexible parts are zero: the delta is split equally, so delta 20 with flexible lead and
    // length gives each 10.
    return { flexLead ? delta / count : 0, flexLength ? delta / count : 0 };
}

} // namespace

void UIView::autoresizeWithSuperviewSizeChange(CGSize oldSize, CGSize newSize)
{
    unsigned mask = _autoresizingMask;
    if (mask == UIViewAutoresizingNone)
        return;
    CGRect f = frame();
    // The trailing margin is measured against the old superview width. Example: superview 100 to
    // 130, frame x 10 width 50, flexible width and right margin: trail 40, sum 90, dw = 30·50/90 ≈
    // 16.7 and dx = 0.
    auto [dx, dw] = shareAxis(newSize.width - oldSize.width, f.origin.x, f.size.width,
        oldSize.width - CGRectGetMaxX(f), mask & UIViewAutoresizingFlexibleLeftMargin,
        mask & UIViewAutoresizingFlexibleWidth, mask & UIViewAutoresizingFlexibleRightMargin);
    auto [dy, dh] = shareAxis(newSize.height - oldSize.height, f.origin.y, f.size.height,
        oldSize.height - CGRectGetMaxY(f), mask & UIViewAutoresizingFlexibleTopMargin,
        mask & UIViewAutoresizingFlexibleHeight, mask & UIViewAutoresizingFlexibleBottomMargin);
    if (dx == 0 && dw == 0 && dy == 0 && dh == 0)
        return;
    // Through center and bounds so that a transformed view keeps its transform.
    CGPoint c = center();
    // The center moves by the lead change plus half the size change, so the frame's leading edge
    // moves by exactly dx.
    setCenter(CGPointMake(c.x + dx + dw / 2, c.y + dy + dh / 2));
    if (dw != 0 || dh != 0) {
        CGRect b = bounds();
        b.size.width += dw;
        b.size.height += dh;
        setBounds(b);
    }
}

// Hierarchy

std::shared_ptr<UIWindow> UIView::window() const
{
    // Walks to the root; only a root that is a UIWindow counts, so a view in a detached tree gets
    // nullptr.
    const UIView* v = this;
    while (true) {
        if (!v->_superview)
            break;
        v = v->_superview;
    }
    // The pointer comes from the window's weak self-reference, so a window no shared_ptr owns also
    // gives nullptr.
    if (auto w = dynamic_cast<const UIWindow*>(v))
        return std::const_pointer_cast<UIWindow>(
            std::dynamic_pointer_cast<const UIWindow>(w->weak_from_this().lock()));
    return nullptr;
}

namespace {

// Visits the view, then its subviews depth-first; each level iterates a copy so callbacks may
// change the list.
void forEachInSubtree(UIView* view, const std::function<void(UIView*)>& f)
{
    f(view);
    auto subviews = view->subviews();
    for (auto& sub : subviews)
        forEachInSubtree(sub.get(), f);
}

} // namespace

void UIView::moveToWindow(UIWindow* oldWindow, UIWindow* newWindow)
{
    if (oldWindow == newWindow)
        return;
    // Only did-move is sent here; callers send will-move before the tree changes.
    forEachInSubtree(this, [](UIView* v) { v->didMoveToWindow(); });
}

void UIView::attachSubview(const std::shared_ptr<UIView>& view, long index)
{
    // Adding null, the view itself or one of its ancestors is ignored, since that would make a
    // cycle.
    if (!view || view.get() == this || isDescendantOfView(view.get()))
        return;
    // A strong copy keeps the view alive while it is out of its old superview's list.
    auto keep = view;
    UIView* oldSuper = view->_superview;
    if (oldSuper == this) {
        // Only the order changes.
        auto it = std::find(_subviews.begin(), _subviews.end(), view);
        long oldIndex = long(it - _subviews.begin());
        _subviews.erase(it);
        // The index counts positions before removal, and erasing shifts later ones down: among A B
        // C D, moving B to index 3 gives A C B D, placing B before the view that was at 3.
        if (index > oldIndex)
            --index;
        index = std::clamp(index, 0L, long(_subviews.size()));
        _subviews.insert(_subviews.begin() + index, keep);
        // The layer goes just below the next subview's layer, so sublayer order follows subview
        // order; the last subview's layer goes on top.
        if (size_t(index) + 1 < _subviews.size())
            _layer->insertSublayerBelow(keep->_layer, _subviews[size_t(index) + 1]->_layer.get());
        else
            _layer->addSublayer(keep->_layer);
        return;
    }
    // Both windows are read before the move, so the window callbacks fire only when the window
    // actually changes.
    auto oldWindow = view->window();
    auto newWindow = window();
    keep->willMoveToSuperview(this);
    if (oldWindow != newWindow)
        forEachInSubtree(keep.get(), [&](UIView* v) { v->willMoveToWindow(newWindow.get()); });
    if (oldSuper) {
        oldSuper->willRemoveSubview(keep.get());
        auto& list = oldSuper->_subviews;
        list.erase(std::find(list.begin(), list.end(), keep));
        keep->_layer->removeFromSuperlayer();
    }
    index = std::clamp(index, 0L, long(_subviews.size()));
    _subviews.insert(_subviews.begin() + index, keep);
    if (size_t(index) + 1 < _subviews.size())
        _layer->insertSublayerBelow(keep->_layer, _subviews[size_t(index) + 1]->_layer.get());
    else
        _layer->addSublayer(keep->_layer);
    keep->_superview = this;
    if (oldWindow != newWindow) {
        // A first responder inside the moved subtree is resigned when the subtree leaves a window.
        if (oldWindow)
            keep->resignFirstResponderInSubtree();
        keep->moveToWindow(oldWindow.get(), newWindow.get());
    }
    keep->didMoveToSuperview();
    didAddSubview(keep.get());
    // Both the moved view and its new superview are marked for layout.
    keep->setNeedsLayout();
    setNeedsLayout();
}

void UIView::addSubview(const std::shared_ptr<UIView>& view) { attachSubview(view, long(_subviews.size())); }

void UIView::insertSubviewAtIndex(const std::shared_ptr<UIView>& view, long index) { attachSubview(view, index); }

long UIView::indexOfSubview(const UIView* view) const
{
    auto it = std::find_if(_subviews.begin(), _subviews.end(), [&](auto& v) { return v.get() == view; });
    return it == _subviews.end() ? -1 : long(it - _subviews.begin());
}

void UIView::insertSubviewAboveSubview(const std::shared_ptr<UIView>& view, const UIView* sibling)
{
    long index = indexOfSubview(sibling);
    // A sibling that is not a subview here makes the view go on top.
    attachSubview(view, index < 0 ? long(_subviews.size()) : index + 1);
}

void UIView::insertSubviewBelowSubview(const std::shared_ptr<UIView>& view, const UIView* sibling)
{
    long index = indexOfSubview(sibling);
    attachSubview(view, index < 0 ? long(_subviews.size()) : index);
}

void UIView::exchangeSubviewAtIndex(long index1, long index2)
{
    long n = long(_subviews.size());
    if (index1 < 0 || index2 < 0 || index1 >= n || index2 >= n || index1 == index2)
        return;
    std::swap(_subviews[size_t(index1)], _subviews[size_t(index2)]);
    // Rebuild the order of the view layers among the sublayers.
    for (auto& sub : _subviews)
        _layer->addSublayer(sub->_layer);
}

void UIView::removeFromSuperview()
{
    UIView* parent = _superview;
    if (!parent)
        return;
    // Keeps this view alive after the superview's list drops it.
    auto keep = self<UIView>();
    auto oldWindow = window();
    willMoveToSuperview(nullptr);
    // Will-move-to-window is sent only when the view was in a window.
    if (oldWindow)
        forEachInSubtree(this, [](UIView* v) { v->willMoveToWindow(nullptr); });
    parent->willRemoveSubview(this);
    auto& list = parent->_subviews;
    list.erase(std::find(list.begin(), list.end(), keep));
    _layer->removeFromSuperlayer();
    _superview = nullptr;
    if (oldWindow) {
        // A first responder inside this subtree is resigned as the subtree leaves its window.
        resignFirstResponderInSubtree();
        moveToWindow(oldWindow.get(), nullptr);
    }
    didMoveToSuperview();
}

void UIView::resignFirstResponderInSubtree()
{
    auto responder = UIResponder::currentFirstResponder();
    if (!responder)
        return;
    // Tests the current first responder against this subtree instead of walking every view in it.
    if (auto view = dynamic_cast<UIView*>(responder.get()); view && (view == this || view->isDescendantOfView(this)))
        view->resignFirstResponder();
}

void UIView::bringSubviewToFront(const UIView* view)
{
    long index = indexOfSubview(view);
    if (index >= 0)
        attachSubview(_subviews[size_t(index)], long(_subviews.size()));
}

void UIView::sendSubviewToBack(const UIView* view)
{
    long index = indexOfSubview(view);
    if (index >= 0)
        attachSubview(_subviews[size_t(index)], 0);
}

std::shared_ptr<UIView> UIView::viewWithTag(long tag)
{
    // Depth-first with this view checked first; the first match in subview order wins.
    if (_tag == tag)
        return std::dynamic_pointer_cast<UIView>(weak_from_this().lock());
    for (auto& sub : _subviews)
        if (auto found = sub->viewWithTag(tag))
            return found;
    return nullptr;
}

bool UIView::isDescendantOfView(const UIView* view) const
{
    if (!view)
        return false;
    // A view counts as its own descendant.
    for (const UIView* v = this; v;) {
        if (v == view)
            return true;
        v = v->_superview;
    }
    return false;
}

// Coordinates

namespace {

// From a view's bounds to the space its root view lies in (a window's
// bounds when the root is a window: a window is the screen).
CGAffineTransform toRootSpace(const UIView* view)
{
    // Multiplies each layer's to-superlayer transform from this view upward. A root window adds
    // nothing, so root space is the window's coordinate space; a root that is not a window adds
    // its own transform.
    CGAffineTransform m = CGAffineTransformIdentity;
    for (const UIView* v = view; v;) {
        auto parent = v->superview();
        if (!parent && dynamic_cast<const UIWindow*>(v))
            break;
        m = CGAffineTransformConcat(m, v->layer()->modelState().toSuperlayer());
        v = parent.get();
    }
    return m;
}

} // namespace

CGPoint UIView::convertPointToView(CGPoint point, const UIView* view) const
{
    CGPoint p = CGPointApplyAffineTransform(point, toRootSpace(this));
    // A null destination returns the point in root space.
    if (!view)
        return p;
    return CGPointApplyAffineTransform(p, CGAffineTransformInvert(toRootSpace(view)));
}

CGPoint UIView::convertPointFromView(CGPoint point, const UIView* view) const
{
    CGPoint p = view ? CGPointApplyAffineTransform(point, toRootSpace(view)) : point;
    return CGPointApplyAffineTransform(p, CGAffineTransformInvert(toRootSpace(this)));
}

CGRect UIView::convertRectToView(CGRect rect, const UIView* view) const
{
    CGAffineTransform m = toRootSpace(this);
    if (view)
        m = CGAffineTransformConcat(m, CGAffineTransformInvert(toRootSpace(view)));
    return CGRectApplyAffineTransform(rect, m);
}

CGRect UIView::convertRectFromView(CGRect rect, const UIView* view) const
{
    CGAffineTransform m = view ? toRootSpace(view) : CGAffineTransformIdentity;
    m = CGAffineTransformConcat(m, CGAffineTransformInvert(toRootSpace(this)));
    return CGRectApplyAffineTransform(rect, m);
}

// Hit-testing

bool UIView::isInteractionBlockedByAnimation() const { return _layer->hasInteractionBlockingAnimation(); }

std::shared_ptr<UIView> UIView::hitTest(CGPoint point, UIEvent* event)
{
    // Hidden, interaction-disabled, nearly transparent (alpha below 0.01) or animation-blocked
    // views take no touches, and neither does any view beneath them.
    if (isHidden() || !_userInteractionEnabled || alpha() < 0.01 || isInteractionBlockedByAnimation())
        return nullptr;
    if (!pointInside(point, event))
        return nullptr;
    auto subviews = _subviews;
    // The front-most subview, the last in the list, is tried first; the point is mapped into each
    // subview's bounds through the inverse of its layer transform.
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
        const auto& sub = *it;
        CGAffineTransform toSub = CGAffineTransformInvert(sub->_layer->modelState().toSuperlayer());
        if (auto hit = sub->hitTest(CGPointApplyAffineTransform(point, toSub), event))
            return hit;
    }
    // No subview took the point, so this view is the hit.
    return std::dynamic_pointer_cast<UIView>(weak_from_this().lock());
}

bool UIView::pointInside(CGPoint point, UIEvent*) { return CGRectContainsPoint(bounds(), point); }

// Layout

void UIView::markSubtreeNeedsLayout()
{
    // Marks each ancestor up to the first that is already marked; the ones above it already carry
    // the mark. This view is always marked.
    for (UIView* v = this; v;) {
        if (v->_subtreeNeedsLayout && v != this)
            break;
        v->_subtreeNeedsLayout = true;
        v = v->_superview;
    }
    // Every request makes sure the turn observer exists to run the pass.
    ensureLayoutObserver();
}

void UIView::setNeedsLayout()
{
    _needsLayout = true;
    markSubtreeNeedsLayout();
}

void UIView::layoutIfNeeded()
{
    // Layout runs from the top of the tree down, so that a superview's
    // layoutSubviews has placed this view before it lays out its own.
    UIView* top = this;
    // Finds the highest view on the path to the root that needs layout, so the pass starts there.
    for (UIView* v = this; v;) {
        if (v->_needsLayout || v->_subtreeNeedsLayout)
            top = v;
        v = v->_superview;
    }
    if (top->_needsLayout || top->_subtreeNeedsLayout)
        top->layoutSubtree();
}

void UIView::layoutSubtree()
{
    // Holds this view through the pass, since a layoutSubviews may take it out of its superview.
    auto keep = weak_from_this().lock();
    // Cleared before layoutSubviews, so requests made during it set the flags again and are run by
    // a later step or pass.
    _subtreeNeedsLayout = false;
    if (_needsLayout) {
        _needsLayout = false;
        // Holds the controller alive across its callbacks.
        auto controller = _viewController ? _viewController->weak_from_this().lock() : nullptr;
        if (_viewController)
            _viewController->viewWillLayoutSubviews();
        layoutSubviews();
        if (_viewController)
            _viewController->viewDidLayoutSubviews();
    }
    // Children are visited after this view's layoutSubviews has placed them; the copy survives
    // changes to the list.
    auto subviews = _subviews;
    for (auto& sub : subviews)
        if (sub->_needsLayout || sub->_subtreeNeedsLayout)
            sub->layoutSubtree();
}

void UIView::layoutSubviews() { }

// Drawing and sizing

void UIView::setNeedsDisplay() { _layer->setNeedsDisplay(); }

// The default fit is the current size, so sizeToFit changes nothing unless a subclass overrides
// this.
CGSize UIView::sizeThatFits(CGSize) const { return bounds().size; }

void UIView::sizeToFit()
{
    // Keeps the origin; only the size changes.
    CGSize size = sizeThatFits(bounds().size);
    CGRect f = frame();
    f.size = size;
    setFrame(f);
}

// Gestures and the responder chain

void UIView::addGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer)
{
    if (!recognizer)
        return;
    // A recognizer belongs to one view and is taken from its old view first; adding it again to
    // the same view does nothing.
    if (auto old = recognizer->view(); old && old.get() != this)
        old->removeGestureRecognizer(recognizer.get());
    if (std::find(_gestureRecognizers.begin(), _gestureRecognizers.end(), recognizer) != _gestureRecognizers.end())
        return;
    _gestureRecognizers.push_back(recognizer);
    recognizer->attachToView(this);
}

void UIView::removeGestureRecognizer(const UIGestureRecognizer* recognizer)
{
    auto it = std::find_if(_gestureRecognizers.begin(), _gestureRecognizers.end(),
        [&](auto& r) { return r.get() == recognizer; });
    if (it == _gestureRecognizers.end())
        return;
    // Kept alive while it is detached.
    auto keep = *it;
    _gestureRecognizers.erase(it);
    keep->attachToView(nullptr);
}

std::shared_ptr<UIResponder> UIView::nextResponder() const
{
    // A live view controller comes before the superview in the responder chain.
    if (_viewController)
        if (auto controller = std::dynamic_pointer_cast<UIResponder>(_viewController->weak_from_this().lock()))
            return controller;
    return superview();
}
