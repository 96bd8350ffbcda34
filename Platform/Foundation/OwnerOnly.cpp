#include "Platform/Foundation/OwnerOnly.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

void restrictNewFilesToOwner() { ::umask(077); }

namespace {

// Works through descriptors, each entry opened without following a link, so
// that nothing outside the tree is changed even if it changes meanwhile.
void restrictBelow(int folder, int depth)
{
    // Deeper than the application ever nests: a loop or something not its own.
    if (depth > 32)
        return;
    DIR* listing = ::fdopendir(folder);
    if (!listing) {
        ::close(folder);
        return;
    }
    const uid_t me = ::geteuid();
    while (dirent* entry = ::readdir(listing)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        struct stat info {};
        if (::fstatat(::dirfd(listing), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(info.st_mode)
            || info.st_uid != me)
            continue;
        if (S_ISDIR(info.st_mode)) {
            int child = ::openat(::dirfd(listing), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0)
                continue;
            if ((info.st_mode & 077) != 0)
                ::fchmod(child, info.st_mode & 07700);
            restrictBelow(child, depth + 1);
        } else if ((info.st_mode & 077) != 0) {
            // Opened rather than changed by name: a file swapped for a link
            // since it was looked at is not opened.
            int file = ::openat(::dirfd(listing), entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (file >= 0) {
                ::fchmod(file, info.st_mode & 07700);
                ::close(file);
            } else if (!S_ISREG(info.st_mode)) {
                // A socket cannot be opened.
                ::fchmodat(::dirfd(listing), entry->d_name, info.st_mode & 07700, 0);
            }
        }
    }
    ::closedir(listing);
}

} // namespace

void restrictToOwner(const std::string& path, OwnerOnlyScope scope)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || S_ISLNK(info.st_mode) || info.st_uid != ::geteuid())
        return;
    if (!S_ISDIR(info.st_mode)) {
        if ((info.st_mode & 077) != 0)
            ::chmod(path.c_str(), info.st_mode & 07700);
        return;
    }
    int folder = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return;
    if ((info.st_mode & 077) != 0)
        ::fchmod(folder, info.st_mode & 07700);
    if (scope == OwnerOnlyScope::WithContents)
        restrictBelow(folder, 0);
    else
        ::close(folder);
}
