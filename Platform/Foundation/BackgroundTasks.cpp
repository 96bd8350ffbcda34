#include "Platform/Foundation/BackgroundTasks.h"

#include <chrono>
#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

namespace {

class TaskThreads {
public:
    void start(std::function<void()> task)
    {
        std::lock_guard hold(_lock);
        joinFinished();
        ++_running;
        _threads.emplace_back();
        auto slot = std::prev(_threads.end());
        // The thread is put in its slot under the lock, so it cannot report
        // itself finished before it is there to be found.
        *slot = std::thread([this, task = std::move(task)] {
            task();
            std::lock_guard hold(_lock);
            _finished.push_back(std::this_thread::get_id());
            --_running;
            _ended.notify_all();
        });
    }

    bool drain(double seconds)
    {
        std::unique_lock hold(_lock);
        bool ended = _ended.wait_for(hold, std::chrono::duration<double>(seconds), [&] { return _running == 0; });
        joinFinished();
        return ended;
    }

    std::size_t running()
    {
        std::lock_guard hold(_lock);
        return _running;
    }

private:
    // A finished task's thread has only its last unlock left to do, so the
    // join here is short. Called with the lock held.
    void joinFinished()
    {
        for (auto id : _finished) {
            for (auto it = _threads.begin(); it != _threads.end(); ++it) {
                if (it->get_id() == id) {
                    it->join();
                    _threads.erase(it);
                    break;
                }
            }
        }
        _finished.clear();
    }

    std::mutex _lock;
    std::condition_variable _ended;
    std::list<std::thread> _threads;
    std::vector<std::thread::id> _finished;
    std::size_t _running = 0;
};

// Never destroyed: a task that did not end within the program's last drain
// still reaches its lock while the process ends under it.
TaskThreads& taskThreads()
{
    static auto* threads = new TaskThreads;
    return *threads;
}

} // namespace

namespace BackgroundTasks {

void start(std::function<void()> task) { taskThreads().start(std::move(task)); }

bool drain(double seconds) { return taskThreads().drain(seconds); }

std::size_t running() { return taskThreads().running(); }

} // namespace BackgroundTasks
