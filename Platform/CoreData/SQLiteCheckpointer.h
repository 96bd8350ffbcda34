#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

struct sqlite3;

// Folds a store's write-ahead log back into the store file on a thread of
// its own, through a connection of its own, so the save that grows the log
// past its limit returns once its own pages are synced instead of also
// copying and syncing every page of the log into the file. Saves and reads
// go on meanwhile; SQLite's locks keep the two apart.
//
// The thread starts the first time the log needs folding and ends with the
// object, before the store's own connection closes (the last connection
// to close folds what is left and removes the log).
class SQLiteCheckpointer {
public:
    explicit SQLiteCheckpointer(std::string path) : _path(std::move(path)) { }
    ~SQLiteCheckpointer();
    SQLiteCheckpointer(const SQLiteCheckpointer&) = delete;
    SQLiteCheckpointer& operator=(const SQLiteCheckpointer&) = delete;

    // Installs itself on the store's connection: each commit reports the
    // log's length, and one of `pages` or more makes the next
    // `commitEnded` ask for a fold.
    void watch(sqlite3* db, int pages);
    // Called on the store's thread once a commit has returned and its
    // connection holds no lock: a fold asked for from inside the commit
    // would find the store's own snapshot still pinning the log.
    void commitEnded();
    // Returns once every fold asked for so far has run.
    void waitUntilIdle();

private:
    friend class SQLiteCheckpointerTestAccess;
    // Folds run, whether or not each emptied the log.
    std::size_t foldsRun() const;

    // Asks for a fold; a request made while one runs is answered by another.
    void request();

    static int logGrew(void* self, sqlite3* db, const char* name, int pages);
    void run();

    std::string _path;
    int _pages = 0;
    // Set by the commit hook, read by commitEnded: the store's thread only.
    bool _logFull = false;
    mutable std::mutex _mutex;
    std::condition_variable _wake, _idle;
    bool _wanted = false, _folding = false, _stopping = false;
    std::size_t _foldsRun = 0;
    std::thread _thread;
};
