/*
 * Gives each test a Secret Service and the D-Bus peers it needs around it, all on a
 * PrivateSessionBus: PrivateKeyring runs gnome-keyring-daemon with its data in a temporary folder,
 * StandInPrompter answers the keyring's prompts from a thread of its own, and HungSecretService
 * owns the service's name but lets no call through. Every helper connects only to the bus address
 * it is given, so the bus must outlive them. Each records why it failed in error() rather than
 * throwing, and its other methods then return false, zero or nullopt. Direct reads of the keyring
 * go through their own service connection and GLib main context.
 */
#include "support/PrivateKeyring.h"

#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/Security/DesktopKeyring.h"

#include <libsecret/secret.h>

#include <atomic>
#include <chrono>
#include <future>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include <stdlib.h>

// Sleeps 2 ms between drains of the main run loop so the keyring's replies can arrive; it gives up
// after 10 s and reports whether a question is still out.
bool waitForKeyringAnswer()
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (DesktopKeyring::isAsking() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        NSRunLoop::mainRunLoop().drain();
    }
    return !DesktopKeyring::isAsking();
}

PrivateKeyring::PrivateKeyring(const PrivateSessionBus& bus, Login login)
    : _bus(bus)
    , _login(login)
{
    if (bus.address().empty()) {
        _error = "no private session bus: " + bus.error();
        return;
    }
    // mkdtemp replaces the XXXXXX in place, so pattern ends up holding the folder's real name.
    std::string pattern = (std::filesystem::temp_directory_path() / "zumi-keyring-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        _error = "cannot make a folder for the keyring";
        return;
    }
    _folder = pattern;
    // start() stores any failure in _error itself, so its result is not needed here.
    start();
}

bool PrivateKeyring::start()
{
    // Refuses when the daemon already runs, or when the constructor made no folder for it to use.
    if (_daemon || _folder.empty())
        return false;
    GSubprocessLauncher* launcher = g_subprocess_launcher_new(GSubprocessFlags(
        G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_SILENCE));
    // Each variable points at its own owner-only subfolder, so the daemon writes its keyrings and
    // sockets under _folder and not under the user's home.
    for (const char* name : { "HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR" }) {
        std::string folder = _folder + "/" + name;
        std::filesystem::create_directories(folder);
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
        g_subprocess_launcher_setenv(launcher, name, folder.c_str(), TRUE);
    }
    g_subprocess_launcher_setenv(launcher, "DBUS_SESSION_BUS_ADDRESS", _bus.address().c_str(), TRUE);
    GError* error = nullptr;
    // --unlock reads the login keyring's password from the standard input
    // and makes the keyring (or opens the one made before), unlocked.
    const char* const options[] = { "--foreground", "--components=secrets", "--unlock" };
    // For Login::None the third option is nullptr, which ends the argument list there and leaves
    // the daemon without --unlock; the last nullptr is then not reached.
    _daemon = g_subprocess_launcher_spawn(launcher, &error, "gnome-keyring-daemon", options[0], options[1],
        _login == Login::Unlocked ? options[2] : nullptr, nullptr);
    g_object_unref(launcher);
    if (!_daemon) {
        _error = std::string("cannot start gnome-keyring-daemon (package gnome-keyring): ") + error->message;
        g_error_free(error);
        return false;
    }
    GOutputStream* in = g_subprocess_get_stdin_pipe(_daemon);
    if (_login == Login::Unlocked) {
        const char password[] = "keyring password of the tests";
        // sizeof counts the terminating NUL, hence the minus one.
        g_output_stream_write_all(in, password, sizeof password - 1, nullptr, nullptr, nullptr);
    }
    // Closing stdin tells the daemon the password is complete; in the None case nothing is written
    // and the pipe is closed empty.
    g_output_stream_close(in, nullptr, nullptr);
    // Returns only once the daemon has taken the name, so callers can talk to the service at once.
    if (!_bus.waitForName("org.freedesktop.secrets")) {
        _error = "gnome-keyring-daemon did not take org.freedesktop.secrets on the bus";
        return false;
    }
    return true;
}

void PrivateKeyring::stop()
{
    if (!_daemon)
        return;
    // Kills the daemon and reaps it; _folder stays, so a later start() reopens the same keyrings.
    g_subprocess_force_exit(_daemon);
    g_subprocess_wait(_daemon, nullptr, nullptr);
    g_object_unref(_daemon);
    _daemon = nullptr;
}

PrivateKeyring::~PrivateKeyring()
{
    // The next test's service is another one.
    DesktopKeyring::resetSession();
    // The session is reset before the daemon goes, then the folder is removed; errors in removing
    // it are ignored.
    stop();
    if (!_folder.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(_folder, ec);
    }
}

namespace {

// Runs the call with a connection of its own to the service, on a context
// of its own drained here, so that nothing of it is left holding the bus
// once this keyring's bus is gone, and nothing of the program's is used.
template <class Call>
auto withOwnService(Call call)
{
    // The new context is made thread default before the service is opened, so the connection's
    // sources attach to it rather than to the program's context.
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    SecretService* service = static_cast<SecretService*>(
        secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION, nullptr, nullptr));
    auto result = call(service);
    if (service)
        g_object_unref(service);
    // Running what is still pending after the unref lets the connection's cleanup finish before
    // the context is dropped.
    while (g_main_context_iteration(context, FALSE)) {
    }
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    return result;
}

} // namespace

bool PrivateKeyring::lockDefaultKeyring()
{
    return withOwnService([](SecretService* service) {
        bool locked = false;
        if (!service)
            return locked;
        SecretCollection* collection = secret_collection_for_alias_sync(
            service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, nullptr);
        if (collection) {
            // A single list node on the stack holds the collection, as the lock call wants a
            // GList.
            GList one = { collection, nullptr, nullptr };
            // The lock call returns how many objects it locked, so 1 means the default collection
            // did lock; no default collection also gives false.
            locked = secret_service_lock_sync(service, &one, nullptr, nullptr, nullptr) == 1;
            g_object_unref(collection);
        }
        return locked;
    });
}

std::optional<std::string> PrivateKeyring::secretOf(const std::map<std::string, std::string>& attributes)
{
    return withOwnService([&](SecretService* service) -> std::optional<std::string> {
        if (!service)
            return std::nullopt;
        // The table has no destroy functions: its keys and values point into the attributes map,
        // which outlives the search, and the table is dropped right after it.
        GHashTable* table = g_hash_table_new(g_str_hash, g_str_equal);
        for (const auto& [name, value] : attributes)
            g_hash_table_insert(table, const_cast<char*>(name.c_str()), const_cast<char*>(value.c_str()));
        GList* items = secret_service_search_sync(
            service, nullptr, table, SECRET_SEARCH_LOAD_SECRETS, nullptr, nullptr);
        g_hash_table_unref(table);
        std::optional<std::string> secret;
        if (items) {
            // Only the first match is read; an empty search gives nullopt.
            if (SecretValue* value = secret_item_get_secret(static_cast<SecretItem*>(items->data))) {
                gsize length = 0;
                const gchar* bytes = secret_value_get(value, &length);
                // Copied with its length, so a secret that holds NUL bytes is kept whole.
                secret = std::string(bytes, length);
                secret_value_unref(value);
            }
        }
        g_list_free_full(items, g_object_unref);
        return secret;
    });
}

// ---- The stand-in prompter ------------------------------------------------------------

namespace {

constexpr const char* kPrompterName = "org.gnome.keyring.SystemPrompter";
constexpr const char* kPrompterPath = "/org/gnome/keyring/Prompter";
constexpr const char* kPrompterXML = R"(<node>
  <interface name="org.gnome.keyring.internal.Prompter">
    <method name="BeginPrompting"><arg type="o" name="callback" direction="in"/></method>
    <method name="PerformPrompt">
      <arg type="o" name="callback" direction="in"/><arg type="s" name="type" direction="in"/>
      <arg type="a{sv}" name="properties" direction="in"/><arg type="s" name="exchange" direction="in"/>
    </method>
    <method name="StopPrompting"><arg type="o" name="callback" direction="in"/></method>
  </interface>
</node>)";
// What the desktop's prompter answers for a prompt the person closed.
constexpr const char* kCancelledError = "org.gnome.keyring.Prompter.Cancelled";

GDBusConnection* connectTo(const PrivateSessionBus& bus, std::string& error)
{
    GError* raw = nullptr;
    // MESSAGE_BUS_CONNECTION makes the connection register with the bus, so it gets a unique name
    // and can then ask for a well-known one.
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(bus.address().c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &raw);
    if (!connection) {
        error = std::string("cannot connect to the private bus: ") + (raw ? raw->message : "");
        if (raw)
            g_error_free(raw);
    }
    return connection;
}

bool ownName(GDBusConnection* connection, const char* name)
{
    GVariant* reply = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
        "org.freedesktop.DBus", "RequestName", g_variant_new("(su)", name, 4u /* do not queue */),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (!reply)
        return false;
    guint32 result = 0;
    g_variant_get(reply, "(u)", &result);
    g_variant_unref(reply);
    // A reply of 1 means this connection is the primary owner; an existing owner or an error gives
    // false.
    return result == 1; // the primary owner
}

} // namespace

// The constructor sets answer and context before the thread starts; after that, prompts, held and
// stopping are read and written only under mutex, by the thread's handler and by the test's calls.
struct StandInPrompter::State {
    Answer answer;
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    int prompts = 0;
    // The BeginPrompting call not yet answered, under WaitForCancel; null when no prompt is up.
    GDBusMethodInvocation* held = nullptr;
    GMainContext* context = nullptr;
    GDBusConnection* connection = nullptr;
    guint registration = 0;
    bool stopping = false;
    std::thread thread;
};

StandInPrompter::StandInPrompter(const PrivateSessionBus& bus, Answer answer)
{
    if (bus.address().empty()) {
        _error = "no private session bus: " + bus.error();
        return;
    }
    _state = new State;
    _state->answer = answer;
    _state->context = g_main_context_new();
    std::promise<std::string> started;
    auto ready = started.get_future();
    // The thread uses bus and started only until set_value below, and the constructor waits on
    // ready until then, so these references to its locals stay valid.
    _state->thread = std::thread([this, &bus, &started] {
        State& state = *_state;
        g_main_context_push_thread_default(state.context);
        std::string error;
        state.connection = connectTo(bus, error);
        if (state.connection) {
            // The handler captures nothing, so it converts to the plain function pointer the
            // vtable needs; its state comes through the user data given at registration.
            static const GDBusInterfaceVTable vtable = {
                [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant*,
                    GDBusMethodInvocation* invocation, gpointer data) {
                    auto& state = *static_cast<State*>(data);
                    // PerformPrompt and StopPrompting get an empty reply; only BeginPrompting
                    // counts as a prompt.
                    if (g_strcmp0(method, "BeginPrompting") != 0) {
                        g_dbus_method_invocation_return_value(invocation, nullptr);
                        return;
                    }
                    std::unique_lock lock(state.mutex);
                    ++state.prompts;
                    // Wakes waitForPrompts on the test thread.
                    state.changed.notify_all();
                    if (state.answer == Answer::CancelAtOnce)
                        g_dbus_method_invocation_return_dbus_error(invocation, kCancelledError, "cancelled");
                    else
                        state.held = invocation;
                },
                nullptr, nullptr, {} };
            GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kPrompterXML, nullptr);
            state.registration = g_dbus_connection_register_object(
                state.connection, kPrompterPath, node->interfaces[0], &vtable, &state, nullptr, nullptr);
            g_dbus_node_info_unref(node);
            if (!ownName(state.connection, kPrompterName))
                error = "cannot own the system prompter's name";
        }
        // Hands the setup result, empty on success, to the constructor waiting on ready.
        started.set_value(error);
        while (true) {
            {
                std::unique_lock lock(state.mutex);
                if (state.stopping)
                    break;
            }
            // Blocks until a source fires; the destructor's g_main_context_wakeup ends the wait so
            // stopping is checked again.
            g_main_context_iteration(state.context, TRUE);
        }
        if (state.connection) {
            if (state.registration)
                g_dbus_connection_unregister_object(state.connection, state.registration);
            g_dbus_connection_close_sync(state.connection, nullptr, nullptr);
            g_object_unref(state.connection);
        }
        // Runs what the close left pending before the context is popped.
        while (g_main_context_iteration(state.context, FALSE)) {
        }
        g_main_context_pop_thread_default(state.context);
    });
    _error = ready.get();
}

StandInPrompter::~StandInPrompter()
{
    if (!_state)
        return;
    // Answers a held prompt while the connection is still open, before the thread is told to stop.
    cancel();
    {
        std::unique_lock lock(_state->mutex);
        _state->stopping = true;
    }
    g_main_context_wakeup(_state->context);
    // The thread must finish with the context before it is unreferenced and the state freed.
    _state->thread.join();
    g_main_context_unref(_state->context);
    delete _state;
}

int StandInPrompter::prompts() const
{
    if (!_state)
        return 0;
    std::unique_lock lock(_state->mutex);
    return _state->prompts;
}

bool StandInPrompter::isUp() const
{
    if (!_state)
        return false;
    std::unique_lock lock(_state->mutex);
    return _state->held != nullptr;
}

void StandInPrompter::cancel()
{
    if (!_state)
        return;
    std::unique_lock lock(_state->mutex);
    // exchange clears held, so a second cancel, or one with no prompt up, does nothing.
    if (auto* invocation = std::exchange(_state->held, nullptr))
        g_dbus_method_invocation_return_dbus_error(invocation, kCancelledError, "cancelled");
}

bool StandInPrompter::waitForPrompts(int count) const
{
    if (!_state)
        return false;
    std::unique_lock lock(_state->mutex);
    // Returns whether the count was reached; a timeout after 10 s gives false.
    return _state->changed.wait_for(lock, std::chrono::seconds(10), [&] { return _state->prompts >= count; });
}

// ---- The hung service -----------------------------------------------------------------

struct HungSecretService::Count {
    // Atomic because GDBus runs message filters on its own worker thread while the test reads the
    // count.
    std::atomic<int> calls { 0 };
};

HungSecretService::HungSecretService(const PrivateSessionBus& bus)
{
    if (bus.address().empty()) {
        _error = "no private session bus: " + bus.error();
        return;
    }
    _connection = connectTo(bus, _error);
    if (!_connection)
        return;
    _count = new Count;
    // Every call to it is dropped before anything could answer it; replies
    // to its own calls pass.
    _filter = g_dbus_connection_add_filter(
        _connection,
        [](GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer data) -> GDBusMessage* {
            // Incoming method calls are counted and dropped, with the message unreferenced because
            // the filter owns it; replies, signals and outgoing messages pass unchanged.
            if (incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
                ++static_cast<Count*>(data)->calls;
                g_object_unref(message);
                return nullptr;
            }
            return message;
        },
        _count, nullptr);
    if (!ownName(_connection, "org.freedesktop.secrets"))
        _error = "cannot own org.freedesktop.secrets";
}

HungSecretService::~HungSecretService()
{
    if (_connection) {
        // The filter is removed before the Count is freed, so it cannot touch freed memory.
        g_dbus_connection_remove_filter(_connection, _filter);
        g_dbus_connection_close_sync(_connection, nullptr, nullptr);
        g_object_unref(_connection);
    }
    delete _count;
}

// Zero when no connection was made and so no Count exists.
int HungSecretService::calls() const { return _count ? _count->calls.load() : 0; }
