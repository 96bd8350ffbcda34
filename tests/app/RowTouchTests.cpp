#include "support/AppTestAccess.h"
#include "tests/app/MainScreenTestSupport.h"

#include "Classes/MainScreen/TaskTableView.h"

#include <algorithm>
#include <cmath>

namespace {

// A finger's path: each step moves it in a straight line to a point (given
// from where it went down) over a span of time; a step to where it already
// is lets it rest. Moves are sent sixty times a second, as a screen would.
struct Step {
    double seconds;
    double dx, dy;
};
using Path = std::vector<Step>;

// What one touch on a task row came to, as the screen shows it.
struct Outcome {
    int panel = TaskTableViewCell::ModeNone;
    bool menu = false;
    bool expanded = false; // a tap toggles the row open
    bool scrolled = false;
    bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& o)
{
    return out << "{panel " << o.panel << ", menu " << o.menu << ", expanded " << o.expanded << ", scrolled "
               << o.scrolled << "}";
}

const Outcome kTap { .expanded = true };
const Outcome kHold { .menu = true };
const Outcome kRightPanel { .panel = TaskTableViewCell::ModeRight };
const Outcome kLeftPanel { .panel = TaskTableViewCell::ModeLeft };
const Outcome kScroll { .scrolled = true };

class RowTouchTest : public MainScreenTest {
protected:
    void SetUp() override
    {
        MainScreenTest::SetUp();
        launch();
        // Enough rows below it for the column to scroll.
        for (int i = 0; i < 12; ++i)
            addTask({ .content = "row " + std::to_string(i), .age = -100.0 * i });
        driver.settle();
    }

    Outcome play(const Path& path)
    {
        auto row = rowOf("row 1");
        if (!row) {
            ADD_FAILURE() << "no row";
            return {};
        }
        auto table = screen->tableViewToday();
        double top = table->contentOffset().y;
        CGRect card = TestDriver::screenFrame(*row->ivBg());
        CGPoint start = CGPointMake(card.origin.x + 75, card.origin.y + card.size.height / 2);
        auto finger = driver.host().touchDown(start);
        double x = 0, y = 0;
        CGPoint at = start;
        for (const Step& s : path) {
            if (s.dx == x && s.dy == y) {
                driver.advance(s.seconds);
                continue;
            }
            int n = std::max(1, int(std::lround(s.seconds * 60)));
            for (int i = 1; i <= n; ++i) {
                driver.advance(s.seconds / n);
                at = CGPointMake(start.x + x + (s.dx - x) * i / n, start.y + y + (s.dy - y) * i / n);
                driver.host().touchMove(finger, at);
            }
            x = s.dx;
            y = s.dy;
        }
        driver.host().touchUp(finger, at);
        driver.advance(1);
        Outcome outcome;
        outcome.panel = row->mode();
        outcome.menu = driver.findByAccessibilityLabel("Move") != nullptr;
        outcome.expanded = row->task()->intValue("expanded").value_or(0) != 0;
        outcome.scrolled = std::abs(table->contentOffset().y - top) > 1;
        return outcome;
    }
};

struct TouchCase {
    const char* name;
    Path path;
    Outcome outcome;
};

std::ostream& operator<<(std::ostream& out, const TouchCase& c) { return out << c.name; }

class RowTouchPathTest : public RowTouchTest, public testing::WithParamInterface<TouchCase> { };

// Once a touch on a row is decided (a swipe, a hold, a tap or a scroll),
// nothing else happens to it.
TEST_P(RowTouchPathTest, ComesToOneOutcome)
{
    const TouchCase& c = GetParam();
    EXPECT_EQ(play(c.path), c.outcome);
    auto table = std::dynamic_pointer_cast<TaskTableView>(screen->tableViewToday());
    ASSERT_TRUE(table);
    EXPECT_FALSE(table->timerUpdate()) << "the hold timer outlived the touch";
    EXPECT_NE(TaskTableViewTestAccess::touchState(*table), TaskTableView::TouchState::Pressing);
}

const TouchCase kTouchPaths[] = {
    { "Tap", { { 0.05, 0, 0 } }, kTap },
    { "TapWithASmallSlip", { { 0.05, 4, 3 } }, kTap },
    { "RestPastTheHold", { { 0.7, 0, 0 } }, kHold },
    { "HoldThatTrembles", { { 0.2, 4, 0 }, { 0.2, 0, 4 }, { 0.3, 3, 3 } }, kHold },
    { "QuickSwipeRight", { { 0.1, 80, 0 } }, kRightPanel },
    { "QuickSwipeLeft", { { 0.1, -80, 0 } }, kLeftPanel },
    { "CalmSwipeRightOverHalfASecond", { { 0.5, 100, 0 } }, kRightPanel },
    { "QuickSwipeThenTheFingerRests", { { 0.1, 80, 0 }, { 1, 80, 0 } }, kRightPanel },
    { "SlowStartThatBecomesASwipe", { { 0.25, 20, 0 }, { 0.2, 100, 0 } }, kRightPanel },
    { "HoldThenASwipe", { { 0.7, 0, 0 }, { 0.1, 80, 0 } }, kHold },
    { "SlowDragAcrossTheRow", { { 1, 40, 0 } }, kTap },
    { "SlowDragThatThenRests", { { 0.3, 30, 0 }, { 1, 30, 0 } }, kTap },
    { "DragUpTheColumn", { { 0.2, 0, -120 } }, kScroll },
    { "HoldThenADragUp", { { 0.7, 0, 0 }, { 0.2, 0, -120 } }, kHold },
};

INSTANTIATE_TEST_SUITE_P(Paths, RowTouchPathTest, testing::ValuesIn(kTouchPaths),
    [](const testing::TestParamInfo<TouchCase>& info) { return std::string(info.param.name); });

} // namespace
