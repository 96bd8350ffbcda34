#pragma once

#include <sqlite3.h>

#include <atomic>

// An SQLite file system over the default one that answers every write with
// "disk full" while full() is set, and a growth of the write-ahead log's
// shared-memory file with the I/O error SQLite's own reports for a full disk
// there. Made the default by use(), so a store opened afterwards runs over
// it; reads and the shared memory already mapped pass straight through. It stays registered for the rest of the
// process, so a store opened over it may outlive the test that opened it.
class DiskFullVFS {
public:
    static std::atomic<bool>& full()
    {
        static std::atomic<bool> flag { false };
        return flag;
    }
    // Writes that reached it, failed or not.
    static std::atomic<long>& writes()
    {
        static std::atomic<long> count { 0 };
        return count;
    }
    // Makes it the default file system, with the disk not full.
    static void use()
    {
        full() = false;
        sqlite3_vfs_register(&instance()._vfs, 1);
    }
    // Gives the default back to the file system it wraps; stores opened
    // over it keep working, never full again.
    static void stopUsing()
    {
        full() = false;
        sqlite3_vfs_register(instance()._real, 1);
    }

private:
    DiskFullVFS()
    {
        _real = sqlite3_vfs_find(nullptr);
        _vfs = *_real;
        _vfs.zName = "zumi-disk-full";
        _vfs.szOsFile = static_cast<int>(sizeof(File)) + _real->szOsFile;
        _vfs.pAppData = this;
        _vfs.xOpen = &DiskFullVFS::open;
    }
    static DiskFullVFS& instance()
    {
        static DiskFullVFS vfs;
        return vfs;
    }

    struct File {
        sqlite3_file base;
        sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
    };
    static File& of(sqlite3_file* file) { return *reinterpret_cast<File*>(file); }
    static sqlite3_file* real(sqlite3_file* file) { return of(file).real(); }

    static int open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags)
    {
        auto* self = static_cast<DiskFullVFS*>(vfs->pAppData);
        File& wrapped = of(file);
        int rc = self->_real->xOpen(self->_real, name, wrapped.real(), flags, outFlags);
        // SQLite calls xClose only on a file whose methods are set.
        wrapped.base.pMethods = wrapped.real()->pMethods ? &methods() : nullptr;
        return rc;
    }

    static const sqlite3_io_methods& methods()
    {
        static const sqlite3_io_methods table = [] {
            sqlite3_io_methods m {};
            m.iVersion = 3;
            m.xClose = [](sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); };
            m.xRead = [](sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset) {
                return real(f)->pMethods->xRead(real(f), buffer, amount, offset);
            };
            m.xWrite = [](sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset) {
                ++writes();
                if (full())
                    return SQLITE_FULL;
                return real(f)->pMethods->xWrite(real(f), buffer, amount, offset);
            };
            m.xTruncate = [](sqlite3_file* f, sqlite3_int64 size) { return real(f)->pMethods->xTruncate(real(f), size); };
            m.xSync = [](sqlite3_file* f, int flags) { return real(f)->pMethods->xSync(real(f), flags); };
            m.xFileSize = [](sqlite3_file* f, sqlite3_int64* size) { return real(f)->pMethods->xFileSize(real(f), size); };
            m.xLock = [](sqlite3_file* f, int level) { return real(f)->pMethods->xLock(real(f), level); };
            m.xUnlock = [](sqlite3_file* f, int level) { return real(f)->pMethods->xUnlock(real(f), level); };
            m.xCheckReservedLock
                = [](sqlite3_file* f, int* out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); };
            m.xFileControl = [](sqlite3_file* f, int op, void* arg) {
                return real(f)->pMethods->xFileControl(real(f), op, arg);
            };
            m.xSectorSize = [](sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); };
            m.xDeviceCharacteristics
                = [](sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); };
            m.xShmMap = [](sqlite3_file* f, int region, int size, int extend, void volatile** out) {
                if (full() && extend)
                    return SQLITE_IOERR_SHMSIZE;
                return real(f)->pMethods->xShmMap(real(f), region, size, extend, out);
            };
            m.xShmLock = [](sqlite3_file* f, int offset, int n, int flags) {
                return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
            };
            m.xShmBarrier = [](sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); };
            m.xShmUnmap = [](sqlite3_file* f, int deleteFlag) { return real(f)->pMethods->xShmUnmap(real(f), deleteFlag); };
            m.xFetch = [](sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
                return real(f)->pMethods->xFetch(real(f), offset, amount, out);
            };
            m.xUnfetch = [](sqlite3_file* f, sqlite3_int64 offset, void* pointer) {
                return real(f)->pMethods->xUnfetch(real(f), offset, pointer);
            };
            return m;
        }();
        return table;
    }

    sqlite3_vfs* _real = nullptr;
    sqlite3_vfs _vfs {};
};
