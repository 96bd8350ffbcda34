#include "Platform/Foundation/MemoryRelease.h"

#include <algorithm>
#include <dlfcn.h>
#include <malloc.h>
#include <mutex>
#include <vector>

namespace {

std::mutex& registryLock()
{
    static auto* lock = new std::mutex;
    return *lock;
}

std::vector<MemoryRelease*>& registry()
{
    static auto* releases = new std::vector<MemoryRelease*>;
    return *releases;
}

// The allocator's own way to give back its free pages. The program is
// linked with mimalloc, which keeps freed pages for the next allocations
// and returns them only when asked (its mi_collect, looked up by name so
// that a build on another allocator, such as a sanitiser's, links too);
// glibc's malloc returns the free tops of its arenas with malloc_trim.
void releaseAllocatorPages()
{
    using Collect = void (*)(bool force);
    static const auto collect = reinterpret_cast<Collect>(::dlsym(RTLD_DEFAULT, "mi_collect"));
    if (collect)
        collect(true);
    else
        ::malloc_trim(0);
}

// mimalloc (2.x) keeps the pages of a span freed inside a segment that is
// still in use committed until a delay after the free, and only gives them
// back when that segment next serves an allocation; every further free in
// the segment pushes the delay out, and a forced collect does not shorten
// it for the calling thread's own segments. After a burst of frees such as
// a restore's, they stay with the process. With the delay at 0 a freed span
// goes back at once, together with the free spans it joins. The option is
// looked up by name like mi_collect; it is mimalloc 2's decommit delay
// (purge delay from 2.1 on), at the same place in its option list.
struct MimallocDecommitDelay {
    using Version = int (*)();
    using Get = long (*)(int option);
    using Set = void (*)(int option, long value);
    static constexpr int kOption = 15;

    Get get = nullptr;
    Set set = nullptr;

    static const MimallocDecommitDelay& shared()
    {
        static const MimallocDecommitDelay found = [] {
            MimallocDecommitDelay delay;
            auto version = reinterpret_cast<Version>(::dlsym(RTLD_DEFAULT, "mi_version"));
            if (!version || version() < 200 || version() >= 300)
                return delay;
            delay.get = reinterpret_cast<Get>(::dlsym(RTLD_DEFAULT, "mi_option_get"));
            delay.set = reinterpret_cast<Set>(::dlsym(RTLD_DEFAULT, "mi_option_set"));
            if (!delay.get || !delay.set)
                delay = {};
            return delay;
        }();
        return found;
    }
};

} // namespace

MemoryRelease::ReturnFreedPages::ReturnFreedPages()
{
    const MimallocDecommitDelay& delay = MimallocDecommitDelay::shared();
    if (!delay.set)
        return;
    _delay = delay.get(MimallocDecommitDelay::kOption);
    delay.set(MimallocDecommitDelay::kOption, 0);
}

MemoryRelease::ReturnFreedPages::~ReturnFreedPages()
{
    if (_delay >= 0)
        MimallocDecommitDelay::shared().set(MimallocDecommitDelay::kOption, _delay);
}

MemoryRelease::MemoryRelease(std::function<void()> release)
    : _release(std::move(release))
{
    std::lock_guard guard(registryLock());
    registry().push_back(this);
}

MemoryRelease::~MemoryRelease()
{
    std::lock_guard guard(registryLock());
    auto& releases = registry();
    releases.erase(std::remove(releases.begin(), releases.end(), this), releases.end());
}

void MemoryRelease::releaseUnused()
{
    std::vector<MemoryRelease*> releases;
    {
        std::lock_guard guard(registryLock());
        releases = registry();
    }
    for (MemoryRelease* release : releases)
        release->_release();
    releaseAllocatorPages();
}
