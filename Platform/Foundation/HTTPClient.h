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
    NSURLErrorDataLengthExceedsMaximum = -1103,
    NSURLErrorSecureConnectionFailed = -1200,
    NSURLErrorServerCertificateUntrusted = -1202,
};

using HTTPHeaders = std::vector<std::pair<std::string, std::string>>;

struct HTTPRequest {
    std::string method = "GET";
    std::string url;
    HTTPHeaders headers {};
    std::string body {};
    // Seconds for the whole transfer, connecting included.
    double timeout = 30.0;
    // A reply body larger than this ends the transfer with
    // NSURLErrorDataLengthExceedsMaximum, so a server cannot fill the memory.
    std::size_t maxResponseBytes = 16 * 1024 * 1024;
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
// URLs are fetched, and a redirect from https never leads to plain http.
// Every request carries the application's User-Agent unless it sets its own.
//
// send() and cancel() belong to the main thread: the completion (and whatever
// it holds) never leaves it.
class HTTPClient {
public:
    using Token = std::uint64_t;
    using Completion = std::function<void(const HTTPResult&)>;

    static HTTPClient& shared();

    Token send(HTTPRequest request, Completion completion);
    // The completion will not run; the transfer is dropped. Unknown or
    // finished tokens are ignored.
    void cancel(Token token);
    // Cancels every transfer and lets the client's worker thread end.
    void cancelAll();
    bool isPending(Token token) const;
    std::size_t pendingCount() const;

    // Tests: every URL whose host is not this machine's loopback fails with
    // NSURLErrorCannotConnectToHost, so no test reaches the internet by
    // accident.
    void setLoopbackOnly(bool loopbackOnly) { _loopbackOnly = loopbackOnly; }
    bool isLoopbackOnly() const { return _loopbackOnly; }

    static std::string defaultUserAgent();
    void setUserAgent(std::string userAgent);
    std::string userAgent() const;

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
    struct Worker;
    struct Completions;
    static void deliver(Completions& completions, Token token, const HTTPResult& result);

    std::shared_ptr<Completions> _completions;
    std::unique_ptr<Worker> _worker;
    Token _nextToken = 1;
    bool _loopbackOnly = false;
};
