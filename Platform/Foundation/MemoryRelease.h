#pragma once

#include <functional>

// Gives memory the process holds but no longer uses back to the system. For
// the end of a rare operation that went through far more data than the
// program keeps (a restore of a whole store): every cache registered here
// lets its unused part go, then the allocator hands its free pages back.
// Main thread only, and it takes a few milliseconds: never on a hot path.
class MemoryRelease {
public:
    // Registers `release` for as long as the object lives; it runs on the
    // main thread, from releaseUnused().
    explicit MemoryRelease(std::function<void()> release);
    ~MemoryRelease();
    MemoryRelease(const MemoryRelease&) = delete;
    MemoryRelease& operator=(const MemoryRelease&) = delete;

    static void releaseUnused();

private:
    std::function<void()> _release;
};
