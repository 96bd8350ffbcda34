#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// An HTTP server on 127.0.0.1 and a port the system picks, for tests that
// need a peer (tiles, geocoding, posts). Routes are set per test and may be
// changed while it runs; every request is recorded. Handlers run on the
// server's own threads: they must only read what the test set up.
class LocalHTTPServer {
public:
    struct Request {
        std::string method;
        std::string path;
        // Decoded query parameters.
        std::multimap<std::string, std::string> query;
        std::multimap<std::string, std::string> headers;
        std::string body;
        // The route pattern's captures, whole match first.
        std::vector<std::string> matches;

        std::string header(const std::string& name) const;
        std::string param(const std::string& name) const;
    };
    struct Reply {
        int status = 200;
        std::string body;
        std::string contentType = "text/plain";
        std::vector<std::pair<std::string, std::string>> headers {};
    };
    using Handler = std::function<Reply(const Request&)>;

    enum class Transport { Plain, SelfSignedTLS };

    // Starts listening; the constructor fails the test when it cannot.
    // SelfSignedTLS serves https with a certificate no authority signed,
    // which a verifying client must refuse.
    explicit LocalHTTPServer(Transport transport = Transport::Plain);
    ~LocalHTTPServer();
    LocalHTTPServer(const LocalHTTPServer&) = delete;
    LocalHTTPServer& operator=(const LocalHTTPServer&) = delete;

    // `pattern` is a regular expression the whole path must match; the
    // last route set for a method and path wins. Unrouted requests get 404.
    void route(const std::string& method, const std::string& pattern, Handler handler);
    // A fixed reply to GET.
    void serve(const std::string& path, std::string body, std::string contentType = "text/plain", int status = 200);

    int port() const { return _port; }
    // "http://127.0.0.1:<port>" (https for TLS) followed by `path`.
    std::string url(const std::string& path = "") const;

    std::vector<Request> requests() const;
    std::size_t requestCount() const;
    void clearRequests();

    // Stops answering; connections are refused from then on.
    void stop();

private:
    struct Route {
        std::string method;
        std::regex pattern;
        Handler handler;
    };
    struct Impl;

    std::unique_ptr<Impl> _impl;
    mutable std::mutex _lock;
    std::vector<Route> _routes;
    std::vector<Request> _requests;
    int _port = 0;
    Transport _transport;
    std::thread _thread;
};
