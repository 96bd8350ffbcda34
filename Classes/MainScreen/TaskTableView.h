#pragma once

#include "Platform/Foundation/NSDate.h"
#include "Platform/UIKit/UITableView.h"

#include <memory>
#include <optional>

class NSTimer;

// What a task table's delegate answers to hear of a hold on a row; a table
// delegate without it hears only taps.
class TaskTableViewDelaySelectDelegate {
public:
    virtual ~TaskTableViewDelaySelectDelegate() = default;
    virtual void tableViewDidDelaySelectRowAtIndexPath(UITableView* tableView, std::optional<NSIndexPath> indexPath) = 0;
};

// The table of a task column. It tells a tap on a row from a hold and
// reports each to its delegate itself, so the base table never selects or
// highlights a row:
// - a hold: the finger has rested on a row for more than kHoldInterval;
//   reported while it is still down, from a repeating timer of that
//   interval, with the row where the touch began; its release reports
//   nothing;
// - a tap: the finger lifts first; reported with the row under the point
//   where it lifted (none below the last row);
// - a cancelled touch (the table starts to scroll) reports nothing.
// One touch at a time.
class TaskTableView : public UITableView {
public:
    static constexpr double kHoldInterval = 0.3;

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
    // The row under the first touch of the event, in the table's content.
    std::optional<NSIndexPath> rowUnderTouch(const UITouchSet& touches, UIEvent* event);
    void stopTimer();

    std::optional<NSDate> _dateTouch;
    std::shared_ptr<NSTimer> _timerUpdate;
    std::optional<NSIndexPath> _indexPath;
    bool _isDelayTouch = false;
};
