#pragma once

#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A message bus of the test's own (dbus-daemon, as dbus-run-session starts
// one), so nothing reaches the desktop the tests run on. Its address is the
// session bus of this process and of the programs it starts.
// A desktop notification service that records what it is sent: it owns
// org.freedesktop.Notifications on the bus, answers Notify with rising
// identifiers, and records the launcher badges sent over the bus. It can
// send ActionInvoked as a user's click would.
class RecordingNotificationServer {
public:
    struct Received {
        std::string appName;
        std::string appIcon;
        std::string summary;
        std::string body;
        std::vector<std::string> actions;
        std::map<std::string, std::string> hints;
        std::uint32_t id = 0;
    };
    struct Badge {
        std::string appURI;
        std::int64_t count = 0;
        bool visible = false;
        // The sender's unique name on the bus.
        std::string sender;
    };

    explicit RecordingNotificationServer(const std::string& address);
    ~RecordingNotificationServer();

    // False when it could not take the service's name on the bus.
    bool isRunning() const { return _running; }
    std::vector<Received> received() const;
    std::vector<Badge> badges() const;
    // Waits (on the real clock, up to `timeout`) until `count` notifications
    // have come; whether they did.
    bool waitForNotifications(size_t count, std::chrono::milliseconds timeout) const;
    bool waitForBadges(size_t count, std::chrono::milliseconds timeout) const;
    void invokeAction(std::uint32_t id, const std::string& action);
    // A launcher that shows badges starting (it takes com.canonical.Unity on
    // the bus) or quitting; whether the bus agreed.
    bool setLauncherRunning(bool running);

private:
    void serve(std::string address);

    mutable std::mutex _lock;
    mutable std::condition_variable _changed;
    std::vector<Received> _received;
    std::vector<Badge> _badges;
    GMainContext* _context = nullptr;
    GMainLoop* _loop = nullptr;
    GDBusConnection* _connection = nullptr;
    bool _ready = false;
    bool _running = false;
    std::uint32_t _nextID = 1;
    std::thread _thread;
};
