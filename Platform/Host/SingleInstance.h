#pragma once

#include "Platform/Foundation/NSError.h"

#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// One running application per home folder. The first `zumi` listens on a
// Unix socket named after its home; a later one with the same home connects,
// hands over its URLs and exits, and the first raises its window and opens
// them. The socket lives in an owner-only folder ($XDG_RUNTIME_DIR/zumi, else
// "run" in the application's cache folder), is itself owner-only, and both
// ends check that the other is the same user.
//
// A message is a 4-byte big-endian length, then that many bytes: "ZUMI",
// a version byte 1, then each URL followed by a NUL. The running instance
// answers one byte: 'Y' when it took the message, 'N' when it refused it.
namespace SingleInstance {

inline constexpr size_t kMaxMessageBytes = 16 * 1024;

std::string encodeMessage(const std::vector<std::string>& urls);
// nullopt for anything that is not a well-formed message.
std::optional<std::vector<std::string>> decodeMessage(std::string_view payload);

// The owner-only folder for the sockets, made when missing (and closed to
// others when it is this user's but open). nullopt, with the reason in
// `error`, when it cannot be made or is not this user's own (someone else's
// folder, a symbolic link).
std::optional<std::string> socketFolder(NSError* error = nullptr);
// The socket of the instance whose home is `home` (keyed by a hash of the
// absolute, normalised home folder).
std::string socketPath(const std::string& folder, const std::string& home);

class Listener;
struct Claim;

// The listening end, owned by the running instance. Messages are read on a
// thread of the listener, from several peers at once, so that one that
// connects and stalls holds up no other; each message that is well-formed,
// comes from this user and whose URLs all pass `acceptsURL` is posted to the
// main queue for `onMessage`. Destroying the listener stops it and removes
// its socket.
class Listener {
public:
    struct Options {
        std::function<bool(const std::string&)> acceptsURL;
        std::function<void(const std::vector<std::string>&)> onMessage;
        // The user allowed to talk to the listener (this one; tests change it).
        uid_t peerUid = geteuid();
        // How long a connected peer may take to send its message.
        double readTimeout = 2;
        // Peers read at once; more wait to be accepted.
        size_t maxPeers = 16;
    };
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    const std::string& path() const { return _path; }

private:
    friend class ListenerTestAccess;
    // Messages taken and refused so far.
    unsigned taken() const { return _taken; }
    unsigned refused() const { return _refused; }

    friend Claim claim(const std::string& path, const std::vector<std::string>& urls, Options options);
    Listener(std::string path, int socket, const int wake[2], ino_t inode, Options options);
    void serve();
    // Whether the message of a peer is taken (and posted).
    bool take(const std::string& payload);
    void answer(int connection, bool taken);

    struct Receiver;
    std::string _path;
    int _socket = -1;
    int _wake[2];
    ino_t _inode = 0;
    Options _options;
    std::shared_ptr<Receiver> _receiver;
    std::atomic<unsigned> _taken { 0 }, _refused { 0 };
    std::thread _thread;
};

struct Claim {
    enum class Outcome {
        // No instance ran: this one listens now.
        Listening,
        // The running instance took the URLs.
        HandedOver,
        // The running instance refused them, or did not answer.
        Refused,
        // No socket could be set up; the caller runs on its own.
        Unavailable,
    };
    Outcome outcome = Outcome::Unavailable;
    std::unique_ptr<Listener> listener;
    std::string error;
};

// Hands `urls` to the instance listening at `path`, or, when none answers
// there (no socket, or a stale one from a run that crashed), replaces the
// socket and starts listening. Two instances starting at once are kept apart
// by a lock file beside the socket.
Claim claim(const std::string& path, const std::vector<std::string>& urls, Listener::Options options);

} // namespace SingleInstance
