/*
 * Carries out the application's file operations with std::filesystem and POSIX calls, turning each
 * failure into false or nullopt plus an NSError built by fail. Writes go through writeFile, either
 * straight at the target or, for atomic and durable writes, at a hidden temporary that replaceFile
 * then renames over the target. Copy and move first pass canTransfer, so neither replaces an
 * existing item. The manager keeps no state, and defaultManager returns one shared instance.
 */
#include "Platform/Foundation/NSFileManager.h"

#include "Platform/Foundation/NSProcessInfo.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

bool fail(NSError* error, const std::error_code& ec, const std::string& path)
{
    // Only two conditions get codes of their own: a missing item (NSFileNoSuchFileError) and an
    // item that already exists (NSFileWriteFileExistsError). Every other error, read or write,
    // becomes NSFileWriteUnknownError.
    long code = ec == std::errc::no_such_file_or_directory ? NSFileNoSuchFileError
        : ec == std::errc::file_exists                     ? NSFileWriteFileExistsError
                                                           : NSFileWriteUnknownError;
    setError(error, NSCocoaErrorDomain, code, path + ": " + ec.message());
    return false;
}

bool failErrno(NSError* error, const std::string& path)
{
    return fail(error, std::error_code(errno, std::generic_category()), path);
}

bool writeAll(int fd, const NSData& data)
{
    size_t done = 0;
    // write may take fewer bytes than asked, so the loop resumes at the offset reached and retries
    // on EINTR. Empty data skips the loop and succeeds.
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

enum class Sync { No, Yes };

bool writeFile(const std::string& path, const NSData& data, int flags, NSError* error, Sync sync = Sync::No)
{
    // Callers pick the creation flags: O_TRUNC to overwrite in place, or O_EXCL for a temporary so
    // an existing file of that name is never reused. The 0644 mode applies only on creation, less
    // the umask.
    int fd = ::open(path.c_str(), flags | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0)
        return failErrno(error, path);
    bool ok = writeAll(fd, data) && (sync == Sync::No || ::fsync(fd) == 0);
    // close may change errno, so the write or fsync error is kept. A close failure is reported
    // only when everything before it succeeded.
    int savedErrno = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        savedErrno = errno;
    }
    if (!ok) {
        errno = savedErrno;
        return failErrno(error, path);
    }
    return true;
}

// Copy and move need an existing source and refuse to replace anything.
bool canTransfer(const std::string& source, const std::string& destination, NSError* error)
{
    std::error_code ec;
    // symlink_status does not follow links, so a dangling symlink counts as an existing source or
    // destination.
    if (!fs::exists(fs::symlink_status(source, ec)))
        return fail(error, std::make_error_code(std::errc::no_such_file_or_directory), source);
    if (fs::exists(fs::symlink_status(destination, ec)))
        return fail(error, std::make_error_code(std::errc::file_exists), destination);
    return true;
}

} // namespace

NSFileManager& NSFileManager::defaultManager()
{
    static NSFileManager manager;
    return manager;
}

bool NSFileManager::fileExistsAtPath(const std::string& path, bool* isDirectory) const
{
    std::error_code ec;
    auto status = fs::status(path, ec);
    bool exists = !ec && fs::exists(status);
    if (isDirectory)
        *isDirectory = exists && fs::is_directory(status);
    return exists;
}

bool NSFileManager::removeItemAtPath(const std::string& path, NSError* error)
{
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(path, ec)))
        return fail(error, std::make_error_code(std::errc::no_such_file_or_directory), path);
    fs::remove_all(path, ec);
    return ec ? fail(error, ec, path) : true;
}

bool NSFileManager::createDirectoryAtPath(const std::string& path, bool withIntermediateDirectories, NSError* error)
{
    std::error_code ec;
    if (withIntermediateDirectories) {
        fs::create_directories(path, ec);
        // create_directories creates nothing and reports no error when the path exists. This check
        // makes an existing directory a success and an existing file a file-exists error.
        if (!ec && !fs::is_directory(path, ec))
            ec = std::make_error_code(std::errc::file_exists);
    } else if (!fs::create_directory(path, ec) && !ec) {
        // Without intermediates, even an existing directory is an error, unlike the branch above.
        ec = std::make_error_code(std::errc::file_exists);
    }
    return ec ? fail(error, ec, path) : true;
}

std::optional<NSData> NSFileManager::contentsAtPath(const std::string& path) const
{
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    NSData data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Reading to the end sets eof and fail, so only bad marks a real read error. An empty file
    // gives empty data.
    if (in.bad())
        return std::nullopt;
    return data;
}

bool NSFileManager::createFileAtPath(const std::string& path, const NSData& contents)
{
    return writeData(contents, path, true);
}

namespace {

bool replaceFile(const NSData& data, const std::string& path, NSError* error, Sync sync)
{
    fs::path target(path);
    // The temporary sits in the target's folder so the rename stays on one file system, where it
    // swaps the file in one step. For "docs/a.plist" the name is "docs/.a.plist.<unique
    // string>.tmp".
    std::string temporary = (target.parent_path() / ("." + target.filename().string() + "."
                                 + NSProcessInfo::processInfo().globallyUniqueString() + ".tmp"))
                                .string();
    if (!writeFile(temporary, data, O_CREAT | O_EXCL, error, sync)) {
        ::unlink(temporary.c_str());
        return false;
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        bool result = failErrno(error, path);
        ::unlink(temporary.c_str());
        return result;
    }
    if (sync == Sync::Yes) {
        // The rename itself lasts once the folder is on the disk.
        std::string folder = target.parent_path().empty() ? std::string(".") : target.parent_path().string();
        int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
    }
    return true;
}

} // namespace

bool NSFileManager::writeData(const NSData& data, const std::string& path, bool atomically, NSError* error)
{
    if (!atomically)
        return writeFile(path, data, O_CREAT | O_TRUNC, error);
    return replaceFile(data, path, error, Sync::No);
}

bool NSFileManager::writeDataDurably(const NSData& data, const std::string& path, NSError* error)
{
    return replaceFile(data, path, error, Sync::Yes);
}

bool NSFileManager::copyItemAtPath(const std::string& source, const std::string& destination, NSError* error)
{
    if (!canTransfer(source, destination, error))
        return false;
    std::error_code ec;
    fs::copy(source, destination, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    return ec ? fail(error, ec, destination) : true;
}

bool NSFileManager::moveItemAtPath(const std::string& source, const std::string& destination, NSError* error)
{
    if (!canTransfer(source, destination, error))
        return false;
    std::error_code ec;
    fs::rename(source, destination, ec);
    // rename cannot cross file systems, so that case becomes a recursive copy followed by removing
    // the source. An error from either step is reported against the destination.
    if (ec == std::errc::cross_device_link) {
        ec.clear();
        fs::copy(source, destination, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
        if (!ec)
            fs::remove_all(source, ec);
    }
    return ec ? fail(error, ec, destination) : true;
}
