#pragma once

#include "Platform/Cloud/DBSession.h"
#include "Platform/Foundation/HTTPClient.h"
#include "Platform/Foundation/NSData.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/Foundation/NSString.h"
#include "Platform/Foundation/NSURLComponents.h"
#include "support/FoundationTestAccess.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

// The cloud-storage service on this machine, for the tests of its client and
// of the backup screen: the version-2 file calls (metadata, upload with its
// modes and automatic renaming, upload sessions, download, delete), the
// OAuth 2 login (authorisation page, code exchange with PKCE, refresh) and
// faults a test can inject. Files are kept on disk in a folder of the
// server's own, each with its revision; uploads and downloads stream, so a
// file of hundreds of megabytes costs no memory.
//
// install() points the sessions made from then on at it. Handlers run on
// the server's threads; everything they share with the test is behind a
// lock.
class LocalCloudService {
public:
    // What the next request to an endpoint ("/2/files/upload", "/oauth2/token",
    // ...) meets instead of the service's answer.
    struct Fault {
        enum class Kind { Status, Cut, Slow, Malformed };
        Kind kind = Kind::Status;
        int status = 500;
        std::string summary {};  // the error_summary of a Status reply
        std::size_t bytes = 0;   // Cut: bytes of the reply sent before the connection drops
        int delayMs = 0;         // Slow: the pause after each block of `bytes`
        static Fault withStatus(int status, std::string summary = "") { return { Kind::Status, status, std::move(summary) }; }
        static Fault cut(std::size_t afterBytes = 0) { return { Kind::Cut, 200, {}, afterBytes }; }
        // The request is read and the reply sent in blocks of blockBytes,
        // each followed by a pause: a transfer that takes a while.
        static Fault slow(std::size_t blockBytes, int delayMs) { return { Kind::Slow, 200, {}, blockBytes, delayMs }; }
        static Fault malformed() { return { Kind::Malformed }; }
    };

    struct Request {
        std::string endpoint {};
        nlohmann::json argument {}; // the JSON argument (header or body); null when none
        std::string authorization {};
        std::uint64_t bodyBytes = 0;
        std::map<std::string, std::string> form {}; // the token endpoint's fields
    };

    static constexpr const char* kAppKey = "zumilocalapp01";

    // On a port the system picks, or on `port`.
    explicit LocalCloudService(int port = 0)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "zumi-cloud-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("The local cloud's folder cannot be made");
        _folder = pattern;
        route("/2/files/get_metadata", &LocalCloudService::getMetadata);
        route("/2/files/delete_v2", &LocalCloudService::deletePath);
        route("/2/files/download", &LocalCloudService::download);
        route("/2/files/upload", &LocalCloudService::upload);
        route("/2/files/upload_session/start", &LocalCloudService::sessionStart);
        route("/2/files/upload_session/append_v2", &LocalCloudService::sessionAppend);
        route("/2/files/upload_session/finish", &LocalCloudService::sessionFinish);
        route("/oauth2/token", &LocalCloudService::token);
        _server.Get("/oauth2/authorize", [this](const httplib::Request& in, httplib::Response& out) {
            authorizePage(in, out);
        });
        _server.set_keep_alive_max_count(1);
        _port = port > 0 ? (_server.bind_to_port("127.0.0.1", port) ? port : -1) : _server.bind_to_any_port("127.0.0.1");
        if (_port <= 0) {
            ADD_FAILURE() << "The local cloud could not bind a port";
            return;
        }
        _thread = std::thread([this] { _server.listen_after_bind(); });
        while (!_server.is_running())
            std::this_thread::yield();
    }

    ~LocalCloudService()
    {
        stop();
        std::error_code ec;
        std::filesystem::remove_all(_folder, ec);
    }
    LocalCloudService(const LocalCloudService&) = delete;
    LocalCloudService& operator=(const LocalCloudService&) = delete;

    std::string url(const std::string& path = "") const { return "http://127.0.0.1:" + std::to_string(_port) + path; }

    DBServiceHosts hosts() const { return { url(), url(), url("/oauth2/authorize"), url("/oauth2/token") }; }
    // Sessions made from now on talk to this server.
    void install() const { DBSession::setServiceHosts(hosts()); }

    void stop()
    {
        if (_thread.joinable()) {
            _server.stop();
            _thread.join();
        }
    }

    // ---- the login ----

    // What the service does when the user allows the application on the
    // page `authorizeURL` (as the session opened it): the URL the browser is
    // sent back to, carrying a code the token endpoint will take once.
    std::string approve(const std::string& authorizeURL)
    {
        auto parts = NSURLComponents::componentsWithString(authorizeURL);
        EXPECT_TRUE(parts);
        if (!parts)
            return {};
        auto items = parts->queryItems();
        auto field = [&](const char* name) { return NSURLComponents::valueForItem(items, name).value_or(""); };
        EXPECT_EQ(field("response_type"), "code");
        EXPECT_EQ(field("code_challenge_method"), "S256");
        std::lock_guard guard(_lock);
        std::string code = "code-" + std::to_string(++_issued);
        _codes[code] = { field("client_id"), field("code_challenge"), field("redirect_uri") };
        return field("redirect_uri") + "?code=" + code + "&state=" + NSStringByAddingPercentEncodingForQueryValue(field("state"));
    }
    // The user refused on that page.
    static std::string refuse(const std::string& authorizeURL)
    {
        auto parts = NSURLComponents::componentsWithString(authorizeURL);
        auto items = parts ? parts->queryItems() : decltype(parts->queryItems()) {};
        auto field = [&](const char* name) { return NSURLComponents::valueForItem(items, name).value_or(""); };
        return field("redirect_uri") + "?error=access_denied&state=" + NSStringByAddingPercentEncodingForQueryValue(field("state"));
    }

    // The whole login of `session` as a person does it in the browser, up to
    // the tokens; whether the session ended up linked with a token. `opened`
    // is where the test's system keeps the URLs it was handed.
    bool signIn(DBSession& session, const std::vector<std::string>& opened)
    {
        session.linkFromController(nullptr);
        if (opened.empty() || !session.handleOpenURL(approve(opened.back())))
            return false;
        settle();
        return session.isLinked() && !session.userIds().empty();
    }

    // Runs the main run loop until every transfer has been answered and
    // reported (tokens first, then the file calls they let go): at most
    // `seconds` of real time; whether nothing is left pending.
    static bool settle(double seconds = 30)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        auto& http = HTTPClient::shared();
        for (;;) {
            NSRunLoop::mainRunLoop().drain();
            if (HTTPClientTestAccess::pendingCount(http) == 0)
                return true;
            double left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
            if (left <= 0)
                return false;
            http.finishPendingTransfers(left);
        }
    }

    // Seconds an access token lives, for those issued from now on.
    void setAccessTokenLifetime(int seconds) { _lifetime = seconds; }
    // The service forgets every access token it issued (they expired on its
    // clock); refresh tokens stay good.
    void expireAccessTokens()
    {
        std::lock_guard guard(_lock);
        _accessTokens.clear();
    }
    // The user revoked the application: no token works any more.
    void revokeAll()
    {
        std::lock_guard guard(_lock);
        _accessTokens.clear();
        _refreshTokens.clear();
    }
    int tokensIssued() const
    {
        std::lock_guard guard(_lock);
        return _tokensIssued;
    }

    // ---- the files ----

    // A file as another device would have left it; returns its revision.
    std::string putFile(const std::string& path, const std::string& bytes)
    {
        std::string local = newLocalFile();
        std::ofstream(local, std::ios::binary) << bytes;
        std::lock_guard guard(_lock);
        return store(path, local).rev;
    }
    bool exists(const std::string& path) const
    {
        std::lock_guard guard(_lock);
        return _files.count(lower(path)) != 0;
    }
    std::optional<std::string> revision(const std::string& path) const
    {
        std::lock_guard guard(_lock);
        auto it = _files.find(lower(path));
        return it == _files.end() ? std::nullopt : std::optional(it->second.rev);
    }
    // Where the server keeps the file's bytes (for reading them in a test).
    std::optional<std::string> localFile(const std::string& path) const
    {
        std::lock_guard guard(_lock);
        auto it = _files.find(lower(path));
        return it == _files.end() ? std::nullopt : std::optional(it->second.local);
    }
    std::optional<std::string> contents(const std::string& path) const
    {
        auto local = localFile(path);
        if (!local)
            return std::nullopt;
        std::ifstream in(*local, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The paths as the service spells them, in order.
    std::vector<std::string> paths() const
    {
        std::lock_guard guard(_lock);
        std::vector<std::string> out;
        for (const auto& [key, file] : _files)
            out.push_back(file.path);
        return out;
    }

    // ---- faults and the record ----

    void failNext(const std::string& endpoint, Fault fault, int times = 1)
    {
        std::lock_guard guard(_lock);
        for (int i = 0; i < times; ++i)
            _faults[endpoint].push_back(fault);
    }
    void clearFaults()
    {
        std::lock_guard guard(_lock);
        _faults.clear();
    }
    std::vector<Request> requests() const
    {
        std::lock_guard guard(_lock);
        return _requests;
    }
    std::vector<Request> requestsTo(const std::string& endpoint) const
    {
        std::vector<Request> out;
        for (auto& request : requests())
            if (request.endpoint == endpoint)
                out.push_back(request);
        return out;
    }
    void clearRequests()
    {
        std::lock_guard guard(_lock);
        _requests.clear();
    }

private:
    struct File {
        std::string path, rev, local;
        std::uint64_t size = 0;
    };
    struct Grant {
        std::string clientId, challenge, redirect;
    };
    struct UploadSession {
        std::string local;
        std::uint64_t offset = 0;
    };
    // What a handler answers: a JSON reply or a file to send.
    struct Answer {
        int status = 200;
        std::string body {};
        std::string file {}; // sent as the body instead
        std::vector<std::pair<std::string, std::string>> headers {};
    };
    using Handler = Answer (LocalCloudService::*)(const Request&, const std::string& bodyFile);

    static std::string lower(std::string path)
    {
        for (auto& c : path)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return path;
    }

    std::string newLocalFile()
    {
        return _folder + "/blob-" + std::to_string(++_blobs);
    }

    static nlohmann::json metadataOf(const File& file)
    {
        auto slash = file.path.rfind('/');
        return { { ".tag", "file" }, { "name", file.path.substr(slash + 1) }, { "path_display", file.path },
            { "path_lower", lower(file.path) }, { "id", "id:" + file.rev }, { "rev", file.rev }, { "size", file.size } };
    }

    static Answer error(int status, const std::string& summary)
    {
        return { status, nlohmann::json { { "error_summary", summary }, { "error", { { ".tag", summary.substr(0, summary.find('/')) } } } }.dump() };
    }
    static Answer notFound() { return error(409, "path/not_found/.."); }

    // Takes the file at `local` as the new content of `path` (lock held).
    File& store(const std::string& path, const std::string& local)
    {
        char rev[32];
        std::snprintf(rev, sizeof rev, "%012llx", static_cast<unsigned long long>(++_revisions));
        File& file = _files[lower(path)];
        if (!file.local.empty())
            std::filesystem::remove(file.local);
        // Paths ignore case; a file written again keeps the spelling it was
        // first given, whatever the writer spelt.
        file = File { file.path.empty() ? path : file.path, rev, local, std::filesystem::file_size(local) };
        return file;
    }

    // The service's rules for an upload's mode; a conflict with autorename
    // keeps the upload as "name (1).ext" (the first free number).
    Answer commit(const nlohmann::json& argument, const std::string& local)
    {
        std::string path = argument.value("path", "");
        if (path.empty() || path.front() != '/')
            return error(400, "malformed_path/..");
        const auto& mode = argument.contains("mode") ? argument["mode"] : nlohmann::json("add");
        std::string tag = mode.is_string() ? mode.get<std::string>() : mode.value(".tag", "");
        std::lock_guard guard(_lock);
        auto existing = _files.find(lower(path));
        bool conflict = false;
        if (tag == "add")
            conflict = existing != _files.end();
        else if (tag == "update")
            conflict = existing == _files.end() || existing->second.rev != mode.value("update", "");
        else if (tag != "overwrite")
            return error(400, "bad mode");
        if (conflict) {
            if (!argument.value("autorename", false))
                return error(409, "path/conflict/file/..");
            auto slash = path.rfind('/');
            auto dot = path.rfind('.');
            if (dot == std::string::npos || dot < slash)
                dot = path.size();
            for (int n = 1;; ++n) {
                std::string renamed = path.substr(0, dot) + " (" + std::to_string(n) + ")" + path.substr(dot);
                if (!_files.count(lower(renamed))) {
                    path = renamed;
                    break;
                }
            }
        }
        return { 200, metadataOf(store(path, local)).dump() };
    }

    Answer getMetadata(const Request& request, const std::string&)
    {
        std::lock_guard guard(_lock);
        auto it = _files.find(lower(request.argument.value("path", "")));
        return it == _files.end() ? notFound() : Answer { 200, metadataOf(it->second).dump() };
    }

    Answer deletePath(const Request& request, const std::string&)
    {
        std::lock_guard guard(_lock);
        auto it = _files.find(lower(request.argument.value("path", "")));
        if (it == _files.end())
            return error(409, "path_lookup/not_found/..");
        auto metadata = metadataOf(it->second);
        std::filesystem::remove(it->second.local);
        _files.erase(it);
        return { 200, nlohmann::json { { "metadata", metadata } }.dump() };
    }

    Answer download(const Request& request, const std::string&)
    {
        std::lock_guard guard(_lock);
        auto it = _files.find(lower(request.argument.value("path", "")));
        if (it == _files.end())
            return notFound();
        return { 200, {}, it->second.local, { { "Dropbox-API-Result", metadataOf(it->second).dump(-1, ' ', true) } } };
    }

    Answer upload(const Request& request, const std::string& bodyFile) { return commit(request.argument, bodyFile); }

    Answer sessionStart(const Request&, const std::string& bodyFile)
    {
        std::lock_guard guard(_lock);
        std::string id = "session-" + std::to_string(++_issued);
        _sessions[id] = { bodyFile, std::filesystem::file_size(bodyFile) };
        return { 200, nlohmann::json { { "session_id", id } }.dump() };
    }

    // Adds the piece to its session; an error answer, or nullopt and the
    // session's file.
    std::optional<Answer> append(const nlohmann::json& cursor, const std::string& bodyFile, std::string* sessionFile)
    {
        std::lock_guard guard(_lock);
        auto it = _sessions.find(cursor.value("session_id", ""));
        if (it == _sessions.end())
            return error(409, "lookup_failed/not_found/..");
        if (cursor.value("offset", std::uint64_t(0)) != it->second.offset)
            return error(409, "lookup_failed/incorrect_offset/..");
        std::ifstream in(bodyFile, std::ios::binary);
        std::ofstream out(it->second.local, std::ios::binary | std::ios::app);
        out << in.rdbuf();
        out.close();
        it->second.offset = std::filesystem::file_size(it->second.local);
        std::filesystem::remove(bodyFile);
        if (sessionFile) {
            *sessionFile = it->second.local;
            _sessions.erase(it);
        }
        return std::nullopt;
    }

    Answer sessionAppend(const Request& request, const std::string& bodyFile)
    {
        if (auto failed = append(request.argument.value("cursor", nlohmann::json::object()), bodyFile, nullptr))
            return *failed;
        return { 200, "null" };
    }

    Answer sessionFinish(const Request& request, const std::string& bodyFile)
    {
        std::string local;
        if (auto failed = append(request.argument.value("cursor", nlohmann::json::object()), bodyFile, &local))
            return *failed;
        return commit(request.argument.value("commit", nlohmann::json::object()), local);
    }

    Answer token(const Request& request, const std::string&)
    {
        auto field = [&](const char* name) {
            auto it = request.form.find(name);
            return it == request.form.end() ? std::string() : it->second;
        };
        auto refused = Answer { 400, R"({"error": "invalid_grant"})" };
        std::lock_guard guard(_lock);
        std::string refresh;
        if (field("grant_type") == "authorization_code") {
            auto grant = _codes.find(field("code"));
            if (grant == _codes.end())
                return refused;
            Grant g = grant->second;
            _codes.erase(grant); // a code is good once
            auto digest = sha256Digest(field("code_verifier"));
            if (g.clientId != field("client_id") || g.redirect != field("redirect_uri")
                || g.challenge != base64URLString(digest.data(), digest.size()))
                return refused;
            refresh = "refresh-" + std::to_string(++_issued);
            _refreshTokens[refresh] = g.clientId;
        } else if (field("grant_type") == "refresh_token") {
            auto known = _refreshTokens.find(field("refresh_token"));
            if (known == _refreshTokens.end() || known->second != field("client_id"))
                return refused;
        } else {
            return Answer { 400, R"({"error": "unsupported_grant_type"})" };
        }
        std::string access = "access-" + std::to_string(++_issued);
        _accessTokens.insert(access);
        ++_tokensIssued;
        nlohmann::json reply { { "access_token", access }, { "token_type", "bearer" }, { "expires_in", _lifetime.load() } };
        if (!refresh.empty()) {
            reply["refresh_token"] = refresh;
            reply["account_id"] = "dbid:local-account";
            reply["uid"] = "4242";
        }
        return { 200, reply.dump() };
    }

    // A page for a person's hand check: the link is the service's answer.
    void authorizePage(const httplib::Request& in, httplib::Response& out)
    {
        std::string full = url(in.path) + "?";
        for (const auto& [name, value] : in.params)
            full += name + "=" + NSStringByAddingPercentEncodingForQueryValue(value) + "&";
        auto attribute = [](std::string url) {
            for (auto at = url.find('&'); at != std::string::npos; at = url.find('&', at + 5))
                url.replace(at, 1, "&amp;");
            return url;
        };
        std::string allow = attribute(approve(full)), deny = attribute(refuse(full));
        out.set_content("<html><body><h1>Local cloud</h1><p>Allow ZUMI to use its folder?</p>"
                        "<p><a href=\"" + allow + "\">Allow</a> &nbsp; <a href=\"" + deny + "\">Cancel</a></p></body></html>",
            "text/html");
    }

    void route(const std::string& endpoint, Handler handler)
    {
        _server.Post(endpoint, [this, endpoint, handler](const httplib::Request& in, httplib::Response& out,
                                   const httplib::ContentReader& reader) {
            serve(endpoint, handler, in, out, reader);
        });
    }

    void serve(const std::string& endpoint, Handler handler, const httplib::Request& in, httplib::Response& out,
        const httplib::ContentReader& reader)
    {
        std::optional<Fault> fault;
        std::string bodyFile;
        {
            std::lock_guard guard(_lock);
            auto& queue = _faults[endpoint];
            if (!queue.empty()) {
                fault = queue.front();
                queue.pop_front();
            }
            bodyFile = newLocalFile();
        }
        // The body goes to disk as it arrives; small ones are read back.
        Request request { endpoint };
        {
            std::ofstream body(bodyFile, std::ios::binary);
            reader([&](const char* data, size_t length) {
                if (fault && fault->kind == Fault::Kind::Slow)
                    std::this_thread::sleep_for(std::chrono::milliseconds(fault->delayMs));
                body.write(data, static_cast<std::streamsize>(length));
                request.bodyBytes += length;
                return true;
            });
        }
        request.authorization = in.get_header_value("Authorization");
        std::string text;
        if (request.bodyBytes < 64 * 1024) {
            std::ifstream body(bodyFile, std::ios::binary);
            text.assign(std::istreambuf_iterator<char>(body), {});
        }
        if (in.has_header("Dropbox-API-Arg"))
            request.argument = nlohmann::json::parse(in.get_header_value("Dropbox-API-Arg"), nullptr, false);
        else if (endpoint != "/oauth2/token")
            request.argument = nlohmann::json::parse(text, nullptr, false);
        if (endpoint == "/oauth2/token") {
            std::multimap<std::string, std::string> params;
            httplib::detail::parse_query_text(text, params);
            request.form.insert(params.begin(), params.end());
        }
        {
            std::lock_guard guard(_lock);
            _requests.push_back(request);
        }

        Answer answer;
        if (fault && fault->kind == Fault::Kind::Status) {
            answer = error(fault->status, fault->summary.empty() ? "injected/.." : fault->summary);
        } else if (fault && fault->kind == Fault::Kind::Cut && endpoint != "/2/files/download") {
            // Dropped before the service did anything with the request.
            answer = { 200, std::string(4096, ' ') };
        } else if (fault && fault->kind == Fault::Kind::Malformed) {
            answer = { 200, "{\"path_display\": " };
        } else if (endpoint != "/oauth2/token" && !authorized(request.authorization)) {
            answer = error(401, "expired_access_token/..");
        } else if (request.argument.is_discarded() && endpoint != "/oauth2/token") {
            answer = error(400, "Error in call: the argument is not JSON");
        } else {
            answer = (this->*handler)(request, bodyFile);
        }
        if (std::filesystem::exists(bodyFile) && answer.file != bodyFile && !owned(bodyFile))
            std::filesystem::remove(bodyFile);

        out.status = answer.status;
        for (const auto& [name, value] : answer.headers)
            out.set_header(name, value);
        std::string contentType = answer.file.empty() ? "application/json" : "application/octet-stream";
        auto source = answer.file.empty() ? std::make_shared<std::string>(answer.body) : nullptr;
        std::shared_ptr<std::ifstream> file;
        std::uint64_t length = answer.body.size();
        if (!answer.file.empty()) {
            file = std::make_shared<std::ifstream>(answer.file, std::ios::binary);
            length = std::filesystem::file_size(answer.file);
        }
        std::size_t block = fault && fault->kind == Fault::Kind::Slow ? std::max<std::size_t>(1, fault->bytes) : 256 * 1024;
        out.set_content_provider(static_cast<size_t>(length), contentType,
            [source, file, fault, block](size_t offset, size_t wanted, httplib::DataSink& sink) {
                if (fault && fault->kind == Fault::Kind::Cut && offset >= fault->bytes)
                    return false; // the connection drops
                size_t size = std::min(wanted, block);
                if (fault && fault->kind == Fault::Kind::Cut)
                    size = std::min(size, fault->bytes - offset);
                std::string chunk(size, '\0');
                if (file) {
                    file->seekg(static_cast<std::streamoff>(offset));
                    file->read(chunk.data(), static_cast<std::streamsize>(size));
                } else {
                    chunk = source->substr(offset, size);
                }
                if (fault && fault->kind == Fault::Kind::Slow)
                    std::this_thread::sleep_for(std::chrono::milliseconds(fault->delayMs));
                return sink.write(chunk.data(), chunk.size());
            });
    }

    bool authorized(const std::string& header) const
    {
        std::lock_guard guard(_lock);
        return header.rfind("Bearer ", 0) == 0 && _accessTokens.count(header.substr(7));
    }

    // Whether a file of the service now holds these bytes (lock taken).
    bool owned(const std::string& local) const
    {
        std::lock_guard guard(_lock);
        for (const auto& [key, file] : _files)
            if (file.local == local)
                return true;
        for (const auto& [id, session] : _sessions)
            if (session.local == local)
                return true;
        return false;
    }

    httplib::Server _server;
    std::thread _thread;
    int _port = 0;
    std::string _folder;

    mutable std::mutex _lock;
    std::map<std::string, File> _files; // by lower-case path
    std::map<std::string, Grant> _codes;
    std::map<std::string, UploadSession> _sessions;
    std::set<std::string> _accessTokens;
    std::map<std::string, std::string> _refreshTokens; // and the key they were issued to
    std::map<std::string, std::deque<Fault>> _faults;
    std::vector<Request> _requests;
    std::atomic<int> _lifetime { 14400 };
    int _tokensIssued = 0;
    std::uint64_t _issued = 0, _revisions = 0;
    std::atomic<std::uint64_t> _blobs { 0 };
};
