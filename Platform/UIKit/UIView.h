#pragma once

#include "Platform/Render/CGGeometry.h"
#include "Platform/Render/UIColor.h"
#include "Platform/UIKit/CALayer.h"
#include "Platform/UIKit/UIResponder.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class RenderContext;
class UIGestureRecognizer;
class UIViewController;
class UIWindow;

enum UIViewAutoresizing : unsigned {
    UIViewAutoresizingNone = 0,
    UIViewAutoresizingFlexibleLeftMargin = 1 << 0,
    UIViewAutoresizingFlexibleWidth = 1 << 1,
    UIViewAutoresizingFlexibleRightMargin = 1 << 2,
    UIViewAutoresizingFlexibleTopMargin = 1 << 3,
    UIViewAutoresizingFlexibleHeight = 1 << 4,
    UIViewAutoresizingFlexibleBottomMargin = 1 << 5,
};

enum class UIViewContentMode {
    ScaleToFill,
    ScaleAspectFit,
    ScaleAspectFill,
    Redraw,
    Center,
    Top,
    Bottom,
    Left,
    Right,
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight,
};

enum UIViewAnimationOptions : unsigned {
    UIViewAnimationOptionLayoutSubviews = 1 << 0,
    UIViewAnimationOptionAllowUserInteraction = 1 << 1,
    UIViewAnimationOptionBeginFromCurrentState = 1 << 2,
    UIViewAnimationOptionRepeat = 1 << 3,
    UIViewAnimationOptionAutoreverse = 1 << 4,
    UIViewAnimationOptionOverrideInheritedDuration = 1 << 5,
    UIViewAnimationOptionOverrideInheritedCurve = 1 << 6,
    UIViewAnimationOptionAllowAnimatedContent = 1 << 7,
    UIViewAnimationOptionShowHideTransitionViews = 1 << 8,
    UIViewAnimationOptionOverrideInheritedOptions = 1 << 9,

    UIViewAnimationOptionCurveEaseInOut = 0 << 16,
    UIViewAnimationOptionCurveEaseIn = 1 << 16,
    UIViewAnimationOptionCurveEaseOut = 2 << 16,
    UIViewAnimationOptionCurveLinear = 3 << 16,

    UIViewAnimationOptionTransitionNone = 0 << 20,
    UIViewAnimationOptionTransitionCrossDissolve = 5 << 20,
};
inline UIViewAnimationOptions operator|(UIViewAnimationOptions a, UIViewAnimationOptions b)
{
    return UIViewAnimationOptions(unsigned(a) | unsigned(b));
}

enum class UIViewAnimationCurve { EaseInOut, EaseIn, EaseOut, Linear };

// A rectangle on screen that draws itself and takes touches. A view keeps its
// model values (what tests and the code read) in its layer; inside an
// animation block a change of an animatable value is recorded as an animation
// from what is on screen to the new value, which rendering follows.
//
// Views live in std::shared_ptr: a superview holds its subviews, a subview
// knows its superview weakly.
class UIView : public UIResponder {
public:
    explicit UIView(CGRect frame = CGRectZero);
    ~UIView() override;

    CALayer* layer() const { return _layer.get(); }

    // Geometry.
    CGRect frame() const;
    virtual void setFrame(CGRect frame);
    CGRect bounds() const;
    virtual void setBounds(CGRect bounds);
    CGPoint center() const;
    void setCenter(CGPoint center);
    CGAffineTransform transform() const;
    void setTransform(CGAffineTransform transform);

    // Appearance.
    double alpha() const;
    void setAlpha(double alpha);
    bool isHidden() const;
    virtual void setHidden(bool hidden);
    bool clipsToBounds() const;
    void setClipsToBounds(bool clips);
    UIColor backgroundColor() const;
    virtual void setBackgroundColor(UIColor color);
    bool isOpaque() const;
    void setOpaque(bool opaque);
    UIViewContentMode contentMode() const { return _contentMode; }
    void setContentMode(UIViewContentMode mode);

    // Interaction.
    bool isUserInteractionEnabled() const { return _userInteractionEnabled; }
    void setUserInteractionEnabled(bool enabled) { _userInteractionEnabled = enabled; }
    bool isMultipleTouchEnabled() const { return _multipleTouchEnabled; }
    void setMultipleTouchEnabled(bool enabled) { _multipleTouchEnabled = enabled; }
    bool isExclusiveTouch() const { return _exclusiveTouch; }
    void setExclusiveTouch(bool exclusive) { _exclusiveTouch = exclusive; }

    long tag() const { return _tag; }
    void setTag(long tag) { _tag = tag; }
    const std::optional<std::string>& accessibilityLabel() const { return _accessibilityLabel; }
    void setAccessibilityLabel(std::optional<std::string> label) { _accessibilityLabel = std::move(label); }

    // Resizing: when this view's bounds change size, each subview is moved
    // and resized by its mask (flexible parts share the change in
    // proportion to their current sizes).
    unsigned autoresizingMask() const { return _autoresizingMask; }
    void setAutoresizingMask(unsigned mask) { _autoresizingMask = mask; }
    void setAutoresizesSubviews(bool v) { _autoresizesSubviews = v; }

    // Hierarchy.
    std::shared_ptr<UIView> superview() const
    {
        return _superview ? std::dynamic_pointer_cast<UIView>(_superview->weak_from_this().lock()) : nullptr;
    }
    const std::vector<std::shared_ptr<UIView>>& subviews() const { return _subviews; }
    // The window this view is in, if any.
    std::shared_ptr<UIWindow> window() const;
    void addSubview(const std::shared_ptr<UIView>& view);
    void insertSubviewAtIndex(const std::shared_ptr<UIView>& view, long index);
    void insertSubviewAboveSubview(const std::shared_ptr<UIView>& view, const UIView* sibling);
    void insertSubviewBelowSubview(const std::shared_ptr<UIView>& view, const UIView* sibling);
    void exchangeSubviewAtIndex(long index1, long index2);
    void removeFromSuperview();
    void bringSubviewToFront(const UIView* view);
    void sendSubviewToBack(const UIView* view);
    // Depth-first, this view first.
    std::shared_ptr<UIView> viewWithTag(long tag);
    bool isDescendantOfView(const UIView* view) const;
    // Makes the first responder, when it is this view or lies beneath it,
    // resign; with `force` it resigns even where its delegate would refuse.
    // (Kept with the keyboard, in UIKeyboard.cpp.)
    bool endEditing(bool force);

    // Hooks around hierarchy changes, for subclasses.
    virtual void didAddSubview(UIView* subview) { }
    virtual void willRemoveSubview(UIView* subview) { }
    virtual void willMoveToSuperview(UIView* newSuperview) { }
    virtual void didMoveToSuperview() { }
    virtual void willMoveToWindow(UIWindow* newWindow) { }
    virtual void didMoveToWindow() { }

    // Coordinates, through every transform on the way; nullptr: the window.
    CGPoint convertPointToView(CGPoint point, const UIView* view) const;
    CGPoint convertPointFromView(CGPoint point, const UIView* view) const;
    CGRect convertRectToView(CGRect rect, const UIView* view) const;
    CGRect convertRectFromView(CGRect rect, const UIView* view) const;

    // Hit-testing on model values: hidden views, views that ignore touches,
    // nearly transparent views (alpha < 0.01) and views in an animation that
    // does not allow interaction are skipped; subviews are asked front to back.
    virtual std::shared_ptr<UIView> hitTest(CGPoint point, UIEvent* event);
    virtual bool pointInside(CGPoint point, UIEvent* event);

    // Layout: a pass runs at the end of each run loop turn for views in a
    // window that asked for it, parents before children.
    void setNeedsLayout();
    void layoutIfNeeded();
    bool needsLayout() const { return _needsLayout; }
    // This view or one beneath it waits for layout.
    bool subtreeNeedsLayout() const { return _subtreeNeedsLayout; }
    virtual void layoutSubviews();

    // Drawing. drawContent is the hook of built-in views (labels, images,
    // buttons); drawRect is the one of custom views, with
    // UIGraphicsGetCurrentContext() set while it runs.
    virtual void drawContent(RenderContext& context, CGRect bounds) { }
    virtual void drawRect(CGRect rect) { }
    virtual bool overridesDrawRect() const { return false; }
    void setNeedsDisplay();

    virtual CGSize sizeThatFits(CGSize size) const;
    void sizeToFit();

    // Gesture recognizers see this view's touches (and its subviews') first.
    const std::vector<std::shared_ptr<UIGestureRecognizer>>& gestureRecognizers() const { return _gestureRecognizers; }
    void addGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer);
    void removeGestureRecognizer(const UIGestureRecognizer* recognizer);
    // Whether a recognizer on this view or an ancestor may leave the possible
    // state for touches in this view.
    virtual bool gestureRecognizerShouldBegin(UIGestureRecognizer* recognizer) { return true; }

    // The controller whose view this is (weak; the controller clears it).
    UIViewController* viewController() const { return _viewController; }
    void setViewController(UIViewController* controller) { _viewController = controller; }
    std::shared_ptr<UIResponder> nextResponder() const override;

    // Block animations.
    using Animations = std::function<void()>;
    using Completion = std::function<void(bool finished)>;
    static void animateWithDuration(double duration, double delay, UIViewAnimationOptions options,
        Animations animations, Completion completion);
    static void animateWithDuration(double duration, Animations animations, Completion completion);
    static void animateWithDuration(double duration, Animations animations);
    // Changes inside happen at once even within an animation block.
    static void performWithoutAnimation(const Animations& actions);
    static void setAnimationsEnabled(bool enabled);
    static bool areAnimationsEnabled();
    // With the cross-dissolve option the changes in the block happen at once
    // and the old content fades out over them; otherwise an animation block.
    static void transitionWithView(const std::shared_ptr<UIView>& view, double duration,
        UIViewAnimationOptions options, Animations animations, Completion completion);

    // The view's subtree with the values the code has set (running
    // animations left out, as the platform does), drawn into a context whose
    // origin is the view's bounds origin.
    void renderInContext(RenderContext& context);

protected:
    // Called after the bounds size changed (resizes subviews and asks for
    // layout).
    virtual void boundsSizeDidChange(CGSize oldSize);

private:
    friend class UIWindow;
    void attachSubview(const std::shared_ptr<UIView>& view, long index);
    void resizeSubviews(CGSize oldSize);
    void autoresizeWithSuperviewSizeChange(CGSize oldSize, CGSize newSize);
    void moveToWindow(UIWindow* oldWindow, UIWindow* newWindow);
    long indexOfSubview(const UIView* view) const;
    void markSubtreeNeedsLayout();
    void resignFirstResponderInSubtree();
    void layoutSubtree();
    bool isInteractionBlockedByAnimation() const;

    std::shared_ptr<CALayer> _layer;
    // A plain back pointer, cleared by the superview when it lets go of this
    // view or is destroyed: a view may add subviews in its constructor,
    // before anything owns it and weak_from_this() could name it.
    UIView* _superview = nullptr;
    std::vector<std::shared_ptr<UIView>> _subviews;
    std::vector<std::shared_ptr<UIGestureRecognizer>> _gestureRecognizers;
    UIViewController* _viewController = nullptr;
    std::optional<std::string> _accessibilityLabel;
    UIViewContentMode _contentMode = UIViewContentMode::ScaleToFill;
    long _tag = 0;
    unsigned _autoresizingMask = UIViewAutoresizingNone;
    bool _autoresizesSubviews = true;
    bool _userInteractionEnabled = true;
    bool _multipleTouchEnabled = false;
    bool _exclusiveTouch = false;
    bool _needsLayout = true;
    bool _subtreeNeedsLayout = true;
};
