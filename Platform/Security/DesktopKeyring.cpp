#include "Platform/Security/DesktopKeyring.h"

#include <libsecret/secret.h>

#include <cstdio>
#include <memory>

namespace DesktopKeyring {

namespace {

struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct HashTableUnref {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using AttributeTable = std::unique_ptr<GHashTable, HashTableUnref>;

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using ServicePtr = std::unique_ptr<SecretService, ObjectUnref>;

struct ItemListFree {
    void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};
using ItemList = std::unique_ptr<GList, ItemListFree>;

// Every call runs with a main context of the keychain's own as the thread's
// default, so what the service's proxies leave pending (their name-owner
// watches, the replies to a bus that has gone) runs here when the call
// ends, never inside some other part of the program.
class CallContext {
public:
    CallContext() { g_main_context_push_thread_default(context()); }
    ~CallContext()
    {
        while (g_main_context_iteration(context(), FALSE)) {
        }
        g_main_context_pop_thread_default(context());
    }
    CallContext(const CallContext&) = delete;
    CallContext& operator=(const CallContext&) = delete;

private:
    static GMainContext* context()
    {
        static GMainContext* const shared = g_main_context_new();
        return shared;
    }
};

AttributeTable table(const Attributes& attributes)
{
    AttributeTable result(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
    for (const auto& [name, value] : attributes)
        g_hash_table_insert(result.get(), g_strdup(name.c_str()), g_strdup(value.c_str()));
    return result;
}

bool isGone(const GError* error)
{
    // The bus or the service is not (or no longer) there.
    return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CLOSED)
        || g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN)
        || g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER)
        || g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_DISCONNECTED)
        || g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_SERVER)
        || g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND);
}

// The answer for a failed call: NoService when the service is gone (and
// the connection to it is dropped, so that a later call looks again),
// else Refused.
Answer failure(ErrorPtr error, const char* what)
{
    Answer answer;
    std::string message = error ? error->message : "no reason given";
    if (error && isGone(error.get())) {
        disconnect();
        answer.status = Status::NoService;
    } else {
        answer.status = Status::Refused;
    }
    answer.reason = std::string(what) + ": " + message;
    return answer;
}

// The service, or nullptr with the answer to give.
ServicePtr connect(Answer& answer)
{
    GError* raw = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw);
    if (!bus) {
        answer = { Status::NoService, {}, std::string("no session bus: ") + (raw ? raw->message : "") };
        if (raw)
            g_error_free(raw);
        return nullptr;
    }
    // The shared connection would end the whole program when the bus goes
    // away; the keychain falls back to its file instead.
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    g_object_unref(bus);
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &raw);
    if (!service) {
        ErrorPtr error(raw);
        answer = failure(std::move(error), "no Secret Service");
        // A service that cannot even open a session is as good as none.
        answer.status = Status::NoService;
        return nullptr;
    }
    return ServicePtr(service);
}

// Runs the call with the service, or answers why there is none.
template <class Call>
Answer withService(Call call)
{
    CallContext context;
    Answer answer;
    ServicePtr service = connect(answer);
    if (!service)
        return answer;
    return call(service.get());
}

} // namespace

Answer lookup(const Attributes& attributes)
{
    return withService([&](SecretService* service) -> Answer {
        GError* raw = nullptr;
        // Locked items are found too, so that a locked keyring never reads
        // as an empty one.
        ItemList items(
            secret_service_search_sync(service, nullptr, table(attributes).get(), SECRET_SEARCH_NONE, nullptr, &raw));
        if (raw)
            return failure(ErrorPtr(raw), "search");
        if (!items)
            return { Status::NotFound, {}, {} };
        auto* item = static_cast<SecretItem*>(items->data);
        if (secret_item_get_locked(item)) {
            GList* unlocked = nullptr;
            GList one = { item, nullptr, nullptr };
            secret_service_unlock_sync(service, &one, nullptr, &unlocked, &raw);
            g_list_free_full(unlocked, g_object_unref);
            if (raw)
                return failure(ErrorPtr(raw), "unlock");
            if (secret_item_get_locked(item))
                return { Status::Refused, {}, "unlock: the keyring stays locked" };
        }
        if (!secret_item_load_secret_sync(item, nullptr, &raw))
            return failure(ErrorPtr(raw), "read");
        SecretValue* value = secret_item_get_secret(item);
        if (!value)
            return { Status::Refused, {}, "read: the keyring gave no secret" };
        gsize length = 0;
        const gchar* bytes = secret_value_get(value, &length);
        Answer answer { Status::Done, std::string(bytes, length), {} };
        secret_value_unref(value);
        return answer;
    });
}

Answer store(const Attributes& attributes, const std::string& label, const std::string& secret)
{
    return withService([&](SecretService* service) -> Answer {
        SecretValue* value = secret_value_new(secret.data(), gssize(secret.size()), "text/plain");
        GError* raw = nullptr;
        gboolean stored = secret_service_store_sync(service, nullptr, table(attributes).get(),
            SECRET_COLLECTION_DEFAULT, label.c_str(), value, nullptr, &raw);
        secret_value_unref(value);
        if (!stored)
            return failure(ErrorPtr(raw), "store");
        return { Status::Done, {}, {} };
    });
}

Answer remove(const Attributes& attributes)
{
    return withService([&](SecretService* service) -> Answer {
        GError* raw = nullptr;
        auto matching = table(attributes);
        // False without an error both when there was nothing to remove and
        // when the items are locked and stay where they are.
        secret_service_clear_sync(service, nullptr, matching.get(), nullptr, &raw);
        if (raw)
            return failure(ErrorPtr(raw), "remove");
        ItemList left(secret_service_search_sync(service, nullptr, matching.get(), SECRET_SEARCH_NONE, nullptr, &raw));
        if (raw)
            return failure(ErrorPtr(raw), "remove");
        if (left)
            return { Status::Refused, {}, "remove: the keyring keeps the item locked" };
        return { Status::Done, {}, {} };
    });
}

namespace {

// Whether the keyring refused the last time it was asked.
bool gRefusing = false;

} // namespace

void noteAnswer(const Answer& answer)
{
    if (answer.status == Status::Done) {
        gRefusing = false;
        return;
    }
    // A locked keyring still answers searches; only a refusal counts.
    if (answer.status != Status::Refused || gRefusing)
        return;
    gRefusing = true;
    std::fprintf(stderr,
        "keychain: the desktop's keyring refused (%s); until it answers, the secrets it holds cannot be read and "
        "new ones are kept in owner-only files in the home's Library folder\n",
        answer.reason.c_str());
}

void disconnect()
{
    CallContext call;
    secret_service_disconnect();
}

} // namespace DesktopKeyring
