/*
 * Tests the single-instance handoff: the first instance claims a Unix socket named for its home
 * inside a folder private to the user and listens there, and a later start for the same home sends
 * its URLs to that socket as a length-prefixed message and exits. The RunningInstance fixture runs
 * a HeadlessHost in this process with a URLDelegate that records opened URLs. Its listener's
 * onMessage logs "raise" and passes each URL to the host, and the delegate sees those URLs only
 * after the main run loop runs once. Other tests cover the socket folder's permissions and its
 * fallback, the message encoding round trip, and which URLs count as the application's.
 */
#include "HostTestSupport.h"
#include "VirtualDisplay.h"
#include "support/TemporaryHome.h"

#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/Host/HeadlessHost.h"
#include "Platform/Host/SingleInstance.h"
#include "support/HostTestAccess.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include <chrono>
#include <thread>

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

namespace {

using testing::HasSubstr;
using Outcome = SingleInstance::Claim::Outcome;

// A URL of a registered scheme that isApplicationURL accepts, used as the URL a second start hands
// over.
constexpr const char* kCloudLogin = "db-zumilocalapp01://1/connect?code=c0de&state=s7a7e";

// Records the URLs the application is asked to open.
class URLDelegate : public LoggingDelegate {
public:
    // Accepts every URL and keeps it, so tests can compare the list with what was sent, in order.
    bool applicationOpenURL(UIApplication*, const std::string& url, const std::string&) override
    {
        urls.push_back(url);
        return true;
    }
    std::vector<std::string> urls;
};

// Uses lstat, so the mode is that of the path itself, never of a symlink's target; a path that
// cannot be stat'ed gives 0, which no expected mode matches.
mode_t modeOf(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode : mode_t(0);
}

// A running instance in this process: the headless host, its delegate and
// the listener of its home, in a runtime folder of the test's own.
class RunningInstance : public testing::Test {
protected:
    // Declared before xdg, so the folder exists when XDG_RUNTIME_DIR points at it; members are
    // destroyed in reverse order, so the variable is restored before the folder goes.
    TemporaryHome runtime;
    ScopedEnvironment xdg { "XDG_RUNTIME_DIR", runtime.path().c_str() };
    // Its path is both the argument to socketPath and the --home given by runProgram, so the
    // listener and the child compute the same socket.
    TemporaryHome home; // last: the application's home
    HeadlessHost host;
    std::shared_ptr<URLDelegate> delegate = std::make_shared<URLDelegate>();
    // Gets one entry per accepted message, including a message with no URLs.
    std::vector<std::string> raised;

    // If the folder cannot be found, the test fails but still gets a path built from an empty
    // folder, so the later steps run instead of crashing.
    std::string path()
    {
        NSError error;
        auto folder = SingleInstance::socketFolder(&error);
        EXPECT_TRUE(folder) << error.description;
        return SingleInstance::socketPath(folder.value_or(""), home.path());
    }

    // peer is the user ID the listener expects of whoever connects; passing another ID makes it
    // refuse even this process's own connections.
    SingleInstance::Listener::Options options(uid_t peer = geteuid())
    {
        SingleInstance::Listener::Options options;
        // A message is taken only when every URL in it passes this check; a single failing URL
        // gets the whole message refused.
        options.acceptsURL = ApplicationHost::isApplicationURL;
        options.onMessage = [this](const std::vector<std::string>& urls) {
            raised.push_back("raise");
            for (const auto& url : urls)
                host.openApplicationURL(url);
        };
        options.peerUid = peer;
        // Short, so a stalled peer is dropped within half a second; listenPatiently raises it to
        // 60 seconds.
        options.readTimeout = 0.5;
        return options;
    }

    // With nothing listening on this home's socket, the claim must come back Listening; the caller
    // owns the listener, and resetting it closes the listener and removes the socket file.
    std::unique_ptr<SingleInstance::Listener> listen(uid_t peer = geteuid())
    {
        auto claim = SingleInstance::claim(path(), {}, options(peer));
        EXPECT_EQ(claim.outcome, Outcome::Listening) << claim.error;
        return std::move(claim.listener);
    }

    // Runs the program as a second instance of this home; its exit status
    // and standard error.
    std::pair<int, std::string> runProgram(std::vector<std::string> arguments)
    {
        // Puts the program path first as argv[0] and adds this fixture's home, so the child starts
        // as a second instance of the same home.
        arguments.insert(arguments.begin(), { ZUMI_PROGRAM, "--home", home.path() });
        std::vector<char*> argv;
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        // A second instance hands over before it needs a display.
        std::vector<char*> envp;
        // Compares against the prefixes including '=', with lengths 8 and 16, so only these two
        // names are dropped and not longer names that begin the same way.
        for (char** entry = environ; *entry; ++entry)
            if (std::strncmp(*entry, "DISPLAY=", 8) != 0 && std::strncmp(*entry, "WAYLAND_DISPLAY=", 16) != 0)
                envp.push_back(*entry);
        envp.push_back(nullptr);
        // argv and envp point into arguments and environ, which stay alive until runInChild
        // returns.
        return runInChild([&] { execve(argv[0], argv.data(), envp.data()); });
    }

    // A connection to the listener (-1 when none is made).
    int connectRaw()
    {
        // SOCK_CLOEXEC keeps this descriptor out of programs that runProgram starts later.
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::string socket = path();
        // Copies the terminating NUL as well, so sun_path holds a complete C string.
        std::memcpy(address.sun_path, socket.c_str(), socket.size() + 1);
        // Succeeds only while a socket is bound and listening at the path.
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            return fd;
        ::close(fd);
        return -1;
    }

    // A listener that waits a minute for a peer's message.
    std::unique_ptr<SingleInstance::Listener> listenPatiently()
    {
        // Matches options() except for the timeout, so stalled peers stay pending for the whole
        // test instead of being refused after half a second.
        auto settings = options();
        settings.readTimeout = 60;
        auto claim = SingleInstance::claim(path(), {}, settings);
        EXPECT_EQ(claim.outcome, Outcome::Listening) << claim.error;
        return std::move(claim.listener);
    }

    // Sends raw bytes to the listener; its one-byte answer, or 0 for none.
    char sendRaw(const std::string& bytes)
    {
        // Shutting the write side after sending gives the listener end-of-file instead of more
        // waiting; in these tests the reply is 'Y' when the message was taken and 'N' when it was
        // refused.
        int fd = connectRaw();
        char answer = 0;
        if (fd >= 0) {
            ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            ::shutdown(fd, SHUT_WR);
            if (::recv(fd, &answer, 1, 0) != 1)
                answer = 0;
        }
        if (fd >= 0)
            ::close(fd);
        return answer;
    }

    // Launching before each test lets openApplicationURL reach the delegate; ApplicationURLs below
    // shows that nothing opens before launch.
    void SetUp() override { host.launch(delegate); }
};

// Prefixes the payload with its length in four bytes, most significant first; a 5-byte payload
// gets 00 00 00 05, so framed("ZUMI\1") is 9 bytes.
std::string framed(const std::string& payload)
{
    std::uint32_t n = std::uint32_t(payload.size());
    std::string header = { char(n >> 24), char(n >> 16), char(n >> 8), char(n) };
    return header + payload;
}

TEST_F(RunningInstance, ASecondStartHandsItsURLToTheFirstWhichRaisesAndRoutesIt)
{
    auto listener = listen();
    ASSERT_TRUE(listener);
    // The socket must be owner read/write only, and the zumi folder under the runtime folder must
    // be a directory with mode exactly 0700.
    EXPECT_EQ(modeOf(listener->path()) & 0777, 0600);
    EXPECT_EQ(modeOf(runtime.path() + "/zumi"), S_IFDIR | 0700);

    auto [status, output] = runProgram({ kCloudLogin });
    EXPECT_EQ(status, 0) << output;
    // When the child has exited, the URL has been received but not yet delivered; one pass of the
    // main run loop delivers it.
    EXPECT_TRUE(delegate->urls.empty()) << "opened on the main thread, not the listener's";
    NSRunLoop::mainRunLoop().runOnce(0);
    EXPECT_EQ(raised, std::vector<std::string> { "raise" });
    EXPECT_EQ(delegate->urls, std::vector<std::string> { kCloudLogin });

    // From the launcher, without a URL: the window comes up, nothing opens.
    std::tie(status, output) = runProgram({});
    EXPECT_EQ(status, 0) << output;
    NSRunLoop::mainRunLoop().runOnce(0);
    EXPECT_EQ(raised.size(), 2u);
    EXPECT_EQ(delegate->urls.size(), 1u);
    // Two messages were taken: the one with the URL and the empty one from the launcher.
    EXPECT_EQ(SingleInstance::ListenerTestAccess::taken(*listener), 2u);

    // A URL of no scheme of ours is refused before anything is handed over.
    std::tie(status, output) = runProgram({ "https://example.com/db-zumilocalapp01" });
    // The child refuses this URL itself and exits with 2; taken plus refused staying at 2 shows
    // the listener never saw it.
    EXPECT_EQ(status, 2);
    EXPECT_THAT(output, HasSubstr("refusing 'https://example.com/db-zumilocalapp01'"));
    EXPECT_EQ(
        SingleInstance::ListenerTestAccess::taken(*listener) + SingleInstance::ListenerTestAccess::refused(*listener),
        2u);
}

// The window's close ends the listener; a peer that connected and stalls
// half-way through its message must not hold that up for the read timeout.
TEST_F(RunningInstance, ClosingDoesNotWaitForAStalledPeer)
{
    // A patient listener, so only closing it, not its read timeout, can end the stalled read.
    auto listener = listenPatiently();
    ASSERT_TRUE(listener);
    int fd = connectRaw();
    ASSERT_GE(fd, 0);
    // Half a header; once the listener has read it, it waits for the rest.
    ASSERT_EQ(::send(fd, "\0\0", 2, MSG_NOSIGNAL), 2);
    // Polls SIOCOUTQ until both bytes have left this socket's queue, or 20 seconds pass, so the
    // close below happens while the listener is inside its read.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int unread = 2;
    while (unread > 0 && std::chrono::steady_clock::now() < deadline) {
        ASSERT_EQ(::ioctl(fd, SIOCOUTQ, &unread), 0);
        std::this_thread::yield();
    }
    ASSERT_EQ(unread, 0) << "the listener never read the first bytes";

    auto closing = std::chrono::steady_clock::now();
    // Destroying the listener closes it; staying under 30 seconds, half the 60-second timeout,
    // shows the close did not wait for the peer.
    listener.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - closing, std::chrono::seconds(30))
        << "the close waited for the stalled peer";
    ::close(fd);
}

// A peer that connects and stalls holds up no other: the next one is
// answered at once, and the stalled one is refused at its timeout.
TEST_F(RunningInstance, AStalledPeerDoesNotDelayTheNext)
{
    auto listener = listenPatiently();
    ASSERT_TRUE(listener);
    std::vector<int> stalled;
    // Three stalled peers: one sends nothing, one half a header, and one seven bytes of
    // framed("ZUMI\1"), which is the whole 4-byte header plus three payload bytes, so the listener
    // is left waiting for the rest.
    for (const std::string& bytes : { std::string(), std::string("\0\0", 2), framed("ZUMI\1").substr(0, 7) }) {
        int fd = connectRaw();
        ASSERT_GE(fd, 0);
        if (!bytes.empty()) {
            ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
        }
        // Left open until the end so that all three stay stalled while the next peer is served.
        stalled.push_back(fd);
    }
    auto started = std::chrono::steady_clock::now();
    // A complete message answered 'Y' within 10 seconds shows that the stalled connections do not
    // queue ahead of it.
    EXPECT_EQ(sendRaw(framed(SingleInstance::encodeMessage({ kCloudLogin }))), 'Y');
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10))
        << "the next peer waited for the stalled ones";
    auto [status, output] = runProgram({ kCloudLogin });
    EXPECT_EQ(status, 0) << output;
    NSRunLoop::mainRunLoop().runOnce(0);
    // Both the raw message and the program's handoff reach the delegate, in that order.
    EXPECT_EQ(delegate->urls, (std::vector<std::string> { kCloudLogin, kCloudLogin }));
    // None is refused yet, because the 60-second timeout has not run out for the stalled peers.
    EXPECT_EQ(SingleInstance::ListenerTestAccess::refused(*listener), 0u) << "the stalled peers are still waited for";
    for (int fd : stalled)
        ::close(fd);
}

TEST_F(RunningInstance, AnotherHomeIsAnotherInstance)
{
    auto listener = listen();
    NSError error;
    auto folder = SingleInstance::socketFolder(&error);
    ASSERT_TRUE(folder);
    // socketPath resolves a trailing slash and ".." before naming the socket, so these spellings
    // of the same home give the listener's path.
    EXPECT_EQ(SingleInstance::socketPath(*folder, home.path() + "/"), listener->path());
    EXPECT_EQ(SingleInstance::socketPath(*folder, home.path() + "/Documents/.."), listener->path());
    std::string other = SingleInstance::socketPath(*folder, home.path() + "/other");
    EXPECT_NE(other, listener->path());
    // A claim on a free path starts listening there instead of handing kCloudLogin over, so the
    // first listener's taken count stays at 0.
    auto second = SingleInstance::claim(other, { kCloudLogin }, options());
    EXPECT_EQ(second.outcome, Outcome::Listening) << second.error;
    EXPECT_EQ(SingleInstance::ListenerTestAccess::taken(*listener), 0u);
}

TEST_F(RunningInstance, AStaleSocketFromACrashedRunIsReplaced)
{
    // What a run that crashed leaves: a socket file nobody listens on.
    std::string socket = path();
    // Bound and then closed without listening, which leaves a socket file that refuses
    // connections.
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socket.c_str(), socket.size() + 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    ASSERT_TRUE(std::filesystem::exists(socket));

    // The claim must replace the stale file and come back Listening.
    auto listener = listen();
    ASSERT_TRUE(listener);
    auto [status, output] = runProgram({ kCloudLogin });
    EXPECT_EQ(status, 0) << output;
    NSRunLoop::mainRunLoop().runOnce(0);
    EXPECT_EQ(delegate->urls, std::vector<std::string> { kCloudLogin });

    // A clean end removes the socket; a file of another kind in its place is
    // left alone.
    listener.reset();
    // After reset the socket file is gone; a regular file placed at the same path then blocks the
    // claim with Unavailable.
    EXPECT_FALSE(std::filesystem::exists(socket));
    { std::ofstream(socket) << "not a socket"; }
    auto blocked = SingleInstance::claim(socket, {}, options());
    EXPECT_EQ(blocked.outcome, Outcome::Unavailable);
    EXPECT_THAT(blocked.error, HasSubstr("not a socket"));
}

TEST_F(RunningInstance, MalformedOversizedAndForeignMessagesAreRefused)
{
    auto listener = listen();
    // good is a valid encoding; framed(good) is the reference case and must be answered 'Y'.
    const std::string good = SingleInstance::encodeMessage({ kCloudLogin });
    ASSERT_EQ(sendRaw(framed(good)), 'Y');
    struct Case {
        const char* what;
        std::string bytes;
    };
    // Every case must be answered 'N' and counted as refused. "cut short" keeps the full header
    // but only 6 payload bytes, and sendRaw then shuts the write side, so the listener reaches
    // end-of-file early. "unterminated URL" drops the encoding's last byte.
    const Case cases[] = {
        { "too long", std::string("\x00\x00\x40\x01", 4) + good },
        { "empty", framed("") },
        { "cut short", framed(good).substr(0, 10) },
        { "no header", "ZU" },
        { "another format", framed("HELLO" + std::string(kCloudLogin) + '\0') },
        { "unterminated URL", framed(good.substr(0, good.size() - 1)) },
        { "empty URL", framed(SingleInstance::encodeMessage({ "" })) },
        { "URL of another scheme", framed(SingleInstance::encodeMessage({ "file:///etc/passwd" })) },
        { "one bad URL of two", framed(SingleInstance::encodeMessage({ kCloudLogin, "javascript:alert(1)" })) },
    };
    for (const auto& c : cases)
        EXPECT_EQ(sendRaw(c.bytes), 'N') << c.what;
    NSRunLoop::mainRunLoop().runOnce(0);
    EXPECT_EQ(delegate->urls, std::vector<std::string> { kCloudLogin });
    // std::size(cases) is 9, one refusal per case.
    EXPECT_EQ(SingleInstance::ListenerTestAccess::refused(*listener), std::size(cases));

    // Each end checks that the other is the user it expects: a second
    // instance hands nothing to another user's listener, and a listener
    // takes nothing from another user's instance.
    auto toStranger = SingleInstance::claim(listener->path(), { kCloudLogin }, options(geteuid() + 1));
    EXPECT_EQ(toStranger.outcome, Outcome::Refused);
    EXPECT_THAT(toStranger.error, HasSubstr("another user"));
    listener.reset();
    // This listener expects uid+1, so it refuses both the claim and the raw message from this
    // process, making 2 refusals.
    auto guarded = listen(geteuid() + 1);
    auto fromStranger = SingleInstance::claim(guarded->path(), { kCloudLogin }, options());
    EXPECT_EQ(fromStranger.outcome, Outcome::Refused) << fromStranger.error;
    EXPECT_EQ(sendRaw(framed(good)), 'N');
    EXPECT_EQ(SingleInstance::ListenerTestAccess::refused(*guarded), 2u);
    NSRunLoop::mainRunLoop().runOnce(0);
    // Only the first good message ever reached the delegate.
    EXPECT_EQ(delegate->urls.size(), 1u);
}

TEST(SingleInstanceFolder, TheSocketFolderIsPrivateToTheUser)
{
    TemporaryHome runtime;
    ScopedEnvironment xdg("XDG_RUNTIME_DIR", runtime.path().c_str());
    std::string folder = runtime.path() + "/zumi";
    NSError error;
    // The folder is XDG_RUNTIME_DIR plus /zumi and is created with mode 0700.
    EXPECT_EQ(SingleInstance::socketFolder(&error), folder) << error.description;
    EXPECT_EQ(modeOf(folder), S_IFDIR | 0700);

    // Ours but open, as an earlier version may have left it: closed.
    ::chmod(folder.c_str(), 0755);
    // A folder that is ours but opened to 0755 is narrowed back to 0700 and still used.
    EXPECT_EQ(SingleInstance::socketFolder(&error), folder) << error.description;
    EXPECT_EQ(modeOf(folder), S_IFDIR | 0700);

    std::filesystem::remove(folder);
    std::filesystem::create_directory(runtime.path() + "/elsewhere");
    ::chmod((runtime.path() + "/elsewhere").c_str(), 0700);
    std::filesystem::create_directory_symlink(runtime.path() + "/elsewhere", folder);
    // A symlink in the folder's place is rejected even though its target is a private 0700 folder.
    EXPECT_FALSE(SingleInstance::socketFolder(&error)) << "a symbolic link may lead anywhere";
    EXPECT_THAT(error.description, HasSubstr("not a folder private to this user"));
}

// Without a runtime folder: one inside the user's own cache, never a name
// in a shared folder that another user could take first.
TEST(SingleInstanceFolder, WithoutARuntimeFolderOneOfTheUsersOwnServes)
{
    TemporaryHome cache;
    ScopedEnvironment none("XDG_RUNTIME_DIR", nullptr);
    ScopedEnvironment xdgCache("XDG_CACHE_HOME", (cache.path() + "/cache").c_str());
    NSError error;
    // With no runtime folder, the folder goes under XDG_CACHE_HOME, and the missing cache
    // directories are created.
    auto fallback = SingleInstance::socketFolder(&error);
    ASSERT_TRUE(fallback) << error.description;
    EXPECT_EQ(*fallback, cache.path() + "/cache/zumi/run");
    EXPECT_EQ(modeOf(*fallback), S_IFDIR | 0700);
    // The intermediate zumi folder is also created owner-only.
    EXPECT_EQ(modeOf(cache.path() + "/cache/zumi"), S_IFDIR | 0700);
}

TEST(SingleInstanceMessages, URLsSurviveTheRoundTrip)
{
    // Empty, single and two-URL lists must decode to exactly what was encoded.
    const std::vector<std::vector<std::string>> lists = { {}, { kCloudLogin }, { "fb1://authorize#a=b", kCloudLogin } };
    for (const auto& urls : lists)
        EXPECT_EQ(SingleInstance::decodeMessage(SingleInstance::encodeMessage(urls)), urls);
    // A single URL of kMaxMessageBytes makes the encoding longer than the limit, so decoding
    // refuses it.
    EXPECT_FALSE(SingleInstance::decodeMessage(
        SingleInstance::encodeMessage({ std::string(SingleInstance::kMaxMessageBytes, 'a') })));
}

TEST(ApplicationURLs, OnlyAbsoluteURLsOfTheRegisteredSchemesOpen)
{
    struct Case {
        std::string url;
        bool opens;
    };
    // The scheme matches regardless of case. The scheme alone, spaces, control characters,
    // non-ASCII bytes, a URL longer than kMaxApplicationURLLength, other schemes, a path that
    // merely contains the scheme, and the empty string are refused.
    const Case cases[] = {
        { kCloudLogin, true },
        { "DB-ZumiLocalApp01://1/cancel", true },
        { "fb100000000000001://authorize#access_token=x&expires_in=3600", true },
        { "db-zumilocalapp01:", false },
        { "db-zumilocalapp01://1/connect?a=b c", false },
        { "db-zumilocalapp01://1/connect?a=\n", false },
        { "db-zumilocalapp01://1/caf\xc3\xa9", false },
        { "db-zumilocalapp01://1/" + std::string(ApplicationHost::kMaxApplicationURLLength, 'a'), false },
        { "db-otherapp://1/connect", false },
        { "zumi://x", false },
        { "http://example.com", false },
        { "/home/user/db-zumilocalapp01://x", false },
        { "", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ApplicationHost::isApplicationURL(c.url), c.opens) << c.url;

    HeadlessHost host;
    auto delegate = std::make_shared<URLDelegate>();
    // openApplicationURL succeeds only between launch and terminate, and only for URLs that
    // isApplicationURL accepts.
    EXPECT_FALSE(host.openApplicationURL(kCloudLogin)) << "nothing opens before the launch";
    host.launch(delegate);
    EXPECT_FALSE(host.openApplicationURL("http://example.com"));
    EXPECT_TRUE(host.openApplicationURL(kCloudLogin));
    EXPECT_EQ(delegate->urls, std::vector<std::string> { kCloudLogin });
    host.terminate();
    EXPECT_FALSE(host.openApplicationURL(kCloudLogin));
}

} // namespace
