/*
 * Starts a dbus-daemon of its own and makes its address the process's session bus address,
 * restoring the previous value when the object goes. With Activation::None it first writes a
 * configuration with no activatable services into a temporary folder. The daemon prints its
 * address on stdout, read once at construction; an empty address with the reason in error() means
 * it did not start. waitForName connects on a context of its own and runs it until a name is owned
 * or 10 s pass.
 */
#include "support/PrivateSessionBus.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include <stdlib.h>

namespace {

// A session bus that lets every client talk to every other and own any
// name, and knows no services to start.
const char* const kNoActivationConfig = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

} // namespace

PrivateSessionBus::PrivateSessionBus(Activation activation)
{
    // Activation::Desktop uses the daemon's standard session configuration.
    std::string config = "--session";
    if (activation == Activation::None) {
        std::string pattern = (std::filesystem::temp_directory_path() / "zumi-bus-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            _error = "cannot make a folder for the bus configuration";
            return;
        }
        _configFolder = pattern;
        std::ofstream(_configFolder + "/session.conf") << kNoActivationConfig;
        config = "--config-file=" + _configFolder + "/session.conf";
    }
    GError* error = nullptr;
    // Its complaint about the file-descriptor limit it may not raise is noise.
    auto flags = GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_SILENCE);
    // --nofork keeps the daemon as this child so it can be killed at the end; --print-address=1
    // writes its address to fd 1, the stdout pipe.
    _daemon = g_subprocess_new(flags, &error, "dbus-daemon", config.c_str(), "--nofork", "--print-address=1", nullptr);
    if (!_daemon) {
        _error = std::string("cannot start dbus-daemon (package dbus-daemon): ") + error->message;
        g_error_free(error);
        return;
    }
    GDataInputStream* out = g_data_input_stream_new(g_subprocess_get_stdout_pipe(_daemon));
    // Blocks until the daemon prints its address line.
    gchar* line = g_data_input_stream_read_line(out, nullptr, nullptr, &error);
    g_object_unref(out);
    if (!line) {
        _error = "dbus-daemon printed no address";
        if (error)
            g_error_free(error);
        return;
    }
    _address = line;
    g_free(line);
    // The previous value is saved so the destructor can restore it, or unset the variable when
    // there was none.
    if (const char* previous = std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
        _hadPreviousAddress = true;
        _previousAddress = previous;
    }
    ::setenv("DBUS_SESSION_BUS_ADDRESS", _address.c_str(), 1);
}

PrivateSessionBus::~PrivateSessionBus()
{
    if (_hadPreviousAddress)
        ::setenv("DBUS_SESSION_BUS_ADDRESS", _previousAddress.c_str(), 1);
    else
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    if (_daemon) {
        // Kills the daemon and reaps it before its configuration folder is removed.
        g_subprocess_force_exit(_daemon);
        g_subprocess_wait(_daemon, nullptr, nullptr);
        g_object_unref(_daemon);
    }
    if (!_configFolder.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(_configFolder, ec);
    }
}

bool PrivateSessionBus::waitForName(const std::string& name) const
{
    if (_address.empty())
        return false;
    // Its own context, so that only the watch and the deadline run here.
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(_address.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
            | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    struct Wait {
        bool owned = false;
        bool timedOut = false;
    } wait;
    if (connection) {
        // The appeared callback also fires when the name is already owned as the watch starts, so
        // an owner that came first is not missed.
        guint watch = g_bus_watch_name_on_connection(connection, name.c_str(), G_BUS_NAME_WATCHER_FLAGS_NONE,
            [](GDBusConnection*, const gchar*, const gchar*, gpointer data) { static_cast<Wait*>(data)->owned = true; },
            nullptr, &wait, nullptr);
        GSource* deadline = g_timeout_source_new_seconds(10);
        g_source_set_callback(
            deadline,
            [](gpointer data) -> gboolean {
                static_cast<Wait*>(data)->timedOut = true;
                return G_SOURCE_REMOVE;
            },
            &wait, nullptr);
        g_source_attach(deadline, context);
        while (!wait.owned && !wait.timedOut)
            g_main_context_iteration(context, TRUE);
        // The deadline is destroyed before wait, which its callback points to, goes out of scope.
        g_source_destroy(deadline);
        g_source_unref(deadline);
        g_bus_unwatch_name(watch);
        g_dbus_connection_close_sync(connection, nullptr, nullptr);
        g_object_unref(connection);
        // Runs the work left by the unwatch and the close before the context is unreferenced; with
        // no connection the result is simply false.
        while (g_main_context_iteration(context, FALSE)) {
        }
    }
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    return wait.owned;
}
