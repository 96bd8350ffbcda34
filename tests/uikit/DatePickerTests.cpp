/*
 * Tests UIDatePicker titles, wheel layout by locale and mode, minute intervals, dragging, taps,
 * flicks, the scroll wheel, and minimum and maximum dates. The fixture puts a picker at y 200 in a
 * window and counts ValueChanged events through ValueCounter, which records the date at each
 * event. The touch helpers feed finger paths through UIApplication's touch entry points and
 * advance the loop between moves, so the wheel's speed and settling follow the test clock. Dates
 * are built from calendar components on one fixed day so that expected values compare exactly.
 */
#include "UIKitTestSupport.h"

#include "Platform/Foundation/NSCalendar.h"
#include "Platform/UIKit/UIDatePicker.h"
#include "support/UIKitTestAccess.h"

#include <string>
#include <vector>

namespace {

class ValueCounter : public NSObject {
public:
    std::vector<NSDate> dates;
    // The cast assumes the sender is a UIDatePicker, which holds because the counter is registered
    // only on the picker.
    void changed(NSObject* sender) { dates.push_back(static_cast<UIDatePicker*>(sender)->date()); }
};

// Wall-clock moments of the test day (Monday 2025-06-02, Asia/Seoul).
NSDate at(long hour, long minute, long second = 0, long day = 2)
{
    // Built through the current calendar, so the moment depends on its time zone; day defaults to
    // the fixed test day.
    NSDateComponents parts;
    parts.setYear(2025);
    parts.setMonth(6);
    parts.setDay(day);
    parts.setHour(hour);
    parts.setMinute(minute);
    parts.setSecond(second);
    return NSCalendar::currentCalendar().dateFromComponents(parts);
}

class DatePickerTest : public UIKitTest {
public:
    void SetUp() override
    {
        UIKitTest::SetUp();
        window = makeWindow();
        // The frame's y of 200 is why bandPoint adds 200: the band rect from the test access is in
        // picker coordinates.
        picker = std::make_shared<UIDatePicker>(CGRectMake(0, 200, 320, 216));
        window->addSubview(picker);
        counter = std::make_shared<ValueCounter>();
        picker->addTarget(counter, &ValueCounter::changed, UIControlEventValueChanged);
    }

    CGPoint bandPoint(size_t component) const
    {
        // The component's rect gives the column's x, and the selection band gives the selected
        // row's y.
        CGRect rect = UIDatePickerTestAccess::rectForComponent(*picker, component);
        return CGPointMake(
            CGRectGetMidX(rect), 200 + CGRectGetMidY(UIDatePickerTestAccess::selectionBandRect(*picker)));
    }

    // A finger lands on the wheel's band and moves it by `rows` rows
    // (positive: up, to later values) in `steps` moves of `stepTime`; the
    // finger stays down.
    UIApplication::TouchID moveFinger(size_t component, double rows, int steps, double stepTime)
    {
        auto& app = *UIApplication::sharedApplication();
        CGPoint start = bandPoint(component);
        auto touch = app.touchBegan(start);
        for (int step = 1; step <= steps; ++step) {
            loop().advance(stepTime);
            // Each move adds rows/steps of the total distance; up the screen is negative y, hence
            // the minus for positive rows.
            app.touchMoved(touch, CGPointMake(start.x, start.y - rows * UIDatePicker::kRowHeight * step / steps));
        }
        return touch;
    }
    void lift(UIApplication::TouchID touch, size_t component, double rows)
    {
        // Lifts at the full offset, the same point as the last move, so the lift adds no extra
        // motion.
        CGPoint start = bandPoint(component);
        UIApplication::sharedApplication()->touchEnded(
            touch, CGPointMake(start.x, start.y - rows * UIDatePicker::kRowHeight));
    }
    // Drags over 0.3 s, rests 0.2 s and lifts; the wheel is left to snap.
    void drag(size_t component, double rows)
    {
        // Six moves 0.05 s apart take 0.3 s; the 0.2 s rest before lifting lets the wheel snap
        // instead of gliding on, unlike the flick test.
        auto touch = moveFinger(component, rows, 6, 0.05);
        loop().advance(0.2);
        lift(touch, component, rows);
    }

    void tap(CGPoint point)
    {
        auto& app = *UIApplication::sharedApplication();
        auto touch = app.touchBegan(point);
        loop().advance(0.05);
        app.touchEnded(touch, point);
    }

    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UIDatePicker> picker;
    std::shared_ptr<ValueCounter> counter;
};

TEST_F(DatePickerTest, StartsOnNowWithTheWheelsOfAnEnglishTwelveHourClock)
{
    // Compared with NSDate::date(), so the test clock must not move between the fixture's SetUp
    // and this check.
    EXPECT_EQ(picker->date(), NSDate::date());
    // Row offsets are relative to the selected row: 0 is the selected value, and hour row 3 is 12,
    // three hours after 9.
    ASSERT_EQ(UIDatePickerTestAccess::numberOfComponents(*picker), 4u);
    EXPECT_EQ(UIDatePickerTestAccess::titleInComponent(*picker, 0, 0), "Today");
    EXPECT_EQ(UIDatePickerTestAccess::titleInComponent(*picker, 0, 1), "Tue Jun 3");
    EXPECT_EQ(UIDatePickerTestAccess::titleInComponent(*picker, 0, -1), "Sun Jun 1");
    EXPECT_EQ(UIDatePickerTestAccess::titleInComponent(*picker, 1, 0), "9");
    EXPECT_EQ(UIDatePickerTestAccess::titleInComponent(*picker, 1, 3), "12");
    EXPECT_EQ(UIDatePickerTestAccess::titleInComponent(*picker, 2, 0), "00");
    EXPECT_EQ(UIDatePickerTestAccess::titleInComponent(*picker, 2, -1), "59") << "the minutes loop";
    EXPECT_EQ(UIDatePickerTestAccess::titleInComponent(*picker, 3, 0), "AM");
    EXPECT_EQ(UIDatePickerTestAccess::titleInComponent(*picker, 3, 1), "PM");
    EXPECT_EQ(UIDatePickerTestAccess::titleInComponent(*picker, 3, -1), "") << "AM/PM does not loop";

    // A German locale uses a 24-hour clock, so the AM/PM wheel goes away and hours are
    // zero-padded.
    picker->setLocale(NSLocale("de_DE"));
    ASSERT_EQ(UIDatePickerTestAccess::numberOfComponents(*picker), 3u) << "24-hour clock";
    EXPECT_EQ(UIDatePickerTestAccess::titleInComponent(*picker, 1, 0), "09");
    // Time mode drops the day wheel, leaving hours and minutes.
    picker->setDatePickerMode(UIDatePickerMode::Time);
    EXPECT_EQ(UIDatePickerTestAccess::numberOfComponents(*picker), 2u);
    EXPECT_EQ(UIDatePickerTestAccess::titleInComponent(*picker, 0, 0), "09");
}

TEST_F(DatePickerTest, MinuteIntervalSnapsDatesDown)
{
    struct Case {
        long interval;
        NSDate set;
        long expectedInterval;
        NSDate expected;
        const char* shownMinute;
    };
    // Snapping goes down and drops the seconds: 9:07:30 with steps of 5 gives 9:05, and 9:59:59
    // with steps of 15 gives 9:45. An interval of 1 keeps the seconds.
    const Case cases[] = {
        { 1, at(9, 7, 30), 1, at(9, 7, 30), "07" },
        { 5, at(9, 7, 30), 5, at(9, 5), "05" },
        { 15, at(9, 59, 59), 15, at(9, 45), "45" },
        { 30, at(23, 31), 30, at(23, 30), "30" },
        { 7, at(9, 7, 30), 1, at(9, 7, 30), "07" }, // not a divisor of 60: back to 1
        { 45, at(9, 7, 30), 1, at(9, 7, 30), "07" },
    };
    for (const auto& c : cases) {
        picker->setMinuteInterval(c.interval);
        EXPECT_EQ(picker->minuteInterval(), c.expectedInterval);
        picker->setDate(c.set);
        EXPECT_EQ(picker->date(), c.expected) << c.interval;
        EXPECT_EQ(UIDatePickerTestAccess::titleInComponent(*picker, 2, 0), c.shownMinute) << c.interval;
    }
    // A new interval snaps the date it holds; minutes step by it.
    picker->setMinuteInterval(1);
    picker->setDate(at(10, 59));
    // Changing the interval snaps the held 10:59 to 10:50, and the next minute row after 50 wraps
    // to 00.
    picker->setMinuteInterval(10);
    EXPECT_EQ(picker->date(), at(10, 50));
    EXPECT_EQ(UIDatePickerTestAccess::titleInComponent(*picker, 2, 1), "00");
    EXPECT_TRUE(counter->dates.empty()) << "dates set from code send nothing";
}

TEST_F(DatePickerTest, ValueChangedOnlyOnceTheWheelHasSettled)
{
    picker->setDate(at(9, 0));
    // Drags the minute wheel 1.4 rows; after settling it snaps to the nearest row, 1, which gives
    // 9:01.
    auto touch = moveFinger(2, 1.4, 6, 0.05);
    EXPECT_TRUE(counter->dates.empty()) << "not while the finger drags";
    EXPECT_EQ(picker->date(), at(9, 0));
    loop().advance(0.2);
    lift(touch, 2, 1.4);
    EXPECT_TRUE(UIDatePickerTestAccess::isSpinning(*picker)) << "it snaps to the nearest row on the clock";
    EXPECT_TRUE(counter->dates.empty());
    loop().advance(1);
    EXPECT_FALSE(UIDatePickerTestAccess::isSpinning(*picker));
    ASSERT_EQ(counter->dates.size(), 1u);
    EXPECT_EQ(picker->date(), at(9, 1));
    EXPECT_EQ(UIDatePickerTestAccess::titleInComponent(*picker, 2, 0), "01");

    // A drag that comes back to where it started changes nothing.
    drag(1, 0.3);
    loop().advance(1);
    EXPECT_EQ(counter->dates.size(), 1u);
}

TEST_F(DatePickerTest, WheelsAndTapsSetTheDate)
{
    struct Case {
        const char* what;
        size_t component;
        double rows; // drag; 0 with tapOffset: a tap
        long tapOffset;
        NSDate expected;
    };
    // From 9:00: hours down 10 loop to 11 and stay AM; the AM/PM wheel clamps at PM even after 3
    // rows; taps select the row under the finger, 2 below or 1 above the band.
    const Case cases[] = {
        { "day wheel up two rows", 0, 2, 0, at(9, 0, 0, 4) },
        { "hour wheel down past 12 loops", 1, -10, 0, at(11, 0) },
        { "minute wheel up 15 rows", 2, 15, 0, at(9, 15) },
        { "AM/PM wheel to PM", 3, 1, 0, at(21, 0) },
        { "AM/PM wheel stops at its last row", 3, 3, 0, at(21, 0) },
        { "tap two rows below the band", 2, 0, 2, at(9, 2) },
        { "tap a row above the band", 1, 0, -1, at(8, 0) },
    };
    for (const auto& c : cases) {
        picker->setDate(at(9, 0));
        counter->dates.clear();
        // A zero tapOffset marks a drag case; any other value is a tap that many rows from the
        // band.
        if (c.tapOffset == 0) {
            drag(c.component, c.rows);
        } else {
            CGPoint band = bandPoint(c.component);
            tap(CGPointMake(band.x, band.y + double(c.tapOffset) * UIDatePicker::kRowHeight));
        }
        // Two seconds cover the snap, so exactly one event has arrived before the checks.
        loop().advance(2);
        EXPECT_EQ(picker->date(), c.expected) << c.what;
        EXPECT_EQ(counter->dates.size(), 1u) << c.what;
    }
    // A tap on the band itself changes nothing.
    counter->dates.clear();
    picker->setDate(at(9, 0));
    // A tap on the selected row itself changes nothing and sends no event.
    tap(bandPoint(2));
    loop().advance(1);
    EXPECT_TRUE(counter->dates.empty());
}

TEST_F(DatePickerTest, TheScrollWheelTurnsTheWheelUnderThePointerThreeRowsAStep)
{
    struct Case {
        const char* what;
        size_t component;
        std::vector<double> steps; // y: away from the user
        NSDate expected;
    };
    // Each scroll step turns the wheel 3 rows: -1 gives 3 minutes later, two quick steps 6, +1 on
    // hours gives 9 minus 3, which is 6.
    const Case cases[] = {
        { "minutes, towards the user: later", 2, { -1 }, at(9, 3) },
        { "minutes, two quick steps add up", 2, { -1, -1 }, at(9, 6) },
        { "hours, away from the user: earlier", 1, { 1 }, at(6, 0) },
        { "AM/PM keeps to its rows", 3, { -1 }, at(21, 0) },
    };
    auto& app = *UIApplication::sharedApplication();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        picker->setDate(at(9, 0));
        counter->dates.clear();
        for (double step : c.steps)
            EXPECT_TRUE(app.scrollWheel(bandPoint(c.component), CGPointMake(0, step)));
        loop().advance(2);
        EXPECT_EQ(picker->date(), c.expected);
        // Scroll steps that arrive close together still send only one event, after settling.
        EXPECT_EQ(counter->dates.size(), 1u) << "once, when it has settled";
    }
    // A finger on a wheel keeps it from the scroll wheel.
    picker->setDate(at(9, 0));
    // While a finger holds the minute wheel the scroll step is ignored, so only the finger's one
    // row counts, giving 9:01.
    auto touch = moveFinger(2, 1, 2, 0.05);
    app.scrollWheel(bandPoint(2), CGPointMake(0, -1));
    loop().advance(0.2);
    lift(touch, 2, 1);
    loop().advance(2);
    EXPECT_EQ(picker->date(), at(9, 1));
}

TEST_F(DatePickerTest, FlickGlidesOnPastWhereTheFingerStopped)
{
    picker->setDate(at(9, 0));
    // Two rows in three quick moves of 0.02 s, then a lift with no rest, so the wheel still has
    // speed and glides past row 2.
    lift(moveFinger(2, 2, 3, 0.02), 2, 2);
    loop().advance(2);
    auto minute = NSCalendar::currentCalendar().components(NSCalendarUnitMinute, picker->date()).minute();
    EXPECT_GT(minute, 4) << "the finger moved two rows; the wheel glides on";
    EXPECT_EQ(counter->dates.size(), 1u);
}

TEST_F(DatePickerTest, DatesBeforeTheMinimumSpringBack)
{
    // Setting a minimum later than the date moves the date up to it.
    picker->setDate(at(8, 0));
    // A minimum later than the held date lifts the date to it, including the 17 seconds.
    picker->setMinimumDate(at(9, 0, 17));
    EXPECT_EQ(picker->date(), at(9, 0, 17));
    EXPECT_EQ(UIDatePickerTestAccess::titleInComponent(*picker, 1, 0), "9");

    struct Case {
        const char* what;
        NSDate start;
        size_t component;
        double rows;
        NSDate expected;
        size_t events;
    };
    // Dates that land before the minimum spring back to it; an event is sent only when the date
    // that finally settles differs from the start.
    const Case cases[] = {
        { "an hour before the minimum", at(9, 0, 17), 1, -1, at(9, 0, 17), 0 },
        { "yesterday", at(9, 30, 17), 0, -1, at(9, 0, 17), 1 },
        { "to the minimum's minute from later", at(10, 0, 17), 1, -2, at(9, 0, 17), 1 },
        { "later stays", at(9, 0, 17), 2, 5, at(9, 5, 17), 1 },
    };
    for (const auto& c : cases) {
        picker->setDate(c.start);
        counter->dates.clear();
        drag(c.component, c.rows);
        loop().advance(3);
        EXPECT_FALSE(UIDatePickerTestAccess::isSpinning(*picker)) << c.what;
        EXPECT_EQ(picker->date(), c.expected) << c.what;
        EXPECT_EQ(counter->dates.size(), c.events) << c.what;
        // The wheels show the date they hold.
        EXPECT_EQ(UIDatePickerTestAccess::titleInComponent(*picker, 0, 0), "Today") << c.what;
    }

    // With steps of 5 the minimum rounds up to the next step; the maximum
    // holds dates back the same way.
    picker->setMinuteInterval(5);
    // With steps of 5, the minimum of 9:00:17 rounds up to 9:05, so 8:00 becomes 9:05.
    picker->setDate(at(8, 0));
    EXPECT_EQ(picker->date(), at(9, 5));
    picker->setMinimumDate(std::nullopt);
    // The maximum clamps later dates the same way: 13:00 becomes 12:00.
    picker->setMaximumDate(at(12, 0));
    picker->setDate(at(13, 0));
    EXPECT_EQ(picker->date(), at(12, 0));
}

} // namespace
