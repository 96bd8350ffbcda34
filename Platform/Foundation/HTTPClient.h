#pragma once

#include "Platform/Foundation/NSError.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The errors of a transfer that got no HTTP reply, with the platform's codes.
// A reply with any status (404, 500, ...) is not an error: the caller reads
// the status.
inline constexpr const char* NSURLErrorDomain = "NSURLErrorDomain";
enum : long {
    NSURLErrorUnknown = -1,
    NSURLErrorBadURL = -1000,
    NSURLErrorTimedOut = -1001,
    NSURLErrorUnsupportedURL = -1002,
    NSURLErrorCannotFindHost = -1003,
    NSURLErrorCannotConnectToHost = -1004,
    NSURLErrorNetworkConnectionLost = -1005,
    NSURLErrorHTTPTooManyRedirects = -1007,
    NSURLErrorCannotParseResponse = -1017,
    NSURLErrorDataLengthExceedsMaximum = -1103,
    NSURLErrorSecureConnectionFailed = -1200,
    NSURLErrorServerCertificateUntrusted = -1202,
    NSURLErrorCannotOpenFile = -3001,
    NSURLErrorCannotWriteToFile = -3003,
};

using HTTPHeaders = std::vector<std::pair<std::string, std::string>>;

// Whether a transfer follows a 3xx reply's Location.
enum class HTTPRedirects {
    // The 3xx reply is the response, with its status: a request that carries
    // a token or a body (API calls, token exchanges, uploads) never takes
    // them to wherever a reply points.
    Refused,
    // Followed, up to five times, to https URLs only: downloads.
    FollowedToHTTPS,
};

struct HTTPRequest {
    std::string method = "GET";
    std::string url;
    HTTPHeaders headers {};
    std::string body {};
    // Seconds for the whole transfer, connecting included; 0 or less sets
    // no limit (large files), which wants a stallTimeout instead.
    double timeout = 30.0;
    // Seconds without a byte moving either way before the transfer is
    // given up with NSURLErrorTimedOut; 0 sets no such limit.
    double stallTimeout = 0;
    // A body streamed from this file instead of `body`, never held in
    // memory: bodyFileLength bytes from bodyFileOffset (the rest of the file
    // when unset). A file that cannot be read ends the transfer with
    // NSURLErrorCannotOpenFile.
    std::string bodyFile {};
    std::uint64_t bodyFileOffset = 0;
    std::optional<std::uint64_t> bodyFileLength {};
    // The body of a successful (2xx) reply is written into this file, which
    // must exist already (it is truncated, never created: the caller makes
    // it, with the name and mode it wants, and removes it when the transfer
    // fails or is cancelled). The bodies of other replies stay in `body`.
    std::string responseFile {};
    // A reply body larger than this ends the transfer with
    // NSURLErrorDataLengthExceedsMaximum, so a server cannot fill the memory.
    std::size_t maxResponseBytes = 16 * 1024 * 1024;
    HTTPRedirects redirects = HTTPRedirects::Refused;
};

struct HTTPResponse {
    long status = 0;
    // As received, in order; names keep the server's case.
    HTTPHeaders headers {};
    std::string body {};
    // The URL that answered, after redirects.
    std::string url;

    // The first header of that name, compared without case.
    std::optional<std::string> header(const std::string& name) const;
};

// How far a transfer is; a total is 0 while unknown.
struct HTTPProgress {
    std::uint64_t sent = 0, toSend = 0;
    std::uint64_t received = 0, toReceive = 0;
};

// What a transfer ended with: a response, or the error that kept it from one.
struct HTTPResult {
    std::optional<HTTPResponse> response;
    NSError error;

    bool ok() const { return response.has_value(); }
};

// The application's one HTTP client (libcurl). Transfers run on one worker
// thread of the client's own, many at once; each completion runs on the main
// thread, through the main queue, and never runs after cancel(). HTTPS is
// verified against the system's certificate authorities; only http and https
// URLs are fetched, and a redirect is followed only where the request allows
// it, and then only to https (HTTPRedirects).
// Every request carries the application's User-Agent unless it sets its own.
//
// send() and cancel() belong to the main thread: the completion (and whatever
// it holds) never leaves it.
class HTTPClient {
public:
    using Token = std::uint64_t;
    using Completion = std::function<void(const HTTPResult&)>;
    // Runs on the main thread as the transfer moves (at most about once for
    // each hundredth of it), always before its completion, never after
    // cancel().
    using Progress = std::function<void(const HTTPProgress&)>;

    static HTTPClient& shared();

    Token send(HTTPRequest request, Completion completion, Progress progress = nullptr);
    // The completion will not run; the transfer is dropped. Unknown or
    // finished tokens are ignored.
    void cancel(Token token);
    // Cancels every transfer and lets the client's worker thread end.
    void cancelAll();
    bool isPending(Token token) const;

    // Tests: every URL whose host is not this machine's loopback fails with
    // NSURLErrorCannotConnectToHost, so no test reaches the internet by
    // accident.
    void setLoopbackOnly(bool loopbackOnly) { _loopbackOnly = loopbackOnly; }

    // Blocks the main thread, for at most `seconds` of real time, until every
    // transfer sent so far (and any its completion sends) has completed, and
    // runs their completions. For tests and benchmarks, whose clock is
    // virtual while the network is not. Returns whether nothing is pending.
    bool finishPendingTransfers(double seconds);

    HTTPClient();
    ~HTTPClient();
    HTTPClient(const HTTPClient&) = delete;
    HTTPClient& operator=(const HTTPClient&) = delete;

private:
    friend class HTTPClientTestAccess;
    std::size_t pendingCount() const;
    std::string userAgent() const;

    static std::string defaultUserAgent();

    struct Worker;
    struct Completions;
    static void deliver(Completions& completions, Token token, const HTTPResult& result);
    static void deliverProgress(Completions& completions, Token token, const HTTPProgress& progress);

    std::shared_ptr<Completions> _completions;
    std::unique_ptr<Worker> _worker;
    Token _nextToken = 1;
    bool _loopbackOnly = false;
};
