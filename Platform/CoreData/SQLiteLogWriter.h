#pragma once

#include <string>

struct sqlite3_vfs;

// An SQLite file system over another (the default one when a store opens)
// that gathers the writes to a store's write-ahead log into large ones.
// SQLite appends a commit to the log a page at a time, each page as two
// writes (its frame header, then the page), so a save of thousands of
// pages made tens of thousands of system calls; here consecutive writes
// collect in memory and reach the file in one write when the log is
// synced, read, resized or closed, or when 64 KiB have collected (the most
// the file system below writes in one call is just under 128 KiB). Every
// other file passes straight through.
//
// Only for connections that sync the log at each commit (synchronous FULL,
// as the store runs): nothing another connection can see as committed is
// still held here, since SQLite syncs a commit's frames before it publishes
// them. A write that fails when the data is written out fails the call that
// wrote it out, and what was held is dropped, as SQLite then rewrites it.
class SQLiteLogWriter {
public:
    // The name of the file system over the current default, registered on
    // first use (one over each file system that has been the default), to
    // pass to sqlite3_open_v2.
    static std::string over(sqlite3_vfs* base);
    // How many bytes collect before they are written out.
    static constexpr int kBufferSize = 64 * 1024;
};
