#include "support/LocalHTTPServer.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <strings.h>

// SSLServer derives from httplib::Server, so one pointer holds either transport.
struct LocalHTTPServer::Impl {
    explicit Impl(Transport transport)
        : server(transport == Transport::Plain
                  ? std::make_unique<httplib::Server>()
                  : std::make_unique<httplib::SSLServer>(ZUMI_TEST_FIXTURES "/tls/self-signed.crt",
                      ZUMI_TEST_FIXTURES "/tls/self-signed.key"))
    {
    }
    std::unique_ptr<httplib::Server> server;
};

std::string LocalHTTPServer::Request::header(const std::string& name) const
{
    // Case-insensitive linear scan; an absent header and an empty one both give "".
    for (const auto& [key, value] : headers)
        if (strcasecmp(key.c_str(), name.c_str()) == 0)
            return value;
    return {};
}

std::string LocalHTTPServer::Request::param(const std::string& name) const
{
    // With a repeated parameter, only one of its values is returned.
    auto it = query.find(name);
    return it == query.end() ? std::string() : it->second;
}

LocalHTTPServer::LocalHTTPServer(Transport transport)
    : _impl(std::make_unique<Impl>(transport))
    , _transport(transport)
{
    auto dispatch = [this](const httplib::Request& in, httplib::Response& out) {
        Request request;
        request.method = in.method;
        request.path = in.path;
        request.query.insert(in.params.begin(), in.params.end());
        request.headers.insert(in.headers.begin(), in.headers.end());
        request.body = in.body;
        Handler handler;
        {
            std::lock_guard guard(_lock);
            // Scanning from the back makes the latest route win: a route added after serve() for
            // the same path replaces it.
            for (auto it = _routes.rbegin(); it != _routes.rend(); ++it) {
                std::smatch match;
                // regex_match needs the whole path to match, so "/a" does not match "/ab".
                if (it->method == in.method && std::regex_match(in.path, match, it->pattern)) {
                    for (const auto& part : match)
                        request.matches.push_back(part.str());
                    handler = it->handler;
                    break;
                }
            }
            // Recorded before any handler runs, unrouted requests included, so requestCount()
            // counts 404s too.
            _requests.push_back(request);
        }
        Reply reply { 404, "Not Found", "text/plain", {} };
        // The handler runs outside `_lock`, so it may call requests() or route() without
        // deadlocking.
        if (handler)
            reply = handler(request);
        out.status = reply.status;
        for (const auto& [name, value] : reply.headers)
            out.set_header(name, value);
        out.set_content(reply.body, reply.contentType.c_str());
    };
    auto& server = *_impl->server;
    server.Get(".*", dispatch);
    server.Post(".*", dispatch);
    server.Put(".*", dispatch);
    server.Delete(".*", dispatch);
    server.Patch(".*", dispatch);
    // One request a connection: a connection the client keeps open would
    // hold stop() for the whole keep-alive timeout.
    server.set_keep_alive_max_count(1);
    _port = server.bind_to_any_port("127.0.0.1");
    if (_port <= 0) {
        ADD_FAILURE() << "The local HTTP server could not bind a port";
        // `_thread` stays unjoinable here, so stop() does nothing.
        return;
    }
    // Shared with the thread so the wait below also ends if listening fails before the server
    // runs.
    auto ended = std::make_shared<std::atomic<bool>>(false);
    // The reference to the server stays valid because stop() joins this thread before `_impl`
    // goes.
    _thread = std::thread([&server, ended] {
        server.listen_after_bind();
        *ended = true;
    });
    // The port accepts connections already (they wait in its backlog); the
    // wait is for stop(), which does nothing before the server runs.
    while (!server.is_running() && !*ended)
        std::this_thread::yield();
}

LocalHTTPServer::~LocalHTTPServer()
{
    stop();
}

void LocalHTTPServer::route(const std::string& method, const std::string& pattern, Handler handler)
{
    std::lock_guard guard(_lock);
    _routes.push_back(Route { method, std::regex(pattern), std::move(handler) });
}

void LocalHTTPServer::serve(const std::string& path, std::string body, std::string contentType, int status)
{
    Reply reply { status, std::move(body), std::move(contentType), {} };
    std::string pattern;
    for (char c : path) {
        // Escapes regex metacharacters so the path matches literally: "/a.png" becomes "/a\.png".
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos)
            pattern += '\\';
        pattern += c;
    }
    route("GET", pattern, [reply](const Request&) { return reply; });
}

std::string LocalHTTPServer::url(const std::string& path) const
{
    return std::string(_transport == Transport::Plain ? "http" : "https") + "://127.0.0.1:" + std::to_string(_port) + path;
}

std::vector<LocalHTTPServer::Request> LocalHTTPServer::requests() const
{
    std::lock_guard guard(_lock);
    return _requests;
}

std::size_t LocalHTTPServer::requestCount() const
{
    std::lock_guard guard(_lock);
    return _requests.size();
}

void LocalHTTPServer::clearRequests()
{
    std::lock_guard guard(_lock);
    _requests.clear();
}

void LocalHTTPServer::stop()
{
    // After join the thread is not joinable, so a second stop() or the destructor does nothing.
    if (_thread.joinable()) {
        _impl->server->stop();
        _thread.join();
    }
}
