#include "Classes/MainScreen/TaskTableView.h"

#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/UIKit/UIEvent.h"
#include "Platform/UIKit/UITouch.h"

TaskTableView::TaskTableView(CGRect frame, UITableViewStyle style)
    : UITableView(frame, style)
{
    setMultipleTouchEnabled(false);
    // The hold is timed from the moment the row sees the finger; holding the
    // touch back for a possible scroll would make every hold that much
    // longer. A vertical drag still cancels the touch once it starts.
    setDelaysContentTouches(false);
}

TaskTableView::~TaskTableView()
{
    if (_timerUpdate)
        _timerUpdate->invalidate();
}

std::optional<NSIndexPath> TaskTableView::rowUnderTouch(const UITouchSet& touches, UIEvent* event)
{
    const UITouchSet& all = event && !event->allTouches().empty() ? event->allTouches() : touches;
    if (all.empty())
        return std::nullopt;
    return indexPathForRowAtPoint(all.front()->locationInView(this));
}

void TaskTableView::stopTimer()
{
    if (_timerUpdate)
        _timerUpdate->invalidate();
    _timerUpdate = nullptr;
}

void TaskTableView::touchesBegan(const UITouchSet& touches, UIEvent* event)
{
    auto row = rowUnderTouch(touches, event);
    _isDelayTouch = false;
    if (!delegate() || !row)
        return;
    _indexPath = row;
    _dateTouch = NSDate::date();
    stopTimer();
    // The run loop holds the timer; the timer holds the table only weakly,
    // and the table stays alive while a tick runs.
    std::weak_ptr<TaskTableView> weak = weakSelf<TaskTableView>();
    _timerUpdate = NSTimer::scheduledTimerWithTimeInterval(kHoldInterval, true, [weak](NSTimer& timer) {
        if (auto table = weak.lock())
            table->updateTimerFireMethod(&timer);
        else
            timer.invalidate();
    });
}

void TaskTableView::updateTimerFireMethod(NSTimer*)
{
    if (!_dateTouch || !(_dateTouch->timeIntervalSinceNow() < -kHoldInterval))
        return;
    _isDelayTouch = true;
    if (auto receiver = std::dynamic_pointer_cast<TaskTableViewDelaySelectDelegate>(delegate()))
        receiver->tableViewDidDelaySelectRowAtIndexPath(this, _indexPath);
    _indexPath = std::nullopt;
    stopTimer();
}

void TaskTableView::touchesMoved(const UITouchSet&, UIEvent*) { }

void TaskTableView::touchesEnded(const UITouchSet& touches, UIEvent* event)
{
    auto row = rowUnderTouch(touches, event);
    auto keepAlive = self<TaskTableView>();
    if (!_isDelayTouch) {
        if (auto receiver = delegate())
            receiver->tableViewDidSelectRowAtIndexPath(this, row);
    }
    stopTimer();
}

void TaskTableView::touchesCancelled(const UITouchSet&, UIEvent*)
{
    stopTimer();
    _indexPath = std::nullopt;
}
