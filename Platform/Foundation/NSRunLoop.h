#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

// Seconds since 2001-01-01 00:00:00 UTC, the platform's reference date.
using NSTimeInterval = double;
constexpr NSTimeInterval kNSTimeIntervalSince1970 = 978307200.0;

// The one source of "now" for the whole process: dates, timers, delayed
// calls, animations and notifications all read the run loop's clock.
class Clock {
public:
    virtual ~Clock() = default;
    virtual NSTimeInterval now() const = 0;
    virtual bool isManual() const { return false; }
};

class RealClock final : public Clock {
public:
    NSTimeInterval now() const override;
};

// A clock that only moves when told to; tests drive time with it.
class ManualClock final : public Clock {
public:
    explicit ManualClock(NSTimeInterval start = 0) : _now(start) {}
    NSTimeInterval now() const override { return _now.load(); }
    bool isManual() const override { return true; }
    void setNow(NSTimeInterval t) { _now.store(t); }

private:
    std::atomic<double> _now;
};

// The main thread's run loop: a heap of timed calls ordered by deadline (ties
// in the order they were scheduled), a main queue that any thread may post
// to, and observers that run at the end of every turn (layout, animation,
// rendering). Everything but enqueue()/wakeUp() belongs to the main thread.
class NSRunLoop {
public:
    using Token = std::uint64_t;

    static NSRunLoop& mainRunLoop();

    NSTimeInterval now() const;
    // The main thread is the one that first asked for the main run loop.
    bool isMainThread() const;
    const Clock& clock() const;
    void setClock(std::shared_ptr<Clock> clock);
    // Switches to a manual clock starting at `start` and returns it.
    std::shared_ptr<ManualClock> useManualClock(NSTimeInterval start);
    bool hasManualClock() const;

    // Timed calls. Deadlines in the past fire on the next turn.
    Token scheduleAt(NSTimeInterval deadline, std::function<void()> call);
    Token scheduleAfter(NSTimeInterval delay, std::function<void()> call);
    void cancel(Token token);
    bool isScheduled(Token token) const;
    // The earliest pending deadline, or +infinity.
    NSTimeInterval nextDeadline() const;

    // The main queue (dispatch_async onto the main queue). Thread-safe.
    void enqueue(std::function<void()> call);
    // Wakes a sleeping runOnce(). Thread-safe.
    void wakeUp();
    // Also called (on the posting thread) whenever the loop is woken or the
    // main queue gets a call: a host that sleeps in its own event wait (a
    // window system's) wakes itself with it.
    void setWakeUpHook(std::function<void()> hook);

    // Turn observers run after each turn that did something, in the order
    // added, and at the end of advance()/drain().
    Token addTurnObserver(std::function<void()> observer);
    // False once reset() has dropped it.
    bool hasTurnObserver(Token token) const { return _observers.count(token) != 0; }

    // One turn on the current clock: waits up to maxWait seconds (real clock
    // only) for the next deadline or a wake-up, fires what is due, drains the
    // main queue and runs the observers. Returns whether anything ran.
    bool runOnce(double maxWait);
    // Runs turns until stop() (real clock).
    void run();
    void stop();

    // Manual clock: moves time forward, firing every timed call due in the
    // span in deadline order with the clock set to each deadline, draining
    // the main queue after each. Ends with the clock at now + seconds.
    void advance(NSTimeInterval seconds);
    void advanceTo(NSTimeInterval date);
    // Fires what is due now and drains the main queue, without moving time.
    void drain();

    // Drops every timed call, queued call and observer (between tests).
    void reset();

private:
    NSRunLoop();
    struct Entry {
        NSTimeInterval deadline;
        Token token;
        bool operator<(const Entry& o) const
        {
            return deadline != o.deadline ? deadline < o.deadline : token < o.token;
        }
    };
    bool fireOneDue(NSTimeInterval upTo);
    bool drainQueue();
    void runObservers();

    std::shared_ptr<Clock> _clock;
    std::set<Entry> _heap;
    std::map<Token, std::pair<NSTimeInterval, std::function<void()>>> _calls;
    Token _nextToken = 1;

    std::map<Token, std::function<void()>> _observers;

    mutable std::mutex _queueLock;
    std::condition_variable _wake;
    std::deque<std::function<void()>> _queue;
    std::function<void()> _wakeUpHook;
    bool _woken = false;
    std::atomic<bool> _stopped{false};
    std::thread::id _mainThread;
};

// NSTimer: a one-shot or repeating timed call on the main run loop. The run
// loop holds a valid timer; invalidate() releases it.
class NSTimer : public std::enable_shared_from_this<NSTimer> {
public:
    using Block = std::function<void(NSTimer&)>;

    static std::shared_ptr<NSTimer> scheduledTimerWithTimeInterval(NSTimeInterval interval, bool repeats, Block block);
    ~NSTimer();

    void invalidate();
    // Runs the block now; a one-shot timer is invalidated by it, a repeating
    // one keeps its schedule.
    void fire();
    bool isValid() const { return _valid; }
    NSTimeInterval timeInterval() const { return _interval; }
    bool repeats() const { return _repeats; }
    NSTimeInterval fireDate() const { return _fireDate; }
    void setFireDate(NSTimeInterval date);

    NSTimer(NSTimeInterval interval, bool repeats, Block block);

private:
    // A timer that is not scheduled yet; see schedule().
    static std::shared_ptr<NSTimer> timerWithTimeInterval(NSTimeInterval interval, bool repeats, Block block);
    void schedule();

    void arm();
    void onDeadline();

    NSTimeInterval _interval;
    bool _repeats;
    Block _block;
    NSTimeInterval _fireDate = 0;
    bool _valid = true;
    bool _scheduled = false;
    NSRunLoop::Token _token = 0;
    std::shared_ptr<NSTimer> _retainedByRunLoop;
};

// The main and global dispatch queues, as far as the application uses them.
struct DispatchQueue;
using dispatch_queue_t = DispatchQueue*;
dispatch_queue_t dispatch_get_main_queue();
// Blocks on a global queue run on a worker thread of their own.
dispatch_queue_t dispatch_get_global_queue(long priority, unsigned long flags);
void dispatch_async(dispatch_queue_t queue, std::function<void()> block);

// An absolute moment on the run loop's clock.
struct dispatch_time_t {
    NSTimeInterval deadline;
};
constexpr std::int64_t NSEC_PER_SEC = 1000000000LL;
constexpr std::int64_t NSEC_PER_MSEC = 1000000LL;
enum : int { DISPATCH_TIME_NOW = 0 };
dispatch_time_t dispatch_time(int when, std::int64_t deltaNanoseconds);
// Runs the block on the queue at the moment (main queue: in deadline order
// with the other timed calls). Safe to call from any thread.
void dispatch_after(dispatch_time_t when, dispatch_queue_t queue, std::function<void()> block);
