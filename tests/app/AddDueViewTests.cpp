#include "Classes/Editors/AddDueView.h"
#include "Classes/Editors/AddTextViewController.h"
#include "support/AppTestAccess.h"
#include "support/TestDriver.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIWindow.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// Every report of the dial, in order, as "kind value".
class RecordingDueDelegate : public AddDueViewDelegate {
public:
    void OnAddDueViewBeginTouch(AddDueView*, bool beginTouch, float level) override
    {
        EXPECT_TRUE(beginTouch);
        add("begin", level);
    }
    void OnAddDueViewEndTouch(AddDueView*, bool endTouch, float position) override
    {
        EXPECT_TRUE(endTouch);
        add("end", position);
    }
    void OnAddDueViewChangedRate(AddDueView*, float level) override { add("changed", level); }

    std::vector<std::string> reports;
    std::vector<float> changedLevels;

private:
    void add(const char* kind, float value)
    {
        char text[64];
        std::snprintf(text, sizeof text, "%s %g", kind, double(value));
        reports.push_back(text);
        if (std::string(kind) == "changed")
            changedLevels.push_back(value);
    }
};

// The knob is 76 points wide; with 140 points of free travel each of the
// seven steps is 20 points, so whole levels fall on whole points.
constexpr double kDialX = 40;
constexpr double kDialY = 200;
constexpr double kDialWidth = 216;

class AddDueViewTest : public testing::Test {
protected:
    void SetUp() override
    {
        driver.launchBare();
        auto window = driver.showWindow();
        dial = std::make_shared<AddDueView>(CGRectMake(kDialX, kDialY, kDialWidth, 44));
        dial->setRateLevel(AddTextViewControllerTestAccess::dialLevels());
        dial->setDelegate(std::weak_ptr<AddDueViewDelegate>(delegate));
        window->addSubview(dial);
        knob = UIImage::imageNamed(AddDueView::kKnobImage)->size().width;
        ASSERT_DOUBLE_EQ(knob, 76);
    }

    // A point on screen at x in the dial's coordinates.
    CGPoint at(double x) const { return CGPointMake(kDialX + x, kDialY + 22); }
    // The dial's x at which the knob's centre stands on a position.
    double xOfPosition(double position) const { return knob / 2 + (kDialWidth - knob) * position / 7; }

    TestDriver driver;
    std::shared_ptr<AddDueView> dial;
    std::shared_ptr<RecordingDueDelegate> delegate = std::make_shared<RecordingDueDelegate>();
    double knob = 0;
};

TEST_F(AddDueViewTest, ATouchMapsToARateAndItsNearestLevel)
{
    struct Case {
        const char* name;
        double x;
        float rate;
        float level;
    };
    const Case cases[] = {
        { "left edge", 0, 0, 0 },
        { "half a knob in", 38, 0, 0 },
        { "just past the first level", 39, 1 / 140.0f, 0 },
        { "short of half-way", xOfPosition(2.49), 2.49f / 7, 2 },
        { "half-way rounds up", xOfPosition(2.5), 2.5f / 7, 3 },
        { "half a knob from the right", kDialWidth - 38, 1, 7 },
        { "right edge", kDialWidth - 0.5, 1, 7 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dial->setRate(0.5f / 7); // between levels: every touch reports its level
        delegate->reports.clear();
        driver.tapAt(at(c.x));
        EXPECT_FLOAT_EQ(dial->rate(), c.rate);
        ASSERT_EQ(delegate->reports.size(), 3u);
        EXPECT_EQ(delegate->reports[0], "begin " + std::to_string(int(c.level)));
        EXPECT_EQ(delegate->reports[1], "changed " + std::to_string(int(c.level)));
        EXPECT_FLOAT_EQ(AddDueViewTestAccess::levelOfRate(*dial, dial->rate()), c.level);
    }
}

TEST_F(AddDueViewTest, TouchEndReportsTheUnroundedPosition)
{
    driver.tapAt(at(xOfPosition(2.25)));
    ASSERT_EQ(delegate->reports.size(), 3u);
    EXPECT_EQ(delegate->reports.back(), "end 2.25");
}

TEST_F(AddDueViewTest, AChangeIsReportedAgainstThePreviousPositionNotItsLevel)
{
    // The knob stands exactly on level 3: touching level 3 again says nothing new.
    dial->updateWithRate(3);
    driver.tapAt(at(xOfPosition(3)));
    EXPECT_EQ(delegate->reports, (std::vector<std::string> { "begin 3", "end 3" }));

    // Left between levels, the same nearest level is reported again.
    delegate->reports.clear();
    driver.tapAt(at(xOfPosition(3.3)));
    EXPECT_EQ(delegate->reports, (std::vector<std::string> { "begin 3", "end 3.3" }));
    delegate->reports.clear();
    driver.tapAt(at(xOfPosition(3.2)));
    EXPECT_EQ(delegate->reports, (std::vector<std::string> { "begin 3", "changed 3", "end 3.2" }));
}

TEST_F(AddDueViewTest, ADragReportsTheNearestLevelOnNearlyEveryMoveAndEndsOnce)
{
    driver.dragAlong({ at(0), at(kDialWidth - 1) }, 1.0, 40);
    const auto& reports = delegate->reports;
    ASSERT_GE(reports.size(), 3u);
    EXPECT_EQ(reports.front(), "begin 0");
    EXPECT_EQ(reports.back(), "end 7");
    EXPECT_EQ(std::count_if(reports.begin(), reports.end(), [](auto& r) { return r.rfind("end", 0) == 0; }), 1);

    // Levels only climb, one step at a time, each reported many times over.
    const auto& levels = delegate->changedLevels;
    ASSERT_FALSE(levels.empty());
    EXPECT_GT(levels.size(), 20u);
    for (size_t i = 1; i < levels.size(); ++i)
        EXPECT_TRUE(levels[i] == levels[i - 1] || levels[i] == levels[i - 1] + 1) << i;
    EXPECT_EQ(levels.back(), 7);
    for (float level = 1; level <= 7; ++level)
        EXPECT_NE(std::find(levels.begin(), levels.end(), level), levels.end()) << level;
    // The knob follows the finger; it does not snap to a level.
    EXPECT_FLOAT_EQ(dial->rate(), 1);
}

TEST_F(AddDueViewTest, ACancelledTouchSendsNoEnd)
{
    auto touch = driver.host().touchDown(at(xOfPosition(1.5)));
    driver.advance(0.05);
    driver.host().touchMove(touch, at(xOfPosition(4)));
    driver.advance(0.05);
    driver.host().touchCancel(touch);
    driver.advance(0.05);
    EXPECT_EQ(delegate->reports, (std::vector<std::string> { "begin 2", "changed 2", "changed 4" }));
}

TEST_F(AddDueViewTest, TheKnobDrawsTheNameOfItsLevelCentredOrBesideItsImage)
{
    dial->updateWithRate(3);
    EXPECT_FLOAT_EQ(dial->rate(), 3 / 7.0f);
    auto drawing = dial->drawing();
    EXPECT_DOUBLE_EQ(drawing.knob.origin.x, (kDialWidth - knob) * (3 / 7.0f));
    EXPECT_DOUBLE_EQ(drawing.knob.origin.y, 0);
    EXPECT_EQ(drawing.text, "WEEK");
    EXPECT_TRUE(drawing.centred);
    EXPECT_EQ(drawing.textRect, CGRectMake(drawing.knob.origin.x, 14, knob, 44));
    EXPECT_FALSE(drawing.image);
    // The bar sits centred at its own size.
    EXPECT_DOUBLE_EQ(CGRectGetMidX(drawing.bar), kDialWidth / 2);
    EXPECT_DOUBLE_EQ(CGRectGetMidY(drawing.bar), 22);

    // Levels past the end keep the knob at the end.
    dial->updateWithRate(9);
    drawing = dial->drawing();
    EXPECT_FLOAT_EQ(dial->rate(), 1);
    EXPECT_EQ(drawing.text, "LOCK");
    ASSERT_EQ(drawing.image, "due_small_lock");
    EXPECT_FALSE(drawing.centred);
    // Image, a 5-point gap and the name, as one group centred on the knob.
    EXPECT_DOUBLE_EQ(drawing.textRect.origin.x, CGRectGetMaxX(drawing.imageRect) + 5);
    EXPECT_NEAR((drawing.imageRect.origin.x + CGRectGetMaxX(drawing.textRect)) / 2, CGRectGetMidX(drawing.knob), 1e-9);
    EXPECT_DOUBLE_EQ(CGRectGetMidY(drawing.imageRect), 22);
    EXPECT_DOUBLE_EQ(drawing.textRect.origin.y, (44 - drawing.textRect.size.height) / 2 + 1);
}

// Every name without an image sits on one line inside the knob's pill (its
// ends are round, so a few points in from the image's edges); a name too long
// for the knob is cut at the knob's edges, never drawn past them.
TEST_F(AddDueViewTest, EveryNameFitsOnTheKnobAndALongerOneIsCutAtItsEdges)
{
    constexpr double kPillMargin = 4;
    const auto levels = AddTextViewControllerTestAccess::dialLevels();
    for (unsigned level = 0; level < levels.size(); ++level) {
        if (levels[level].image)
            continue;
        SCOPED_TRACE(levels[level].name);
        dial->updateWithRate(float(level));
        const auto drawing = dial->drawing();
        ASSERT_EQ(drawing.text, levels[level].name);
        EXPECT_GT(drawing.textLine.size.width, 0);
        EXPECT_GE(drawing.textLine.origin.x, drawing.knob.origin.x + kPillMargin);
        EXPECT_LE(CGRectGetMaxX(drawing.textLine), CGRectGetMaxX(drawing.knob) - kPillMargin);
        EXPECT_NEAR(CGRectGetMidX(drawing.textLine), CGRectGetMidX(drawing.knob), 0.5);
        EXPECT_LE(drawing.textLine.size.height, 20); // one line
        EXPECT_FALSE(drawing.textClip);
    }

    dial->setRateLevel({ { "24HR", std::nullopt }, { "TWELVE WEEKS OR SO", std::nullopt } });
    dial->updateWithRate(1);
    const auto drawing = dial->drawing();
    ASSERT_TRUE(drawing.textClip);
    EXPECT_GE(drawing.textClip->origin.x, drawing.knob.origin.x);
    EXPECT_LE(CGRectGetMaxX(*drawing.textClip), CGRectGetMaxX(drawing.knob));
    EXPECT_LE(drawing.textLine.size.height, 20);
}

TEST_F(AddDueViewTest, WithoutLevelsTheRateIsTheLevelAndIsDrawnAsANumber)
{
    dial->setRateLevel({});
    dial->updateWithRate(0.5f);
    EXPECT_FLOAT_EQ(dial->rate(), 0.5f);
    EXPECT_FLOAT_EQ(AddDueViewTestAccess::levelOfRate(*dial, 0.25f), 0.25f);
    EXPECT_EQ(dial->drawing().text, "0.500000");
    driver.tapAt(at(xOfPosition(7)));
    EXPECT_EQ(delegate->reports, (std::vector<std::string> { "begin 1", "changed 1", "end 1" }));
}

TEST_F(AddDueViewTest, ADialNoWiderThanItsKnobPutsTheKnobAtTheEnd)
{
    dial->setFrame(CGRectMake(kDialX, kDialY, knob, 44));
    dial->setRate(0);
    driver.tapAt(at(knob / 2));
    EXPECT_FLOAT_EQ(dial->rate(), 1);
    EXPECT_EQ(delegate->reports.front(), "begin 7");
}

} // namespace
