/*
 * Runs gnome-keyring-daemon, with only its secrets component, on a caller's private session bus,
 * so tests get a Secret Service of their own. HOME and the XDG folders point into a fresh
 * temporary folder, so the daemon makes a new login keyring there, and the password written to its
 * standard input unlocks it. Setup failures are recorded in _error instead of thrown, and the
 * destructor undoes whatever part was set up. lockDefaultKeyring talks to that service through
 * libsecret on a main context of its own.
 */
#include "tests/platform-clients/PrivateKeyring.h"

#include "Platform/Security/DesktopKeyring.h"

#include <libsecret/secret.h>

#include <filesystem>
#include <system_error>

#include <stdlib.h>

// Each early return leaves _error set; a member still null or empty tells the destructor to skip
// its cleanup.
PrivateKeyring::PrivateKeyring(const PrivateSessionBus& bus)
{
    if (bus.address().empty()) {
        _error = "no private session bus: " + bus.error();
        return;
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "zumi-keyring-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place and makes the folder owner-only;
    // std::string::data() is writable since C++17.
    if (!::mkdtemp(pattern.data())) {
        _error = "cannot make a folder for the keyring";
        return;
    }
    _folder = pattern;
    GSubprocessLauncher* launcher = g_subprocess_launcher_new(GSubprocessFlags(
        G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_SILENCE));
    // Each variable gets its own owner-only subfolder; TRUE overrides any value the test process
    // inherited.
    for (const char* name : { "HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR" }) {
        std::string folder = _folder + "/" + name;
        std::filesystem::create_directories(folder);
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
        g_subprocess_launcher_setenv(launcher, name, folder.c_str(), TRUE);
    }
    // Puts the daemon on the private bus, not the user's own session bus.
    g_subprocess_launcher_setenv(launcher, "DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), TRUE);
    GError* error = nullptr;
    // --unlock reads the login keyring's password from the standard input
    // and makes the keyring, unlocked.
    const char* const options[] = { "--foreground", "--components=secrets", "--unlock" };
    // GLib's variadic spawn needs the trailing nullptr to end the argument list.
    _daemon = g_subprocess_launcher_spawn(launcher, &error, "gnome-keyring-daemon", options[0], options[1], options[2], nullptr);
    g_object_unref(launcher);
    if (!_daemon) {
        // On a failed spawn GLib sets error, which is freed once its message is copied.
        _error = std::string("cannot start gnome-keyring-daemon (package gnome-keyring): ") + error->message;
        g_error_free(error);
        return;
    }
    GOutputStream* in = g_subprocess_get_stdin_pipe(_daemon);
    const char password[] = "keyring password of the tests";
    // sizeof - 1 leaves out the terminating NUL; closing the pipe marks the end of the password.
    g_output_stream_write_all(in, password, sizeof password - 1, nullptr, nullptr, nullptr);
    g_output_stream_close(in, nullptr, nullptr);
    // The daemon is only usable once it owns the service name; until then _error reports it.
    if (!bus.waitForName("org.freedesktop.secrets"))
        _error = "gnome-keyring-daemon did not take org.freedesktop.secrets on the bus";
}

PrivateKeyring::~PrivateKeyring()
{
    // The next test's service is another one.
    DesktopKeyring::disconnect();
    // force_exit kills the daemon at once, and the wait reaps it before the reference is dropped.
    if (_daemon) {
        g_subprocess_force_exit(_daemon);
        g_subprocess_wait(_daemon, nullptr, nullptr);
        g_object_unref(_daemon);
    }
    if (!_folder.empty()) {
        std::error_code ec;
        // The error_code overload keeps remove_all from throwing inside a destructor.
        std::filesystem::remove_all(_folder, ec);
    }
}

bool PrivateKeyring::lockDefaultKeyring()
{
    // On a context of its own, drained here, so that nothing of these calls
    // is left holding the bus connection once this keyring's bus is gone.
    GMainContext* context = g_main_context_new();
    // Made thread-default so the synchronous libsecret calls below attach their work to this
    // context.
    g_main_context_push_thread_default(context);
    bool locked = false;
    if (SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, nullptr)) {
        SecretCollection* collection = secret_collection_for_alias_sync(
            service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, nullptr);
        if (collection) {
            // A one-element GList on the stack; lock returns the count of objects locked, so 1
            // means the collection was locked.
            GList one = { collection, nullptr, nullptr };
            locked = secret_service_lock_sync(service, &one, nullptr, nullptr, nullptr) == 1;
            g_object_unref(collection);
        }
        g_object_unref(service);
        // Drops libsecret's shared service object, so the next connection is made afresh.
        secret_service_disconnect();
    }
    // Runs every pending event without blocking, stopping when none is left.
    while (g_main_context_iteration(context, FALSE)) {
    }
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    return locked;
}
