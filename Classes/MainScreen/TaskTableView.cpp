#include "Classes/MainScreen/TaskTableView.h"

#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/UIKit/UIGestureRecognizer.h"
#include "Platform/UIKit/UIEvent.h"
#include "Platform/UIKit/UITouch.h"

#include <cmath>

namespace {

const UITouchSet& touchesOf(const UITouchSet& touches, UIEvent* event)
{
    return event && !event->allTouches().empty() ? event->allTouches() : touches;
}

} // namespace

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
    const UITouchSet& all = touchesOf(touches, event);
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

void TaskTableView::failOtherGestures()
{
    auto touch = _touch.lock();
    if (!touch)
        return;
    // Copy: failing one may change what the touch holds.
    auto recognizers = touch->gestureRecognizers();
    for (auto& recognizer : recognizers)
        if (recognizer->state() == UIGestureRecognizerState::Possible)
            recognizer->setState(UIGestureRecognizerState::Failed);
}

void TaskTableView::touchesBegan(const UITouchSet& touches, UIEvent* event)
{
    auto row = rowUnderTouch(touches, event);
    const UITouchSet& all = touchesOf(touches, event);
    _touch = all.empty() ? nullptr : all.front();
    _touchStart = all.empty() ? CGPointZero : all.front()->locationInView(nullptr);
    _isDelayTouch = false;
    _touchState = TouchState::Wandering;
    if (!delegate() || !row)
        return;
    _touchState = TouchState::Pressing;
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
    if (_touchState != TouchState::Pressing || !_dateTouch || !(_dateTouch->timeIntervalSinceNow() < -kHoldInterval))
        return;
    auto keepAlive = self<TaskTableView>();
    _isDelayTouch = true;
    _touchState = TouchState::Held;
    stopTimer();
    // Decided before anyone hears of it: a swipe may not open a panel under
    // the menu the hold is about to show.
    failOtherGestures();
    if (auto receiver = std::dynamic_pointer_cast<TaskTableViewDelaySelectDelegate>(delegate()))
        receiver->tableViewDidDelaySelectRowAtIndexPath(this, _indexPath);
    _indexPath = std::nullopt;
}

void TaskTableView::touchesMoved(const UITouchSet& touches, UIEvent* event)
{
    if (_touchState != TouchState::Pressing)
        return;
    const UITouchSet& all = touchesOf(touches, event);
    if (all.empty())
        return;
    CGPoint at = all.front()->locationInView(nullptr);
    if (std::hypot(at.x - _touchStart.x, at.y - _touchStart.y) > kHoldSlop) {
        _touchState = TouchState::Wandering;
        stopTimer();
    }
}

void TaskTableView::touchesEnded(const UITouchSet& touches, UIEvent* event)
{
    auto row = rowUnderTouch(touches, event);
    auto keepAlive = self<TaskTableView>();
    bool tap = _touchState != TouchState::Held && _touchState != TouchState::Taken;
    _touchState = TouchState::Idle;
    _touch.reset();
    stopTimer();
    if (tap) {
        if (auto receiver = delegate())
            receiver->tableViewDidSelectRowAtIndexPath(this, row);
    }
}

void TaskTableView::touchesCancelled(const UITouchSet&, UIEvent*)
{
    stopTimer();
    _touchState = TouchState::Taken;
    _touch.reset();
    _indexPath = std::nullopt;
}
