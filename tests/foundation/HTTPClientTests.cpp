/*
 * Drives the shared HTTPClient against local test servers: each test sends requests, pumps
 * finishPendingTransfers until completions have run, then checks the HTTPResult and what the
 * server recorded. Completions and progress callbacks run on the pumping thread, never inside
 * send(). A non-2xx status still counts as a response, while transport and validation failures
 * come back as NSURLErrorDomain codes. Covered are methods and headers, streaming bodies from and
 * into files, redirect handling, rejected URLs and headers, timeouts, certificate checks,
 * cancellation and sending from inside a completion.
 */
#include "Platform/Foundation/HTTPClient.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "support/FoundationTestAccess.h"
#include "support/LocalHTTPServer.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

namespace {

// Sends one request and waits (in real time) for its completion.
HTTPResult fetch(HTTPRequest request)
{
    // Set by the completion; stays empty if finishPendingTransfers gives up before it runs.
    std::optional<HTTPResult> result;
    auto& client = HTTPClient::shared();
    client.send(std::move(request), [&](const HTTPResult& r) { result = r; });
    EXPECT_TRUE(client.finishPendingTransfers(10));
    EXPECT_TRUE(result.has_value());
    // An empty result falls back to a default HTTPResult so callers can still read its fields
    // after the failed expectation is recorded.
    return result.value_or(HTTPResult {});
}

TEST(HTTPClientTests, GetReturnsStatusHeadersAndBodyOnTheMainQueue)
{
    LocalHTTPServer server;
    // The capture group makes matches[1] the tile number, so /tiles/7 replies tile 7 with an extra
    // header.
    server.route("GET", "/tiles/(\\d+)", [](const LocalHTTPServer::Request& r) {
        return LocalHTTPServer::Reply { 200, "tile " + r.matches[1], "image/png", { { "X-Tile-Source", "local" } } };
    });

    auto& client = HTTPClient::shared();
    std::optional<HTTPResult> result;
    std::thread::id ranOn;
    auto token = client.send({ .url = server.url("/tiles/7") }, [&](const HTTPResult& r) {
        result = r;
        ranOn = std::this_thread::get_id();
    });
    // The token stays pending until finishPendingTransfers has delivered its completion.
    EXPECT_TRUE(client.isPending(token));
    EXPECT_FALSE(result) << "a completion never runs inside send()";
    ASSERT_TRUE(client.finishPendingTransfers(10));

    ASSERT_TRUE(result && result->ok()) << result->error.description;
    // The completion ran on this test's thread, the one pumping finishPendingTransfers.
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_EQ(result->response->status, 200);
    EXPECT_EQ(result->response->body, "tile 7");
    // Header names match regardless of case: the server set X-Tile-Source and the lookup uses
    // lower case.
    EXPECT_EQ(result->response->header("content-type"), "image/png");
    EXPECT_EQ(result->response->header("x-tile-source"), "local");
    EXPECT_FALSE(client.isPending(token));

    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].header("User-Agent"), HTTPClientTestAccess::userAgent(client));
    // rfind from position 0 can only match at the start, making this a prefix check on the user
    // agent.
    EXPECT_EQ(HTTPClientTestAccess::userAgent(client).rfind("ZUMI/", 0), 0u);
}

TEST(HTTPClientTests, FilesAreStreamedOutAndInWithinTheirBounds)
{
    LocalHTTPServer server;
    server.route("POST", "/echo", [](const LocalHTTPServer::Request& r) { return LocalHTTPServer::Reply { 200, r.body }; });
    server.serve("/missing", "gone", "text/plain", 404);
    // The process id keeps concurrent test runs from sharing one folder.
    auto folder = std::filesystem::temp_directory_path() / ("zumi-http-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    auto path = [&](const char* name) { return (folder / name).string(); };
    auto write = [](const std::string& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; };
    auto read = [](const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    write(path("source"), "0123456789");

    // A range of the file goes out; the reply comes into its file.
    write(path("reply"), "an older and longer reply");
    auto& client = HTTPClient::shared();
    std::vector<HTTPProgress> progress;
    std::optional<HTTPResult> result;
    // Offset 3 and length 4 of 0123456789 select 3456, which the echo route sends back as the
    // reply.
    client.send({ .method = "POST", .url = server.url("/echo"), .bodyFile = path("source"), .bodyFileOffset = 3,
                    .bodyFileLength = 4, .responseFile = path("reply") },
        [&](const HTTPResult& r) { result = r; }, [&](const HTTPProgress& p) {
            // Every progress call must arrive before the completion.
            EXPECT_FALSE(result) << "progress after the completion";
            progress.push_back(p);
        });
    ASSERT_TRUE(client.finishPendingTransfers(10));
    ASSERT_TRUE(result && result->ok()) << result->error.description;
    EXPECT_EQ(server.requests().back().body, "3456");
    EXPECT_EQ(read(path("reply")), "3456");
    EXPECT_EQ(result->response->body, "") << "a reply in a file is not also held in memory";
    ASSERT_FALSE(progress.empty());
    // The last progress report counts the 4 body bytes as sent.
    EXPECT_EQ(progress.back().sent, 4u);

    // An error reply is read as ever and leaves the file alone.
    auto missing = fetch({ .url = server.url("/missing"), .responseFile = path("reply") });
    ASSERT_TRUE(missing.ok());
    EXPECT_EQ(missing.response->body, "gone");
    EXPECT_EQ(read(path("reply")), "3456");

    // A source that is not there, and a reply file that is not (the caller
    // removed it: it is never made anew).
    EXPECT_EQ(fetch({ .method = "POST", .url = server.url("/echo"), .bodyFile = path("none") }).error.code,
        NSURLErrorCannotOpenFile);
    // A reply file that does not exist gives the write error rather than being created, as the
    // exists check confirms.
    EXPECT_EQ(fetch({ .method = "POST", .url = server.url("/echo"), .body = "x", .responseFile = path("removed") }).error.code,
        NSURLErrorCannotWriteToFile);
    EXPECT_FALSE(std::filesystem::exists(path("removed")));
    std::filesystem::remove_all(folder);
}

TEST(HTTPClientTests, MethodsCarryTheirHeadersAndBodies)
{
    LocalHTTPServer server;
    // Each method gets the same echo route, which answers 201 with the method, body and X-Key
    // header joined by colons.
    for (const char* method : { "POST", "PUT", "DELETE", "PATCH" })
        server.route(method, "/echo", [](const LocalHTTPServer::Request& r) {
            return LocalHTTPServer::Reply { 201, r.method + ":" + r.body + ":" + r.header("X-Key") };
        });

    struct Case {
        const char* method;
        const char* body;
    };
    for (auto c : { Case { "POST", "status=hello%20world" }, Case { "PUT", "{\"a\":1}" }, Case { "DELETE", "" },
             Case { "PATCH", "x" } }) {
        SCOPED_TRACE(c.method);
        // DELETE is sent with an empty body, so its expected echo is DELETE::k1.
        auto result = fetch({ .method = c.method, .url = server.url("/echo"), .headers = { { "X-Key", "k1" } }, .body = c.body });
        ASSERT_TRUE(result.ok()) << result.error.description;
        EXPECT_EQ(result.response->status, 201);
        EXPECT_EQ(result.response->body, std::string(c.method) + ":" + c.body + ":k1");
    }
}

TEST(HTTPClientTests, AnErrorStatusIsAResponse)
{
    LocalHTTPServer server;
    // No route matches, so the local server answers 404; ok() still holds because a response
    // arrived.
    auto missing = fetch({ .url = server.url("/nothing") });
    ASSERT_TRUE(missing.ok());
    EXPECT_EQ(missing.response->status, 404);
}

// A reply that points elsewhere (another port here, another host in life):
// a request that carries a token or a body takes neither there, and a
// download follows only to https.
TEST(HTTPClientTests, RedirectsAreRefusedOrFollowedOnlyToHTTPS)
{
    LocalHTTPServer elsewhere;
    elsewhere.route("POST", "/.*", [](const LocalHTTPServer::Request&) { return LocalHTTPServer::Reply { 200, "got it" }; });
    elsewhere.route("GET", "/.*", [](const LocalHTTPServer::Request&) { return LocalHTTPServer::Reply { 200, "got it" }; });
    // The TLS server needs no routes, since no case may reach it.
    LocalHTTPServer elsewhereSecure(LocalHTTPServer::Transport::SelfSignedTLS);
    struct Case {
        const char* method;
        int status;
        HTTPRedirects redirects;
        bool toHTTPS;
        long expectedStatus; // 0: no response, expectedError instead
        long expectedError;
    };
    // Refused redirects return the 3xx reply itself; with FollowedToHTTPS an http target fails as
    // unsupported, and an https target is followed but rejected by its certificate.
    const Case cases[] = {
        { "POST", 307, HTTPRedirects::Refused, false, 307, 0 },
        { "POST", 308, HTTPRedirects::Refused, false, 308, 0 },
        { "POST", 308, HTTPRedirects::Refused, true, 308, 0 },
        { "POST", 301, HTTPRedirects::Refused, false, 301, 0 },
        { "GET", 302, HTTPRedirects::Refused, false, 302, 0 },
        { "GET", 307, HTTPRedirects::FollowedToHTTPS, false, 0, NSURLErrorUnsupportedURL },
        { "POST", 308, HTTPRedirects::FollowedToHTTPS, false, 0, NSURLErrorUnsupportedURL },
        // Followed: the https server's certificate (signed by no authority)
        // is what stops it.
        { "GET", 302, HTTPRedirects::FollowedToHTTPS, true, 0, NSURLErrorServerCertificateUntrusted },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + std::to_string(c.status) + (c.toHTTPS ? " to https" : " to http")
            + (c.redirects == HTTPRedirects::Refused ? ", refused" : ", followed to https"));
        LocalHTTPServer server;
        // target lives until this iteration ends, so the route's by-reference capture stays valid
        // while the request runs.
        const std::string target = (c.toHTTPS ? elsewhereSecure : elsewhere).url("/stolen");
        server.route(c.method, "/token", [&](const LocalHTTPServer::Request&) {
            return LocalHTTPServer::Reply { c.status, "moved", "text/plain", { { "Location", target } } };
        });
        // elsewhere is shared by all cases, so its count is cleared to start each case at zero.
        elsewhere.clearRequests();
        auto result = fetch({ .method = c.method,
            .url = server.url("/token"),
            .headers = { { "Authorization", "Bearer secret-token" } },
            .body = c.method == std::string("POST") ? "refresh_token=secret" : "",
            .redirects = c.redirects });
        // An expectedStatus of 0 selects the error branch.
        if (c.expectedStatus) {
            ASSERT_TRUE(result.ok()) << result.error.description;
            EXPECT_EQ(result.response->status, c.expectedStatus);
            // The response URL is still the original one, showing the Location was not followed.
            EXPECT_EQ(result.response->url, server.url("/token"));
        } else {
            ASSERT_FALSE(result.ok());
            EXPECT_EQ(result.error.code, c.expectedError) << result.error.description;
        }
        // Exactly one request reached the first server, and none reached either target.
        EXPECT_EQ(server.requestCount(), 1u);
        EXPECT_EQ(elsewhere.requestCount(), 0u) << "the request reached the address the reply named";
        EXPECT_EQ(elsewhereSecure.requestCount(), 0u);
    }
}

// A port that accepts connections into its backlog and never answers.
class SilentPort {
public:
    // Binds port 0 on the loopback address so the kernel picks a free port, which getsockname
    // reads back for url().
    SilentPort()
    {
        _fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        // With a backlog of 4, connections complete in the kernel without accept ever being
        // called, so a client connects and then waits for a reply until its timeout.
        listen(_fd, 4);
        socklen_t length = sizeof address;
        getsockname(_fd, reinterpret_cast<sockaddr*>(&address), &length);
        _port = ntohs(address.sin_port);
    }
    ~SilentPort() { close(_fd); }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(_port) + "/"; }

private:
    int _fd = -1;
    int _port = 0;
};

TEST(HTTPClientTests, FailuresComeBackAsErrorValues)
{
    LocalHTTPServer server;
    server.serve("/big", std::string(4096, 'x'));
    LocalHTTPServer tls(LocalHTTPServer::Transport::SelfSignedTLS);
    tls.serve("/", "secret");
    SilentPort silent;
    LocalHTTPServer stopped;
    // The URL is taken while the server runs so it names a real port; once stopped, that port
    // refuses connections.
    std::string refusedURL = stopped.url("/");
    stopped.stop();

    struct Case {
        const char* what;
        HTTPRequest request;
        long code;
    };
    // URL, header and method checks fail before any connection, a host beyond this machine is
    // refused in tests as a connection failure, and the short timeout keeps the silent case quick.
    const Case cases[] = {
        { "a file URL is never read", { .url = "file:///etc/passwd" }, NSURLErrorUnsupportedURL },
        { "another scheme", { .url = "ftp://127.0.0.1/" }, NSURLErrorUnsupportedURL },
        { "a header that would add a header",
            { .url = server.url("/big"), .headers = { { "X-A", "1\r\nX-Injected: 2" } } }, NSURLErrorBadURL },
        { "a method that is not a token", { .method = "GET /x HTTP/1.1\r\n", .url = server.url("/big") },
            NSURLErrorBadURL },
        { "a body over the limit", { .url = server.url("/big"), .maxResponseBytes = 1024 },
            NSURLErrorDataLengthExceedsMaximum },
        { "a refused connection", { .url = refusedURL }, NSURLErrorCannotConnectToHost },
        { "a server that never answers", { .url = silent.url(), .timeout = 0.2 }, NSURLErrorTimedOut },
        { "a certificate nobody signed", { .url = tls.url("/") }, NSURLErrorServerCertificateUntrusted },
        { "a host beyond this machine, in tests", { .url = "https://tile.openstreetmap.org/1/0/0.png" },
            NSURLErrorCannotConnectToHost },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto result = fetch(c.request);
        EXPECT_FALSE(result.ok());
        EXPECT_EQ(result.error.domain, NSURLErrorDomain);
        EXPECT_EQ(result.error.code, c.code) << result.error.description;
        EXPECT_FALSE(result.error.description.empty());
    }
    // The header and method cases also name /big, so a count of one shows they were stopped before
    // sending.
    EXPECT_EQ(server.requestCount(), 1u) << "only the over-long reply reached the server";
    // Zero here means the untrusted certificate ended the exchange before any request was read.
    EXPECT_EQ(tls.requestCount(), 0u);
}

TEST(HTTPClientTests, ACancelledTransferNeverCompletes)
{
    LocalHTTPServer server;
    server.serve("/a", "a");
    server.serve("/b", "b");
    auto& client = HTTPClient::shared();
    int ranA = 0, ranB = 0;
    auto a = client.send({ .url = server.url("/a") }, [&](const HTTPResult&) { ++ranA; });
    client.send({ .url = server.url("/b") }, [&](const HTTPResult&) { ++ranB; });
    // Cancelled before any pumping, so its completion must never run while b's still does.
    client.cancel(a);
    EXPECT_FALSE(client.isPending(a));
    ASSERT_TRUE(client.finishPendingTransfers(10));
    EXPECT_EQ(ranA, 0);
    EXPECT_EQ(ranB, 1);

    // No transfer is left queued after the cancel and the completed one.
    EXPECT_EQ(HTTPClientTestAccess::pendingCount(client), 0u);
}

TEST(HTTPClientTests, ACompletionMaySendTheNextRequest)
{
    LocalHTTPServer server;
    server.serve("/first", "/second");
    server.serve("/second", "done");
    auto& client = HTTPClient::shared();
    std::string last;
    client.send({ .url = server.url("/first") }, [&](const HTTPResult& first) {
        // The first reply's body is the path /second, used to build the next request from inside
        // the completion.
        client.send({ .url = server.url(first.response->body) }, [&](const HTTPResult& second) { last = second.response->body; });
    });
    // One call to finishPendingTransfers also waits for a request added from within a completion,
    // as last being done shows.
    ASSERT_TRUE(client.finishPendingTransfers(10));
    EXPECT_EQ(last, "done");
}

} // namespace
