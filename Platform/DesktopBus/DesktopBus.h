#pragma once

#include "Platform/Foundation/NSError.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

typedef struct _GDBusConnection GDBusConnection;

// The user session's message bus, for what the desktop offers there: its
// notification service (org.freedesktop.Notifications) and the launcher's
// per-application badge (com.canonical.Unity.LauncherEntry). Signals of the
// notification service are handed to the callbacks on the GLib main context
// that was the thread's default when the bus was connected.
class DesktopBus {
public:
    // nullptr, with the reason in `error`, when there is no session bus.
    static std::unique_ptr<DesktopBus> connectSessionBus(NSError* error = nullptr);
    ~DesktopBus();
    DesktopBus(const DesktopBus&) = delete;
    DesktopBus& operator=(const DesktopBus&) = delete;

    struct Notification {
        std::string appName;
        std::string appIcon;
        std::string summary;
        std::string body;
        // Pairs of action key and label; "default" is a click on the
        // notification itself.
        std::vector<std::pair<std::string, std::string>> actions;
        std::map<std::string, std::string> hints;
    };
    // The service's capabilities ("actions", "body-markup", "sound", ...);
    // empty when there is no service.
    std::set<std::string> notificationCapabilities();
    // The service's identifier for the notification shown, or nullopt with
    // the reason in `error` (no service on the bus, no answer in time).
    std::optional<std::uint32_t> notify(const Notification& notification, NSError* error = nullptr);

    void setActionHandler(std::function<void(std::uint32_t id, const std::string& action)> handler)
    {
        _onAction = std::move(handler);
    }
    void setClosedHandler(std::function<void(std::uint32_t id)> handler) { _onClosed = std::move(handler); }

    // The launcher's badge of the application whose desktop entry the URI
    // names ("application://zumi.desktop"): hidden at 0. Launchers that do not
    // take part ignore it.
    void setLauncherCount(const std::string& appURI, long count);
    // Told whenever a launcher that shows badges comes onto the bus (it owns
    // com.canonical.Unity), and at once when one is there: a launcher that
    // restarted has forgotten every count and takes them only as they are
    // sent again.
    void setLauncherAppearedHandler(std::function<void()> handler);

private:
    static constexpr const char* kNotificationsName = "org.freedesktop.Notifications";
    static constexpr const char* kLauncherName = "com.canonical.Unity";

    explicit DesktopBus(GDBusConnection* connection);

    GDBusConnection* _connection;
    unsigned _actionSubscription = 0;
    unsigned _closedSubscription = 0;
    std::function<void(std::uint32_t, const std::string&)> _onAction;
    std::function<void(std::uint32_t)> _onClosed;
    std::function<void()> _onLauncherAppeared;
    unsigned _launcherWatch = 0;
};
