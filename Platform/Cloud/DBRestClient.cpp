/*
 * Implements the cloud file client: reading the service's replies into metadata and errors, and
 * running requests one at a time from a queue. Each public request call appends an Operation;
 * startFront asks the session for an access token; send builds the HTTP request for the front
 * operation's kind; replied reads the result and either renews the token once after a 401, sends
 * the next upload piece, or calls finishFront. finishFront pops the operation, removes any partial
 * download, tells the delegate and starts the next one. `_queue`'s front, `_running`, `_transfer`
 * and `_ticket` hold the state these steps share.
 */
#include "Platform/Cloud/DBRestClient.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Requests that move no file answer quickly or not at all; transfers are
// given up only when they stall.
constexpr double kCallTimeout = 60;
constexpr double kStallTimeout = 60;
// Set as the reply limit on every request; metadata and deletion replies are JSON and are read
// from memory.
constexpr std::size_t kMaxReplyBytes = 1024 * 1024;

// Headers may carry only ASCII: the service's argument header is JSON with
// everything else escaped.
std::string argumentHeader(const nlohmann::json& argument) { return argument.dump(-1, ' ', true); }

// Returns an empty string when the field is missing or not a string, so callers treat empty as
// absent.
std::string stringField(const nlohmann::json& object, const char* name)
{
    auto it = object.find(name);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The metadata of a reply, or nullopt when it does not describe a file or
// folder.
std::optional<DBMetadata> metadataFrom(const nlohmann::json& reply)
{
    if (!reply.is_object())
        return std::nullopt;
    std::string tag = stringField(reply, ".tag");
    DBMetadata metadata;
    metadata.path = stringField(reply, "path_display");
    if (metadata.path.empty())
        metadata.path = stringField(reply, "path_lower");
    metadata.pathLower = stringField(reply, "path_lower");
    // The service's lower-cased spelling wins; only when it gives none is the display path
    // lower-cased here.
    if (metadata.pathLower.empty())
        metadata.pathLower = DBLowercasePath(metadata.path);
    metadata.rev = stringField(reply, "rev");
    auto size = reply.find("size");
    if (size != reply.end() && size->is_number_unsigned())
        metadata.size = size->get<std::uint64_t>();
    // Without a tag, a reply with a revision counts as a file: {"path_display":"/A","rev":"r1"} is
    // a file, while one with neither tag nor revision is rejected.
    bool file = tag == "file" || (tag.empty() && !metadata.rev.empty());
    // Rejected: no path at all, a file without a revision, or any tag that is neither "file" nor
    // "folder".
    if (metadata.path.empty() || (file && metadata.rev.empty()) || (!file && tag != "folder"))
        return std::nullopt;
    return metadata;
}

// The service answers a path that does not exist with a 409 naming
// "not_found"; callers know that case as 404.
DBError errorFromReply(const HTTPResponse& response) { return DBErrorFromReply(int(response.status), response.body); }

DBError malformedReply() { return { NSURLErrorCannotParseResponse, "The service's answer is malformed" }; }

// Trailing slashes are dropped so that ("/Backup/", "ZUMI.sqlite") and ("/Backup", "ZUMI.sqlite")
// both give "/Backup/ZUMI.sqlite".
std::string joinPath(std::string folder, const std::string& name)
{
    while (!folder.empty() && folder.back() == '/')
        folder.pop_back();
    return folder + "/" + name;
}

} // namespace

DBError DBErrorFromReply(int status, std::string_view body)
{
    // This message stays when the body is not JSON or has no error_summary.
    DBError error { status, "The service answered " + std::to_string(status) };
    // With exceptions off, a body that is not JSON parses to a discarded value, which is not an
    // object.
    auto reply = nlohmann::json::parse(body, nullptr, false);
    if (reply.is_object()) {
        std::string summary = stringField(reply, "error_summary");
        if (!summary.empty())
            error.message = summary;
        // Only a 409 whose summary names not_found becomes 404; any other 409 keeps its code.
        if (status == 409 && summary.find("not_found") != std::string::npos)
            error.code = 404;
    }
    return error;
}

std::optional<DBMetadata> DBMetadataFromReply(std::string_view body)
{
    auto reply = nlohmann::json::parse(body, nullptr, false);
    // A deletion's reply wraps the metadata of what it deleted.
    if (reply.is_object() && reply.contains("metadata"))
        reply = reply["metadata"];
    return metadataFrom(reply);
}

std::string DBLowercasePath(std::string path)
{
    // Only ASCII letters change; bytes of 128 and above, such as UTF-8 sequences, pass through
    // unchanged.
    std::transform(path.begin(), path.end(), path.begin(),
        [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c); });
    return path;
}

// The limit is raised to at least 1, because a zero limit would make every upload piece zero bytes
// and the session's offset would never advance.
DBRestClient::DBRestClient(std::shared_ptr<DBSession> session, std::uint64_t singleUploadLimit)
    : _session(std::move(session))
    , _singleUploadLimit(std::max<std::uint64_t>(1, singleUploadLimit))
{
    if (!_session)
        throw std::invalid_argument("A file client needs a session");
}

DBRestClient::~DBRestClient() { cancelAllRequests(); }

void DBRestClient::loadMetadata(const std::string& path) { enqueue({ Kind::Metadata, path, {}, {} }); }

void DBRestClient::uploadFile(const std::string& filename, const std::string& toPath, const std::string& parentRev,
    const std::string& fromPath)
{
    enqueue({ Kind::Upload, joinPath(toPath, filename), fromPath, parentRev });
}

void DBRestClient::loadFile(const std::string& path, const std::string& intoPath)
{
    enqueue({ Kind::Download, path, intoPath, {} });
}

void DBRestClient::deletePath(const std::string& path) { enqueue({ Kind::Delete, path, {}, {} }); }

void DBRestClient::cancelAllRequests()
{
    // The transfer and the pending token request are cancelled first; then every queued
    // operation's partial download is removed.
    if (_transfer)
        HTTPClient::shared().cancel(*_transfer);
    if (_ticket)
        _session->cancelAccessTokenRequest(*_ticket);
    _transfer.reset();
    _ticket.reset();
    for (auto& operation : _queue)
        cleanUp(operation);
    _queue.clear();
    _running = false;
}

// Only a download sets tempPath; the result of unlink is ignored.
void DBRestClient::cleanUp(Operation& operation)
{
    if (!operation.tempPath.empty())
        ::unlink(operation.tempPath.c_str());
    operation.tempPath.clear();
}

void DBRestClient::enqueue(Operation operation)
{
    _queue.push_back(std::move(operation));
    // While a request runs, the next one is started from finishFront rather than here.
    if (!_running)
        startFront();
}

void DBRestClient::startFront()
{
    if (_queue.empty())
        return;
    // Set before the token request, so a request enqueued while waiting for the token does not
    // start a second one.
    _running = true;
    // Always through the session, which answers later: no callback runs
    // inside the call that made the request.
    _ticket = _session->requestAccessToken([this](const std::string& token, const DBError& error) {
        // When the client is held by a shared pointer, this keeps it alive until the callback
        // returns, even if a delegate drops its last owner.
        auto keep = weak_from_this().lock();
        _ticket.reset();
        // An empty token means the session could not provide one; its error is reported as the
        // request's failure.
        if (token.empty())
            finishFront(std::nullopt, error);
        else
            send(token);
    });
}

void DBRestClient::send(const std::string& accessToken)
{
    // Always the front operation: send is called only from startFront's token callback or from
    // replied while that operation still heads the queue.
    Operation& operation = _queue.front();
    operation.accessToken = accessToken;
    const auto& hosts = _session->hosts();
    HTTPRequest request;
    request.method = "POST";
    request.headers = { { "Authorization", "Bearer " + accessToken } };
    request.maxResponseBytes = kMaxReplyBytes;
    request.timeout = kCallTimeout;
    bool reportsProgress = false;

    switch (operation.kind) {
    case Kind::Metadata:
    case Kind::Delete:
        request.url = hosts.apiHost + (operation.kind == Kind::Metadata ? "/2/files/get_metadata" : "/2/files/delete_v2");
        request.headers.emplace_back("Content-Type", "application/json");
        request.body = nlohmann::json { { "path", operation.path } }.dump();
        break;
    case Kind::Download: {
        // A resend after a 401 reuses the temporary file made by the first attempt.
        if (operation.tempPath.empty()) {
            std::string name = operation.localPath + ".part-XXXXXX";
            // mkstemp replaces the XXXXXX in place, so the name is built in a writable string; the
            // descriptor is closed and the HTTP client writes the file by its path.
            int fd = ::mkstemp(name.data());
            if (fd < 0) {
                finishFront(std::nullopt,
                    DBError { NSURLErrorCannotWriteToFile, "The download cannot be written beside " + operation.localPath });
                return;
            }
            ::close(fd);
            operation.tempPath = name;
        }
        request.url = hosts.contentHost + "/2/files/download";
        request.headers.emplace_back("Dropbox-API-Arg", argumentHeader({ { "path", operation.path } }));
        request.responseFile = operation.tempPath;
        request.redirects = HTTPRedirects::FollowedToHTTPS;
        // The timeout on the whole request is turned off, so a long download is limited only by
        // the stall timeout.
        request.timeout = 0;
        request.stallTimeout = kStallTimeout;
        reportsProgress = true;
        break;
    }
    case Kind::Upload: {
        // The file is checked and measured only before an upload's first request; later session
        // pieces keep the size found here.
        if (operation.phase == Phase::Single && operation.offset == 0) {
            struct stat info {};
            if (::stat(operation.localPath.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
                finishFront(std::nullopt, DBError { NSURLErrorCannotOpenFile, "There is no file at " + operation.localPath });
                return;
            }
            operation.size = static_cast<std::uint64_t>(info.st_size);
            // A file of exactly the limit still goes up in one request; only a larger one uses a
            // session.
            if (operation.size > _singleUploadLimit)
                operation.phase = Phase::SessionStart;
        }
        // "update" names the revision being replaced; with autorename the service stores a
        // conflicting upload under a new name instead of refusing it.
        nlohmann::json mode = operation.parentRev.empty()
            ? nlohmann::json { { ".tag", "add" } }
            : nlohmann::json { { ".tag", "update" }, { "update", operation.parentRev } };
        nlohmann::json commit { { "path", operation.path }, { "mode", mode }, { "autorename", true }, { "mute", false } };
        // Built for every phase; only append and finish send it, and a session's id is empty until
        // start has answered.
        nlohmann::json cursor { { "session_id", operation.sessionId }, { "offset", operation.offset } };
        // In the Single phase the size is at most the limit, so the piece is the whole file.
        std::uint64_t piece = std::min(_singleUploadLimit, operation.size - operation.offset);
        switch (operation.phase) {
        case Phase::Single:
            request.url = hosts.contentHost + "/2/files/upload";
            request.headers.emplace_back("Dropbox-API-Arg", argumentHeader(commit));
            break;
        case Phase::SessionStart:
            request.url = hosts.contentHost + "/2/files/upload_session/start";
            request.headers.emplace_back("Dropbox-API-Arg", argumentHeader({ { "close", false } }));
            break;
        case Phase::SessionAppend:
            request.url = hosts.contentHost + "/2/files/upload_session/append_v2";
            request.headers.emplace_back("Dropbox-API-Arg", argumentHeader({ { "cursor", cursor }, { "close", false } }));
            break;
        case Phase::SessionFinish:
            request.url = hosts.contentHost + "/2/files/upload_session/finish";
            request.headers.emplace_back("Dropbox-API-Arg", argumentHeader({ { "cursor", cursor }, { "commit", commit } }));
            break;
        }
        request.headers.emplace_back("Content-Type", "application/octet-stream");
        request.bodyFile = operation.localPath;
        request.bodyFileOffset = operation.offset;
        request.bodyFileLength = piece;
        request.timeout = 0;
        request.stallTimeout = kStallTimeout;
        reportsProgress = true;
        break;
    }
    }

    HTTPClient::Progress progress;
    if (reportsProgress)
        progress = [this](const HTTPProgress& p) {
            auto keep = weak_from_this().lock();
            progressed(p);
        };
    // The token is kept so cancelAllRequests can stop the transfer; the callback clears it before
    // replied runs.
    _transfer = HTTPClient::shared().send(
        std::move(request),
        [this](const HTTPResult& result) {
            auto keep = weak_from_this().lock();
            _transfer.reset();
            replied(result);
        },
        std::move(progress));
}

void DBRestClient::progressed(const HTTPProgress& p)
{
    if (_queue.empty())
        return;
    const Operation& operation = _queue.front();
    // Upload progress covers the whole file: with 400 MiB in all, 300 MiB already sent and 50 MiB
    // of this piece sent, it reports 0.875. A download of unknown length (toReceive 0) reports
    // nothing.
    if (operation.kind == Kind::Upload && operation.size > 0)
        reportProgress(static_cast<float>(static_cast<double>(operation.offset + p.sent) / operation.size));
    else if (operation.kind == Kind::Download && p.toReceive > 0)
        reportProgress(static_cast<float>(static_cast<double>(p.received) / p.toReceive));
}

void DBRestClient::reportProgress(float progress)
{
    Operation& operation = _queue.front();
    // The stored progress starts at -1, so the first value, even 0, is reported; after that a
    // value is reported only if it is larger.
    progress = std::clamp(progress, 0.0f, 1.0f);
    // Never backwards, and each value once.
    if (progress <= operation.progress)
        return;
    operation.progress = progress;
    auto* delegate = _delegate;
    if (!delegate)
        return;
    if (operation.kind == Kind::Upload)
        delegate->restClientUploadProgress(this, progress, operation.path, operation.localPath);
    else
        delegate->restClientLoadProgress(this, progress, operation.localPath);
}

void DBRestClient::replied(const HTTPResult& result)
{
    Operation& operation = _queue.front();
    if (!result.ok()) {
        // A transport failure carries the HTTP client's own error code, not an HTTP status.
        finishFront(std::nullopt, DBError { static_cast<int>(result.error.code), result.error.description });
        return;
    }
    const HTTPResponse& response = *result.response;
    if (response.status == 401 && !operation.retried) {
        // The access token expired early or was revoked: renew it once.
        operation.retried = true;
        // The refused token is named so the session can drop it; startFront then asks again and
        // resends the same front operation.
        _session->accessTokenWasRefused(operation.accessToken);
        startFront();
        return;
    }
    if (response.status != 200) {
        finishFront(std::nullopt, errorFromReply(response));
        return;
    }

    switch (operation.kind) {
    case Kind::Metadata:
    case Kind::Delete: {
        // get_metadata and delete_v2 replies both go through DBMetadataFromReply, which unwraps a
        // deletion's "metadata".
        auto metadata = DBMetadataFromReply(response.body);
        if (!metadata)
            finishFront(std::nullopt, malformedReply());
        else
            finishFront(metadata, std::nullopt);
        return;
    }
    case Kind::Download: {
        // A reply cut short fails in the transfer; a whole one that is not
        // the file the service described is no better.
        auto described = DBMetadataFromReply(response.header("Dropbox-API-Result").value_or(""));
        struct stat info {};
        if (::stat(operation.tempPath.c_str(), &info) != 0 || (described && described->size != static_cast<std::uint64_t>(info.st_size))) {
            finishFront(std::nullopt, DBError { NSURLErrorNetworkConnectionLost, "The download is incomplete" });
            return;
        }
        // rename replaces whatever stood at localPath with the completed download.
        if (::rename(operation.tempPath.c_str(), operation.localPath.c_str()) != 0) {
            finishFront(std::nullopt, DBError { NSURLErrorCannotWriteToFile, "The download cannot be put at " + operation.localPath });
            return;
        }
        // Cleared so that finishFront's cleanUp does not unlink that path again after the rename.
        operation.tempPath.clear();
        reportProgress(1.0f);
        // Without a described file, metadata is built from the requested path and the size on
        // disk, with no revision.
        finishFront(described.value_or(DBMetadata { operation.path, {}, static_cast<std::uint64_t>(info.st_size),
                        DBLowercasePath(operation.path) }),
            std::nullopt);
        return;
    }
    case Kind::Upload: {
        auto reply = nlohmann::json::parse(response.body, nullptr, false);
        std::uint64_t piece = std::min(_singleUploadLimit, operation.size - operation.offset);
        if (operation.phase == Phase::SessionStart || operation.phase == Phase::SessionAppend) {
            if (operation.phase == Phase::SessionStart) {
                // Later append and finish requests need the session id for their cursor, so a
                // start reply without one fails the upload.
                operation.sessionId = reply.is_object() ? stringField(reply, "session_id") : std::string();
                if (operation.sessionId.empty()) {
                    finishFront(std::nullopt, malformedReply());
                    return;
                }
            }
            operation.offset += piece;
            // A 400 MiB file with a 150 MiB limit: start sends 0–150, append sends 150–300, then
            // 100 MiB remain, which is not more than the limit, so finish sends the last piece
            // with the commit.
            operation.phase = operation.size - operation.offset > _singleUploadLimit ? Phase::SessionAppend : Phase::SessionFinish;
            // Each piece may renew the token once; its retry does not use up the next piece's.
            operation.retried = false;
            // The next piece goes out with the same token, without asking the session again.
            send(operation.accessToken);
            return;
        }
        auto metadata = metadataFrom(reply);
        if (!metadata || metadata->rev.empty()) {
            finishFront(std::nullopt, malformedReply());
            return;
        }
        // Reported before the result, as the delegate's contract promises; it is skipped if
        // progress already reached 1.
        reportProgress(1.0f);
        finishFront(metadata, std::nullopt);
        return;
    }
    }
}

void DBRestClient::finishFront(std::optional<DBMetadata> metadata, std::optional<DBError> error)
{
    // Keeps the client alive while delegate callbacks run, when it is held by a shared pointer.
    auto keep = weak_from_this().lock();
    // Popped before any callback, so a delegate that cancels or enqueues sees a queue without this
    // operation.
    Operation operation = std::move(_queue.front());
    _queue.pop_front();
    // Cleared before the callbacks, so a request a delegate makes starts at once from enqueue; the
    // check at the end then does not start a second one.
    _running = false;
    cleanUp(operation);

    if (auto* delegate = _delegate) {
        switch (operation.kind) {
        case Kind::Metadata:
            // Every caller passes an error whenever it passes no metadata, so the error is always
            // present in these branches.
            if (metadata)
                delegate->restClientLoadedMetadata(this, *metadata);
            else
                delegate->restClientLoadMetadataFailedWithError(this, *error);
            break;
        case Kind::Upload:
            if (metadata)
                delegate->restClientUploadedFile(this, metadata->path, operation.localPath, *metadata);
            else
                delegate->restClientUploadFileFailedWithError(this, *error);
            break;
        case Kind::Download:
            if (metadata)
                delegate->restClientLoadedFile(this, operation.localPath);
            else
                delegate->restClientLoadFileFailedWithError(this, *error);
            break;
        case Kind::Delete:
            if (metadata)
                delegate->restClientDeletedPath(this, operation.path);
            else
                delegate->restClientDeletePathFailedWithError(this, *error);
            break;
        }
    }
    if (!_running && !_queue.empty())
        startFront();
}
