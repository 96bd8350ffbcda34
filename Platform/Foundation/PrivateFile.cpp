/*
 * Keeps small secret files under the home's Library folder. Each file is written to a temporary
 * file with mode 0600 and renamed over the target, and each is read with a size limit. Both
 * writing and reading take group and other rights off a folder or file that has them.
 */
#include "Platform/Foundation/PrivateFile.h"

#include "Platform/Foundation/NSPathUtilities.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Takes group and others' rights off a secret file or its folder, which an
// older version, a copy or a restore may have left more open.
void tighten(const std::string& path, mode_t allowed)
{
    struct stat info {};
    // Nothing changes unless group or other bits are set; the mask keeps only the owner's bits, so
    // 0755 & 0700 gives 0700.
    if (::stat(path.c_str(), &info) == 0 && (info.st_mode & 077) != 0)
        ::chmod(path.c_str(), info.st_mode & allowed);
}

} // namespace

std::string privateFilePath(const std::string& folder, const std::string& name)
{
    return stringByAppendingPathComponent(
        stringByAppendingPathComponent(stringByAppendingPathComponent(NSHomeDirectory(), "Library"), folder), name);
}

bool writePrivateFile(const std::string& path, std::string_view bytes, NSError* error)
{
    std::error_code ec;
    std::filesystem::path target(path);
    std::filesystem::create_directories(target.parent_path(), ec);
    if (ec) {
        setError(error, NSPOSIXErrorDomain, ec.value(), "Cannot create " + target.parent_path().string() + ": " + ec.message());
        return false;
    }
    tighten(target.parent_path().string(), 0700);
    // The temporary file sits in the same folder, so the rename stays on one file system; mkstemp
    // replaces the X's.
    std::string temporary = path + ".XXXXXX";
    // mkstemp creates the file with mode 0600.
    int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        setError(error, NSPOSIXErrorDomain, errno, "Cannot write " + path + ": " + std::strerror(errno));
        return false;
    }
    size_t written = 0;
    while (written < bytes.size()) {
        // Short writes are continued and EINTR is retried; zero or any other error ends the loop
        // with written short.
        ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += size_t(n);
    }
    // errno is saved before close, which may change it.
    int saved = errno;
    // fsync runs before the rename, so the name never points at bytes that are not yet on disk.
    bool ok = written == bytes.size() && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok || ::rename(temporary.c_str(), path.c_str()) != 0) {
        // When writing succeeded, the failure was the rename, so its errno is reported.
        saved = ok ? errno : saved;
        ::unlink(temporary.c_str());
        setError(error, NSPOSIXErrorDomain, saved, "Cannot write " + path + ": " + std::strerror(saved));
        return false;
    }
    return true;
}

std::optional<std::string> readPrivateFile(const std::string& path, size_t maxBytes, NSError* error)
{
    std::error_code ec;
    auto size = std::filesystem::file_size(path, ec);
    if (ec) {
        // Any failure to get a size is reported as a missing file.
        setError(error, NSCocoaErrorDomain, NSFileNoSuchFileError, "No file at " + path);
        return std::nullopt;
    }
    if (size > maxBytes) {
        setError(error, NSCocoaErrorDomain, NSFileReadCorruptFileError, path + " is larger than expected");
        return std::nullopt;
    }
    tighten(std::filesystem::path(path).parent_path().string(), 0700);
    tighten(path, 0600);
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (!in && !in.eof()) {
        setError(error, NSCocoaErrorDomain, NSFileReadCorruptFileError, "Cannot read " + path);
        return std::nullopt;
    }
    std::string result = bytes.str();
    // Checked again after reading because the file may have grown since its size was taken.
    if (result.size() > maxBytes) {
        setError(error, NSCocoaErrorDomain, NSFileReadCorruptFileError, path + " is larger than expected");
        return std::nullopt;
    }
    return result;
}

bool removePrivateFile(const std::string& path)
{
    std::error_code ec;
    // The result is false both for a missing file and for a failure; ec stops exceptions.
    return std::filesystem::remove(path, ec);
}
