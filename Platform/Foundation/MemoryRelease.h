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

    // While one lives, the allocator hands the pages of a freed span back
    // to the system at once instead of keeping them committed: for the end
    // of an operation that lets go of far more than it keeps. Slower where
    // memory is freed and taken again, so only around such an end. Main
    // thread only; not nested.
    class ReturnFreedPages {
    public:
        ReturnFreedPages();
        ~ReturnFreedPages();
        ReturnFreedPages(const ReturnFreedPages&) = delete;
        ReturnFreedPages& operator=(const ReturnFreedPages&) = delete;

    private:
        long _delay = -1;
    };

private:
    std::function<void()> _release;
};
