#pragma once

#include "Platform/Foundation/NSCalendar.h"
#include "Platform/Foundation/NSDate.h"
#include "Platform/Foundation/NSLocale.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/Foundation/NSTimeZone.h"
#include "Platform/UIKit/UIControl.h"

#include <optional>
#include <string>
#include <vector>

enum class UIDatePickerMode { Time, DateAndTime };

// Picks a moment on spinning wheels: in date-and-time mode a day column
// ("Mon Jun 2", "Today"), the hour, the minute and, for a locale with a
// 12-hour clock, AM/PM; in time mode the last three. The wheel under a
// finger follows it; when the finger lifts it glides on (with the finger's
// speed), snaps to a row and settles on the run loop's clock. A tap on a row
// above or below the selection band turns that row into the band. Once every
// wheel has settled the picker reads its date; a date outside the minimum
// or maximum springs back to it, and UIControlEventValueChanged goes out
// when the date differs from the one before the touch. Dates set from code
// send nothing.
//
// Minutes run in steps of `minuteInterval`: with an interval above 1 a date
// snaps down to the step (seconds dropped); with 1 the date keeps its
// seconds, as the wheels show whole minutes.
class UIDatePicker : public UIControl {
public:
    static constexpr CGFloat kRowHeight = 36;
    static constexpr CGFloat kHeight = 216;

    // A zero-sized frame takes the screen's width and kHeight.
    explicit UIDatePicker(CGRect frame = CGRectZero);
    ~UIDatePicker() override;

    UIDatePickerMode datePickerMode() const { return _mode; }
    void setDatePickerMode(UIDatePickerMode mode);

    // Now when the picker was made, until set.
    NSDate date() const { return _date; }
    void setDate(NSDate date) { setDate(date, false); }
    const std::optional<NSDate>& minimumDate() const { return _minimumDate; }
    void setMinimumDate(std::optional<NSDate> date);
    void setMaximumDate(std::optional<NSDate> date);
    // 1 to 30, dividing 60; any other value sets 1.
    long minuteInterval() const { return _minuteInterval; }
    void setMinuteInterval(long interval);
    // Unset: the current locale and the default time zone, as they are when
    // asked.
    const std::optional<NSLocale>& locale() const { return _locale; }
    void setLocale(std::optional<NSLocale> locale);
    const std::optional<NSTimeZone>& timeZone() const { return _timeZone; }
    void setTimeZone(std::optional<NSTimeZone> timeZone);

    bool beginTrackingWithTouch(UITouch* touch, UIEvent* event) override;
    bool continueTrackingWithTouch(UITouch* touch, UIEvent* event) override;
    void endTrackingWithTouch(UITouch* touch, UIEvent* event) override;
    void cancelTrackingWithEvent(UIEvent* event) override;
    // The scroll wheel turns the wheel under the pointer as a finger's drag
    // of three rows would, and it settles as after one.
    void scrollWheel(UIEvent* event) override;

    void drawContent(RenderContext& context, CGRect bounds) override;

private:
    friend class UIDatePickerTestAccess;
    // The wheels, as drawn: how many, where each lies in the bounds, the
    // text of the row `offset` rows below the band (negative: above), and
    // whether any wheel is still moving.
    size_t numberOfComponents() const { return _columns.size(); }
    CGRect rectForComponent(size_t component) const;
    std::string titleInComponent(size_t component, long offset) const;
    bool isSpinning() const;
    // The band the selected rows stand in.
    CGRect selectionBandRect() const;

    static constexpr double kWheelStepRows = 3;
    void setDate(NSDate date, bool animated);

    enum class Kind { Day, Hour12, Hour24, Minute, Meridiem };
    struct Column {
        Kind kind = Kind::Day;
        // Share of the picker's width.
        CGFloat width = 0;
        // The row in the band; fractional while the wheel moves.
        double position = 0;
        struct Glide {
            double from, to, start, duration;
        };
        std::optional<Glide> glide;
    };
    struct Drag {
        size_t column;
        CGFloat startY, lastY;
        double startPosition, lastTime;
        double velocity = 0; // points per second, positive downwards
        bool moved = false;
    };

    NSCalendar calendar() const;
    bool uses12HourClock() const;
    void rebuildColumns();
    // The rows that show a date, one per column.
    std::vector<long> rowsForDate(NSDate date) const;
    NSDate dateForRows(const std::vector<long>& rows) const;
    long selectedRow(const Column& column) const;
    std::vector<long> selectedRows() const;
    std::optional<size_t> columnAt(CGFloat x) const;
    // Non-cyclic wheels keep to their rows.
    double clampedPosition(const Column& column, double position) const;
    NSDate snappedDown(NSDate date) const;
    NSDate clamped(NSDate date) const;
    void showDate(NSDate date, bool animated);
    void glide(size_t column, double to);
    void scheduleTick();
    void tick();
    void wheelsDidStop();
    CGFloat bandCentreY() const;

    UIDatePickerMode _mode = UIDatePickerMode::DateAndTime;
    NSDate _date;
    // The date before the touches that moved the wheels; value-changed
    // compares with it.
    NSDate _dateBeforeTouch;
    // A spring back's destination, taken as the date once the wheels show it.
    std::optional<NSDate> _springTarget;
    std::optional<NSDate> _minimumDate, _maximumDate;
    long _minuteInterval = 1;
    std::optional<NSLocale> _locale;
    std::optional<NSTimeZone> _timeZone;
    std::vector<Column> _columns;
    std::optional<Drag> _drag;
    NSRunLoop::Token _tickToken = 0;
};
