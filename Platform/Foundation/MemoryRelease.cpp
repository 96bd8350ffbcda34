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

} // namespace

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
