/*
 * Wraps an SQLite VFS so that writes to write-ahead log files are gathered in a per-file buffer of
 * up to SQLiteLogWriter::kBufferSize bytes and reach the base file as fewer, larger writes. over
 * registers, once per base VFS, a FileSystem whose xOpen lays a File header in front of the base
 * file's own sqlite3_file and installs the forwarding methods table on it. Writes to other files
 * pass straight to the base. Before any read, truncate, sync, size query or close the held bytes
 * are written out, so those calls see the file as if every write had reached it.
 */
#include "Platform/CoreData/SQLiteLogWriter.h"

#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace {

// pAppData points back here so each callback finds its base VFS, and name owns the text that zName
// points at.
struct FileSystem {
    sqlite3_vfs vfs;
    sqlite3_vfs* base;
    std::string name;
};

sqlite3_vfs* baseOf(sqlite3_vfs* vfs) { return static_cast<FileSystem*>(vfs->pAppData)->base; }

// Our part of an open file; the base file system's part follows it.
struct File {
    sqlite3_file file;
    // Set for files opened with SQLITE_OPEN_WAL; only those are buffered.
    bool log;
    char* buffer;
    // start is the file offset of buffer[0] and length the bytes held, so the held range is
    // [start, start + length).
    sqlite3_int64 start;
    int length;

    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
    const sqlite3_io_methods& methods() { return *real()->pMethods; }
};

File& of(sqlite3_file* file) { return *reinterpret_cast<File*>(file); }
sqlite3_file* real(sqlite3_file* file) { return of(file).real(); }

// Writes out what is held. What could not be written is dropped: the call
// that wrote it out fails, and SQLite writes those pages again.
int writeOut(File& f)
{
    if (f.length == 0)
        return SQLITE_OK;
    const int length = f.length;
    f.length = 0;
    return f.methods().xWrite(f.real(), f.buffer, length, f.start);
}

int write(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset)
{
    File& f = of(file);
    // Files that are not logs write straight through.
    if (!f.log)
        return f.methods().xWrite(f.real(), data, amount, offset);
    const sqlite3_int64 end = f.start + f.length;
    // A frame written again before it reached the file.
    if (f.length > 0 && offset >= f.start && offset + amount <= end) {
        std::memcpy(f.buffer + (offset - f.start), data, static_cast<size_t>(amount));
        return SQLITE_OK;
    }
    // The next frame, as nearly every write is.
    if (f.length > 0 && offset == end && f.length + amount <= SQLiteLogWriter::kBufferSize) {
        std::memcpy(f.buffer + f.length, data, static_cast<size_t>(amount));
        f.length += amount;
        return SQLITE_OK;
    }
    // Any other write, whether past a gap, overlapping only part of the held range or overflowing
    // the buffer, first writes out what is held, so the base file receives writes in their order.
    if (int rc = writeOut(f); rc != SQLITE_OK)
        return rc;
    // A write at least as large as the buffer gains nothing from holding and goes straight
    // through.
    if (amount >= SQLiteLogWriter::kBufferSize)
        return f.methods().xWrite(f.real(), data, amount, offset);
    if (!f.buffer) {
        f.buffer = static_cast<char*>(std::malloc(SQLiteLogWriter::kBufferSize));
        // Without memory for a buffer, the write goes straight through.
        if (!f.buffer)
            return f.methods().xWrite(f.real(), data, amount, offset);
    }
    std::memcpy(f.buffer, data, static_cast<size_t>(amount));
    f.start = offset;
    f.length = amount;
    return SQLITE_OK;
}

const sqlite3_io_methods& methods()
{
    // Built once, on first use, and shared by every wrapped file; version 3 makes SQLite use the
    // shared-memory and fetch methods, each forwarded to the base.
    static const sqlite3_io_methods table = [] {
        sqlite3_io_methods m {};
        m.iVersion = 3;
        // Held frames are written out and the buffer freed before the base file closes.
        m.xClose = [](sqlite3_file* file) {
            File& f = of(file);
            writeOut(f);
            std::free(f.buffer);
            f.buffer = nullptr;
            return f.methods().xClose(f.real());
        };
        // Reads, truncation, syncs and size queries all write out first, so they see every byte
        // SQLite wrote and a sync makes held frames durable too.
        m.xRead = [](sqlite3_file* file, void* data, int amount, sqlite3_int64 offset) {
            if (int rc = writeOut(of(file)); rc != SQLITE_OK)
                return rc;
            return real(file)->pMethods->xRead(real(file), data, amount, offset);
        };
        m.xWrite = write;
        m.xTruncate = [](sqlite3_file* file, sqlite3_int64 size) {
            if (int rc = writeOut(of(file)); rc != SQLITE_OK)
                return rc;
            return real(file)->pMethods->xTruncate(real(file), size);
        };
        m.xSync = [](sqlite3_file* file, int flags) {
            if (int rc = writeOut(of(file)); rc != SQLITE_OK)
                return rc;
            return real(file)->pMethods->xSync(real(file), flags);
        };
        m.xFileSize = [](sqlite3_file* file, sqlite3_int64* size) {
            if (int rc = writeOut(of(file)); rc != SQLITE_OK)
                return rc;
            return real(file)->pMethods->xFileSize(real(file), size);
        };
        m.xLock = [](sqlite3_file* file, int level) { return real(file)->pMethods->xLock(real(file), level); };
        m.xUnlock = [](sqlite3_file* file, int level) { return real(file)->pMethods->xUnlock(real(file), level); };
        m.xCheckReservedLock = [](sqlite3_file* file, int* out) {
            return real(file)->pMethods->xCheckReservedLock(real(file), out);
        };
        m.xFileControl = [](sqlite3_file* file, int op, void* arg) {
            return real(file)->pMethods->xFileControl(real(file), op, arg);
        };
        m.xSectorSize = [](sqlite3_file* file) { return real(file)->pMethods->xSectorSize(real(file)); };
        m.xDeviceCharacteristics
            = [](sqlite3_file* file) { return real(file)->pMethods->xDeviceCharacteristics(real(file)); };
        m.xShmMap = [](sqlite3_file* file, int region, int size, int extend, void volatile** out) {
            return real(file)->pMethods->xShmMap(real(file), region, size, extend, out);
        };
        m.xShmLock = [](sqlite3_file* file, int offset, int n, int flags) {
            return real(file)->pMethods->xShmLock(real(file), offset, n, flags);
        };
        m.xShmBarrier = [](sqlite3_file* file) { real(file)->pMethods->xShmBarrier(real(file)); };
        m.xShmUnmap = [](sqlite3_file* file, int deleteFlag) {
            return real(file)->pMethods->xShmUnmap(real(file), deleteFlag);
        };
        m.xFetch = [](sqlite3_file* file, sqlite3_int64 offset, int amount, void** out) {
            return real(file)->pMethods->xFetch(real(file), offset, amount, out);
        };
        m.xUnfetch = [](sqlite3_file* file, sqlite3_int64 offset, void* pointer) {
            return real(file)->pMethods->xUnfetch(real(file), offset, pointer);
        };
        return m;
    }();
    return table;
}

int open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags)
{
    sqlite3_vfs* base = baseOf(vfs);
    File& f = of(file);
    // The fields are set before the base open so a later close finds a consistent state; the
    // buffer itself is allocated on the first write.
    f.log = (flags & SQLITE_OPEN_WAL) != 0;
    f.buffer = nullptr;
    f.start = 0;
    f.length = 0;
    int rc = base->xOpen(base, name, f.real(), flags, outFlags);
    // SQLite closes only a file whose methods are set.
    f.file.pMethods = f.real()->pMethods ? &methods() : nullptr;
    return rc;
}

FileSystem* make(sqlite3_vfs* base, int number)
{
    auto* made = new FileSystem { {}, base, "zumi-log-writer-" + std::to_string(number) };
    sqlite3_vfs& vfs = made->vfs;
    // Version 2 includes xCurrentTimeInt64, set below, but not version 3's system-call hooks.
    vfs.iVersion = 2;
    // SQLite allocates this many bytes per file, room for the File header and the base's own part
    // right behind it.
    vfs.szOsFile = static_cast<int>(sizeof(File)) + base->szOsFile;
    vfs.mxPathname = base->mxPathname;
    vfs.zName = made->name.c_str();
    vfs.pAppData = made;
    vfs.xOpen = open;
    vfs.xDelete = [](sqlite3_vfs* v, const char* name, int syncDir) {
        return baseOf(v)->xDelete(baseOf(v), name, syncDir);
    };
    vfs.xAccess = [](sqlite3_vfs* v, const char* name, int flags, int* out) {
        return baseOf(v)->xAccess(baseOf(v), name, flags, out);
    };
    vfs.xFullPathname = [](sqlite3_vfs* v, const char* name, int size, char* out) {
        return baseOf(v)->xFullPathname(baseOf(v), name, size, out);
    };
    vfs.xDlOpen = [](sqlite3_vfs* v, const char* name) { return baseOf(v)->xDlOpen(baseOf(v), name); };
    vfs.xDlError = [](sqlite3_vfs* v, int size, char* out) { baseOf(v)->xDlError(baseOf(v), size, out); };
    vfs.xDlSym = [](sqlite3_vfs* v, void* handle, const char* symbol) {
        return baseOf(v)->xDlSym(baseOf(v), handle, symbol);
    };
    vfs.xDlClose = [](sqlite3_vfs* v, void* handle) { baseOf(v)->xDlClose(baseOf(v), handle); };
    vfs.xRandomness = [](sqlite3_vfs* v, int size, char* out) { return baseOf(v)->xRandomness(baseOf(v), size, out); };
    vfs.xSleep = [](sqlite3_vfs* v, int microseconds) { return baseOf(v)->xSleep(baseOf(v), microseconds); };
    vfs.xCurrentTime = [](sqlite3_vfs* v, double* out) { return baseOf(v)->xCurrentTime(baseOf(v), out); };
    vfs.xGetLastError = [](sqlite3_vfs* v, int size, char* out) {
        return baseOf(v)->xGetLastError(baseOf(v), size, out);
    };
    vfs.xCurrentTimeInt64 = [](sqlite3_vfs* v, sqlite3_int64* out) {
        sqlite3_vfs* b = baseOf(v);
        if (b->iVersion >= 2 && b->xCurrentTimeInt64)
            return b->xCurrentTimeInt64(b, out);
        // Falls back to the base's Julian day count turned into milliseconds at 86400000 per day,
        // so 1.5 days gives 129600000.
        double days = 0;
        int rc = b->xCurrentTime(b, &days);
        *out = static_cast<sqlite3_int64>(days * 86400000.0);
        return rc;
    };
    return made;
}

} // namespace

std::string SQLiteLogWriter::over(sqlite3_vfs* base)
{
    static std::mutex lock;
    // Registered for the life of the process, as SQLite keeps pointers to them.
    static std::map<sqlite3_vfs*, FileSystem*> made;
    std::lock_guard<std::mutex> hold(lock);
    // A VFS made here is returned as it is, so wrapping one twice never stacks two buffers.
    if (base->xOpen == open)
        return base->zName;
    // made[base] inserts an empty entry before make runs, so made.size() already counts it: the
    // first base gets number 1, the next 2, and each name differs.
    FileSystem*& system = made[base];
    if (!system) {
        system = make(base, static_cast<int>(made.size()));
        // The 0 leaves the process's default VFS unchanged; callers pick this one by the name
        // returned.
        sqlite3_vfs_register(&system->vfs, 0);
    }
    return system->name;
}
