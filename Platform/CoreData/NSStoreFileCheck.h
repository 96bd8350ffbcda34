#pragma once

#include <atomic>
#include <mutex>

struct sqlite3;

// A check of a store file from outside (see NSPersistentStoreCoordinator::
// checkStoreFile) that another thread may cancel.
class NSStoreFileCheck {
public:
    // Safe from any thread, any time.
    void cancel();
    bool isCancelled() const { return _cancelled.load(); }

private:
    friend class SQLiteStore;
    std::atomic<bool> _cancelled { false };
    std::mutex _lock;
    sqlite3* _db = nullptr; // while the check runs
};
