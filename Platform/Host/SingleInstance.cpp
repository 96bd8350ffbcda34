/*
 * Keeps one running instance per home folder over a Unix socket. claim first takes an exclusive
 * flock on a lock file beside the socket. It then either connects and hands its URLs over through
 * handOver, or removes a stale socket, binds, listens and builds a Listener. The Listener runs
 * serve on its own thread, polling a wake pipe, the listening socket and at most maxPeers
 * connections, each with a deadline. Complete messages go through take, which posts accepted URLs
 * to the main queue. Destroying the Listener writes to the pipe, joins the thread and removes the
 * socket only if its inode is unchanged.
 */
#include "Platform/Host/SingleInstance.h"

#include "Platform/Foundation/NSPathUtilities.h"
#include "Platform/Foundation/NSRunLoop.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

namespace SingleInstance {

namespace {

// decodeMessage rejects any payload that does not begin with all five of these bytes.
constexpr char kMagic[] = { 'Z', 'U', 'M', 'I', 1 };
constexpr char kTaken = 'Y';
constexpr char kRefused = 'N';
// How long a second instance waits for the running one's answer.
constexpr double kReplyTimeout = 5;

// Closes a descriptor when it goes out of scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1)
        : _fd(fd)
    {
    }
    ~FileDescriptor()
    {
        if (_fd >= 0)
            ::close(_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return _fd; }
    // After release the destructor leaves the descriptor open; claim uses this to pass the bound
    // server socket to the Listener, which closes it itself.
    int release() { return std::exchange(_fd, -1); }

private:
    int _fd;
};

std::string systemError(const std::string& what) { return what + ": " + std::strerror(errno); }

void setTimeouts(int fd, double seconds)
{
    timeval tv {};
    tv.tv_sec = time_t(seconds);
    // Splits the seconds into whole seconds and microseconds: 5 gives 5 s and 0 µs, and 2.5 gives
    // 2 s and 500000 µs. Once these are set, each blocking recv or send on fd gives up after that
    // long instead of waiting forever.
    tv.tv_usec = suseconds_t((seconds - std::floor(seconds)) * 1e6);
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// False on a timeout, an error or the end of the stream before `size` bytes.
bool readFully(int fd, void* buffer, size_t size)
{
    auto* out = static_cast<char*>(buffer);
    while (size > 0) {
        ssize_t n = ::recv(fd, out, size, 0);
        if (n < 0 && errno == EINTR)
            continue;
        // n of 0 means the peer closed; a timeout from SO_RCVTIMEO shows up as a negative n here.
        if (n <= 0)
            return false;
        out += n;
        size -= size_t(n);
    }
    return true;
}

bool writeFully(int fd, const void* buffer, size_t size)
{
    const auto* in = static_cast<const char*>(buffer);
    while (size > 0) {
        // MSG_NOSIGNAL makes a send to a closed peer fail with EPIPE instead of raising SIGPIPE,
        // which would end the process.
        ssize_t n = ::send(fd, in, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        in += n;
        size -= size_t(n);
    }
    return true;
}

std::optional<uid_t> peerUid(int fd)
{
    ucred credentials {};
    socklen_t length = sizeof credentials;
    // SO_PEERCRED gives the user of the process at the other end of the connection. nullopt never
    // compares equal to a uid, so callers treat a failed query as another user.
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || length != sizeof credentials)
        return std::nullopt;
    return credentials.uid;
}

bool socketAddress(const std::string& path, sockaddr_un& address)
{
    address = {};
    address.sun_family = AF_UNIX;
    // sun_path needs room for the terminating NUL, so a path of exactly its size is rejected. The
    // memcpy copies that NUL too.
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

std::uint64_t fnv1a(std::string_view text)
{
    std::uint64_t hash = 0xcbf29ce484222325ull;
    // 64-bit FNV-1a: each byte is XORed into the hash, which is then multiplied by the FNV prime,
    // wrapping modulo 2^64.
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

// Sends the message and waits for the running instance's answer.
Claim handOver(int fd, const std::vector<std::string>& urls, uid_t expectedUid)
{
    Claim result;
    result.outcome = Claim::Outcome::Refused;
    // Checked before anything is sent, so the URLs never reach a listener run by another user.
    if (peerUid(fd) != expectedUid) {
        result.error = "the socket's listener is another user";
        return result;
    }
    std::string payload = encodeMessage(urls);
    // The listener refuses payloads over kMaxMessageBytes, so such a payload is refused here
    // without being sent.
    if (payload.size() > kMaxMessageBytes) {
        result.error = "the URL is too long to hand over";
        return result;
    }
    std::uint32_t size = std::uint32_t(payload.size());
    // The length in big-endian order: a 300-byte payload gives the header 00 00 01 2C.
    unsigned char header[4] = { std::uint8_t(size >> 24), std::uint8_t(size >> 16), std::uint8_t(size >> 8),
        std::uint8_t(size) };
    // Set before writing, so a listener that accepts but never reads or answers holds each blocked
    // call for at most kReplyTimeout.
    setTimeouts(fd, kReplyTimeout);
    char answer = 0;
    if (!writeFully(fd, header, sizeof header) || !writeFully(fd, payload.data(), payload.size())
        || !readFully(fd, &answer, 1)) {
        result.error = "the running instance did not answer";
        return result;
    }
    // 'N', or any byte other than 'Y', counts as a refusal.
    if (answer != kTaken) {
        result.error = "the running instance refused the request";
        return result;
    }
    result.outcome = Claim::Outcome::HandedOver;
    return result;
}

} // namespace

std::string encodeMessage(const std::vector<std::string>& urls)
{
    // An empty URL list gives only the five magic bytes, and decodeMessage returns that as an
    // empty list.
    std::string payload(kMagic, sizeof kMagic);
    for (const auto& url : urls) {
        payload += url;
        payload += '\0';
    }
    return payload;
}

std::optional<std::vector<std::string>> decodeMessage(std::string_view payload)
{
    if (payload.size() > kMaxMessageBytes || !payload.starts_with(std::string_view(kMagic, sizeof kMagic)))
        return std::nullopt;
    payload.remove_prefix(sizeof kMagic);
    std::vector<std::string> urls;
    while (!payload.empty()) {
        size_t end = payload.find('\0');
        // A last URL without its NUL, or an empty URL (two NULs in a row), invalidates the whole
        // message: the magic followed by "a\0b" is rejected.
        if (end == std::string_view::npos || end == 0)
            return std::nullopt;
        urls.emplace_back(payload.substr(0, end));
        payload.remove_prefix(end + 1);
    }
    return urls;
}

std::optional<std::string> socketFolder(NSError* error)
{
    uid_t uid = geteuid();
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string folder;
    // Only an absolute XDG_RUNTIME_DIR is used; a relative one falls back to the cache folder.
    if (runtime && runtime[0] == '/') {
        folder = std::string(runtime) + "/zumi";
    } else {
        // Without a runtime folder, one inside the user's own cache: a
        // shared place such as /tmp lets another user take the name first.
        std::string cache = applicationCacheDirectory();
        std::error_code ec;
        // Failures here and in the mkdir below are not reported directly: the mkdir of `folder`
        // and the lstat checks after it catch any folder that could not be made.
        std::filesystem::create_directories(std::filesystem::path(cache).parent_path(), ec);
        ::mkdir(cache.c_str(), 0700);
        folder = cache + "/run";
    }
    // EEXIST is accepted, because an existing folder is then checked for type, owner and mode.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        setError(error, NSPOSIXErrorDomain, errno, systemError("cannot make " + folder));
        return std::nullopt;
    }
    struct stat info {};
    // lstat does not follow a symbolic link, so a link in place of the folder fails the S_ISDIR
    // check below.
    if (::lstat(folder.c_str(), &info) != 0) {
        setError(error, NSPOSIXErrorDomain, errno, systemError("cannot read " + folder));
        return std::nullopt;
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != uid) {
        setError(error, NSPOSIXErrorDomain, EACCES, folder + " is not a folder private to this user");
        return std::nullopt;
    }
    // Ours, but left open by an earlier version: closed now.
    if ((info.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
        setError(error, NSPOSIXErrorDomain, errno, systemError("cannot make " + folder + " private"));
        return std::nullopt;
    }
    return folder;
}

std::string socketPath(const std::string& folder, const std::string& home)
{
    std::error_code ec;
    // Symbolic links and ".." are resolved where the path exists, so two spellings of the same
    // home give one key. Errors are left in ec.
    std::filesystem::path absolute = std::filesystem::weakly_canonical(std::filesystem::absolute(home, ec), ec);
    std::string key = absolute.lexically_normal().string();
    // Trailing slashes are dropped, but the root "/" is kept: "/home/a/" and "/home/a" hash alike.
    while (key.size() > 1 && key.back() == '/')
        key.pop_back();
    char name[32];
    // 16 hex digits plus ".sock" is 21 characters plus the NUL, which fits in name[32].
    std::snprintf(name, sizeof name, "%016" PRIx64 ".sock", fnv1a(key));
    return folder + "/" + name;
}

// What the listener's thread shares with the blocks it posts: gone once the
// listener is, so that a block still queued then does nothing.
struct Listener::Receiver {
    std::function<void(const std::vector<std::string>&)> onMessage;
};

Listener::Listener(std::string path, int socket, const int wake[2], ino_t inode, Options options)
    : _path(std::move(path))
    , _socket(socket)
    , _wake { wake[0], wake[1] }
    , _inode(inode)
    , _options(std::move(options))
    , _receiver(std::make_shared<Receiver>(Receiver { _options.onMessage }))
{
    // Started last, once every member serve reads (_wake, _socket, _options, _receiver) has been
    // set.
    _thread = std::thread([this] { serve(); });
}

Listener::~Listener()
{
    // One byte on the pipe makes poll in serve see fds[0] ready, so serve returns and the join
    // finishes.
    char stop = 0;
    while (::write(_wake[1], &stop, 1) < 0 && errno == EINTR) {
    }
    if (_thread.joinable())
        _thread.join();
    // Closed only after the join, so the thread never polls a closed descriptor.
    for (int fd : { _wake[0], _wake[1], _socket })
        if (fd >= 0)
            ::close(fd);
    // Only our own socket: another instance may have replaced it since.
    struct stat info {};
    if (::lstat(_path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode) && info.st_ino == _inode)
        ::unlink(_path.c_str());
}

void Listener::serve()
{
    using Clock = std::chrono::steady_clock;
    // A peer being read: its bytes so far and when it has to be done.
    struct Peer {
        std::unique_ptr<FileDescriptor> connection;
        std::string received;
        Clock::time_point deadline;
    };
    std::vector<Peer> peers;
    // readTimeout in seconds converted to a clock duration: 2 becomes 2 s.
    const auto readTimeout = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(_options.readTimeout));
    while (true) {
        // The wake pipe is always at index 0. The listening socket is at index 1 only while
        // accepting. Peers follow from firstPeer, in the order of `peers`.
        std::vector<pollfd> fds { { _wake[0], POLLIN, 0 } };
        // A maxPeers of 0 counts as 1. While the list is full, the listening socket is left out of
        // the poll, so new connections wait in the listen backlog.
        const bool accepting = peers.size() < std::max<size_t>(_options.maxPeers, 1);
        if (accepting)
            fds.push_back({ _socket, POLLIN, 0 });
        const size_t firstPeer = fds.size();
        auto now = Clock::now();
        int timeout = -1;
        for (const auto& peer : peers) {
            fds.push_back({ peer.connection->get(), POLLIN, 0 });
            auto left = std::chrono::ceil<std::chrono::milliseconds>(peer.deadline - now).count();
            // -1 (wait forever) without peers; otherwise the nearest deadline in whole
            // milliseconds, rounded up and never below 0. Deadlines 300.2 ms and 1500 ms away give
            // 301.
            timeout = timeout < 0 ? int(std::max<long long>(left, 0)) : std::min(timeout, int(std::max<long long>(left, 0)));
        }
        int ready = ::poll(fds.data(), fds.size(), timeout);
        if (ready < 0 && errno == EINTR)
            continue;
        // A poll error other than EINTR, or anything on the wake pipe, ends the thread.
        if (ready < 0 || fds[0].revents)
            return;

        // What arrived from each peer; a peer done (answered, gone or out of
        // time) leaves the list.
        now = Clock::now();
        std::vector<Peer> waiting;
        for (size_t i = 0; i < peers.size(); ++i) {
            Peer& peer = peers[i];
            int fd = peer.connection->get();
            bool done = false;
            if (fds[firstPeer + i].revents) {
                char buffer[4096];
                ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
                if (n > 0) {
                    peer.received.append(buffer, size_t(n));
                } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                    answer(fd, false);
                    done = true;
                }
            }
            // Checked on every pass, including passes where this peer sent nothing new.
            if (!done && peer.received.size() >= 4) {
                const auto* header = reinterpret_cast<const unsigned char*>(peer.received.data());
                std::uint32_t size = std::uint32_t(header[0]) << 24 | std::uint32_t(header[1]) << 16
                    | std::uint32_t(header[2]) << 8 | header[3];
                // A zero length, a length over the limit, or bytes beyond the announced length are
                // refused. With the header 00 00 00 0A, the message is complete at exactly 14
                // bytes.
                if (size == 0 || size > kMaxMessageBytes || peer.received.size() > 4 + size) {
                    answer(fd, false);
                    done = true;
                } else if (peer.received.size() == 4 + size) {
                    answer(fd, take(peer.received.substr(4)));
                    done = true;
                }
            }
            // The deadline is fixed at accept time, so a peer that keeps trickling bytes is still
            // refused once readTimeout has passed.
            if (!done && now >= peer.deadline) {
                answer(fd, false);
                done = true;
            }
            // A finished peer is dropped here, and its FileDescriptor closes the connection.
            if (!done)
                waiting.push_back(std::move(peer));
        }
        peers = std::move(waiting);

        // fds[1] is the listening socket only when this pass polled with accepting true.
        if (accepting && (fds[1].revents & POLLIN)) {
            auto connection = std::make_unique<FileDescriptor>(
                ::accept4(_socket, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
            // A failed accept is skipped; the loop polls again.
            if (connection->get() < 0)
                continue;
            // A peer of another user is answered 'N' at once, counted as refused, and closed.
            if (peerUid(connection->get()) != _options.peerUid) {
                answer(connection->get(), false);
                continue;
            }
            peers.push_back({ std::move(connection), {}, now + readTimeout });
        }
    }
}

void Listener::answer(int connection, bool taken)
{
    // Counted first: the peer may look as soon as it has the answer.
    ++(taken ? _taken : _refused);
    char reply = taken ? kTaken : kRefused;
    // One byte into an empty socket buffer: it does not block.
    ::send(connection, &reply, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
}

bool Listener::take(const std::string& payload)
{
    auto urls = decodeMessage(payload);
    if (!urls)
        return false;
    // Without acceptsURL every message is refused. A single rejected URL refuses the whole
    // message, so none of its URLs is posted. An empty list passes and is posted.
    for (const auto& url : *urls)
        if (!_options.acceptsURL || !_options.acceptsURL(url))
            return false;
    // A block still on the main queue may run after the Listener is gone. lock then fails, and
    // onMessage is not called.
    std::weak_ptr<Receiver> receiver = _receiver;
    dispatch_async(dispatch_get_main_queue(), [receiver, urls = std::move(*urls)] {
        if (auto alive = receiver.lock(); alive && alive->onMessage)
            alive->onMessage(urls);
    });
    return true;
}

Claim claim(const std::string& path, const std::vector<std::string>& urls, Listener::Options options)
{
    Claim result;
    sockaddr_un address;
    if (!socketAddress(path, address)) {
        result.error = "the socket path " + path + " is too long";
        return result;
    }
    // Held until this instance either handed over or listens, so that two
    // starting at once do not both take the socket for stale.
    std::string lockPath = path + ".lock";
    // O_NOFOLLOW makes the open fail when the lock file is a symbolic link. LOCK_EX blocks while
    // another instance holds the lock. The lock is released when `lock` closes at return.
    FileDescriptor lock(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (lock.get() < 0 || ::flock(lock.get(), LOCK_EX) != 0) {
        result.error = systemError("cannot lock " + lockPath);
        return result;
    }

    FileDescriptor client(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (client.get() < 0) {
        result.error = systemError("cannot make a socket");
        return result;
    }
    // A successful connect means something listens; handOver decides the outcome from its answer.
    if (::connect(client.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return handOver(client.get(), urls, options.peerUid);
    // ECONNREFUSED means a socket file with no listener, and ENOENT means no file. Any other error
    // returns with the default outcome, Unavailable, as do the early returns above.
    if (errno != ECONNREFUSED && errno != ENOENT) {
        result.error = systemError("cannot reach " + path);
        return result;
    }

    // Nobody listens: a socket left there is from a run that ended without
    // removing it.
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0) {
        if (!S_ISSOCK(info.st_mode)) {
            result.error = path + " is in the way (not a socket)";
            return result;
        }
        if (::unlink(path.c_str()) != 0) {
            result.error = systemError("cannot remove the stale socket " + path);
            return result;
        }
    }
    FileDescriptor server(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (server.get() < 0 || ::bind(server.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        result.error = systemError("cannot listen on " + path);
        return result;
    }
    // The pipe wakes the listener's thread when it is to stop.
    int wake[2];
    // The inode read here is the one the destructor compares before unlinking. The backlog of 8
    // holds connections while serve is full.
    if (::chmod(path.c_str(), 0600) != 0 || ::listen(server.get(), 8) != 0 || ::lstat(path.c_str(), &info) != 0
        || ::pipe2(wake, O_CLOEXEC) != 0) {
        result.error = systemError("cannot listen on " + path);
        ::unlink(path.c_str());
        return result;
    }
    // The constructor is private, so a Listener comes only from here. release keeps `server` from
    // closing the socket the Listener now owns.
    result.listener.reset(new Listener(path, server.release(), wake, info.st_ino, std::move(options)));
    result.outcome = Claim::Outcome::Listening;
    return result;
}

} // namespace SingleInstance
