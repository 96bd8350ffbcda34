/*
 * Tests the UIView hierarchy against the platform's expected behaviour, using the UIKitTest
 * fixture's makeView, makeWindow and run loop. HookView logs each hierarchy callback and layout
 * pass into a shared vector, so tests can compare exact call orders. PickyView narrows pointInside
 * to exercise hit testing. The cases cover subview ordering mirrored in layers, hook order, tag
 * search, frames under transforms, autoresizing, point conversion, hit testing, deferred layout
 * and the responder chain. The last test builds subviews inside a constructor and checks that the
 * links hold once the view is owned and after teardown.
 */
#include "UIKitTestSupport.h"

#include "Platform/UIKit/UIViewController.h"

#include <cmath>

namespace {

class ViewTest : public UIKitTest { };

// Records the hierarchy hooks and layout passes it sees.
class HookView : public UIView {
public:
    using UIView::UIView;
    // Several views share this vector so that one log records their interleaved order; a null
    // pointer means the hooks record nothing.
    std::vector<std::string>* log = nullptr;
    // Prefix for each log entry, giving strings such as "child:didMoveToWindow".
    std::string name;
    // Counts layoutSubviews calls whether or not a log is attached.
    int layouts = 0;

    void note(const std::string& what)
    {
        if (log)
            log->push_back(name + ":" + what);
    }
    // Hooks that receive a superview or window log a "(nil)" variant when the argument is null, so
    // attach and detach entries differ in the expected log.
    void willMoveToSuperview(UIView* s) override { note(s ? "willMoveToSuperview" : "willMoveToSuperview(nil)"); }
    void didMoveToSuperview() override { note("didMoveToSuperview"); }
    void willMoveToWindow(UIWindow* w) override { note(w ? "willMoveToWindow" : "willMoveToWindow(nil)"); }
    void didMoveToWindow() override { note("didMoveToWindow"); }
    void didAddSubview(UIView*) override { note("didAddSubview"); }
    void willRemoveSubview(UIView*) override { note("willRemoveSubview"); }
    void layoutSubviews() override
    {
        ++layouts;
        note("layoutSubviews");
    }
};

// Strips ownership so that subview lists compare as plain pointer sequences in EXPECT_EQ.
std::vector<UIView*> raw(const std::vector<std::shared_ptr<UIView>>& list)
{
    std::vector<UIView*> out;
    for (auto& v : list)
        out.push_back(v.get());
    return out;
}

TEST_F(ViewTest, SubviewOrderingOperationsKeepViewsAndLayersInStep)
{
    auto parent = makeView(0, 0, 100, 100);
    auto a = makeView(0, 0, 1, 1), b = makeView(0, 0, 1, 1), c = makeView(0, 0, 1, 1), d = makeView(0, 0, 1, 1);
    parent->addSubview(a);
    parent->addSubview(b);
    parent->insertSubviewAtIndex(c, 0);          // c a b
    parent->insertSubviewAboveSubview(d, a.get()); // c a d b
    EXPECT_EQ(raw(parent->subviews()), (std::vector<UIView*> { c.get(), a.get(), d.get(), b.get() }));
    parent->bringSubviewToFront(c.get());        // a d b c
    parent->sendSubviewToBack(b.get());          // b a d c
    // c is already a subview, so inserting it again moves it rather than duplicating it, and the
    // count stays at four.
    parent->insertSubviewBelowSubview(c, a.get()); // b c a d
    parent->exchangeSubviewAtIndex(0, 3);        // d c a b
    EXPECT_EQ(raw(parent->subviews()), (std::vector<UIView*> { d.get(), c.get(), a.get(), b.get() }));
    // The layers draw in the same order.
    std::vector<CALayer*> layers;
    // Each view's layer must be a sublayer of its superview's layer, in the same index order as
    // the subviews.
    for (auto& l : parent->layer()->sublayers())
        layers.push_back(l.get());
    EXPECT_EQ(layers, (std::vector<CALayer*> { d->layer(), c->layer(), a->layer(), b->layer() }));

    // Moving a view to another superview takes it out of the first.
    auto other = makeView(0, 0, 1, 1);
    // Adding a to other removes it from parent without an explicit call, dropping parent to three
    // subviews and moving a's layer along with it.
    other->addSubview(a);
    EXPECT_EQ(parent->subviews().size(), 3u);
    EXPECT_EQ(a->superview(), other);
    EXPECT_EQ(a->layer()->superlayer(), other->layer());
    a->removeFromSuperview();
    EXPECT_FALSE(a->superview());
    EXPECT_FALSE(a->layer()->superlayer());
    // A view cannot become its own ancestor.
    d->addSubview(parent);
    EXPECT_FALSE(parent->superview());
}

TEST_F(ViewTest, HooksRunInThePlatformOrder)
{
    auto window = makeWindow();
    std::vector<std::string> log;
    // parent gets its child before it joins the window, so the window hooks must cascade from
    // parent down to child.
    auto parent = std::make_shared<HookView>(CGRectMake(0, 0, 10, 10));
    auto child = std::make_shared<HookView>(CGRectMake(0, 0, 10, 10));
    parent->log = child->log = &log;
    parent->name = "parent";
    child->name = "child";
    parent->addSubview(child);
    window->addSubview(parent);
    parent->removeFromSuperview();
    // Adding child logs child's will and did move to superview, then parent's didAddSubview.
    // Attaching parent to the window runs the willMove hooks top-down, then didMoveToWindow
    // top-down, and only then parent's didMoveToSuperview. Removal mirrors this with nil
    // arguments.
    EXPECT_EQ(log,
        (std::vector<std::string> { "child:willMoveToSuperview", "child:didMoveToSuperview", "parent:didAddSubview",
            "parent:willMoveToSuperview", "parent:willMoveToWindow", "child:willMoveToWindow", "parent:didMoveToWindow",
            "child:didMoveToWindow", "parent:didMoveToSuperview", "parent:willMoveToSuperview(nil)",
            "parent:willMoveToWindow(nil)", "child:willMoveToWindow(nil)", "parent:didMoveToWindow",
            "child:didMoveToWindow", "parent:didMoveToSuperview" }));
}

TEST_F(ViewTest, ViewWithTagSearchesDepthFirstSelfFirst)
{
    auto root = makeView(0, 0, 1, 1);
    auto first = makeView(0, 0, 1, 1), deep = makeView(0, 0, 1, 1), second = makeView(0, 0, 1, 1);
    root->addSubview(first);
    first->addSubview(deep);
    root->addSubview(second);
    deep->setTag(7);
    second->setTag(7);
    // deep and second both carry tag 7; the depth-first search reaches deep inside first before it
    // gets to second.
    EXPECT_EQ(root->viewWithTag(7), deep);
    root->setTag(7);
    // The receiver is checked before any of its subviews.
    EXPECT_EQ(root->viewWithTag(7), root);
    EXPECT_FALSE(root->viewWithTag(8));
    EXPECT_TRUE(deep->isDescendantOfView(root.get()));
    // A view counts as its own descendant.
    EXPECT_TRUE(deep->isDescendantOfView(deep.get()));
    EXPECT_FALSE(root->isDescendantOfView(deep.get()));
}

TEST_F(ViewTest, FrameFollowsTransformAboutTheCenter)
{
    auto view = makeView(10, 20, 100, 50);
    view->setTransform(CGAffineTransformMakeScale(2, 2));
    // Scaling keeps the center at (60, 45): a 200 × 100 frame around it has origin (60 - 100, 45 -
    // 50) = (-40, -5), while bounds stay untransformed.
    EXPECT_RECT_NEAR(view->frame(), -40, -5, 200, 100);
    EXPECT_RECT_NEAR(view->bounds(), 0, 0, 100, 50);
    EXPECT_POINT_NEAR(view->center(), 60, 45);
    view->setTransform(CGAffineTransformMakeRotation(M_PI / 2));
    // A quarter turn swaps the extents: 50 × 100 around (60, 45) gives origin (35, -5).
    EXPECT_RECT_NEAR(view->frame(), 35, -5, 50, 100);
}

TEST_F(ViewTest, AutoresizingFollowsTheMaskWhenTheSuperviewResizes)
{
    struct Case {
        unsigned mask;
        CGRect expected; // child (20, 10, 60, 30) in a 100 × 50 parent grown to 200 × 100
    };
    const unsigned W = UIViewAutoresizingFlexibleWidth, H = UIViewAutoresizingFlexibleHeight,
                   L = UIViewAutoresizingFlexibleLeftMargin, R = UIViewAutoresizingFlexibleRightMargin,
                   T = UIViewAutoresizingFlexibleTopMargin, B = UIViewAutoresizingFlexibleBottomMargin;
    // The parent grows by 100 in width and 50 in height, and the child's margins are 20 left, 20
    // right, 10 top and 10 bottom. For L | W | R the parts 20 + 60 + 20 = 100 all double, giving x
    // 40 and width 120. For T | H the 50 splits as 10/40 and 30/40, giving y 22.5 and height 67.5.
    // For T | B the equal margins take 25 each, so y is 35.
    const Case cases[] = {
        { UIViewAutoresizingNone, CGRectMake(20, 10, 60, 30) },
        { R | B, CGRectMake(20, 10, 60, 30) },
        { L | T, CGRectMake(120, 60, 60, 30) },
        { W | H, CGRectMake(20, 10, 160, 80) },
        // Flexible parts share the change in proportion to their size.
        { L | R, CGRectMake(70, 10, 60, 30) },
        { L | W | R, CGRectMake(40, 10, 120, 30) },
        { W | T, CGRectMake(20, 60, 160, 30) },
        { T | H, CGRectMake(20, 10 + 50 * 10.0 / 40, 60, 30 + 50 * 30.0 / 40) },
        { T | B, CGRectMake(20, 35, 60, 30) },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.mask);
        auto parent = makeView(0, 0, 100, 50);
        auto child = makeView(20, 10, 60, 30);
        child->setAutoresizingMask(c.mask);
        parent->addSubview(child);
        // Resizing the parent through setFrame must drive the autoresizing of its subviews.
        parent->setFrame(CGRectMake(0, 0, 200, 100));
        EXPECT_RECT_NEAR(child->frame(), c.expected.origin.x, c.expected.origin.y, c.expected.size.width,
            c.expected.size.height);
    }
    // Turned off on the superview, nothing moves.
    auto parent = makeView(0, 0, 100, 50);
    auto child = makeView(20, 10, 60, 30);
    child->setAutoresizingMask(W | H);
    // With autoresizesSubviews off, even a fully flexible child stays put while setBounds grows
    // the parent to 300 × 300.
    parent->setAutoresizesSubviews(false);
    parent->addSubview(child);
    parent->setBounds(CGRectMake(0, 0, 300, 300));
    EXPECT_RECT_NEAR(child->frame(), 20, 10, 60, 30);
}

TEST_F(ViewTest, ConvertPointGoesThroughEveryTransform)
{
    auto window = makeWindow();
    auto outer = makeView(100, 100, 100, 100);
    auto inner = makeView(10, 10, 20, 20);
    window->addSubview(outer);
    outer->addSubview(inner);
    outer->setTransform(CGAffineTransformMakeRotation(M_PI / 2)); // about (150, 150)
    // Moving the bounds origin shifts where subviews appear without moving outer itself; the
    // bounds centre becomes (55, 50).
    outer->setBounds(CGRectMake(5, 0, 100, 100));                 // scrolled 5 to the right

    // inner's origin is outer's (5, 10) → 5 left of outer's bounds' left edge... in outer
    // bounds space (10, 10) lies (5, 10) from the bounds origin; rotated by 90°
    // about the centre it lands at (150 - (50 - 10), 150 + (50 - 5) - 50 ...).
    CGPoint p = inner->convertPointToView(CGPointZero, nullptr);
    // Outer point (10, 10) relative to its bounds centre (55, 50): (-45, -40);
    // rotated 90°: (40, -45); plus the centre (150, 150).
    EXPECT_POINT_NEAR(p, 190, 105);
    // Converting back from the window (nullptr) must undo every step and return inner's origin.
    EXPECT_POINT_NEAR(inner->convertPointFromView(p, nullptr), 0, 0);
    // The same inverse path, reached from the window's side.
    EXPECT_POINT_NEAR(window->convertPointToView(CGPointMake(190, 105), inner.get()), 0, 0);

    auto sibling = makeView(0, 300, 50, 50);
    window->addSubview(sibling);
    // Scaling about the centre (25, 325) maps a window point to ((x + 25) / 2, (y - 275) / 2) in
    // sibling's space.
    sibling->setTransform(CGAffineTransformMakeScale(2, 2)); // frame (-25, 275, 100, 100)
    EXPECT_POINT_NEAR(inner->convertPointToView(CGPointZero, sibling.get()), (190 + 25) / 2.0, (105 - 275) / 2.0);
    // The converted rect is the bounding box of the rotated corners; a square stays 20 × 20, but
    // its origin moves to (170, 105).
    CGRect r = inner->convertRectToView(inner->bounds(), window.get());
    EXPECT_RECT_NEAR(r, 170, 105, 20, 20);
    EXPECT_RECT_NEAR(window->convertRectToView(r, inner.get()), 0, 0, 20, 20);
}

// Lets points inside its frame that pointInside rejects fall through to the window, so hitTest
// must consult pointInside rather than the frame alone.
class PickyView : public UIView {
public:
    using UIView::UIView;
    // Only the left half takes touches.
    bool pointInside(CGPoint p, UIEvent*) override { return p.x >= 0 && p.x < bounds().size.width / 2 && p.y >= 0 && p.y < bounds().size.height; }
};

TEST_F(ViewTest, HitTestingAsksFrontToBackAndSkipsWhatTakesNoTouches)
{
    auto window = makeWindow();
    auto back = makeView(0, 0, 200, 200);
    auto front = makeView(0, 0, 100, 100);
    window->addSubview(back);
    window->addSubview(front);
    auto picky = std::make_shared<PickyView>(CGRectMake(0, 300, 100, 100));
    window->addSubview(picky);
    auto turned = makeView(200, 200, 100, 20);
    turned->setTransform(CGAffineTransformMakeRotation(M_PI / 2)); // now 20 wide, 100 tall about (250, 210)
    window->addSubview(turned);

    // The window's subviews are asked last-added first, so front wins over back where they
    // overlap.
    EXPECT_EQ(window->hitTest(CGPointMake(50, 50), nullptr), front);
    EXPECT_EQ(window->hitTest(CGPointMake(150, 50), nullptr), back);
    EXPECT_EQ(window->hitTest(CGPointMake(20, 350), nullptr), picky);
    // picky rejects (80, 350) and has no subviews, so the window itself takes the hit.
    EXPECT_EQ(window->hitTest(CGPointMake(80, 350), nullptr), window);
    // Rotated about (250, 210), turned covers x from 240 to 260 and y from 160 to 260. (250, 250)
    // hits it, while (285, 210), which lies inside the unrotated frame, does not.
    EXPECT_EQ(window->hitTest(CGPointMake(250, 250), nullptr), turned);
    EXPECT_EQ(window->hitTest(CGPointMake(285, 210), nullptr), window);

    // Each case pairs a change with its undo, so every skip rule is tested alone and front is
    // hittable again before the next case.
    struct Case {
        const char* what;
        std::function<void()> apply, undo;
    };
    const Case skips[] = {
        { "hidden", [&] { front->setHidden(true); }, [&] { front->setHidden(false); } },
        { "no interaction", [&] { front->setUserInteractionEnabled(false); }, [&] { front->setUserInteractionEnabled(true); } },
        { "alpha below 0.01", [&] { front->setAlpha(0.009); }, [&] { front->setAlpha(1); } },
    };
    for (auto& c : skips) {
        SCOPED_TRACE(c.what);
        c.apply();
        EXPECT_EQ(window->hitTest(CGPointMake(50, 50), nullptr), back);
        c.undo();
        EXPECT_EQ(window->hitTest(CGPointMake(50, 50), nullptr), front);
    }
    // An alpha of 0.01 is still hittable, whereas 0.009 above was skipped.
    front->setAlpha(0.01);
    EXPECT_EQ(window->hitTest(CGPointMake(50, 50), nullptr), front);
    // A subview outside its superview's bounds cannot be hit through it.
    auto outside = makeView(150, 0, 100, 100);
    front->addSubview(outside);
    // (160, 50) falls outside front's bounds, so front's subviews are never asked and back takes
    // the hit, even though outside covers that point.
    EXPECT_EQ(window->hitTest(CGPointMake(160, 50), nullptr), back);
}

TEST_F(ViewTest, LayoutRunsOnceAtTheEndOfTheTurnParentsFirst)
{
    auto window = makeWindow();
    std::vector<std::string> log;
    auto parent = std::make_shared<HookView>(CGRectMake(0, 0, 100, 100));
    auto child = std::make_shared<HookView>(CGRectMake(0, 0, 10, 10));
    parent->log = child->log = &log;
    parent->name = "parent";
    child->name = "child";
    parent->addSubview(child);
    loop().drain();
    EXPECT_TRUE(log.empty() || log.back() != "parent:layoutSubviews") << "not in a window yet";
    log.clear();
    window->addSubview(parent);
    // Attaching to the window logs hooks; the log is cleared so that only the layout pass is
    // compared.
    log.clear();
    loop().drain();
    // Parents lay out before their children within one drained pass.
    EXPECT_EQ(log, (std::vector<std::string> { "parent:layoutSubviews", "child:layoutSubviews" }));
    log.clear();
    child->setNeedsLayout();
    // Repeated requests coalesce into a single pass.
    child->setNeedsLayout();
    parent->setFrame(CGRectMake(0, 0, 120, 100)); // a size change asks for layout
    parent->setFrame(CGRectMake(5, 0, 120, 100)); // a move does not
    // Nothing runs synchronously; layout waits for the drain.
    EXPECT_TRUE(log.empty());
    loop().drain();
    EXPECT_EQ(log, (std::vector<std::string> { "parent:layoutSubviews", "child:layoutSubviews" }));
    log.clear();
    child->setNeedsLayout();
    // layoutIfNeeded runs the pending pass at once, so the next drain finds nothing to do and the
    // log stays at one entry.
    child->layoutIfNeeded();
    EXPECT_EQ(log, (std::vector<std::string> { "child:layoutSubviews" }));
    loop().drain();
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(ViewTest, ResponderChainRunsThroughTheController)
{
    auto window = makeWindow();
    auto controller = std::make_shared<UIViewController>();
    auto inner = makeView(0, 0, 1, 1);
    controller->view()->addSubview(inner);
    window->addSubview(controller->view());
    // The chain climbs from view to superview, but a controller's root view hands off to its
    // controller. The controller hands off to its view's superview, here the window, and the
    // window hands off to the shared application.
    EXPECT_EQ(inner->nextResponder(), controller->view());
    EXPECT_EQ(controller->view()->nextResponder(), controller);
    EXPECT_EQ(controller->nextResponder(), window);
    EXPECT_EQ(window->nextResponder(), UIApplication::sharedApplication());
}

} // namespace

namespace {

// A view that builds its subviews in its constructor, as most screens do.
class SelfBuildingView : public UIView {
public:
    // addSubview runs here, before make_shared has taken ownership of the object.
    SelfBuildingView()
        : UIView(CGRectMake(0, 0, 100, 100))
    {
        _child = std::make_shared<UIView>(CGRectMake(10, 10, 20, 20));
        addSubview(_child);
    }
    std::shared_ptr<UIView> _child;
};

} // namespace

TEST(ViewHierarchy, SubviewsAddedInAConstructorKnowTheirSuperviewOnceItIsOwned)
{
    auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
    window->setHidden(false);
    auto parent = std::make_shared<SelfBuildingView>();
    auto child = parent->_child;
    // Once make_shared returns, the child must report parent as its superview.
    EXPECT_EQ(child->superview(), parent);
    window->addSubview(parent);
    EXPECT_EQ(child->window(), window);
    // (15, 15) lies in the child's frame (10, 10, 20, 20), so the child is the deepest view hit.
    EXPECT_EQ(window->hitTest(CGPointMake(15, 15), nullptr), child);
    CGPoint p = child->convertPointToView(CGPointMake(0, 0), window.get());
    EXPECT_EQ(p, CGPointMake(10, 10));

    parent->removeFromSuperview();
    parent.reset();
    window.reset();
    // parent is destroyed, yet child survives through the local shared_ptr and must report no
    // superview or window.
    EXPECT_EQ(child->superview(), nullptr); // the destroyed superview let go of it
    EXPECT_EQ(child->window(), nullptr);
}
