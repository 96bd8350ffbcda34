/*
 * Drives a date picker made of spinning wheels. Each Column keeps a fractional row position, and
 * rowsForDate and dateForRows convert between a date and one row per column: the day wheel uses
 * civil day numbers and the hour and minute wheels loop. setDate snaps and clamps the date, then
 * showDate moves the wheels, either at once or through glide, which records an eased animation
 * that tick advances on the main run loop each frame. Drags, taps and scroll-wheel turns move one
 * column. When no drag is active and no wheel glides, wheelsDidStop reads the rows back into a
 * date, springs back into the allowed range if needed and sends value-changed. drawContent draws
 * the titles around each wheel's position.
 */
#include "Platform/UIKit/UIDatePicker.h"

#include "Platform/Foundation/CivilTime.h"
#include "Platform/Foundation/NSDateFormatter.h"
#include "Platform/Render/RenderContext.h"
#include "Platform/UIKit/NSStringDrawing.h"
#include "Platform/UIKit/UIEvent.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UITouch.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// One animation step every sixtieth of a second.
constexpr double kFrameInterval = 1.0 / 60;
// A finger that moves less than this is a tap.
constexpr CGFloat kTapSlop = 5;
// How far a wheel glides on for the finger's speed when it lifts.
constexpr double kGlideProjection = 0.25;
// A finger that rested this long before lifting throws nothing.
constexpr double kStaleMove = 0.1;
constexpr CGFloat kFontSize = 20;
const UIColor kBandLineColor = UIColor::colorWithWhite(0.78, 1);
const UIColor kUnavailableColor = UIColor::colorWithWhite(0.65, 1);

// C++ % keeps the dividend's sign, so it is shifted into range: (-1, 12) gives -1 + 12 = 11.
long positiveModulo(long value, long count) { return ((value % count) + count) % count; }

constexpr unsigned long kDayUnits = NSCalendarUnitYear | NSCalendarUnitMonth | NSCalendarUnitDay;
constexpr unsigned long kMinuteUnits = kDayUnits | NSCalendarUnitHour | NSCalendarUnitMinute;

} // namespace

// CGRectIsEmpty is true for a zero width or height; the frame then keeps its origin and takes the
// screen width and kHeight.
UIDatePicker::UIDatePicker(CGRect frame)
    : UIControl(CGRectIsEmpty(frame) ? CGRectMake(frame.origin.x, frame.origin.y,
                                           UIScreen::mainScreen()->bounds().size.width, kHeight)
                                     : frame)
{
    setBackgroundColor(UIColor::whiteColor());
    _date = NSDate::date();
    // Matching _dateBeforeTouch means the first settle sends value-changed only if the wheels left
    // this date.
    _dateBeforeTouch = _date;
    // Runs last because it places the wheels from _date.
    rebuildColumns();
}

UIDatePicker::~UIDatePicker()
{
    // Drops a pending tick; a tick that still fires holds only a weak pointer.
    if (_tickToken)
        NSRunLoop::mainRunLoop().cancel(_tickToken);
}

NSCalendar UIDatePicker::calendar() const
{
    // Built on every call, so an unset locale or time zone follows the system values at that
    // moment.
    return NSCalendar(_timeZone.value_or(NSTimeZone::systemTimeZone()), _locale.value_or(NSLocale::currentLocale()));
}

// English uses a 12-hour clock except in GB and IE, Korean uses one, and every other language gets
// 24 hours: en-US gives true, en-GB false, fr-FR false.
bool UIDatePicker::uses12HourClock() const
{
    NSLocale locale = _locale.value_or(NSLocale::currentLocale());
    std::string language = locale.languageCode(), country = locale.countryCode();
    if (language == "en")
        return country != "GB" && country != "IE";
    return language == "ko";
}

void UIDatePicker::setDatePickerMode(UIDatePickerMode mode)
{
    _mode = mode;
    rebuildColumns();
}

void UIDatePicker::setLocale(std::optional<NSLocale> locale)
{
    _locale = std::move(locale);
    rebuildColumns();
}

void UIDatePicker::setTimeZone(std::optional<NSTimeZone> timeZone)
{
    _timeZone = std::move(timeZone);
    rebuildColumns();
}

void UIDatePicker::setMinuteInterval(long interval)
{
    // 15 stays 15; 7 becomes 1 (60 % 7 = 4); 45 becomes 1 (above 30).
    _minuteInterval = interval >= 1 && interval <= 30 && 60 % interval == 0 ? interval : 1;
    rebuildColumns();
    // Columns are rebuilt first so the minute wheel has 60 / interval rows before the date snaps
    // to the new step.
    setDate(_date);
}

void UIDatePicker::setMinimumDate(std::optional<NSDate> date)
{
    _minimumDate = date;
    // Re-clamps the current date to the new bound without sending value-changed.
    setDate(_date);
}

void UIDatePicker::setMaximumDate(std::optional<NSDate> date)
{
    _maximumDate = date;
    setDate(_date);
}

void UIDatePicker::rebuildColumns()
{
    bool twelve = uses12HourClock();
    std::vector<std::pair<Kind, CGFloat>> layout;
    if (_mode == UIDatePickerMode::DateAndTime)
        layout.emplace_back(Kind::Day, twelve ? 0.40 : 0.44);
    CGFloat timeWidth = _mode == UIDatePickerMode::DateAndTime ? (twelve ? 0.14 : 0.18) : (twelve ? 0.2 : 0.25);
    layout.emplace_back(twelve ? Kind::Hour12 : Kind::Hour24, timeWidth);
    layout.emplace_back(Kind::Minute, timeWidth);
    if (twelve)
        layout.emplace_back(Kind::Meridiem, timeWidth + 0.02);
    _columns.clear();
    for (auto [kind, width] : layout) {
        Column column;
        column.kind = kind;
        column.width = width;
        _columns.push_back(column);
    }
    // New columns start at position 0 and are placed on _date without animation.
    showDate(_date, false);
}

CGRect UIDatePicker::rectForComponent(size_t component) const
{
    CGFloat total = 0;
    for (auto& column : _columns)
        total += column.width;
    CGFloat width = bounds().size.width;
    // Centres the columns: at width 320 and total 0.84 the first starts at 25.6 and the second at
    // 25.6 + 128 = 153.6. An out-of-range component gets a zero-width rect after the last column.
    CGFloat x = (1 - total) / 2 * width;
    for (size_t i = 0; i < component && i < _columns.size(); ++i)
        x += _columns[i].width * width;
    CGFloat w = component < _columns.size() ? _columns[component].width * width : 0;
    return CGRectMake(x, 0, w, bounds().size.height);
}

CGFloat UIDatePicker::bandCentreY() const { return bounds().size.height / 2; }

CGRect UIDatePicker::selectionBandRect() const
{
    return CGRectMake(0, bandCentreY() - kRowHeight / 2, bounds().size.width, kRowHeight);
}

std::optional<size_t> UIDatePicker::columnAt(CGFloat x) const
{
    for (size_t i = 0; i < _columns.size(); ++i) {
        CGRect rect = rectForComponent(i);
        // Half-open, so a shared edge belongs to the right-hand column; x in the side margins
        // gives nullopt.
        if (x >= rect.origin.x && x < CGRectGetMaxX(rect))
            return i;
    }
    return std::nullopt;
}

std::vector<long> UIDatePicker::rowsForDate(NSDate date) const
{
    auto parts = calendar().components(kMinuteUnits, date);
    std::vector<long> rows;
    for (auto& column : _columns) {
        switch (column.kind) {
        case Kind::Day:
            // A day count, so consecutive days are consecutive rows across month and year ends.
            rows.push_back(long(civil::daysFromCivil(parts.year(), int(parts.month()), int(parts.day()))));
            break;
        case Kind::Hour12:
            // 0:00 and 12:00 share row 0; the meridiem wheel tells them apart.
            rows.push_back(parts.hour() % 12);
            break;
        case Kind::Hour24:
            rows.push_back(parts.hour());
            break;
        case Kind::Minute:
            // The row is the step index: with interval 15, minute 37 is row 2.
            rows.push_back(parts.minute() / _minuteInterval);
            break;
        case Kind::Meridiem:
            rows.push_back(parts.hour() >= 12 ? 1 : 0);
            break;
        }
    }
    return rows;
}

NSDate UIDatePicker::dateForRows(const std::vector<long>& rows) const
{
    auto cal = calendar();
    // Starts from _date, so fields with no column keep _date's values; time mode keeps its day.
    // rows needs one entry per column.
    auto now = cal.components(kMinuteUnits, _date);
    NSDateComponents parts;
    parts.setYear(now.year());
    parts.setMonth(now.month());
    parts.setDay(now.day());
    long hour = now.hour(), minute = now.minute();
    bool pm = hour >= 12;
    for (size_t i = 0; i < _columns.size(); ++i) {
        switch (_columns[i].kind) {
        case Kind::Day: {
            auto day = civil::civilFromDays(rows[i]);
            parts.setYear(long(day.year));
            parts.setMonth(day.month);
            parts.setDay(day.day);
            break;
        }
        case Kind::Hour12:
        case Kind::Hour24:
            hour = rows[i];
            break;
        case Kind::Minute:
            minute = rows[i] * _minuteInterval;
            break;
        case Kind::Meridiem:
            pm = rows[i] == 1;
            break;
        }
    }
    if (uses12HourClock())
        hour = hour % 12 + (pm ? 12 : 0);
    parts.setHour(hour);
    parts.setMinute(minute);
    parts.setSecond(0);
    NSDate picked = cal.dateFromComponents(parts);
    if (_minuteInterval == 1) {
        // The seconds the wheels do not show stay as they were.
        now.setSecond(0);
        // _date 10:04:27 and wheels at 10:06 give 10:06:27.
        picked = picked.dateByAddingTimeInterval(_date.timeIntervalSinceDate(cal.dateFromComponents(now)));
    }
    return picked;
}

long UIDatePicker::selectedRow(const Column& column) const
{
    // The nearest row; the day wheel is unbounded, looping wheels wrap and the meridiem wheel is
    // held to 0 or 1.
    long row = std::lround(column.position);
    switch (column.kind) {
    case Kind::Day:
        return row;
    case Kind::Hour12:
        return positiveModulo(row, 12);
    case Kind::Hour24:
        return positiveModulo(row, 24);
    case Kind::Minute:
        return positiveModulo(row, 60 / _minuteInterval);
    case Kind::Meridiem:
        return std::clamp(row, 0L, 1L);
    }
    return row;
}

std::vector<long> UIDatePicker::selectedRows() const
{
    std::vector<long> rows;
    for (auto& column : _columns)
        rows.push_back(selectedRow(column));
    return rows;
}

double UIDatePicker::clampedPosition(const Column& column, double position) const
{
    // The day wheel is not bounded here; its range is enforced by clamped after the wheels stop.
    return column.kind == Kind::Meridiem ? std::clamp(position, 0.0, 1.0) : position;
}

NSDate UIDatePicker::snappedDown(NSDate date) const
{
    if (_minuteInterval == 1)
        return date;
    auto cal = calendar();
    auto parts = cal.components(kMinuteUnits, date);
    // With interval 15, 10:37:42 becomes 10:30:00.
    parts.setMinute(parts.minute() - parts.minute() % _minuteInterval);
    parts.setSecond(0);
    return cal.dateFromComponents(parts);
}

NSDate UIDatePicker::clamped(NSDate date) const
{
    // The maximum is snapped down, so the result stays at or before it. The minimum is checked
    // second and so wins when the bounds cross.
    if (_maximumDate && date > *_maximumDate)
        date = snappedDown(*_maximumDate);
    if (_minimumDate && date < *_minimumDate) {
        // The first step of the wheels at or after the minimum.
        NSDate first = snappedDown(*_minimumDate);
        // With interval 15 and minimum 10:37, 10:30 is too early, so 10:45 is used.
        if (first < *_minimumDate)
            first = first.dateByAddingTimeInterval(double(_minuteInterval) * 60);
        date = first;
    }
    return date;
}

void UIDatePicker::setDate(NSDate date, bool animated)
{
    // Resetting _dateBeforeTouch and _springTarget keeps a code-set date from sending
    // value-changed or being replaced by a pending spring back.
    _date = clamped(snappedDown(date));
    _dateBeforeTouch = _date;
    _springTarget.reset();
    showDate(_date, animated);
}

void UIDatePicker::showDate(NSDate date, bool animated)
{
    auto rows = rowsForDate(date);
    for (size_t i = 0; i < _columns.size(); ++i) {
        auto& column = _columns[i];
        // A looping wheel turns the short way round.
        long count = column.kind == Kind::Hour12 ? 12
            : column.kind == Kind::Hour24        ? 24
            : column.kind == Kind::Minute        ? 60 / _minuteInterval
                                                 : 0;
        double target = double(rows[i]);
        if (count > 0) {
            long current = std::lround(column.position);
            // Minute wheel at 58 heading for row 2: step (2 − 58) mod 60 = 4, target 62, which
            // selectedRow wraps to 2. From 2 to 58, 56 exceeds 30 and becomes −4. Positions stay
            // unwrapped.
            long step = positiveModulo(rows[i] - current, count);
            if (step > count / 2)
                step -= count;
            target = double(current + step);
        }
        if (animated) {
            glide(i, target);
        } else {
            column.glide.reset();
            column.position = target;
        }
    }
    setNeedsDisplay();
}

bool UIDatePicker::isSpinning() const
{
    return std::any_of(_columns.begin(), _columns.end(), [](const Column& c) { return c.glide.has_value(); });
}

void UIDatePicker::glide(size_t index, double to)
{
    auto& column = _columns[index];
    to = clampedPosition(column, to);
    if (std::abs(to - column.position) < 1e-9) {
        column.position = to;
        column.glide.reset();
        return;
    }
    double distance = std::abs(to - column.position);
    // 0.2 s plus 0.05 s per row, at most 1 s: three rows take 0.35 s, and sixteen or more take 1
    // s.
    double duration = std::min(0.2 + 0.05 * distance, 1.0);
    column.glide = Column::Glide { column.position, to, NSRunLoop::mainRunLoop().now(), duration };
    scheduleTick();
}

void UIDatePicker::scheduleTick()
{
    auto& loop = NSRunLoop::mainRunLoop();
    // One pending tick serves every gliding column.
    if (_tickToken && loop.isScheduled(_tickToken))
        return;
    std::weak_ptr<UIDatePicker> weak = weakSelf<UIDatePicker>();
    // The callback captures a weak pointer, so a picker destroyed before it fires is not touched.
    _tickToken = loop.scheduleAfter(kFrameInterval, [weak] {
        if (auto picker = weak.lock())
            picker->tick();
    });
}

void UIDatePicker::tick()
{
    // Cleared first because this tick has fired, so scheduleTick below can schedule the next.
    _tickToken = 0;
    double now = NSRunLoop::mainRunLoop().now();
    for (auto& column : _columns) {
        if (!column.glide)
            continue;
        auto& g = *column.glide;
        double t = (now - g.start) / g.duration;
        if (t >= 1) {
            column.position = g.to;
            column.glide.reset();
        } else {
            // Ease-out cubic: halfway through the time the wheel has covered 0.875 of the
            // distance.
            double eased = 1 - std::pow(1 - t, 3);
            column.position = g.from + (g.to - g.from) * eased;
        }
    }
    setNeedsDisplay();
    // Ticks continue while any column glides; the last one triggers the reading.
    if (isSpinning())
        scheduleTick();
    else
        wheelsDidStop();
}

void UIDatePicker::wheelsDidStop()
{
    // Reads only when no finger holds a wheel and every wheel is still.
    if (_drag || isSpinning())
        return;
    auto keep = self<UIDatePicker>();
    auto rows = selectedRows();
    // A spring back's target is used when the wheels show its rows, since dateForRows rebuilds the
    // fields the wheels lack from _date.
    NSDate reading = _springTarget && rowsForDate(*_springTarget) == rows ? *_springTarget : dateForRows(rows);
    _springTarget.reset();
    NSDate allowed = clamped(reading);
    if (allowed != reading) {
        _springTarget = allowed;
        showDate(allowed, true);
        // When the spring back starts a glide, the reading waits for the tick that ends it; when
        // nothing moved, the wheels already show the allowed date and it is taken now.
        if (isSpinning())
            return;
        _springTarget.reset();
    }
    _date = allowed;
    // Value-changed goes out only when the settled date differs from the last one reported or set.
    if (_date != _dateBeforeTouch) {
        _dateBeforeTouch = _date;
        sendActionsForControlEvents(UIControlEventValueChanged);
    }
}

bool UIDatePicker::beginTrackingWithTouch(UITouch* touch, UIEvent* event)
{
    CGPoint point = touch->locationInView(this);
    auto index = columnAt(point.x);
    // Returning false stops UIControl from calling the other tracking hooks for this touch.
    if (!index)
        return false;
    // A finger on a gliding wheel stops it where it is.
    _columns[*index].glide.reset();
    _drag = Drag { *index, point.y, point.y, _columns[*index].position, touch->timestamp() };
    return true;
}

bool UIDatePicker::continueTrackingWithTouch(UITouch* touch, UIEvent* event)
{
    if (!_drag)
        return false;
    CGPoint point = touch->locationInView(this);
    auto& drag = *_drag;
    // Once set, moved stays set; until the finger passes 5 points the wheel does not follow, so a
    // tap leaves it in place.
    if (std::abs(point.y - drag.startY) > kTapSlop)
        drag.moved = true;
    if (drag.moved) {
        auto& column = _columns[drag.column];
        // Dragging down one row height (36 points) lowers the position by 1 and brings the row
        // above into the band.
        column.position = clampedPosition(column, drag.startPosition - (point.y - drag.startY) / kRowHeight);
        setNeedsDisplay();
    }
    double dt = touch->timestamp() - drag.lastTime;
    // Velocity comes from the last two samples; samples with equal timestamps are skipped to avoid
    // dividing by zero.
    if (dt > 0) {
        drag.velocity = (point.y - drag.lastY) / dt;
        drag.lastY = point.y;
        drag.lastTime = touch->timestamp();
    }
    return true;
}

void UIDatePicker::endTrackingWithTouch(UITouch* touch, UIEvent* event)
{
    if (!_drag)
        return;
    Drag drag = *_drag;
    _drag.reset();
    auto& column = _columns[drag.column];
    CGPoint point = touch->locationInView(this);
    double target;
    if (!drag.moved) {
        // A tap 80 points below the band's centre gives lround(2.22) = 2, moving that row into the
        // band.
        long rows = std::lround((point.y - bandCentreY()) / kRowHeight);
        target = std::round(column.position) + double(rows);
    } else {
        // Speed counts only if the finger moved within 0.1 s of lifting: 720 points per second
        // adds 720 × 0.25 / 36 = 5 rows, subtracted because downward motion lowers the position.
        double velocity = touch->timestamp() - drag.lastTime > kStaleMove ? 0 : drag.velocity;
        target = std::round(column.position - velocity * kGlideProjection / kRowHeight);
    }
    glide(drag.column, target);
    if (!isSpinning())
        wheelsDidStop();
}

void UIDatePicker::cancelTrackingWithEvent(UIEvent* event)
{
    if (!_drag)
        return;
    size_t index = _drag->column;
    _drag.reset();
    // A cancelled drag settles on the nearest row.
    glide(index, std::round(_columns[index].position));
    if (!isSpinning())
        wheelsDidStop();
}

void UIDatePicker::scrollWheel(UIEvent* event)
{
    // Handles only a vertical scroll over a column of an enabled picker; anything else goes to
    // UIControl.
    auto index = event && event->type() == UIEventType::Scroll && event->scrollDelta().y != 0 && isEnabled()
        ? columnAt(event->locationInView(this).x)
        : std::nullopt;
    if (!index) {
        UIControl::scrollWheel(event);
        return;
    }
    // The wheel never fights a finger.
    if (_drag)
        return;
    auto keep = self<UIDatePicker>();
    auto& column = _columns[*index];
    // Quick turns add up from where a glide under way was going. Turned
    // away from the user, the wheel shows the rows above, as a finger
    // dragging down does.
    const double from = column.glide ? column.glide->to : std::round(column.position);
    // Each unit of delta y turns three rows, counted from a pending glide's target so quick turns
    // add up.
    glide(*index, from - std::round(event->scrollDelta().y * kWheelStepRows));
    if (!isSpinning())
        wheelsDidStop();
}

std::string UIDatePicker::titleInComponent(size_t component, long offset) const
{
    if (component >= _columns.size())
        return "";
    const auto& column = _columns[component];
    long row = std::lround(column.position) + offset;
    char buffer[8];
    switch (column.kind) {
    case Kind::Day: {
        // The day row matching the current date shows a fixed word in place of the formatted date.
        if (row == rowsForDate(NSDate::date()).front())
            return _locale.value_or(NSLocale::currentLocale()).languageCode() == "ko" ? "오늘" : "Today";
        auto day = civil::civilFromDays(row);
        NSDateComponents noon;
        noon.setYear(long(day.year));
        noon.setMonth(day.month);
        noon.setDay(day.day);
        // The day is built at noon in the picker's calendar and formatted with that calendar's
        // locale and time zone.
        noon.setHour(12);
        auto cal = calendar();
        NSDateFormatter formatter;
        formatter.setLocale(cal.locale());
        formatter.setTimeZone(cal.timeZone());
        formatter.setDateFormat("EEE MMM d");
        return formatter.stringFromDate(cal.dateFromComponents(noon));
    }
    case Kind::Hour12: {
        long hour = positiveModulo(row, 12);
        // Hour 0 is shown as 12.
        return std::to_string(hour == 0 ? 12 : hour);
    }
    case Kind::Hour24:
        std::snprintf(buffer, sizeof buffer, "%02ld", positiveModulo(row, 24));
        return buffer;
    case Kind::Minute:
        std::snprintf(buffer, sizeof buffer, "%02ld", positiveModulo(row, 60 / _minuteInterval) * _minuteInterval);
        return buffer;
    case Kind::Meridiem: {
        // Rows beyond the two meridiem rows stay blank, so the wheel shows only two entries.
        if (row < 0 || row > 1)
            return "";
        auto cal = calendar();
        NSDateFormatter formatter;
        formatter.setLocale(cal.locale());
        formatter.setTimeZone(cal.timeZone());
        formatter.setDateFormat("a");
        NSDateComponents parts;
        parts.setYear(2001);
        parts.setMonth(1);
        parts.setDay(1);
        // Formatting hour 9 or 21 with pattern "a" gives the locale's AM or PM symbol.
        parts.setHour(row == 0 ? 9 : 21);
        return formatter.stringFromDate(cal.dateFromComponents(parts));
    }
    }
    return "";
}

void UIDatePicker::drawContent(RenderContext& context, CGRect bounds)
{
    auto font = UIFont::systemFontOfSize(kFontSize);
    // Without a font nothing is drawn, band lines included.
    if (!font)
        return;
    CGFloat centre = bandCentreY();
    std::optional<long> firstDay, lastDay;
    // Only a leading day column gets bounds; days outside them are greyed but can still be turned
    // to, and they spring back when the wheels stop.
    if (_minimumDate && !_columns.empty() && _columns.front().kind == Kind::Day)
        firstDay = rowsForDate(*_minimumDate).front();
    if (_maximumDate && !_columns.empty() && _columns.front().kind == Kind::Day)
        lastDay = rowsForDate(*_maximumDate).front();
    for (size_t i = 0; i < _columns.size(); ++i) {
        const auto& column = _columns[i];
        CGRect rect = rectForComponent(i);
        context.save();
        context.clipToRect(rect);
        long nearest = std::lround(column.position);
        // Covers half the height plus one row each way: at height 216, ceil(3) + 1 = 4, giving
        // nine rows per column.
        long reach = long(std::ceil(bounds.size.height / 2 / kRowHeight)) + 1;
        for (long offset = -reach; offset <= reach; ++offset) {
            std::string title = titleInComponent(i, offset);
            if (title.empty())
                continue;
            long row = nearest + offset;
            // A wheel at 10.4 draws row 10 at centre − 14.4.
            CGFloat y = centre + (double(row) - column.position) * kRowHeight;
            // Rows fade towards the wheel's rim.
            double fade = std::max(0.25, 1 - std::abs(y - centre) / (bounds.size.height / 2));
            bool unavailable = column.kind == Kind::Day && ((firstDay && row < *firstDay) || (lastDay && row > *lastDay));
            UIColor ink = unavailable ? kUnavailableColor : UIColor::blackColor();
            NSStringDrawingOptions options;
            options.color = UIColor::colorWithRed(ink.red, ink.green, ink.blue, fade);
            CGSize size = sizeWithFont(title, font);
            CGFloat inset = 6;
            // Day titles are right-aligned with a 6-point inset; the other titles are centred in
            // their column.
            CGFloat x = column.kind == Kind::Day ? CGRectGetMaxX(rect) - inset - size.width
                                                 : rect.origin.x + (rect.size.width - size.width) / 2;
            drawAtPoint(title, context, CGPointMake(x, y - size.height / 2), font.get(), options);
        }
        context.restore();
    }
    CGRect band = selectionBandRect();
    // The band's top and bottom edges are stroked half a point inside it.
    context.strokeLine(CGPointMake(0, band.origin.y + 0.5), CGPointMake(bounds.size.width, band.origin.y + 0.5),
        kBandLineColor);
    context.strokeLine(CGPointMake(0, CGRectGetMaxY(band) - 0.5),
        CGPointMake(bounds.size.width, CGRectGetMaxY(band) - 0.5), kBandLineColor);
}
