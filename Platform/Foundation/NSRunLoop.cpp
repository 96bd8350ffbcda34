/*
 * Runs one thread's loop of timed calls, queued calls and turn observers. Timed calls live in
 * _heap, in deadline order, and in _calls, from token to deadline and call; both are touched only
 * on the thread that built the loop. Other threads hand work over through enqueue, which locks
 * _queue, signals the condition variable and calls an optional wake hook. runOnce waits on a real
 * clock, fires due calls, drains the queue and runs observers. advance, advanceTo and drain step a
 * manual clock for tests. NSTimer and the dispatch functions are built on scheduleAt and enqueue.
 */
#include "Platform/Foundation/NSRunLoop.h"

#include "Platform/Foundation/BackgroundTasks.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

NSTimeInterval RealClock::now() const
{
    using namespace std::chrono;
    auto since1970 = duration_cast<duration<double>>(system_clock::now().time_since_epoch()).count();
    // Unix-epoch seconds are shifted by kNSTimeIntervalSince1970.
    return since1970 - kNSTimeIntervalSince1970;
}

NSRunLoop& NSRunLoop::mainRunLoop()
{
    // Never deleted; whichever thread first calls this becomes the loop's main thread, since the
    // constructor records its id.
    static NSRunLoop* loop = new NSRunLoop;
    return *loop;
}

NSRunLoop::NSRunLoop()
    : _clock(std::make_shared<RealClock>())
    , _mainThread(std::this_thread::get_id())
{
}

bool NSRunLoop::isMainThread() const { return std::this_thread::get_id() == _mainThread; }

NSTimeInterval NSRunLoop::now() const { return _clock->now(); }
const Clock& NSRunLoop::clock() const { return *_clock; }
void NSRunLoop::setClock(std::shared_ptr<Clock> clock) { _clock = std::move(clock); }
bool NSRunLoop::hasManualClock() const { return _clock->isManual(); }

std::shared_ptr<ManualClock> NSRunLoop::useManualClock(NSTimeInterval start)
{
    auto clock = std::make_shared<ManualClock>(start);
    _clock = clock;
    return clock;
}

NSRunLoop::Token NSRunLoop::scheduleAt(NSTimeInterval deadline, std::function<void()> call)
{
    // Observer tokens come from the same counter, so no timed call and observer share a token.
    Token token = _nextToken++;
    _heap.insert({ deadline, token });
    // The deadline is kept beside the call so cancel can rebuild the _heap entry to erase.
    _calls.emplace(token, std::make_pair(deadline, std::move(call)));
    return token;
}

NSRunLoop::Token NSRunLoop::scheduleAfter(NSTimeInterval delay, std::function<void()> call)
{
    return scheduleAt(now() + delay, std::move(call));
}

void NSRunLoop::cancel(Token token)
{
    auto it = _calls.find(token);
    // Unknown, fired or already cancelled tokens are ignored.
    if (it == _calls.end())
        return;
    _heap.erase({ it->second.first, token });
    _calls.erase(it);
}

bool NSRunLoop::isScheduled(Token token) const { return _calls.count(token) != 0; }

NSTimeInterval NSRunLoop::nextDeadline() const
{
    // Infinity when empty, so runOnce's min picks maxWait.
    return _heap.empty() ? std::numeric_limits<double>::infinity() : _heap.begin()->deadline;
}

void NSRunLoop::enqueue(std::function<void()> call)
{
    std::function<void()> hook;
    {
        std::lock_guard lock(_queueLock);
        _queue.push_back(std::move(call));
        _woken = true;
        // The hook is copied under the lock and called after it, so it may call back into the
        // loop. _woken makes a runOnce about to wait return at once.
        hook = _wakeUpHook;
    }
    _wake.notify_all();
    if (hook)
        hook();
}

void NSRunLoop::wakeUp()
{
    std::function<void()> hook;
    {
        std::lock_guard lock(_queueLock);
        _woken = true;
        hook = _wakeUpHook;
    }
    _wake.notify_all();
    if (hook)
        hook();
}

void NSRunLoop::setWakeUpHook(std::function<void()> hook)
{
    std::lock_guard lock(_queueLock);
    _wakeUpHook = std::move(hook);
}

NSRunLoop::Token NSRunLoop::addTurnObserver(std::function<void()> observer)
{
    Token token = _nextToken++;
    _observers.emplace(token, std::move(observer));
    return token;
}

bool NSRunLoop::fireOneDue(NSTimeInterval upTo)
{
    if (_heap.empty() || _heap.begin()->deadline > upTo)
        return false;
    // Fires at most one call per use.
    Entry entry = *_heap.begin();
    _heap.erase(_heap.begin());
    auto it = _calls.find(entry.token);
    // Moved out and erased before running, so the call may cancel or schedule freely.
    auto call = std::move(it->second.second);
    _calls.erase(it);
    call();
    return true;
}

bool NSRunLoop::drainQueue()
{
    bool ran = false;
    // Calls posted while draining run in this same drain, in order.
    for (;;) {
        std::function<void()> call;
        {
            std::lock_guard lock(_queueLock);
            if (_queue.empty())
                break;
            // The lock is released before the call runs, so the call may enqueue more work.
            call = std::move(_queue.front());
            _queue.pop_front();
        }
        call();
        ran = true;
    }
    return ran;
}

void NSRunLoop::runObservers()
{
    // Observers may add or remove observers while they run.
    std::vector<Token> tokens;
    // The tokens are snapshotted first; an observer removed by an earlier one in this pass is
    // skipped.
    for (auto& [token, _] : _observers)
        tokens.push_back(token);
    for (Token token : tokens) {
        auto it = _observers.find(token);
        if (it == _observers.end())
            continue;
        // Copied, so an observer that removes itself is not destroyed while it runs.
        auto observer = it->second;
        observer();
    }
}

bool NSRunLoop::runOnce(double maxWait)
{
    if (!_clock->isManual() && maxWait > 0) {
        // With maxWait 0.25 and the next deadline 0.1 s away, it waits 0.1 s. A deadline already
        // past gives a wait of zero or less, and then no wait.
        double wait = std::min(maxWait, nextDeadline() - now());
        std::unique_lock lock(_queueLock);
        if (wait > 0 && !_woken && _queue.empty())
            _wake.wait_for(lock, std::chrono::duration<double>(wait), [this] { return _woken || !_queue.empty(); });
        _woken = false;
    }
    // "Now" is taken once per turn: what a call schedules for now runs next turn.
    NSTimeInterval turnTime = now();
    bool ran = false;
    std::vector<Entry> due;
    // Due entries are collected first, because calls may insert into _heap while it is walked.
    for (auto& e : _heap) {
        if (e.deadline > turnTime)
            break;
        due.push_back(e);
    }
    for (auto& e : due) {
        auto it = _calls.find(e.token);
        if (it == _calls.end())
            continue; // cancelled by an earlier call of this turn
        _heap.erase(e);
        auto call = std::move(it->second.second);
        _calls.erase(it);
        call();
        ran = true;
    }
    // Each turn fires timers, then queued calls, then observers; the result says whether any timed
    // or queued call ran.
    ran |= drainQueue();
    runObservers();
    return ran;
}

void NSRunLoop::run()
{
    _stopped = false;
    // The 0.25 s cap means _stopped is checked at least that often, even without a wake-up.
    while (!_stopped)
        runOnce(0.25);
}

void NSRunLoop::stop()
{
    _stopped = true;
    wakeUp();
}

void NSRunLoop::advance(NSTimeInterval seconds) { advanceTo(now() + seconds); }

void NSRunLoop::advanceTo(NSTimeInterval date)
{
    // With a real clock nothing moves the time; only calls already due by `date` fire.
    auto manual = std::dynamic_pointer_cast<ManualClock>(_clock);
    drainQueue();
    // Calls scheduled during the advance at or before `date` fire in the same advance.
    while (!_heap.empty() && _heap.begin()->deadline <= date) {
        // The clock steps to each deadline before firing, so a call sees now() equal to its
        // deadline. With now 0 and calls at 1 and 3, advanceTo(2) fires the first at 1 and ends at
        // 2.
        if (manual && _heap.begin()->deadline > manual->now())
            manual->setNow(_heap.begin()->deadline);
        fireOneDue(date);
        drainQueue();
        runObservers();
    }
    if (manual && date > manual->now())
        manual->setNow(date);
    drainQueue();
    runObservers();
}

void NSRunLoop::drain()
{
    // t is fixed, so calls that fired calls schedule at or before t also fire; later ones wait.
    NSTimeInterval t = now();
    drainQueue();
    while (fireOneDue(t))
        drainQueue();
    runObservers();
}

void NSRunLoop::reset()
{
    // Moved out before they are destroyed: a dropped call may hold the last
    // reference to an object whose destructor cancels its own timer or
    // schedules a call, which must find the loop consistent. Whatever such
    // destructors schedule is dropped in turn, so the loop ends empty.
    for (;;) {
        auto heap = std::move(_heap);
        auto calls = std::move(_calls);
        auto observers = std::move(_observers);
        _heap.clear();
        _calls.clear();
        _observers.clear();
        decltype(_queue) queue;
        {
            std::lock_guard lock(_queueLock);
            queue = std::move(_queue);
            _queue.clear();
            _woken = false;
        }
        // The locals are destroyed at the end of each pass, and whatever their destructors add is
        // taken by the next pass.
        if (calls.empty() && observers.empty() && queue.empty())
            break;
    }
}

// NSTimer

NSTimer::NSTimer(NSTimeInterval interval, bool repeats, Block block)
    // The platform treats a non-positive interval as 0.1 ms.
    : _interval(interval > 0 ? interval : 0.0001)
    , _repeats(repeats)
    , _block(std::move(block))
{
}

NSTimer::~NSTimer() = default;

std::shared_ptr<NSTimer> NSTimer::timerWithTimeInterval(NSTimeInterval interval, bool repeats, Block block)
{
    auto timer = std::make_shared<NSTimer>(interval, repeats, std::move(block));
    // The fire date counts from creation, not from when the timer is scheduled.
    timer->_fireDate = NSRunLoop::mainRunLoop().now() + timer->_interval;
    return timer;
}

std::shared_ptr<NSTimer> NSTimer::scheduledTimerWithTimeInterval(NSTimeInterval interval, bool repeats, Block block)
{
    auto timer = timerWithTimeInterval(interval, repeats, std::move(block));
    timer->schedule();
    return timer;
}

void NSTimer::schedule()
{
    // Scheduling twice does nothing, and an invalidated timer cannot be scheduled again.
    if (!_valid || _scheduled)
        return;
    _scheduled = true;
    // The self-reference keeps a scheduled timer alive without any outside owner; invalidate
    // releases it.
    _retainedByRunLoop = shared_from_this();
    arm();
}

void NSTimer::arm()
{
    auto& loop = NSRunLoop::mainRunLoop();
    // Re-arming cancels the earlier deadline, so at most one call per timer is pending.
    if (_token)
        loop.cancel(_token);
    // Weak, so the loop's stored call does not itself own the timer.
    std::weak_ptr<NSTimer> weak = weak_from_this();
    _token = loop.scheduleAt(_fireDate, [weak] {
        if (auto timer = weak.lock())
            timer->onDeadline();
    });
}

void NSTimer::onDeadline()
{
    // The loop has already removed this call, so the token must not be cancelled later.
    _token = 0;
    if (!_valid)
        return;
    // The block may invalidate the timer and so release _retainedByRunLoop, which could be the
    // last owner.
    auto keepAlive = shared_from_this();
    if (_repeats) {
        // A late repeating timer skips the intervals it missed.
        NSTimeInterval now = NSRunLoop::mainRunLoop().now();
        NSTimeInterval next = _fireDate + _interval;
        // With fire date 10, interval 2 and now 15.5, next is 12, then 12 + ceil(1.75)·2 = 16.
        // With now 16, it is 12 + 3·2 = 18. The second check covers rounding that still leaves
        // next at or before now.
        if (next <= now)
            next += std::ceil((now - next) / _interval + 1e-9) * _interval;
        if (next <= now)
            next += _interval;
        _fireDate = next;
        // Re-armed before the block runs, so the block may invalidate the timer or move its fire
        // date.
        arm();
        _block(*this);
    } else {
        _block(*this);
        invalidate();
    }
}

// Runs the block now without moving the schedule; a repeating timer stays armed.
void NSTimer::fire()
{
    if (!_valid)
        return;
    auto keepAlive = shared_from_this();
    _block(*this);
    if (!_repeats)
        invalidate();
}

void NSTimer::invalidate()
{
    if (!_valid)
        return;
    _valid = false;
    if (_token) {
        NSRunLoop::mainRunLoop().cancel(_token);
        _token = 0;
    }
    // Dropping the block releases whatever it captured.
    _block = nullptr;
    _retainedByRunLoop.reset();
}

void NSTimer::setFireDate(NSTimeInterval date)
{
    // On an unscheduled timer the date is only stored, for schedule to use.
    _fireDate = date;
    if (_scheduled && _valid)
        arm();
}

// Dispatch queues

struct DispatchQueue {
    bool main;
};

static DispatchQueue gMainQueue { true };
static DispatchQueue gGlobalQueue { false };

dispatch_queue_t dispatch_get_main_queue() { return &gMainQueue; }
// Both arguments are ignored; every caller gets the same background queue.
dispatch_queue_t dispatch_get_global_queue(long, unsigned long) { return &gGlobalQueue; }

void dispatch_async(dispatch_queue_t queue, std::function<void()> block)
{
    if (queue->main)
        NSRunLoop::mainRunLoop().enqueue(std::move(block));
    else
        BackgroundTasks::start(std::move(block));
}

dispatch_time_t dispatch_time(int, std::int64_t deltaNanoseconds)
{
    // The first argument is ignored; 500000000 ns gives a deadline 0.5 s after the run loop's now.
    return { NSRunLoop::mainRunLoop().now() + double(deltaNanoseconds) / double(NSEC_PER_SEC) };
}

void dispatch_after(dispatch_time_t when, dispatch_queue_t queue, std::function<void()> block)
{
    if (!queue->main) {
        // Work for the background queue waits on the main loop and is started as a background task
        // when due. It is enqueued first because the caller may be on any thread.
        NSRunLoop::mainRunLoop().enqueue([when, block = std::move(block)]() mutable {
            NSRunLoop::mainRunLoop().scheduleAt(when.deadline, [block = std::move(block)]() mutable {
                BackgroundTasks::start(std::move(block));
            });
        });
        return;
    }
    if (NSRunLoop::mainRunLoop().isMainThread()) {
        // On the main thread the deadline goes straight into _heap.
        NSRunLoop::mainRunLoop().scheduleAt(when.deadline, std::move(block));
        return;
    }
    // The heap belongs to the main thread; other threads go through the queue.
    NSRunLoop::mainRunLoop().enqueue([when, block = std::move(block)]() mutable {
        NSRunLoop::mainRunLoop().scheduleAt(when.deadline, std::move(block));
    });
}
