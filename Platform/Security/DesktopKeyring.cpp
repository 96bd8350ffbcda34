#include "Platform/Security/DesktopKeyring.h"

#include "Platform/Foundation/NSNotificationCenter.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/PrivateFile.h"
#include "Platform/Foundation/ProcessReset.h"

#include <libsecret/secret.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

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

struct ItemListFree {
    void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};
using ItemList = std::unique_ptr<GList, ItemListFree>;

enum class Kind { Lookup, Store, Remove };

struct Request {
    Kind kind = Kind::Lookup;
    Attributes attributes;
    std::string label;
    std::string secret;
};

// What the keyring's thread brings back.
struct Outcome {
    Answer answer;
    // The service took too long (the bus gave up waiting): it hangs.
    bool silent = false;
    // The question was withdrawn (a new session, the program ending).
    bool cancelled = false;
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

bool isSilence(const GError* error)
{
    return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)
        || g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY)
        || g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_TIMEOUT)
        || g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_TIMED_OUT);
}

// The outcome of a failed call: NoService when the service is gone (the
// caller then drops its connection, so that a later question looks again),
// silence when it did not answer, else Refused.
Outcome failure(ErrorPtr error, const char* what)
{
    Outcome outcome;
    std::string message = error ? error->message : "no reason given";
    outcome.answer.reason = std::string(what) + ": " + message;
    if (error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
        outcome.cancelled = true;
        outcome.answer.status = Status::Unreachable;
    } else if (error && isSilence(error.get())) {
        outcome.silent = true;
        outcome.answer.status = Status::Unreachable;
    } else if (error && isGone(error.get())) {
        outcome.answer.status = Status::NoService;
    } else {
        outcome.answer.status = Status::Refused;
    }
    return outcome;
}

Outcome answered(Status status, std::string secret = {}, std::string reason = {})
{
    return { { status, std::move(secret), std::move(reason) }, false, false };
}

// ---- The questions, on the keyring's thread ----------------------------------------

Outcome lookupWith(SecretService* service, const Request& request, GCancellable* cancel)
{
    GError* raw = nullptr;
    // Locked items are found too, so that a locked keyring never reads as
    // an empty one.
    ItemList items(secret_service_search_sync(
        service, nullptr, table(request.attributes).get(), SECRET_SEARCH_NONE, cancel, &raw));
    if (raw)
        return failure(ErrorPtr(raw), "search");
    if (!items)
        return answered(Status::NotFound);
    auto* item = static_cast<SecretItem*>(items->data);
    if (secret_item_get_locked(item)) {
        GList* unlocked = nullptr;
        GList one = { item, nullptr, nullptr };
        secret_service_unlock_sync(service, &one, cancel, &unlocked, &raw);
        g_list_free_full(unlocked, g_object_unref);
        if (raw)
            return failure(ErrorPtr(raw), "unlock");
        if (secret_item_get_locked(item))
            return answered(Status::Refused, {}, "unlock: the keyring stays locked");
    }
    if (!secret_item_load_secret_sync(item, cancel, &raw))
        return failure(ErrorPtr(raw), "read");
    SecretValue* value = secret_item_get_secret(item);
    if (!value)
        return answered(Status::Refused, {}, "read: the keyring gave no secret");
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    Outcome outcome = answered(Status::Done, std::string(bytes, length));
    secret_value_unref(value);
    return outcome;
}

Outcome storeWith(SecretService* service, const Request& request, GCancellable* cancel)
{
    SecretValue* value = secret_value_new(request.secret.data(), gssize(request.secret.size()), "text/plain");
    GError* raw = nullptr;
    gboolean stored = secret_service_store_sync(service, nullptr, table(request.attributes).get(),
        SECRET_COLLECTION_DEFAULT, request.label.c_str(), value, cancel, &raw);
    secret_value_unref(value);
    if (!stored)
        return failure(ErrorPtr(raw), "store");
    return answered(Status::Done);
}

Outcome removeWith(SecretService* service, const Request& request, GCancellable* cancel)
{
    GError* raw = nullptr;
    auto matching = table(request.attributes);
    // False without an error both when there was nothing to remove and
    // when the items are locked and stay where they are.
    secret_service_clear_sync(service, nullptr, matching.get(), cancel, &raw);
    if (raw)
        return failure(ErrorPtr(raw), "remove");
    ItemList left(secret_service_search_sync(service, nullptr, matching.get(), SECRET_SEARCH_NONE, cancel, &raw));
    if (raw)
        return failure(ErrorPtr(raw), "remove");
    if (left)
        return answered(Status::Refused, {}, "remove: the keyring keeps the item locked");
    return answered(Status::Done);
}

// Connects when there is no connection yet; nullptr with the outcome to
// report when there is no service.
SecretService* connect(SecretService*& service, GCancellable* cancel, Outcome& outcome)
{
    if (service)
        return service;
    GError* raw = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, cancel, &raw);
    if (!bus) {
        outcome = failure(ErrorPtr(raw), "no session bus");
        if (!outcome.cancelled)
            outcome.answer.status = Status::NoService;
        return nullptr;
    }
    // The shared connection would end the whole program when the bus goes
    // away; the keychain falls back to its files instead. It is held until
    // the service has it: let go before, the shared connection could go and
    // the service make a new one that ends the program again.
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    service = static_cast<SecretService*>(
        secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION, cancel, &raw));
    if (service)
        g_dbus_connection_set_exit_on_close(g_dbus_proxy_get_connection(G_DBUS_PROXY(service)), FALSE);
    g_object_unref(bus);
    if (!service) {
        outcome = failure(ErrorPtr(raw), "no Secret Service");
        // A service that cannot even open a session is as good as none.
        if (outcome.answer.status == Status::Refused)
            outcome.answer.status = Status::NoService;
    }
    return service;
}

Outcome perform(const Request& request, SecretService*& service, GCancellable* cancel)
{
    Outcome outcome;
    if (!connect(service, cancel, outcome))
        return outcome;
    switch (request.kind) {
    case Kind::Lookup:
        outcome = lookupWith(service, request, cancel);
        break;
    case Kind::Store:
        outcome = storeWith(service, request, cancel);
        break;
    case Kind::Remove:
        outcome = removeWith(service, request, cancel);
        break;
    }
    // After the service went away, or hung, the next question connects
    // afresh.
    if (outcome.answer.status == Status::NoService || outcome.silent) {
        g_object_unref(service);
        service = nullptr;
    }
    return outcome;
}

// The keyring's thread: one question at a time, each waited for by the main
// thread only up to a deadline; an answer after it goes to `late`.
class Worker {
public:
    ~Worker() { stop(); }

    void submit(Request request)
    {
        std::unique_lock lock(_mutex);
        if (!_thread.joinable()) {
            _stopping = false;
            _cancel = g_cancellable_new();
            _thread = std::thread([this] { run(); });
        }
        _request = std::move(request);
        _pending = true;
        _answered = false;
        _late = nullptr;
        _changed.notify_all();
    }

    // The outcome when it comes within `seconds`; otherwise `late` gets it,
    // on the keyring's thread, whenever it comes.
    std::optional<Outcome> waitFor(double seconds, std::function<void(const Outcome&)> late)
    {
        std::unique_lock lock(_mutex);
        auto wait = std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
        if (_changed.wait_for(lock, wait, [this] { return _answered; })) {
            _answered = false;
            return _outcome;
        }
        _late = std::move(late);
        return std::nullopt;
    }

    void stop()
    {
        {
            std::unique_lock lock(_mutex);
            if (!_thread.joinable())
                return;
            _stopping = true;
            g_cancellable_cancel(_cancel);
            _changed.notify_all();
        }
        _thread.join();
        g_object_unref(_cancel);
        _cancel = nullptr;
        _pending = false;
        _answered = false;
        _late = nullptr;
    }

private:
    void run()
    {
        // Everything libsecret and GDBus leave pending for this thread (the
        // proxies' name watches, replies of a bus that has gone) runs here,
        // never inside some other part of the program.
        GMainContext* context = g_main_context_new();
        g_main_context_push_thread_default(context);
        SecretService* service = nullptr;
        for (;;) {
            Request request;
            {
                std::unique_lock lock(_mutex);
                _changed.wait(lock, [this] { return _stopping || _pending; });
                if (_stopping)
                    break;
                request = std::move(_request);
                _pending = false;
            }
            Outcome outcome = perform(request, service, _cancel);
            while (g_main_context_iteration(context, FALSE)) {
            }
            std::function<void(const Outcome&)> late;
            {
                std::unique_lock lock(_mutex);
                if (_stopping)
                    break;
                if (_late) {
                    late = std::move(_late);
                    _late = nullptr;
                } else {
                    _outcome = std::move(outcome);
                    _answered = true;
                    _changed.notify_all();
                }
            }
            if (late)
                late(outcome);
        }
        if (service)
            g_object_unref(service);
        while (g_main_context_iteration(context, FALSE)) {
        }
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
    }

    std::mutex _mutex;
    std::condition_variable _changed;
    std::thread _thread;
    GCancellable* _cancel = nullptr;
    bool _stopping = false;
    Request _request;
    bool _pending = false;
    Outcome _outcome;
    bool _answered = false;
    std::function<void(const Outcome&)> _late;
};

Worker& worker()
{
    static Worker shared;
    return shared;
}

// ---- What the session learnt, on the main thread ------------------------------------

struct Session {
    // The secrets the keyring gave or took, and the items it said it does
    // not hold (nullopt).
    std::map<Attributes, std::optional<std::string>> known;
    // A question is out.
    bool asking = false;
    // The keyring refused (locked, a prompt cancelled or dismissed).
    bool refused = false;
    // The keyring stopped answering.
    bool silent = false;
    // Told on the terminal already, until the keyring answers again.
    bool reportedRefusal = false;
    bool reportedSilence = false;
    int missedWaits = 0;
    // Late answers of an earlier session are not taken in.
    std::uint64_t generation = 0;
};

Session& session()
{
    static Session shared;
    return shared;
}

double gAnswerWait = kAnswerWait;

// ---- The items the keyring holds, noted outside it -----------------------------------

// Only the attributes, never a secret: enough to tell, without the keyring,
// that it holds something for this home.
std::string notesPath(const Attributes& attributes)
{
    auto home = attributes.find("home");
    if (home == attributes.end() || home->second.empty())
        return {};
    return home->second + "/Library/Keychains/in-keyring.json";
}

constexpr size_t kMaxNotesBytes = 64 * 1024;

nlohmann::json readNotes(const std::string& path)
{
    auto bytes = readPrivateFile(path, kMaxNotesBytes);
    auto notes = bytes ? nlohmann::json::parse(*bytes, nullptr, false) : nlohmann::json();
    if (!notes.is_object() || !notes.contains("items") || !notes["items"].is_array())
        return { { "items", nlohmann::json::array() } };
    return notes;
}

bool isNoted(const Attributes& attributes)
{
    std::string path = notesPath(attributes);
    if (path.empty())
        return false;
    nlohmann::json wanted(attributes);
    const auto notes = readNotes(path);
    for (const auto& item : notes["items"])
        if (item == wanted)
            return true;
    return false;
}

void note(const Attributes& attributes, bool held)
{
    std::string path = notesPath(attributes);
    if (path.empty() || isNoted(attributes) == held)
        return;
    auto notes = readNotes(path);
    auto& items = notes["items"];
    nlohmann::json wanted(attributes);
    if (held) {
        items.push_back(wanted);
    } else {
        for (auto it = items.begin(); it != items.end();)
            it = *it == wanted ? items.erase(it) : it + 1;
    }
    if (items.empty())
        removePrivateFile(path);
    else
        writePrivateFile(path, notes.dump());
}

void learn(const Request& request, const Outcome& outcome)
{
    auto& s = session();
    if (outcome.cancelled)
        return;
    if (outcome.silent) {
        s.silent = true;
        if (!s.reportedSilence)
            logMessage(LogLevel::Warning,
                "the desktop's keyring does not answer (%s); it is not asked again on the program's own "
                "account until it is restarted, and new secrets are kept in owner-only files in the home's Library "
                "folder",
                outcome.answer.reason.c_str());
        s.reportedSilence = true;
        return;
    }
    const Answer& answer = outcome.answer;
    switch (answer.status) {
    case Status::Done:
    case Status::NotFound: {
        s.refused = s.silent = false;
        s.reportedRefusal = s.reportedSilence = false;
        std::optional<std::string> value;
        if (answer.status == Status::Done && request.kind == Kind::Lookup)
            value = answer.secret;
        else if (answer.status == Status::Done && request.kind == Kind::Store)
            value = request.secret;
        s.known[request.attributes] = value;
        note(request.attributes, value && !value->empty());
        break;
    }
    case Status::Refused:
        s.refused = true;
        if (!s.reportedRefusal)
            logMessage(LogLevel::Warning,
                "the desktop's keyring refused (%s); until it answers, the secrets it holds cannot be read "
                "and new ones are kept in owner-only files in the home's Library folder",
                answer.reason.c_str());
        s.reportedRefusal = true;
        break;
    case Status::NoService:
    case Status::Unreachable:
        break;
    }
}

Answer ask(const Request& request, Asking asking, LateAnswer late)
{
    auto& s = session();
    if (s.asking)
        return { Status::Unreachable, {}, "the keyring is still on an earlier question" };
    if ((s.refused || s.silent) && asking == Asking::Quietly)
        return { Status::Unreachable, {},
            s.refused ? "the keyring refused earlier in this session" : "the keyring stopped answering" };
    s.asking = true;
    worker().submit(request);
    const auto generation = s.generation;
    auto outcome = worker().waitFor(gAnswerWait, [request, late, generation](const Outcome& outcome) {
        NSRunLoop::mainRunLoop().enqueue([request, late, generation, outcome] {
            auto& s = session();
            if (s.generation != generation)
                return;
            s.asking = false;
            learn(request, outcome);
            if (late)
                late(outcome.answer);
            NSNotificationCenter::defaultCenter().postNotificationName(kDidAnswerNotification);
        });
    });
    if (!outcome) {
        ++s.missedWaits;
        return { Status::Unreachable, {}, "the keyring did not answer in time" };
    }
    s.asking = false;
    learn(request, *outcome);
    return outcome->answer;
}

// An item the keyring is known to hold cannot be reached, rather than absent.
Answer held(Answer answer, const Attributes& attributes)
{
    if (answer.status == Status::NoService || answer.status == Status::Unreachable)
        answer.status = isNoted(attributes) ? Status::Unreachable : Status::NoService;
    return answer;
}

} // namespace

Answer lookup(const Attributes& attributes, Asking asking, LateAnswer late)
{
    auto& known = session().known;
    if (auto it = known.find(attributes); it != known.end())
        return it->second ? Answer { Status::Done, *it->second, {} } : Answer { Status::NotFound, {}, {} };
    return held(ask({ Kind::Lookup, attributes, {}, {} }, asking, std::move(late)), attributes);
}

Answer store(const Attributes& attributes, const std::string& label, const std::string& secret, Asking asking,
    LateAnswer late)
{
    return ask({ Kind::Store, attributes, label, secret }, asking, std::move(late));
}

Answer remove(const Attributes& attributes, Asking asking, LateAnswer late)
{
    return held(ask({ Kind::Remove, attributes, {}, {} }, asking, std::move(late)), attributes);
}

bool isAsking() { return session().asking; }

double answerWait() { return gAnswerWait; }

void setAnswerWait(double seconds) { gAnswerWait = seconds; }

int missedWaits() { return session().missedWaits; }

void resetSession()
{
    worker().stop();
    auto& s = session();
    s = Session { {}, false, false, false, false, false, 0, s.generation + 1 };
}

void shutdown() { worker().stop(); }

namespace {

const ProcessReset keyringSession(&resetSession);

} // namespace

} // namespace DesktopKeyring
