/*
 * Reports the device's position from the GeoClue2 system service over D-Bus. start() launches a
 * thread that, on a GLib main context of its own, gets the system bus, asks the manager for a
 * client, sets the client's desktop id and accuracy, subscribes to LocationUpdated and starts the
 * client, then iterates its context until the cancellable fires. Each update makes it read the new
 * Location object's properties and pass a CLLocation to the report callback; each failure reaches
 * the same callback as an NSError with a null location. stop() cancels, wakes the context and
 * joins the thread, and start() first stops any earlier run.
 */
#include "Platform/CoreLocation/CLDeviceLocation.h"

#include <gio/gio.h>

#include <mutex>
#include <string>
#include <thread>

namespace {

constexpr const char* kService = "org.freedesktop.GeoClue2";
constexpr const char* kManagerPath = "/org/freedesktop/GeoClue2/Manager";
constexpr const char* kManagerInterface = "org.freedesktop.GeoClue2.Manager";
constexpr const char* kClientInterface = "org.freedesktop.GeoClue2.Client";
constexpr const char* kLocationInterface = "org.freedesktop.GeoClue2.Location";
constexpr const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";
// The desktop entry GeoClue checks the application against.
constexpr const char* kDesktopId = "zumi";
// GeoClue's accuracy levels: 6 is street level, enough to pin a place.
constexpr guint32 kAccuracyStreet = 6;
constexpr int kCallTimeoutMs = 5000;

// Takes ownership of `error` and frees it. A null error gives just `what` as the text; a bus
// access-denied error maps to kCLErrorDenied and every other case to kCLErrorLocationUnknown, e.g.
// "The location service is not available: <GLib message>".
NSError errorFrom(GError* error, const char* what)
{
    std::string text = std::string(what) + (error ? std::string(": ") + error->message : std::string());
    const bool denied = error && g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_ACCESS_DENIED);
    if (error)
        g_error_free(error);
    return NSError { "kCLErrorDomain", denied ? kCLErrorDenied : kCLErrorLocationUnknown, text };
}

// The GeoClue2 client: one per start, driven on a thread with a GLib main
// context of its own so that it needs nothing of the application's loop.
// stop() cancels any call in progress, so it never waits on the bus.
class GeoClueLocationSource final : public CLLocationSource {
public:
    // The thread uses this object's members, so it is joined before they are destroyed.
    ~GeoClueLocationSource() override { stop(); }

    void start(Report report) override
    {
        // Assigning to a still-joinable std::thread would terminate the program, so a second start
        // first ends the running client.
        stop();
        _report = std::move(report);
        _context = g_main_context_new();
        _cancel = g_cancellable_new();
        // The thread reads _report, _context and _cancel, so it is started only after all three
        // are set.
        _thread = std::thread([this] { run(); });
    }

    void stop() override
    {
        // No joinable thread means never started or already stopped; a repeated stop does nothing.
        if (!_thread.joinable())
            return;
        // Cancelling aborts a synchronous bus call in progress and ends the loop in run(); the
        // wakeup makes a blocked g_main_context_iteration return so the loop sees it.
        g_cancellable_cancel(_cancel);
        g_main_context_wakeup(_context);
        _thread.join();
        // Released only after the join, because the thread uses both to its last step.
        g_main_context_unref(_context);
        g_object_unref(_cancel);
        _context = nullptr;
        _cancel = nullptr;
    }

private:
    // A synchronous call to the GeoClue service on the worker's connection: null with `error` set
    // when it fails, takes longer than kCallTimeoutMs, or stop() cancels it.
    GVariant* call(const char* path, const char* interface, const char* method, GVariant* parameters,
        const GVariantType* replyType, GError** error)
    {
        return g_dbus_connection_call_sync(_bus, kService, path, interface, method, parameters, replyType,
            G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, _cancel, error);
    }

    // Sets one property of the client object through the standard Properties.Set call; any reply
    // counts as success, since no reply type is demanded.
    bool setClientProperty(const char* name, GVariant* value, GError** error)
    {
        GVariant* reply = call(_client.c_str(), kPropertiesInterface, "Set",
            g_variant_new("(ssv)", kClientInterface, name, value), nullptr, error);
        if (reply)
            g_variant_unref(reply);
        return reply != nullptr;
    }

    // Runs on the worker thread only. Each step needs the one before: the client path from
    // GetClient names the object whose properties, signal and Start follow, and the first failure
    // reports and skips the rest.
    void run()
    {
        // Making the context the thread default is what makes the signal subscription below
        // dispatch into it, and so onto this thread.
        g_main_context_push_thread_default(_context);
        GError* error = nullptr;
        // The cancellable lets stop() interrupt even the connect.
        _bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, _cancel, &error);
        if (!_bus) {
            _report(nullptr, errorFrom(error, "No system bus for the location service"));
            // The context is popped on this early return as on the normal end.
            g_main_context_pop_thread_default(_context);
            return;
        }
        GVariant* reply = call(kManagerPath, kManagerInterface, "GetClient", nullptr, G_VARIANT_TYPE("(o)"), &error);
        if (!reply) {
            _report(nullptr, errorFrom(error, "The location service is not available"));
        } else {
            const char* path = nullptr;
            // "&o" borrows the path from the reply, so it is copied into _client before the reply
            // is unreferenced.
            g_variant_get(reply, "(&o)", &path);
            _client = path;
            g_variant_unref(reply);
            // With || the accuracy is set only when the desktop id was accepted, and `error` then
            // holds the failure of whichever call refused.
            if (!setClientProperty("DesktopId", g_variant_new_string(kDesktopId), &error)
                || !setClientProperty("RequestedAccuracyLevel", g_variant_new_uint32(kAccuracyStreet), &error)) {
                _report(nullptr, errorFrom(error, "The location service refused the application"));
            } else {
                // Subscribed before Start, so an update sent right after starting is not missed;
                // the match is limited to this client's object path.
                _subscription = g_dbus_connection_signal_subscribe(_bus, kService, kClientInterface, "LocationUpdated",
                    _client.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &GeoClueLocationSource::onLocationUpdated, this,
                    nullptr);
                GVariant* started = call(_client.c_str(), kClientInterface, "Start", nullptr, nullptr, &error);
                if (!started) {
                    _report(nullptr, errorFrom(error, "The location service did not start"));
                } else {
                    g_variant_unref(started);
                    // Each iteration blocks until something arrives; onLocationUpdated runs inside
                    // it on this thread.
                    while (!g_cancellable_is_cancelled(_cancel))
                        g_main_context_iteration(_context, TRUE);
                    // Told to stop: the client is let go of without waiting.
                    g_dbus_connection_call(_bus, kService, _client.c_str(), kClientInterface, "Stop", nullptr, nullptr,
                        G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr, nullptr);
                    // Flushed so the Stop message leaves before the connection is released below.
                    g_dbus_connection_flush_sync(_bus, nullptr, nullptr);
                }
                // Reached whether or not Start succeeded, so the subscription never outlives the
                // connection.
                g_dbus_connection_signal_unsubscribe(_bus, _subscription);
            }
        }
        g_object_unref(_bus);
        _bus = nullptr;
        g_main_context_pop_thread_default(_context);
    }

    // Called on the worker thread. The signal carries the old and new Location object paths; the
    // new one's properties are read with one GetAll call, which stop() can also cancel.
    static void onLocationUpdated(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
        GVariant* parameters, gpointer data)
    {
        auto* me = static_cast<GeoClueLocationSource*>(data);
        const char* oldPath = nullptr;
        const char* newPath = nullptr;
        g_variant_get(parameters, "(&o&o)", &oldPath, &newPath);
        GError* error = nullptr;
        GVariant* reply = me->call(newPath, kPropertiesInterface, "GetAll", g_variant_new("(s)", kLocationInterface),
            G_VARIANT_TYPE("(a{sv})"), &error);
        if (!reply) {
            me->_report(nullptr, errorFrom(error, "The location could not be read"));
            return;
        }
        GVariant* properties = g_variant_get_child_value(reply, 0);
        // Accuracy stays -1 when the service omits it, the negative value CLLocation treats as
        // unknown.
        double latitude = 0, longitude = 0, accuracy = -1;
        const bool complete = g_variant_lookup(properties, "Latitude", "d", &latitude)
            && g_variant_lookup(properties, "Longitude", "d", &longitude);
        g_variant_lookup(properties, "Accuracy", "d", &accuracy);
        g_variant_unref(properties);
        g_variant_unref(reply);
        // An update lacking latitude or longitude is dropped without any report.
        if (complete)
            me->_report(std::make_shared<CLLocation>(latitude, longitude, accuracy), std::nullopt);
    }

    Report _report;
    GMainContext* _context = nullptr;
    GCancellable* _cancel = nullptr;
    GDBusConnection* _bus = nullptr;
    std::string _client;
    guint _subscription = 0;
    std::thread _thread;
};

} // namespace

// Each call gives a fresh source that does nothing until start().
std::unique_ptr<CLLocationSource> makeGeoClueLocationSource()
{
    return std::make_unique<GeoClueLocationSource>();
}
