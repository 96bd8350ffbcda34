#pragma once

#include "Platform/Foundation/NSError.h"
#include "Platform/NotificationSchedule/LocalNotificationFields.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// The application's scheduled local notifications, as kept on disk so that
// they reach the user while the application's window is not active or not
// open at all: <home>/Library/Notifications/schedule.json.
//
// Two processes share the file: the application, which schedules, and the
// notification agent, which delivers while the application is not active.
//
// Who holds the delivery lock (LocalNotificationLock::kDelivery):
// - the active application, from the moment it takes it after becoming
//   active until it resigns active; it delivers in its window meanwhile;
// - the agent, only while it reads the file, takes out what is due
//   (removing a one-shot notification, moving a repeating one on to its next
//   date) and writes the rest back; it calls the notification service after
//   it has let go, and puts back what the service refused the next time it
//   holds the lock;
// - the inactive application, only while it writes a change.
// Nobody waits for the lock: the application's main thread tries, and tries
// again on a later turn, showing its unwritten changes meanwhile; the agent
// tries on each pass. Whoever holds it reads the file afresh first.
// So each notification is taken out by one of them only and delivered once;
// one the service refused is delivered late, never twice.
struct ScheduledLocalNotification {
    LocalNotificationFields fields;
    // When it is delivered next.
    NSDate next;
};

struct LocalNotificationSchedule {
    // In the order they fire.
    std::vector<ScheduledLocalNotification> notifications;
    // The application's icon badge, for the launcher while the application
    // is not running.
    long badge = 0;
};

class LocalNotificationScheduleFile {
public:
    // The folder of the schedule and its locks in a home folder.
    static std::string folderForHome(const std::string& home);

    explicit LocalNotificationScheduleFile(std::string folder);
    const std::string& folder() const { return _folder; }
    std::string path() const;

    struct ReadResult {
        LocalNotificationSchedule schedule;
        // Set when the file exists but cannot be read as a schedule; the
        // schedule is then empty.
        std::optional<std::string> damage;
    };
    // A missing file is an empty schedule.
    ReadResult read() const;
    // Replaces the file atomically (a synced temporary file renamed over it),
    // owner-only. False with the reason in `error`.
    bool write(const LocalNotificationSchedule& schedule, NSError* error = nullptr) const;
    // Moves a damaged file aside (schedule.json.damaged) so a new one can
    // take its place; the old one stays for whoever wants to look.
    void setDamagedFileAside() const;

    // The file's identity and last change, to tell whether it changed since
    // it was read.
    std::string stamp() const;

private:
    std::string _folder;
};

// A delivered notification the user opened, handed from the agent to the
// application: an owner-only file in the schedule's folder whose name alone
// goes on the application's command line (which every local user can read;
// the notification holds the user's own text).
namespace OpenedLocalNotification {
// The largest payload taken.
inline constexpr size_t kMaxBytes = 64 * 1024;
// Writes `payload` to a new file; its name, or nullopt with the reason.
std::optional<std::string> write(const std::string& folder, const std::string& payload, NSError* error);
// The payload of the file called `name` in `folder`, which is removed. Only
// a name of the form write() gives and a regular file of this user's own,
// closed to others, are taken; nullopt with the reason otherwise.
std::optional<std::string> take(const std::string& folder, const std::string& name, NSError* error);
// Removes the file called `name` (the application could not be started).
void discard(const std::string& folder, const std::string& name);
} // namespace OpenedLocalNotification

// An exclusive advisory lock (flock) on a file in the schedule's folder,
// released when the object goes or its process ends, even by a crash.
class LocalNotificationLock {
public:
    // The delivery lock: see LocalNotificationScheduleFile.
    static constexpr const char* kDelivery = "delivery.lock";
    // Held by the running notification agent: one agent for each home.
    static constexpr const char* kAgent = "agent.lock";

    // nullptr when someone else holds it or it cannot be opened (then
    // `unusable` is set, where given).
    static std::unique_ptr<LocalNotificationLock> tryAcquire(
        const std::string& folder, const char* name, bool* unusable = nullptr);
    // Whether someone holds it now (without keeping it).
    static bool isHeld(const std::string& folder, const char* name);

    ~LocalNotificationLock();
    LocalNotificationLock(const LocalNotificationLock&) = delete;
    LocalNotificationLock& operator=(const LocalNotificationLock&) = delete;

private:
    explicit LocalNotificationLock(int fd) : _fd(fd) { }
    int _fd;
};
