#pragma once

#include "Platform/Cloud/DBError.h"
#include "Platform/Cloud/DBSession.h"
#include "Platform/Foundation/NSObject.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class DBRestClient;

// A file or folder of the account as the service describes it.
struct DBMetadata {
    std::string path; // as the service spells it ("/Backup/ZUMI.sqlite")
    std::string rev;  // the file's revision; empty for a folder
    std::uint64_t size = 0;
    // The path as the service compares paths, which is without regard to
    // case: its own lower-cased spelling, else the path lower-cased here.
    std::string pathLower;
};

// The service's paths are compared without regard to case; ASCII letters
// lower-cased, as the paths this application names are spelt.
std::string DBLowercasePath(std::string path);

// What the service's replies describe: the metadata of a file or folder
// (or, in a deletion's reply, of what it deleted), nullopt when it
// describes none; and the error of a refused request.
std::optional<DBMetadata> DBMetadataFromReply(std::string_view body);
DBError DBErrorFromReply(int status, std::string_view body);

// Every callback runs on the main thread. A client's requests run one after
// another, in the order they were made, so their callbacks come in that
// order too; the progress of a transfer always comes before its result.
class DBRestClientDelegate {
public:
    virtual ~DBRestClientDelegate() = default;
    virtual void restClientLoadedMetadata(DBRestClient*, const DBMetadata&) {}
    virtual void restClientLoadMetadataFailedWithError(DBRestClient*, const DBError&) {}
    virtual void restClientUploadProgress(DBRestClient*, float, const std::string& /*destPath*/,
        const std::string& /*srcPath*/) {}
    virtual void restClientUploadedFile(DBRestClient*, const std::string& /*destPath*/, const std::string& /*srcPath*/,
        const DBMetadata&) {}
    virtual void restClientUploadFileFailedWithError(DBRestClient*, const DBError&) {}
    virtual void restClientLoadProgress(DBRestClient*, float, const std::string& /*destPath*/) {}
    virtual void restClientLoadedFile(DBRestClient*, const std::string& /*destPath*/) {}
    virtual void restClientLoadFileFailedWithError(DBRestClient*, const DBError&) {}
    virtual void restClientDeletedPath(DBRestClient*, const std::string& /*path*/) {}
    virtual void restClientDeletePathFailedWithError(DBRestClient*, const DBError&) {}
};

// The file client of the cloud-storage service's HTTP interface (version 2)
// for a linked session. Transfers run on the HTTP client's thread and stream
// files from and to disk. Paths are the account's ("/Backup/ZUMI.sqlite").
class DBRestClient : public NSObject {
public:
    // The most the service takes in one upload request; a larger file goes
    // up in an upload session, piece by piece.
    static constexpr std::uint64_t kSingleUploadLimit = 150ull * 1024 * 1024;

    explicit DBRestClient(std::shared_ptr<DBSession> session, std::uint64_t singleUploadLimit = kSingleUploadLimit);
    // Cancels what runs; no callback comes after this.
    ~DBRestClient() override;

    void setDelegate(DBRestClientDelegate* delegate) { _delegate = delegate; }
    DBRestClientDelegate* delegate() const { return _delegate; }
    const std::shared_ptr<DBSession>& session() const { return _session; }
    std::uint64_t singleUploadLimit() const { return _singleUploadLimit; }

    // Reports 404 when there is nothing at the path.
    void loadMetadata(const std::string& path);
    // Into the folder toPath as filename, from the local file fromPath. An
    // empty parentRev adds a new file; otherwise the upload replaces that
    // revision. When it cannot (the file has moved on, or another stands
    // there), the service keeps the upload under a new name, which is
    // reported as the destination.
    void uploadFile(const std::string& filename, const std::string& toPath, const std::string& parentRev,
        const std::string& fromPath);
    // The download goes to a temporary file beside intoPath, renamed into
    // place once whole: a failed or cancelled one leaves intoPath as it was.
    void loadFile(const std::string& path, const std::string& intoPath);
    void deletePath(const std::string& path);
    // Nothing more is reported for the requests made so far.
    void cancelAllRequests();

private:
    friend class DBRestClientTestAccess;
    // Requests made and not yet reported.
    std::size_t requestCount() const { return _queue.size(); }

    enum class Kind { Metadata, Upload, Download, Delete };
    enum class Phase { Single, SessionStart, SessionAppend, SessionFinish };
    struct Operation {
        Kind kind;
        std::string path {};      // the account's path (an upload's destination)
        std::string localPath {}; // an upload's source, a download's destination
        std::string parentRev {};
        Phase phase = Phase::Single;
        std::uint64_t size = 0;   // an upload's bytes
        std::uint64_t offset = 0; // bytes already in the upload session
        std::string sessionId {};
        std::string tempPath {}; // the download's file until it is whole
        std::string accessToken {};
        bool retried = false; // once with a renewed token after a 401
        float progress = -1;
    };

    void enqueue(Operation operation);
    void startFront();
    void send(const std::string& accessToken);
    void replied(const HTTPResult& result);
    void progressed(const HTTPProgress& progress);
    void reportProgress(float progress);
    void finishFront(std::optional<DBMetadata> metadata, std::optional<DBError> error);
    void cleanUp(Operation& operation);

    std::shared_ptr<DBSession> _session;
    std::uint64_t _singleUploadLimit;
    DBRestClientDelegate* _delegate = nullptr;
    std::deque<Operation> _queue; // the front one runs
    bool _running = false;
    std::optional<HTTPClient::Token> _transfer;
    std::optional<DBSession::Ticket> _ticket;
};
