/*
 * Tests how the main screen responds to desktop input sent through the test host: the Escape key
 * and the scroll wheel. The Escape test walks a table of cases. Each case opens some mix of alert,
 * sheet, editor or popup and presses Escape. It then checks whether the host took the key, which
 * button blocks ran and what is still open, and closes everything before the next case. The wheel
 * test scrolls the Today column and pages the screen, then shows that a row held mid-swipe blocks
 * both. The driver's clock is advanced after actions so animations finish before the checks.
 */
#include "tests/app/AttachmentTestSupport.h"

#include "Classes/Core/BlockActionSheet.h"
#include "Classes/Core/BlockAlertView.h"
#include "Classes/Core/BlockBackground.h"
#include "Classes/MainScreen/ContentScrollView.h"
#include "Classes/MainScreen/TaskTableViewCell.h"

#include <functional>

namespace {

// What the desktop's own input does to the main screen: the wheel is the
// finger's drag, Escape the topmost cancel-like control.
class DesktopInputTest : public AttachmentScreenTest {
protected:
    // Taps the tab bar's index-th button, counting only UIButton subviews in subview order; at()
    // throws if there are fewer.
    void tapTabButton(size_t index)
    {
        std::vector<std::shared_ptr<UIView>> buttons;
        for (auto& view : screen->viewTab()->subviews())
            if (std::dynamic_pointer_cast<UIButton>(view))
                buttons.push_back(view);
        driver.tap(buttons.at(index));
        driver.advance(1);
    }
    // The shared overlay sits behind alerts and sheets, so it shows whenever one of them is up.
    bool overlayShown() const { return !BlockBackground::sharedInstance()->isHidden(); }
    CGPoint centreOf(const UIView& view) const
    {
        const CGRect frame = TestDriver::screenFrame(view);
        return CGPointMake(CGRectGetMidX(frame), CGRectGetMidY(frame));
    }

    // Titles of the button blocks that ran, in order; cleared before each case.
    std::vector<std::string> pressed;
};

TEST_F(DesktopInputTest, EscapeDoesWhatTheTopmostCancelLikeControlDoes)
{
    struct Case {
        const char* name;
        std::function<void()> open;
        // What performEscape must return: whether some control consumed the key.
        bool taken;
        std::vector<std::string> pressed;
        // What is still open after Escape.
        bool overlay, editor, popup;
    };
    // Builds, configures and shows an alert, then waits a second so it is fully in before Escape
    // is pressed.
    auto alert = [this](std::function<void(BlockAlertView&)> buttons) {
        auto shown = BlockAlertView::alertWithTitle(std::string("CONFIRM"), std::string("Delete This Task ?"));
        buttons(*shown);
        shown->show();
        driver.advance(1);
    };
    // Returns a block that appends name to pressed, so each button's run is visible.
    auto log = [this](std::string name) { return [this, name] { pressed.push_back(name); }; };
    auto editor = [this] { tapTabButton(0); };
    std::vector<Case> cases = {
        { "nothing", [] {}, false, {}, false, false, false },
        { "an alert: its cancel button", [&] {
             alert([&](BlockAlertView& a) {
                 a.setCancelButtonWithTitle("CANCEL", log("CANCEL"));
                 a.setDestructiveButtonWithTitle("DELETE", log("DELETE"));
             });
         },
            true, { "CANCEL" }, false, false, false },
        { "an alert whose one button only closes it", [&] {
             // A button with no block: Escape still closes the alert, and pressed stays empty.
             alert([&](BlockAlertView& a) { a.addButtonWithTitle("OK", nullptr); });
         },
            true, {}, false, false, false },
        { "an alert without a cancel-like button stays", [&] {
             // Neither title counts as cancel-like, so Escape is refused and the overlay stays up
             // until the cleanup below taps LATER.
             alert([&](BlockAlertView& a) {
                 a.addButtonWithTitle("RATE", log("RATE"));
                 a.addButtonWithTitle("LATER", log("LATER"));
             });
         },
            false, {}, true, false, false },
        { "an action sheet: its cancel button", [&] {
             auto sheet = BlockActionSheet::sheetWithTitle(std::string("Select a Twitter Account"));
             sheet->setCancelButtonWithTitle("Cancel", log("Cancel"));
             sheet->addButtonWithTitle("@someone", log("@someone"));
             sheet->showInView(nullptr);
             driver.advance(1);
         },
            true, { "Cancel" }, false, false, false },
        { "the text editor: its close button", editor, true, {}, false, false, false },
        { "the attachment picker: hidden as a tap beside it does", [this] { tapAttachmentButton(); }, true, {}, false,
            false, false },
        { "an alert over the editor: the alert alone", [&] {
             editor();
             alert([&](BlockAlertView& a) { a.setCancelButtonWithTitle("NO", log("NO")); });
         },
            true, { "NO" }, false, true, false },
        { "a screen without one over the editor (as the lock): nothing", [&] {
             editor();
             // Presents a bare controller over the editor; it has no cancel-like control, so
             // Escape is not taken and the editor stays.
             screen->presentedViewController()->presentViewController(std::make_shared<UIViewController>(), false,
                 nullptr);
             driver.advance(1);
         },
            false, {}, false, true, false },
    };
    launchSettled();
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        pressed.clear();
        c.open();
        EXPECT_EQ(driver.host().performEscape(), c.taken);
        driver.advance(1);
        EXPECT_EQ(pressed, c.pressed);
        EXPECT_EQ(overlayShown(), c.overlay);
        EXPECT_EQ(presented<AddTextViewController>() != nullptr, c.editor);
        EXPECT_EQ(popup<AddMoreViewController>() != nullptr, c.popup);
        // Back to the main screen alone for the next case.
        if (overlayShown()) {
            // Only the RATE/LATER alert is still up after Escape; tapping LATER closes it.
            driver.tapText("LATER");
            driver.advance(1);
        }
        if (screen->presentedViewController()) {
            screen->dismissViewControllerAnimated(false, nullptr);
            driver.advance(1);
        }
        ASSERT_FALSE(screen->presentedViewController()) << driver.dumpViewTree();
    }
}

TEST_F(DesktopInputTest, TheWheelScrollsTheColumnsAndPagesTheScreenUnlessARowIsBeingSwiped)
{
    launchSettled();
    for (int i = 0; i < 30; ++i)
        addTask({ .content = "Task " + std::to_string(i), .age = -double(i) });
    driver.settle();
    auto pager = screen->viewContent();
    auto today = screen->tableViewToday();
    // The pager starts one page width in, on the columns; the cases read pager offset 160 as the
    // columns, 0 as the lists and 320 as the history.
    ASSERT_EQ(pager->contentOffset().x, ZUMIViewController::kPageWidth) << "the columns show";
    auto row = rowOf("Task 3");
    ASSERT_TRUE(row);
    const CGPoint over = centreOf(*row);
    // One wheel notch moves the column by this length.
    const double step = today->wheelStepLength();

    struct Case {
        const char* name;
        CGPoint delta;
        double todayY, pagerX;
    };
    const Case cases[] = {
        { "towards the user: the column scrolls three rows", { 0, -1 }, step, 160 },
        { "away again: back to the top", { 0, 1 }, 0, 160 },
        { "away at the top: nothing", { 0, 1 }, 0, 160 },
        { "sideways to the right: the history", { 1, 0 }, 0, 320 },
        { "to the left: the columns again", { -1, 0 }, 0, 160 },
        { "and the lists", { -1, 0 }, 0, 0 },
        { "further left: nothing", { -1, 0 }, 0, 0 },
        { "back to the columns", { 1, 0 }, 0, 160 },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Over the Today column where it shows, else over the screen's middle.
        const CGPoint at = pager->contentOffset().x == ZUMIViewController::kPageWidth ? over : CGPointMake(160, 240);
        EXPECT_TRUE(driver.host().scrollWheel(at, c.delta));
        driver.advance(1);
        // The cases run in order, each starting from the offsets the case before left behind.
        EXPECT_NEAR(today->contentOffset().y, c.todayY, 1e-6);
        EXPECT_NEAR(pager->contentOffset().x, c.pagerX, 1e-6);
    }

    // A row being swiped holds both the column and the screen still.
    row = rowOf("Task 3");
    const CGPoint start = centreOf(*row);
    // The finger moves 40 points left in two steps and stays down, so the row is mid-swipe when
    // the wheel turns.
    auto finger = driver.host().touchDown(start);
    driver.advance(0.02);
    driver.host().touchMove(finger, CGPointMake(start.x - 20, start.y));
    driver.advance(0.02);
    driver.host().touchMove(finger, CGPointMake(start.x - 40, start.y));
    // Both wheel calls are still reported as taken, though neither moves anything.
    EXPECT_TRUE(driver.host().scrollWheel(start, { 1, 0 }));
    EXPECT_TRUE(driver.host().scrollWheel(start, { 0, -1 }));
    driver.advance(1);
    EXPECT_EQ(pager->contentOffset().x, 160);
    EXPECT_EQ(today->contentOffset().y, 0);
    driver.host().touchUp(finger, CGPointMake(start.x - 40, start.y));
    driver.advance(1);
    EXPECT_TRUE(driver.host().scrollWheel(start, { 0, -1 }));
    // No advance follows, so the offset is expected to change within the scrollWheel call itself.
    EXPECT_NEAR(today->contentOffset().y, step, 1e-6) << "the finger gone, the wheel scrolls again";
}

} // namespace
