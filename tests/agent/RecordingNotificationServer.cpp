/*
 * Serves a recording desktop notification service on its own thread and its own GLib main context,
 * connected to the bus address it is given. The constructor starts serve() and blocks until serve
 * has tried to connect, register the Notifications object, subscribe to launcher Update signals
 * and claim the service name, and has built its main loop. The destructor quits that loop and
 * joins the thread. Notify calls and badge signals are parsed on the server thread and appended
 * under _lock, and _changed wakes test-thread waiters, which copy the lists out under the same
 * lock.
 */
#include "tests/agent/RecordingNotificationServer.h"

namespace {

// Notify's eight inputs are, in order, app name, replaced id, icon, summary, body, actions, hints
// and timeout, the same order the handler's g_variant_get format reads them in.
const char* const kIntrospection = R"(
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/>
    </method>
  </interface>
</node>)";

} // namespace

RecordingNotificationServer::RecordingNotificationServer(const std::string& address)
{
    // The address is captured by value, so the thread keeps its own copy after the constructor's
    // reference parameter is gone.
    _thread = std::thread([this, address] { serve(address); });
    std::unique_lock lock(_lock);
    // serve sets _ready whether or not it connected, so construction always returns; a failed
    // connection or name claim shows only as isRunning() being false.
    _changed.wait(lock, [this] { return _ready; });
}

RecordingNotificationServer::~RecordingNotificationServer()
{
    {
        std::lock_guard lock(_lock);
        // The lock pairs with the one under which serve created _loop, so the quit cannot race
        // that creation.
        if (_loop)
            g_main_loop_quit(_loop);
    }
    // After its loop returns, serve unsubscribes, unregisters, closes the connection and drains
    // the context; joining waits for all of that before the members are destroyed.
    _thread.join();
}

void RecordingNotificationServer::serve(std::string address)
{
    _context = g_main_context_new();
    // The context is made thread-default before connecting, so the connection's method and signal
    // callbacks are dispatched by this thread's loop and not by the test thread.
    g_main_context_push_thread_default(_context);
    GError* error = nullptr;
    // The client-authentication and message-bus flags register the connection with the bus, giving
    // it a unique name so it can own names and receive signals.
    _connection = g_dbus_connection_new_for_address_sync(address.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
            | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    GDBusNodeInfo* node = nullptr;
    guint registration = 0, subscription = 0;
    if (_connection) {
        node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
        // The vtable is static so it outlives the registration; per-object state reaches the
        // handler through the user-data pointer, this.
        static const GDBusInterfaceVTable vtable = {
            [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
                GDBusMethodInvocation* invocation, gpointer data) {
                auto* self = static_cast<RecordingNotificationServer*>(data);
                std::string name = method;
                // The three methods with fixed replies return early; anything else reaching here
                // is Notify, the only other method the introspection declares.
                if (name == "GetCapabilities") {
                    const gchar* capabilities[] = { "actions", "body", "body-markup", "sound", nullptr };
                    g_dbus_method_invocation_return_value(
                        invocation, g_variant_new("(^as)", const_cast<gchar**>(capabilities)));
                    return;
                }
                if (name == "GetServerInformation") {
                    g_dbus_method_invocation_return_value(
                        invocation, g_variant_new("(ssss)", "recorder", "zumi tests", "1", "1.2"));
                    return;
                }
                if (name == "CloseNotification") {
                    g_dbus_method_invocation_return_value(invocation, nullptr);
                    return;
                }
                Received r;
                const gchar *appName, *icon, *summary, *body;
                guint32 replaces;
                gint32 timeout;
                GVariantIter *actions, *hints;
                // The &s strings are borrowed from parameters and copied into r at once; the two
                // iterators are owned and freed below.
                g_variant_get(parameters, "(&su&s&s&sasa{sv}i)", &appName, &replaces, &icon, &summary, &body,
                    &actions, &hints, &timeout);
                r.appName = appName;
                r.appIcon = icon;
                r.summary = summary;
                r.body = body;
                const gchar* action;
                while (g_variant_iter_loop(actions, "&s", &action))
                    r.actions.push_back(action);
                const gchar* key;
                GVariant* value;
                // Only string hints keep their value; a hint of any other type is recorded with a
                // marker text, so a test can still see its key was sent.
                while (g_variant_iter_loop(hints, "{&sv}", &key, &value))
                    r.hints[key] = g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)
                        ? g_variant_get_string(value, nullptr)
                        : "(not a string)";
                g_variant_iter_free(actions);
                g_variant_iter_free(hints);
                {
                    std::lock_guard lock(self->_lock);
                    // Identifiers start at 1 and rise by one per Notify; they are taken under the
                    // same lock as the append, so they follow the order of _received.
                    r.id = self->_nextID++;
                    self->_received.push_back(r);
                }
                // Notified after the lock is released; each waiter re-checks its own count
                // predicate.
                self->_changed.notify_all();
                g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", r.id));
            },
            nullptr, nullptr, {}
        };
        registration = g_dbus_connection_register_object(_connection, "/org/freedesktop/Notifications",
            node->interfaces[0], &vtable, this, nullptr, nullptr);
        // Matches Update from any sender on any path, so badges from every sender on the bus are
        // recorded, each with its unique sender name.
        subscription = g_dbus_connection_signal_subscribe(_connection, nullptr, "com.canonical.Unity.LauncherEntry",
            "Update", nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
            [](GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                gpointer data) {
                auto* self = static_cast<RecordingNotificationServer*>(data);
                Badge badge;
                badge.sender = sender ? sender : "";
                const gchar* uri;
                GVariantIter* properties;
                g_variant_get(parameters, "(&sa{sv})", &uri, &properties);
                badge.appURI = uri;
                const gchar* key;
                GVariant* value;
                // Only count as int64 and count-visible as boolean are read; any other key, or
                // these with another type, leaves the Badge defaults of 0 and false.
                while (g_variant_iter_loop(properties, "{&sv}", &key, &value)) {
                    if (std::string(key) == "count" && g_variant_is_of_type(value, G_VARIANT_TYPE_INT64))
                        badge.count = g_variant_get_int64(value);
                    if (std::string(key) == "count-visible" && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN))
                        badge.visible = g_variant_get_boolean(value);
                }
                g_variant_iter_free(properties);
                {
                    std::lock_guard lock(self->_lock);
                    self->_badges.push_back(badge);
                }
                self->_changed.notify_all();
            },
            this, nullptr);
        // Flag 4 asks the bus not to queue this connection behind another owner; a reply of 1
        // means it became primary owner, and any other reply or a failed call leaves _running
        // false.
        GVariant* reply = g_dbus_connection_call_sync(_connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
            "org.freedesktop.DBus", "RequestName", g_variant_new("(su)", "org.freedesktop.Notifications", 4u),
            G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        if (reply) {
            guint32 result = 0;
            g_variant_get(reply, "(u)", &result);
            g_variant_unref(reply);
            _running = result == 1;
        }
    } else {
        g_error_free(error);
    }
    {
        std::lock_guard lock(_lock);
        _loop = g_main_loop_new(_context, FALSE);
        // Set only after registration, subscription and the name request, so the constructor
        // returns once the service can already be reached.
        _ready = true;
    }
    _changed.notify_all();
    // Runs until the destructor quits it; every handler above runs here, on this thread.
    g_main_loop_run(_loop);
    // Teardown runs only after the loop has stopped, so no handler can still be touching the
    // connection.
    if (_connection) {
        g_dbus_connection_signal_unsubscribe(_connection, subscription);
        g_dbus_connection_unregister_object(_connection, registration);
        g_dbus_connection_close_sync(_connection, nullptr, nullptr);
        g_object_unref(_connection);
    }
    if (node)
        g_dbus_node_info_unref(node);
    // Whatever the closing left to run, before the context goes.
    while (g_main_context_iteration(_context, FALSE)) {
    }
    g_main_loop_unref(_loop);
    g_main_context_pop_thread_default(_context);
    g_main_context_unref(_context);
}

// Runs a blocking call from the caller's thread over the server's connection. It uses the same
// do-not-queue flag as the Notifications name, and a reply of 1 counts as success for both
// requests: primary owner when taking the name, released when giving it back.
bool RecordingNotificationServer::setLauncherRunning(bool running)
{
    GVariant* reply = g_dbus_connection_call_sync(_connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
        "org.freedesktop.DBus", running ? "RequestName" : "ReleaseName",
        running ? g_variant_new("(su)", "com.canonical.Unity", 4u) : g_variant_new("(s)", "com.canonical.Unity"),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (!reply)
        return false;
    guint32 result = 0;
    g_variant_get(reply, "(u)", &result);
    g_variant_unref(reply);
    return result == 1;
}

std::vector<RecordingNotificationServer::Received> RecordingNotificationServer::received() const
{
    std::lock_guard lock(_lock);
    return _received;
}

std::vector<RecordingNotificationServer::Badge> RecordingNotificationServer::badges() const
{
    std::lock_guard lock(_lock);
    return _badges;
}

bool RecordingNotificationServer::waitForNotifications(size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(_lock);
    // The predicate is checked before any wait, so a count already reached returns true at once;
    // the lock is released while waiting.
    return _changed.wait_for(lock, timeout, [&] { return _received.size() >= count; });
}

bool RecordingNotificationServer::waitForBadges(size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(_lock);
    return _changed.wait_for(lock, timeout, [&] { return _badges.size() >= count; });
}

void RecordingNotificationServer::invokeAction(std::uint32_t id, const std::string& action)
{
    // Emitted with no destination, so any connection that has subscribed to the signal receives
    // it.
    g_dbus_connection_emit_signal(_connection, nullptr, "/org/freedesktop/Notifications",
        "org.freedesktop.Notifications", "ActionInvoked", g_variant_new("(us)", id, action.c_str()), nullptr);
    // Flushed so the signal has left the connection before the test goes on to wait for its
    // effect.
    g_dbus_connection_flush_sync(_connection, nullptr, nullptr);
}
