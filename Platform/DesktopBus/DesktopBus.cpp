/*
 * Wraps one session-bus connection for desktop notifications and launcher badges.
 * connectSessionBus opens it, and the constructor subscribes at once to the notification service's
 * ActionInvoked and NotificationClosed signals, passing them to handlers that may be set later.
 * notify and notificationCapabilities are synchronous calls capped at kCallTimeoutMs;
 * setLauncherCount emits a broadcast Update signal and flushes it; setLauncherAppearedHandler
 * watches for the launcher's bus name. The destructor removes the watch and subscriptions,
 * flushes, then releases the connection.
 */
#include "Platform/DesktopBus/DesktopBus.h"

#include <gio/gio.h>

namespace {

constexpr const char* kNotificationsPath = "/org/freedesktop/Notifications";
constexpr const char* kNotificationsInterface = "org.freedesktop.Notifications";
constexpr const char* kLauncherPath = "/com/zumi/todo/LauncherEntry";
constexpr const char* kLauncherInterface = "com.canonical.Unity.LauncherEntry";
// A notification service answers at once; one that does not must not hold
// the caller up for the bus's default 25 seconds.
constexpr int kCallTimeoutMs = 3000;

// Frees the GError it is given and returns its message; a null error gives "unknown error".
std::string takeError(GError* error)
{
    std::string text = error ? error->message : "unknown error";
    if (error)
        g_error_free(error);
    return text;
}

} // namespace

std::unique_ptr<DesktopBus> DesktopBus::connectSessionBus(NSError* error)
{
    GError* failure = nullptr;
    // No cancellable, so this blocks until the connection exists or fails.
    GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &failure);
    if (!connection) {
        setError(error, ZUMIErrorDomain, ZUMIBusError, "no session bus: " + takeError(failure));
        return nullptr;
    }
    // A bus that goes away ends the connection, not the process.
    g_dbus_connection_set_exit_on_close(connection, FALSE);
    // Built with new because the constructor is private to this class, out of reach of
    // make_unique.
    return std::unique_ptr<DesktopBus>(new DesktopBus(connection));
}

DesktopBus::DesktopBus(GDBusConnection* connection)
    : _connection(connection)
{
    // The subscriptions carry `this` as their data; a signal that comes before a handler is set is
    // dropped by the null check inside.
    _actionSubscription = g_dbus_connection_signal_subscribe(_connection, kNotificationsName, kNotificationsInterface,
        "ActionInvoked", kNotificationsPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
            gpointer data) {
            auto* self = static_cast<DesktopBus*>(data);
            // The type check keeps g_variant_get from being handed a signal whose arguments do not
            // match, which it would reject at run time.
            if (!self->_onAction || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)")))
                return;
            guint32 id = 0;
            const gchar* action = nullptr;
            // "&s" borrows the action string from the signal, so it is valid only for the handler
            // call.
            g_variant_get(parameters, "(u&s)", &id, &action);
            self->_onAction(id, action);
        },
        this, nullptr);
    _closedSubscription = g_dbus_connection_signal_subscribe(_connection, kNotificationsName, kNotificationsInterface,
        "NotificationClosed", kNotificationsPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
            gpointer data) {
            auto* self = static_cast<DesktopBus*>(data);
            if (!self->_onClosed || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)")))
                return;
            guint32 id = 0, reason = 0;
            // The close reason is read to unpack the tuple but not passed on.
            g_variant_get(parameters, "(uu)", &id, &reason);
            self->_onClosed(id);
        },
        this, nullptr);
}

DesktopBus::~DesktopBus()
{
    // Zero means no watch was ever installed.
    if (_launcherWatch)
        g_bus_unwatch_name(_launcherWatch);
    // Both subscriptions hold `this`, so they are removed before the object goes.
    g_dbus_connection_signal_unsubscribe(_connection, _actionSubscription);
    g_dbus_connection_signal_unsubscribe(_connection, _closedSubscription);
    // Signals already sent (a badge) leave before the connection goes.
    g_dbus_connection_flush_sync(_connection, nullptr, nullptr);
    g_object_unref(_connection);
}

// Any failure, no service or no answer within kCallTimeoutMs, gives an empty set with no error
// reported.
std::set<std::string> DesktopBus::notificationCapabilities()
{
    std::set<std::string> capabilities;
    GVariant* reply = g_dbus_connection_call_sync(_connection, kNotificationsName, kNotificationsPath,
        kNotificationsInterface, "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE,
        kCallTimeoutMs, nullptr, nullptr);
    if (!reply)
        return capabilities;
    GVariantIter* iter = nullptr;
    const gchar* capability = nullptr;
    // The iterator from "(as)" is a new one that must be freed; each "&s" string is borrowed and
    // copied into the set.
    g_variant_get(reply, "(as)", &iter);
    while (g_variant_iter_loop(iter, "&s", &capability))
        capabilities.insert(capability);
    g_variant_iter_free(iter);
    g_variant_unref(reply);
    return capabilities;
}

// Actions are flattened into key, label, key, label as the Notify call wants them; every hint is
// sent as a string value.
std::optional<std::uint32_t> DesktopBus::notify(const Notification& notification, NSError* error)
{
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    for (const auto& [key, label] : notification.actions) {
        g_variant_builder_add(&actions, "s", key.c_str());
        g_variant_builder_add(&actions, "s", label.c_str());
    }
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    for (const auto& [key, value] : notification.hints)
        g_variant_builder_add(&hints, "{sv}", key.c_str(), g_variant_new_string(value.c_str()));
    GError* failure = nullptr;
    // The arguments are application name, 0 as the id to replace (a new notification), icon,
    // summary, body, actions, hints and -1 to leave expiry to the server.
    GVariant* reply = g_dbus_connection_call_sync(_connection, kNotificationsName, kNotificationsPath,
        kNotificationsInterface, "Notify",
        g_variant_new("(susssasa{sv}i)", notification.appName.c_str(), guint32(0), notification.appIcon.c_str(),
            notification.summary.c_str(), notification.body.c_str(), &actions, &hints, gint32(-1)),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &failure);
    if (!reply) {
        setError(error, ZUMIErrorDomain, ZUMIBusError,
            "the desktop's notification service did not take the notification: " + takeError(failure));
        return std::nullopt;
    }
    guint32 id = 0;
    g_variant_get(reply, "(u)", &id);
    g_variant_unref(reply);
    // The service's id lets the action and closed handlers be matched to this notification.
    return id;
}

// Values of count 0 or below hide the badge: 3 shows "3" with count-visible true, 0 sends
// count-visible false.
void DesktopBus::setLauncherCount(const std::string& appURI, long count)
{
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&properties, "{sv}", "count", g_variant_new_int64(count));
    g_variant_builder_add(&properties, "{sv}", "count-visible", g_variant_new_boolean(count > 0));
    // A null destination broadcasts the signal to whichever launcher listens.
    g_dbus_connection_emit_signal(_connection, nullptr, kLauncherPath, kLauncherInterface, "Update",
        g_variant_new("(sa{sv})", appURI.c_str(), &properties), nullptr);
    // Flushed so the badge changes now, without waiting for a main loop to run.
    g_dbus_connection_flush_sync(_connection, nullptr, nullptr);
}

// The handler is replaced on every call, but the watch is installed only once and only for a
// non-empty handler; clearing it later leaves the watch, whose callback then finds nothing to
// call.
void DesktopBus::setLauncherAppearedHandler(std::function<void()> handler)
{
    _onLauncherAppeared = std::move(handler);
    if (_launcherWatch || !_onLauncherAppeared)
        return;
    // The appeared callback also fires straight away when the name already has an owner, which is
    // how the handler is told at once when a launcher is present; no vanished callback is given.
    _launcherWatch = g_bus_watch_name_on_connection(_connection, kLauncherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, gpointer data) {
            auto* self = static_cast<DesktopBus*>(data);
            if (self->_onLauncherAppeared)
                self->_onLauncherAppeared();
        },
        nullptr, this, nullptr);
}
