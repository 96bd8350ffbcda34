#include "Platform/CoreData/SQLiteCheckpointer.h"

#include <sqlite3.h>

SQLiteCheckpointer::~SQLiteCheckpointer()
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _stopping = true;
    }
    _wake.notify_all();
    if (_thread.joinable())
        _thread.join();
}

void SQLiteCheckpointer::watch(sqlite3* db, int pages)
{
    _pages = pages;
    // The hook takes the place of SQLite's own fold at commit time.
    sqlite3_wal_hook(db, &SQLiteCheckpointer::logGrew, this);
}

int SQLiteCheckpointer::logGrew(void* self, sqlite3*, const char*, int pages)
{
    auto* checkpointer = static_cast<SQLiteCheckpointer*>(self);
    checkpointer->_logFull = pages >= checkpointer->_pages;
    return SQLITE_OK;
}

void SQLiteCheckpointer::commitEnded()
{
    if (!_logFull)
        return;
    _logFull = false;
    request();
}

void SQLiteCheckpointer::request()
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (_stopping)
            return;
        _wanted = true;
        if (!_thread.joinable())
            _thread = std::thread([this] { run(); });
    }
    _wake.notify_one();
}

void SQLiteCheckpointer::waitUntilIdle()
{
    std::unique_lock<std::mutex> lock(_mutex);
    _idle.wait(lock, [this] { return !_wanted && !_folding; });
}

std::size_t SQLiteCheckpointer::foldsRun() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _foldsRun;
}

void SQLiteCheckpointer::run()
{
    sqlite3* db = nullptr;
    // No CREATE: the store's owner made the file before any save.
    // A connection learns that the file keeps a log only when it first
    // reads it; until then a checkpoint finds nothing to fold.
    if (sqlite3_open_v2(_path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK
        || sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db);
        db = nullptr;
    }
    std::unique_lock<std::mutex> lock(_mutex);
    for (;;) {
        _wake.wait(lock, [this] { return _wanted || _stopping; });
        if (_stopping)
            break;
        _wanted = false;
        _folding = true;
        lock.unlock();
        // Passive: copies what no reader still needs and never waits for
        // the store's owner. A fold that could not finish leaves the rest
        // for the next commit's request, or for the close.
        if (db)
            sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        lock.lock();
        _folding = false;
        ++_foldsRun;
        if (!_wanted)
            _idle.notify_all();
    }
    _folding = false;
    _wanted = false;
    _idle.notify_all();
    lock.unlock();
    if (db)
        sqlite3_close_v2(db);
}
