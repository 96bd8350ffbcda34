/*
 * Keeps the on-disk side of the notification schedule: reading and writing the schedule file as
 * versioned JSON, telling whether it changed, taking flock locks on files beside it, and handing
 * opened notifications over through one-shot private files. Each function that creates a file
 * first makes the owner-only folder with makeFolder. read() accepts only the shape write()
 * produces and reports anything else as damage, so the caller can set the file aside. The lock and
 * hand-over code works on raw descriptors so that it can check a file's type, owner and mode
 * before using it.
 */
#include "Platform/NotificationSchedule/LocalNotificationSchedule.h"

#include "Platform/Foundation/NSPathUtilities.h"
#include "Platform/Foundation/NSProcessInfo.h"
#include "Platform/Foundation/PrivateFile.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kFileName = "schedule.json";
// A hand-over file is named with these around a unique string; isOpenedName checks for the same
// pair.
constexpr std::string_view kOpenedPrefix = "opened-", kOpenedSuffix = ".json";
constexpr int kFormatVersion = 1;
// The platform keeps 64 notifications of a few short texts each.
constexpr size_t kFileLimit = 4 * 1024 * 1024;

// The folder holds the texts of the user's reminders: owner-only.
bool makeFolder(const std::string& folder)
{
    // An existing folder is not an error for create_directories, so the mode is reset to 0700 on
    // every call. Only the last folder of the path gets it, and a failing chmod still counts as
    // success.
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec)
        return false;
    ::chmod(folder.c_str(), 0700);
    return true;
}

} // namespace

std::string LocalNotificationScheduleFile::folderForHome(const std::string& home)
{
    // For example "/home/u" gives "/home/u/Library/Notifications".
    return stringByAppendingPathComponent(stringByAppendingPathComponent(home, "Library"), "Notifications");
}

LocalNotificationScheduleFile::LocalNotificationScheduleFile(std::string folder)
    : _folder(std::move(folder))
{
}

std::string LocalNotificationScheduleFile::path() const { return stringByAppendingPathComponent(_folder, kFileName); }

LocalNotificationScheduleFile::ReadResult LocalNotificationScheduleFile::read() const
{
    ReadResult result;
    std::error_code ec;
    // A failed existence check, such as no permission on the folder, is treated like a missing
    // file: an empty schedule and no damage.
    if (!std::filesystem::exists(path(), ec))
        return result;
    NSError error;
    auto bytes = readPrivateFile(path(), kFileLimit, &error);
    if (!bytes) {
        result.damage = error.localizedDescription();
        return result;
    }
    // Parsing with exceptions off: malformed text gives a discarded value instead of throwing.
    auto json = nlohmann::json::parse(*bytes, nullptr, false);
    // Every failure below clears what was gathered, including the badge and entries already
    // parsed, so a damaged file never yields a partial schedule.
    auto damaged = [&](std::string why) {
        result.schedule = {};
        result.damage = path() + ": " + why;
        return result;
    };
    if (json.is_discarded() || !json.is_object())
        return damaged("not a schedule");
    auto version = json.find("version");
    // Only the integer 1 passes; a float such as 1.0 or a string is refused like any other number.
    if (version == json.end() || !version->is_number_integer() || version->get<int>() != kFormatVersion)
        return damaged("not a schedule of this version");
    // The badge is optional and stays 0 when absent.
    if (auto badge = json.find("badge"); badge != json.end()) {
        if (!badge->is_number_integer())
            return damaged("the badge is not a number");
        result.schedule.badge = badge->get<long>();
    }
    auto list = json.find("scheduled");
    if (list == json.end() || !list->is_array())
        return damaged("no list of notifications");
    for (const auto& entry : *list) {
        NSError why;
        if (!entry.is_object())
            return damaged("a notification is not an object");
        auto next = entry.find("next");
        auto notification = entry.find("notification");
        // "next" may be an integer or a float, taken as seconds since the reference date; the
        // notification's own shape is left to fromJSON.
        if (next == entry.end() || !next->is_number() || notification == entry.end())
            return damaged("a notification without its next date");
        auto fields = LocalNotificationFields::fromJSON(*notification, &why);
        if (!fields)
            return damaged(why.description);
        // Entries keep the file's order; nothing here sorts them.
        result.schedule.notifications.push_back({ std::move(*fields), NSDate(next->get<double>()) });
    }
    return result;
}

bool LocalNotificationScheduleFile::write(const LocalNotificationSchedule& schedule, NSError* error) const
{
    if (!makeFolder(_folder)) {
        setError(error, NSCocoaErrorDomain, NSFileWriteUnknownError, "cannot create " + _folder);
        return false;
    }
    nlohmann::json list = nlohmann::json::array();
    for (const auto& entry : schedule.notifications)
        list.push_back({ { "next", entry.next.timeIntervalSinceReferenceDate() }, { "notification", entry.fields.toJSON() } });
    // The badge is always written. dump(1) indents by one space.
    nlohmann::json json = { { "version", kFormatVersion }, { "badge", schedule.badge }, { "scheduled", std::move(list) } };
    return writePrivateFile(path(), json.dump(1), error);
}

void LocalNotificationScheduleFile::setDamagedFileAside() const
{
    std::error_code ec;
    // Replaces any earlier .damaged file. Errors are ignored, so a missing file is a no-op.
    std::filesystem::rename(path(), path() + ".damaged", ec);
}

std::string LocalNotificationScheduleFile::stamp() const
{
    struct stat st {};
    if (::stat(path().c_str(), &st) != 0)
        return "";
    // The inode changes when write() renames a new file over the old one; size and nanosecond
    // mtime catch changes made in place. stat failing gives "", so two looks at a missing file
    // compare equal.
    return std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "."
        + std::to_string(st.st_mtim.tv_nsec);
}

std::unique_ptr<LocalNotificationLock> LocalNotificationLock::tryAcquire(
    const std::string& folder, const char* name, bool* unusable)
{
    int fd = -1;
    if (makeFolder(folder))
        fd = ::open(stringByAppendingPathComponent(folder, name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // `unusable` tells "cannot open" apart from "held elsewhere"; both return nullptr.
    if (unusable)
        *unusable = fd < 0;
    if (fd < 0)
        return nullptr;
    int result;
    // Non-blocking, so a held lock fails at once; only an interruption by a signal is retried.
    // Each call opens its own descriptor, so a second tryAcquire in this process also fails while
    // the first lock object lives.
    while ((result = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (result != 0) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<LocalNotificationLock>(new LocalNotificationLock(fd));
}

bool LocalNotificationLock::isHeld(const std::string& folder, const char* name)
{
    // When the lock is free it is held only for an instant, because the temporary dies at the end
    // of the expression. A lock file that cannot be opened also reports true.
    return tryAcquire(folder, name) == nullptr;
}

LocalNotificationLock::~LocalNotificationLock() { ::close(_fd); }

namespace OpenedLocalNotification {

std::optional<std::string> write(const std::string& folder, const std::string& payload, NSError* error)
{
    // The size is checked before anything touches the disk.
    if (payload.size() > kMaxBytes) {
        setError(error, ZUMIErrorDomain, ZUMINotificationHandOverError, "the notification is too large to hand over");
        return std::nullopt;
    }
    if (!makeFolder(folder)) {
        setError(error, NSCocoaErrorDomain, NSFileWriteUnknownError, "cannot create " + folder);
        return std::nullopt;
    }
    std::string name = std::string(kOpenedPrefix) + NSProcessInfo::processInfo().globallyUniqueString()
        + std::string(kOpenedSuffix);
    if (!writePrivateFile(stringByAppendingPathComponent(folder, name), payload, error))
        return std::nullopt;
    return name;
}

namespace {

bool isOpenedName(const std::string& name)
{
    // Only letters, digits, '-' and '.' pass, so a name can hold no '/'. With ".." also refused,
    // it cannot reach outside the folder. The prefix and suffix must leave at least one character
    // between them.
    return name.size() > kOpenedPrefix.size() + kOpenedSuffix.size() && name.size() < 128
        && name.starts_with(kOpenedPrefix) && name.ends_with(kOpenedSuffix)
        && name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-.") == std::string::npos
        && name.find("..") == std::string::npos;
}

} // namespace

std::optional<std::string> take(const std::string& folder, const std::string& name, NSError* error)
{
    if (!isOpenedName(name)) {
        setError(error, ZUMIErrorDomain, ZUMINotificationHandOverError, "not a notification handed over by zumi-agent");
        return std::nullopt;
    }
    std::string path = stringByAppendingPathComponent(folder, name);
    // O_NOFOLLOW refuses a symbolic link as the last component. O_NONBLOCK keeps the open from
    // hanging on a FIFO, which S_ISREG then refuses.
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        setError(error, NSPOSIXErrorDomain, errno,
            "cannot read the notification handed over: " + std::string(std::strerror(errno)));
        return std::nullopt;
    }
    struct stat info {};
    std::string payload;
    // The checks are made on the opened descriptor, so they apply to the very file that is read: a
    // regular file of this user, with no group or other bits, within kMaxBytes.
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid()
        && (info.st_mode & 077) == 0 && info.st_size >= 0 && size_t(info.st_size) <= kMaxBytes;
    if (ok) {
        payload.resize(size_t(info.st_size));
        size_t got = 0;
        // This loops over short reads and interrupted reads. An early end of file (n == 0) or an
        // error leaves `got` short, and the take fails.
        while (got < payload.size()) {
            ssize_t n = ::read(fd, payload.data() + got, payload.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += size_t(n);
        }
        ok = got == payload.size();
    }
    ::close(fd);
    if (!ok) {
        setError(error, ZUMIErrorDomain, ZUMINotificationHandOverError,
            "the notification handed over is not a private file of this user");
        return std::nullopt;
    }
    ::unlink(path.c_str());
    return payload;
}

void discard(const std::string& folder, const std::string& name)
{
    // The same name check applies here, so discard removes only hand-over files.
    if (isOpenedName(name))
        ::unlink(stringByAppendingPathComponent(folder, name).c_str());
}

} // namespace OpenedLocalNotification
