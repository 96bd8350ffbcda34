/*
 * Checks the main screen's horizontal pager. It tests the pure snapping and guide-fade functions
 * through the test-access class. Then, on a launched screen, it tests the guide fade while
 * scrolling, drags that settle on a drawer or a column, the per-point choice between paging and
 * handing a touch on, a swipe on a row, and a touch that catches the pager mid-glide. The pager
 * rests at offset 160 and settles on multiples of 160; touch points are given in the visible width
 * and shifted by the current offset before use.
 */
#include "support/AppTestAccess.h"
#include "tests/app/MainScreenTestSupport.h"

#include "Platform/UIKit/UIButton.h"

#include <cmath>

// The snap of the pager and the guides' fade, both pure functions of the
// offset (and the release velocity).
TEST(PagingTargets, SnapToStepsOf160ByVelocity)
{
    // With no velocity the offset goes to the nearest step, 70 to 0 and 90 to 160. A positive
    // velocity goes to the next step up and a negative one to the step below: 170 goes to 320 at
    // 0.1 and to 160 at -0.1. An offset already on a step stays there.
    struct Case {
        double offset, velocity, target;
    } cases[] = {
        { 150, 0.5, 160 }, { 150, -0.5, 0 }, { 70, 0, 0 }, { 90, 0, 160 }, { 170, 0.1, 320 }, { 170, -0.1, 160 },
        { 240, 0, 320 }, { 320, 0, 320 }, { 0, 2, 0 }, { 160, 0, 160 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZUMIViewControllerTestAccess::pagingTarget(c.offset, c.velocity), c.target)
            << "offset " << c.offset << " velocity " << c.velocity;
}

TEST(PagingTargets, GuideAlphaEasesInAndOutAroundTheColumns)
{
    // Peaks at 1 at offset 160 and falls to 0 at 0 and at 320, mirrored about 160, so 240 matches
    // 80. A quarter of the way in gives 0.125 and three quarters gives 0.875, an ease-in-out
    // curve; outside 0 to 320 it stays 0.
    struct Case {
        double offset, alpha;
    } cases[] = {
        { 0, 0 }, { 40, 0.125 }, { 80, 0.5 }, { 120, 0.875 }, { 160, 1 }, { 240, 0.5 }, { 280, 0.125 }, { 320, 0 },
        { -20, 0 }, { 400, 0 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR(ZUMIViewControllerTestAccess::guideAlpha(c.offset), c.alpha, 1e-9) << "offset " << c.offset;
}

TEST_F(MainScreenTest, ScrollingFadesOnlyGuidesNotYetSeen)
{
    launch();
    settings->setIsTopSwipeGuide(true);
    settings->setIsBotomSwipeGuide(false);
    screen->updateGuideWithAnimated(false);
    // At offset 80, btn_firstPopup2 follows guideAlpha at 0.5, while btn_firstPopup1, already
    // seen, stays at 0.
    screen->viewContent()->setContentOffset(CGPoint { 80, 0 });
    EXPECT_EQ(screen->btn_firstPopup1()->alpha(), 0) << "a guide already seen stays hidden";
    EXPECT_NEAR(screen->btn_firstPopup2()->alpha(), 0.5, 1e-9);
    screen->viewContent()->setContentOffset(CGPoint { 160, 0 });
    EXPECT_NEAR(screen->btn_firstPopup2()->alpha(), 1, 1e-9);
}

TEST_F(MainScreenTest, DragsSettleOnTheDrawersAndTheColumns)
{
    launch();
    auto pager = screen->viewContent();
    EXPECT_EQ(pager->contentOffset().x, 160);
    // The screen opens on the middle step, 160.
    EXPECT_EQ(pager->contentSize().width, 640);
    // A slow drag to the right from the left edge strip opens the lists drawer.
    driver.dragAlong({ { 5, 300 }, { 60, 300 }, { 150, 300 } }, 0.6);
    driver.advance(2);
    EXPECT_EQ(pager->contentOffset().x, 0);
    // A drag to the left from the right edge strip brings the pager back from the drawer to 160.
    driver.dragAlong({ { 315, 300 }, { 250, 300 }, { 160, 300 } }, 0.6);
    driver.advance(2);
    EXPECT_EQ(pager->contentOffset().x, 160);
}

namespace {

struct DecisionCase {
    const char* name;
    double offset;
    // In the visible width of the pager.
    CGPoint point;
    // The decision expected from scrollDecisionAtPoint; nullopt would mean no decision is made at
    // that point.
    std::optional<bool> scroll;
};

} // namespace

TEST_F(MainScreenTest, PagerDecidesWhetherATouchMayPage)
{
    launch();
    for (int i = 0; i < 3; ++i)
        addTask({ .content = "row " + std::to_string(i) });
    driver.settle();
    auto pager = screen->viewContent();
    const double rowY = 44 + 10;
    const DecisionCase cases[] = {
        { "left edge strip, on a row", 160, { 5, rowY }, true },
        { "right edge strip", 160, { 315, rowY }, true },
        { "on a Today row", 160, { 80, rowY }, false },
        { "on an Unsolved column with no rows", 160, { 240, rowY }, true },
        { "below the last Today row", 160, { 80, 300 }, true },
        { "drawer open, on a row", 0, { 240, rowY }, true },
        { "header button", 160, { 100, 20 }, true },
    };
    for (const auto& c : cases) {
        pager->setContentOffset(CGPoint { c.offset, 0 });
        // The pager starts in the opposite of the expected state, so the check after hitTest shows
        // that hitTest itself set it.
        pager->setScrollEnabled(!c.scroll.value_or(true));
        // Case points are in the visible width, so the offset is added to reach content
        // coordinates.
        auto decision = ContentScrollViewTestAccess::scrollDecisionAtPoint(*pager, CGPoint { c.point.x + c.offset, c.point.y });
        EXPECT_EQ(decision, c.scroll) << c.name;
        pager->hitTest(CGPoint { c.point.x + c.offset, c.point.y }, nullptr);
        if (c.scroll) {
            EXPECT_EQ(pager->isScrollEnabled(), *c.scroll) << c.name;
        }
    }
}

TEST_F(MainScreenTest, ASwipeOnARowOpensItsPanelInsteadOfPaging)
{
    launch();
    addTask({ .content = "swipe me" });
    driver.settle();
    auto row = rowOf("swipe me");
    ASSERT_TRUE(row);
    CGRect frame = TestDriver::screenFrame(*row);
    CGPoint centre { frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2 };
    // A 70-point swipe to the left across the row's centre.
    driver.swipe(centre, CGPoint { centre.x - 70, centre.y });
    driver.advance(1);
    EXPECT_EQ(screen->viewContent()->contentOffset().x, 160);
    // The pager stays on its step while the row changes mode.
    EXPECT_EQ(row->mode(), 1);
}

// A finger that lands on the pager while it glides to a step, and lifts
// without dragging it, must not leave it between steps (a strip of the
// neighbouring column would show at the edge).
TEST_F(MainScreenTest, ATouchDuringAGlideLeavesThePagerOnAStep)
{
    launch();
    for (int i = 0; i < 3; ++i)
        addTask({ .content = "row " + std::to_string(i) });
    driver.settle();
    auto pager = screen->viewContent();
    struct Case {
        const char* name;
        std::optional<CGPoint> touch; // none: the first Today row, wherever it is
        bool pagerMayScroll;
    };
    const Case cases[] = {
        { "a tap on a task row", std::nullopt, false },
        { "a tap on the edge strip", CGPoint { 5, 300 }, true },
        { "a short hold below the rows", CGPoint { 80, 400 }, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pager->setContentOffset(CGPoint { 160, 0 });
        driver.settle();
        // A quick flick from the right edge: the pager glides on towards 320.
        driver.swipe({ 315, 300 }, { 255, 300 }, 0.08);
        // 0.02 s into the 0.08 s flick the pager must still be between 160 and 320, which the two
        // asserts check.
        driver.advance(0.02);
        double caught = pager->contentOffset().x;
        ASSERT_GT(caught, 160);
        ASSERT_LT(caught, 320) << "the glide was over too soon to be caught";
        CGPoint touch = c.touch.value_or(CGPointZero);
        if (!c.touch) {
            // For the row case, the touch is placed 30 points in from the right of the first row's
            // card, so it lands on the row and outside the edge strip.
            CGRect card = TestDriver::screenFrame(*rowOf("row 0")->ivBg());
            touch = CGPoint { CGRectGetMaxX(card) - 30, card.origin.y + card.size.height / 2 };
            ASSERT_GT(touch.x, ContentScrollView::kEdgeWidth);
        }
        driver.holdAt(touch, 0.1);
        // A touch on a row stops the pager so the row keeps the touch; elsewhere paging stays
        // allowed.
        EXPECT_EQ(pager->isScrollEnabled(), c.pagerMayScroll);
        driver.advance(5);
        // After 5 seconds the offset must be a whole multiple of 160, whichever case stopped the
        // glide.
        EXPECT_EQ(std::fmod(pager->contentOffset().x, 160), 0) << "at " << pager->contentOffset().x;
    }
}
