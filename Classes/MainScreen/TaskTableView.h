#pragma once

#include "Platform/Foundation/NSDate.h"
#include "Platform/UIKit/UITableView.h"

#include <memory>
#include <optional>

class NSTimer;
class UITouch;

// What a task table's delegate answers to hear of a hold on a row; a table
// delegate without it hears only taps.
class TaskTableViewDelaySelectDelegate {
public:
    virtual ~TaskTableViewDelaySelectDelegate() = default;
    virtual void tableViewDidDelaySelectRowAtIndexPath(UITableView* tableView, std::optional<NSIndexPath> indexPath) = 0;
};

// The table of a task column. It tells a tap on a row from a hold and
// reports each to its delegate itself, so the base table never selects or
// highlights a row.
//
// A touch on a row starts undecided and ends as exactly one of:
// - a hold: the finger has rested within kHoldSlop points of where it went
//   down for more than kHoldInterval; reported while it is still down, from
//   a repeating timer of that interval, with the row where the touch began.
//   Every gesture still waiting on the touch (the row's swipes, the table's
//   scroll) then fails, and the release reports nothing;
// - a swipe or a scroll: a gesture recognizer takes the touch and cancels
//   it here; nothing is reported;
// - a tap: the finger lifts first; reported with the row under the point
//   where it lifted (none below the last row). A finger that wandered off
//   before the hold is no longer a hold, but its release is still a tap.
// One touch at a time.
class TaskTableView : public UITableView {
public:
    static constexpr double kHoldInterval = 0.3;

    enum class TouchState {
        Idle, // no touch, or the last one was reported
        Pressing, // down on a row, may still become a hold
        Wandering, // down, but no hold any more (moved, or not on a row)
        Held, // the hold was reported; the release reports nothing
        Taken, // a swipe or a scroll took the touch
    };

    explicit TaskTableView(CGRect frame = CGRectZero, UITableViewStyle style = UITableViewStyle::Plain);
    ~TaskTableView() override;

    const std::optional<NSDate>& dateTouch() const { return _dateTouch; }
    const std::shared_ptr<NSTimer>& timerUpdate() const { return _timerUpdate; }
    const std::optional<NSIndexPath>& indexPath() const { return _indexPath; }
    bool isDelayTouch() const { return _isDelayTouch; }

    void updateTimerFireMethod(NSTimer* timer);

    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void touchesMoved(const UITouchSet& touches, UIEvent* event) override;
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;
    void touchesCancelled(const UITouchSet& touches, UIEvent* event) override;

private:
    friend class TaskTableViewTestAccess;
    TouchState touchState() const { return _touchState; }

    // How far a resting finger may drift: a finger that moved further is
    // on its way somewhere (a swipe, a scroll) and is no hold.
    static constexpr double kHoldSlop = 10;

    // The row under the first touch of the event, in the table's content.
    std::optional<NSIndexPath> rowUnderTouch(const UITouchSet& touches, UIEvent* event);
    void stopTimer();
    // The hold has decided the touch: what else waits on it fails.
    void failOtherGestures();

    std::optional<NSDate> _dateTouch;
    std::shared_ptr<NSTimer> _timerUpdate;
    std::optional<NSIndexPath> _indexPath;
    bool _isDelayTouch = false;
    TouchState _touchState = TouchState::Idle;
    std::weak_ptr<UITouch> _touch;
    CGPoint _touchStart {};
};
