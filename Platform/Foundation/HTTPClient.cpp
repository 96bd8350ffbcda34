/*
 * Performs HTTP requests asynchronously over libcurl's multi interface. send() on the main thread
 * checks the request, records its completion and optional progress callback under a fresh token in
 * Completions, and hands it to the Worker, whose thread starts with the first transfer and drives
 * every transfer in one curl multi loop. Results and progress return as closures posted to the
 * main run loop; each holds only a weak pointer to Completions, so it does nothing once the client
 * is gone, and a token cancelled meanwhile finds no entry. Queueing, cancellation, stopping and
 * the in-flight count meet under the Worker's mutex and condition variable.
 */
#include "Platform/Foundation/HTTPClient.h"

#include "Platform/Foundation/NSBundle.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/Foundation/ProcessReset.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace {

// A process reset drops every waiting completion of the shared client and stops its thread.
const ProcessReset transfers([] { HTTPClient::shared().cancelAll(); });

// Byte-wise ASCII comparison; the unsigned char parameters keep tolower defined for bytes above
// 127.
bool equalsIgnoringCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

bool hasPrefixIgnoringCase(const std::string& s, const std::string& prefix)
{
    return s.size() >= prefix.size() && equalsIgnoringCase(s.substr(0, prefix.size()), prefix);
}

// Strips leading and trailing whitespace: " text/html\r\n" becomes "text/html", which also removes
// the CRLF ending each header line.
std::string trimmed(std::string s)
{
    auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    s.erase(s.begin(), std::find_if(s.begin(), s.end(), notSpace));
    s.erase(std::find_if(s.rbegin(), s.rend(), notSpace).base(), s.end());
    return s;
}

// A token is one or more printable ASCII characters with no separator: "PATCH" passes, "GET /" and
// "" do not.
bool isToken(const std::string& s)
{
    static const std::string separators = "()<>@,;:\\\"/[]?={} \t";
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) {
        return c > 32 && c < 127 && separators.find(static_cast<char>(c)) == std::string::npos;
    });
}

bool hasLineBreak(const std::string& s)
{
    // A NUL counts too, because it would cut the string short where it is passed on as a C string.
    return s.find_first_of("\r\n", 0) != std::string::npos || s.find('\0') != std::string::npos;
}

NSError urlError(long code, std::string description)
{
    return NSError { NSURLErrorDomain, code, std::move(description) };
}

// What keeps a request from being sent at all; nullopt when it may go.
std::optional<NSError> requestProblem(const HTTPRequest& request)
{
    if (!hasPrefixIgnoringCase(request.url, "http://") && !hasPrefixIgnoringCase(request.url, "https://"))
        return urlError(NSURLErrorUnsupportedURL, "Only http and https URLs are fetched: " + request.url);
    if (hasLineBreak(request.url) || request.url.find(' ') != std::string::npos)
        return urlError(NSURLErrorBadURL, "The URL has spaces or line breaks");
    // A method must be a token, so it cannot carry spaces or line breaks into the request line.
    if (!isToken(request.method))
        return urlError(NSURLErrorBadURL, "\"" + request.method + "\" is not an HTTP method");
    // Names must be tokens and values free of line breaks, so each header stays one line of the
    // request.
    for (const auto& [name, value] : request.headers)
        if (!isToken(name) || hasLineBreak(value))
            return urlError(NSURLErrorBadURL, "The header \"" + name + "\" is malformed");
    return std::nullopt;
}

// The host of an http(s) URL, without user information or port.
std::string hostOf(const std::string& url)
{
    auto start = url.find("://");
    // A string without "://" is read from its first character.
    start = start == std::string::npos ? 0 : start + 3;
    auto end = url.find_first_of("/?#", start);
    std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // The last '@' counts, since it alone ends the user information.
    auto at = authority.rfind('@');
    if (at != std::string::npos)
        authority.erase(0, at + 1);
    if (!authority.empty() && authority.front() == '[')
        return authority.substr(0, authority.find(']') + 1);
    // Without a port, find gives npos and substr keeps the whole authority.
    return authority.substr(0, authority.find(':'));
}

bool isLoopbackHost(const std::string& host)
{
    return equalsIgnoringCase(host, "localhost") || host == "[::1]" || host.rfind("127.", 0) == 0;
}

// Maps curl's result to an NSURLError code. CURLE_WRITE_ERROR means a body callback refused data,
// which is the size limit only when tooLarge is set; finish() overrides the code for file
// failures.
long errorCode(CURLcode code, bool tooLarge)
{
    switch (code) {
    case CURLE_READ_ERROR:
        return NSURLErrorCannotOpenFile;
    case CURLE_OPERATION_TIMEDOUT:
        return NSURLErrorTimedOut;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return NSURLErrorCannotFindHost;
    case CURLE_COULDNT_CONNECT:
        return NSURLErrorCannotConnectToHost;
    case CURLE_URL_MALFORMAT:
        return NSURLErrorBadURL;
    case CURLE_UNSUPPORTED_PROTOCOL:
        return NSURLErrorUnsupportedURL;
    case CURLE_TOO_MANY_REDIRECTS:
        return NSURLErrorHTTPTooManyRedirects;
    case CURLE_PEER_FAILED_VERIFICATION:
        return NSURLErrorServerCertificateUntrusted;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
        return NSURLErrorSecureConnectionFailed;
    case CURLE_WRITE_ERROR:
        return tooLarge ? NSURLErrorDataLengthExceedsMaximum : NSURLErrorUnknown;
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
        return NSURLErrorNetworkConnectionLost;
    default:
        return NSURLErrorUnknown;
    }
}

} // namespace

// Header names compare case-insensitively and the first match wins, so "content-type" finds
// "Content-Type".
std::optional<std::string> HTTPResponse::header(const std::string& name) const
{
    for (const auto& [key, value] : headers)
        if (equalsIgnoringCase(key, name))
            return value;
    return std::nullopt;
}

// The completions waiting on the main thread, shared with the calls the
// worker posts so that a call arriving after the client is gone finds
// nothing to run.
struct HTTPClient::Completions {
    // Completion of each token not yet delivered or cancelled; its presence is what makes a token
    // pending.
    std::map<Token, Completion> waiting;
    // Progress callbacks, kept only for tokens that asked for them and removed with the
    // completion.
    std::map<Token, Progress> progress;
};

struct HTTPClient::Worker {
    // State of one running transfer. Its address is curl's callback context, so it lives behind a
    // unique_ptr and never moves while curl holds it.
    struct Transfer {
        Token token = 0;
        HTTPRequest request;
        CURL* easy = nullptr;
        curl_slist* headers = nullptr;
        HTTPResponse response;
        bool tooLarge = false;
        bool reportsProgress = false;
        // The owning Worker, for the static progress callback that must post through it.
        void* worker = nullptr;
        // The streamed body and its bytes still to send.
        std::FILE* bodyIn = nullptr;
        std::uint64_t bodyLeft = 0;
        // The reply's file, opened at its first byte.
        int out = -1;
        bool fileFailed = false;
        // Hundredths of the transfer last reported, so that a busy transfer
        // posts about a hundred reports, not one for every block.
        int reportedUp = -1, reportedDown = -1;
        // curl writes its own error message here; it lives as long as the handle because both
        // belong to this transfer.
        char errorText[CURL_ERROR_SIZE] = {};
    };

    explicit Worker(std::weak_ptr<Completions> completions)
        : completions(std::move(completions))
    {
        // curl_global_init runs once per process, before the first multi handle is made.
        static std::once_flag curlInit;
        std::call_once(curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        multi = curl_multi_init();
    }

    ~Worker()
    {
        // The thread uses the multi handle, so it is joined before the handle is cleaned up.
        stopThread();
        curl_multi_cleanup(multi);
    }

    // The thread starts with the first transfer and stops when everything
    // is cancelled, so a process that sends nothing (or has stopped
    // sending) runs no thread of the client's.
    void startThread()
    {
        if (thread.joinable())
            return;
        stopping = false;
        thread = std::thread([this] { run(); });
    }

    void stopThread()
    {
        if (!thread.joinable())
            return;
        {
            std::lock_guard guard(lock);
            stopping = true;
        }
        // The wakeup ends a curl_multi_poll that might otherwise wait up to a second before run()
        // sees stopping.
        curl_multi_wakeup(multi);
        thread.join();
        // After the join only this thread touches `active`; transfers dropped here post no result.
        for (auto& [easy, transfer] : active)
            release(*transfer);
        active.clear();
        std::lock_guard guard(lock);
        // Everything queued, cancelled or running has been dropped, so nothing is counted in
        // flight any more.
        inFlight = 0;
        incoming.clear();
        cancelled.clear();
        reporting.clear();
        stopping = false;
    }

    // inFlight counts a request from here until post() reports it or run() drops it as cancelled;
    // the wakeup makes the worker take it without waiting out its poll.
    void submit(Token token, HTTPRequest request, bool reportsProgress)
    {
        startThread();
        {
            std::lock_guard guard(lock);
            if (reportsProgress)
                reporting.insert(token);
            incoming.emplace_back(token, std::move(request));
            ++inFlight;
        }
        curl_multi_wakeup(multi);
    }

    // Only records the token; the worker releases or drops the transfer on its next turn, without
    // posting a result.
    void cancel(Token token)
    {
        {
            std::lock_guard guard(lock);
            cancelled.insert(token);
        }
        curl_multi_wakeup(multi);
    }

    // One turn: take queued requests, drop cancelled ones, start the rest, advance all transfers,
    // finish completed ones, then poll for up to a second. Every curl callback runs on this thread
    // inside curl_multi_perform.
    void run()
    {
        for (;;) {
            std::deque<std::pair<Token, HTTPRequest>> starting;
            {
                std::lock_guard guard(lock);
                if (stopping)
                    return;
                // Swapping takes every queued request at once while holding the lock only briefly.
                starting.swap(incoming);
                // A cancelled running transfer is freed without a result; its completion was
                // already removed by HTTPClient::cancel.
                for (auto it = active.begin(); it != active.end();) {
                    if (cancelled.count(it->second->token)) {
                        release(*it->second);
                        it = active.erase(it);
                        --inFlight;
                    } else {
                        ++it;
                    }
                }
                for (auto it = starting.begin(); it != starting.end();) {
                    if (cancelled.count(it->first)) {
                        reporting.erase(it->first);
                        it = starting.erase(it);
                        --inFlight;
                    } else {
                        ++it;
                    }
                }
                // A token that is neither waiting nor running has finished
                // already; nothing is left to cancel for it.
                cancelled.clear();
            }
            // inFlight may have just fallen to zero, so finishPendingTransfers is woken to check.
            idle.notify_all();
            // Started outside the lock, so file opening and handle setup never hold up submit() or
            // cancel() on other threads.
            for (auto& [token, request] : starting)
                start(token, std::move(request));

            int running = 0;
            curl_multi_perform(multi, &running);
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
                if (message->msg != CURLMSG_DONE)
                    continue;
                // A handle that is no longer in `active` has already been released, so its message
                // is skipped.
                auto it = active.find(message->easy_handle);
                if (it == active.end())
                    continue;
                // Moved out before the erase, so the transfer outlives its map entry while
                // finish() uses it.
                auto transfer = std::move(it->second);
                active.erase(it);
                finish(*transfer, message->data.result);
            }
            curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
    }

    // When the reply goes to a file, only a 2xx body is written there; any other status's body,
    // such as an error page, is collected in memory. Returning anything other than `bytes` makes
    // curl end the transfer with CURLE_WRITE_ERROR.
    static size_t onBody(char* data, size_t size, size_t count, void* context)
    {
        auto& transfer = *static_cast<Transfer*>(context);
        size_t bytes = size * count;
        if (!transfer.request.responseFile.empty()) {
            long status = 0;
            curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
            if (status >= 200 && status < 300)
                return writeToFile(transfer, data, bytes) ? bytes : 0;
        }
        // With maxResponseBytes 1000, 900 bytes held and a 200-byte block arriving, 1100 exceeds
        // the limit and the transfer stops as too large.
        if (transfer.response.body.size() + bytes > transfer.request.maxResponseBytes) {
            transfer.tooLarge = true;
            return 0;
        }
        transfer.response.body.append(data, bytes);
        return bytes;
    }

    static bool writeToFile(Transfer& transfer, const char* data, size_t bytes)
    {
        if (transfer.out < 0) {
            // Never created here: a file the caller has removed (a cancelled
            // download) must not come back.
            transfer.out = ::open(transfer.request.responseFile.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
            // A missing file ends the transfer with fileFailed set, which finish() reports as
            // unwritable.
            if (transfer.out < 0) {
                transfer.fileFailed = true;
                return false;
            }
        }
        // write may take fewer bytes than offered, so it loops; EINTR is retried, and an error or
        // a write of zero fails the transfer.
        while (bytes > 0) {
            ssize_t written = ::write(transfer.out, data, bytes);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0) {
                transfer.fileFailed = true;
                return false;
            }
            data += written;
            bytes -= static_cast<size_t>(written);
        }
        return true;
    }

    // Hands curl at most bodyLeft bytes, so only the announced length is sent even from a longer
    // file: with bodyLeft 10 and room for 16384, 10 are read. Returning 0 at bodyLeft 0 ends the
    // body.
    static size_t onRead(char* buffer, size_t size, size_t count, void* context)
    {
        auto& transfer = *static_cast<Transfer*>(context);
        size_t wanted = static_cast<size_t>(std::min<std::uint64_t>(size * count, transfer.bodyLeft));
        if (wanted == 0)
            return 0;
        size_t read = std::fread(buffer, 1, wanted, transfer.bodyIn);
        // A file that ends before its announced length (or cannot be read)
        // would otherwise leave the server waiting for the rest.
        if (read == 0) {
            transfer.fileFailed = true;
            return CURL_READFUNC_ABORT;
        }
        transfer.bodyLeft -= read;
        return read;
    }

    // Lets curl restart the body when it must send it again. Only absolute positions are accepted,
    // and they count from bodyFileOffset: with a length of 1000, offset 100 leaves 900 to send and
    // offset 1500 leaves 0.
    static int onSeek(void* context, curl_off_t offset, int origin)
    {
        auto& transfer = *static_cast<Transfer*>(context);
        if (origin != SEEK_SET || offset < 0)
            return CURL_SEEKFUNC_CANTSEEK;
        auto length = transfer.request.bodyFileLength.value_or(0);
        if (::fseeko(transfer.bodyIn, static_cast<off_t>(transfer.request.bodyFileOffset + offset), SEEK_SET) != 0)
            return CURL_SEEKFUNC_FAIL;
        transfer.bodyLeft = length - std::min<std::uint64_t>(length, static_cast<std::uint64_t>(offset));
        return CURL_SEEKFUNC_OK;
    }

    // Turns the byte counts into whole percents: 250 of 1000 sent gives 25, and an unknown total
    // of 0 gives -1. A report is posted only when either direction's percent changes; returning 0
    // lets the transfer go on.
    static int onProgress(void* context, curl_off_t toReceive, curl_off_t received, curl_off_t toSend, curl_off_t sent)
    {
        auto& transfer = *static_cast<Transfer*>(context);
        auto hundredths = [](curl_off_t done, curl_off_t total) {
            return total > 0 ? static_cast<int>(std::min<curl_off_t>(100, done * 100 / total)) : -1;
        };
        int up = hundredths(sent, toSend), down = hundredths(received, toReceive);
        if (up == transfer.reportedUp && down == transfer.reportedDown)
            return 0;
        transfer.reportedUp = up;
        transfer.reportedDown = down;
        HTTPProgress progress { static_cast<std::uint64_t>(sent), static_cast<std::uint64_t>(toSend),
            static_cast<std::uint64_t>(received), static_cast<std::uint64_t>(toReceive) };
        auto& worker = *static_cast<Worker*>(transfer.worker);
        // Runs on the worker thread, so the report is posted to the main loop holding a weak
        // pointer that finds nothing once the client is gone.
        NSRunLoop::mainRunLoop().enqueue([completions = worker.completions, token = transfer.token, progress] {
            if (auto waiting = completions.lock())
                HTTPClient::deliverProgress(*waiting, token, progress);
        });
        return 0;
    }

    static size_t onHeader(char* data, size_t size, size_t count, void* context)
    {
        auto& transfer = *static_cast<Transfer*>(context);
        size_t bytes = size * count;
        std::string line(data, bytes);
        // Each response of a redirect chain (and an interim 100) starts
        // with its status line; only the last one's headers are kept.
        if (line.rfind("HTTP/", 0) == 0) {
            transfer.response.headers.clear();
            return bytes;
        }
        // A line without a colon, such as the blank line ending the headers, is skipped; repeated
        // names are all kept, in order.
        auto colon = line.find(':');
        if (colon != std::string::npos)
            transfer.response.headers.emplace_back(trimmed(line.substr(0, colon)), trimmed(line.substr(colon + 1)));
        return bytes;
    }

    // Builds and adds the curl handle for one request on the worker thread; a setup failure posts
    // an error result at once and the transfer never enters `active`.
    void start(Token token, HTTPRequest request)
    {
        auto transfer = std::make_unique<Transfer>();
        transfer->token = token;
        transfer->request = std::move(request);
        transfer->worker = this;
        {
            std::lock_guard guard(lock);
            // The token's progress wish is taken out of `reporting` here, leaving nothing behind
            // for it.
            transfer->reportsProgress = reporting.erase(token) != 0;
        }
        if (!transfer->request.bodyFile.empty()) {
            auto& r = transfer->request;
            transfer->bodyIn = std::fopen(r.bodyFile.c_str(), "rbe");
            std::uint64_t size = 0;
            if (transfer->bodyIn && ::fseeko(transfer->bodyIn, 0, SEEK_END) == 0)
                size = static_cast<std::uint64_t>(::ftello(transfer->bodyIn));
            // An unreadable file or an offset past its end, such as 2000 in a 1000-byte file,
            // fails with NSURLErrorCannotOpenFile before any connection is made.
            if (!transfer->bodyIn || r.bodyFileOffset > size
                || ::fseeko(transfer->bodyIn, static_cast<off_t>(r.bodyFileOffset), SEEK_SET) != 0) {
                if (transfer->bodyIn)
                    std::fclose(transfer->bodyIn);
                post(token, HTTPResult { std::nullopt, urlError(NSURLErrorCannotOpenFile, "The file to send cannot be read") });
                return;
            }
            // The length is clamped to what follows the offset: size 1000 and offset 200 give 800,
            // whether 1000 or no length was asked for.
            r.bodyFileLength = std::min(r.bodyFileLength.value_or(size - r.bodyFileOffset), size - r.bodyFileOffset);
            transfer->bodyLeft = *r.bodyFileLength;
        }
        CURL* easy = curl_easy_init();
        if (!easy) {
            // release() closes the body file opened above.
            release(*transfer);
            post(token, HTTPResult { std::nullopt, urlError(NSURLErrorUnknown, "The transfer could not be set up") });
            return;
        }
        transfer->easy = easy;
        const HTTPRequest& r = transfer->request;
        curl_easy_setopt(easy, CURLOPT_URL, r.url.c_str());
        // Only http and https may be fetched at all.
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        // Redirects are followed only when asked, at most five, and only to https; otherwise a 3xx
        // comes back as the response.
        if (r.redirects == HTTPRedirects::FollowedToHTTPS) {
            curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "https");
            curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
            curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
        }
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        // NOSIGNAL keeps curl from using signals for its timeouts, which a program with several
        // threads needs.
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        // An empty string offers every encoding curl supports and has it decode the reply.
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
        // Connecting may take 15 s unless the whole timeout is shorter: a timeout of 2.5 gives
        // 2500 ms for both, and 0.0001 is raised to 1 ms.
        long connectMs = 15000;
        if (r.timeout > 0) {
            auto timeoutMs = static_cast<long>(std::max(1.0, r.timeout * 1000.0));
            curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, timeoutMs);
            connectMs = std::min(timeoutMs, connectMs);
        }
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, connectMs);
        // Less than one byte per second for the rounded-up stall time, 3 s for 2.1, aborts the
        // transfer, which is reported as timed out.
        if (r.stallTimeout > 0) {
            curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
            curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(std::ceil(r.stallTimeout)));
        }
        if (transfer->reportsProgress) {
            curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
            curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Worker::onProgress);
            curl_easy_setopt(easy, CURLOPT_XFERINFODATA, transfer.get());
        }
        // Files move in large blocks: fewer calls, a faster transfer.
        if (transfer->bodyIn || !r.responseFile.empty()) {
            curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 512L * 1024);
            curl_easy_setopt(easy, CURLOPT_UPLOAD_BUFFERSIZE, 2L * 1024 * 1024);
        }
        curl_easy_setopt(easy, CURLOPT_USERAGENT, userAgent().c_str());
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->errorText);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Worker::onBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Worker::onHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer.get());
        // Set but not read back here: finished handles are found through `active`.
        curl_easy_setopt(easy, CURLOPT_PRIVATE, transfer.get());

        if (r.method == "HEAD") {
            curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        } else if (transfer->bodyIn) {
            if (r.method != "POST")
                curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, r.method.c_str());
            // A file body is posted with its length known in advance; any method other than POST
            // is sent as a custom verb with the same body.
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(transfer->bodyLeft));
            curl_easy_setopt(easy, CURLOPT_READFUNCTION, &Worker::onRead);
            curl_easy_setopt(easy, CURLOPT_READDATA, transfer.get());
            curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, &Worker::onSeek);
            curl_easy_setopt(easy, CURLOPT_SEEKDATA, transfer.get());
        } else if (r.method != "GET" || !r.body.empty()) {
            if (r.method != "POST")
                curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, r.method.c_str());
            if (r.method == "POST" || !r.body.empty()) {
                curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
                curl_easy_setopt(easy, CURLOPT_POSTFIELDS, r.body.data());
            }
        }
        for (const auto& [name, value] : r.headers)
            transfer->headers = curl_slist_append(transfer->headers, (name + ": " + value).c_str());
        // curl adds "Expect: 100-continue" to larger bodies, which costs a
        // round trip with servers that never answer it.
        transfer->headers = curl_slist_append(transfer->headers, "Expect:");
        // The header list must outlive the handle, so release() frees it only after cleaning the
        // handle up.
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->headers);

        curl_multi_add_handle(multi, easy);
        active.emplace(easy, std::move(transfer));
    }

    // Any completed exchange, whatever its HTTP status (a 404 included), is a response; only curl
    // failures become errors. The error text prefers a file failure, then the size limit, then
    // curl's own buffer, then curl's generic message.
    void finish(Transfer& transfer, CURLcode code)
    {
        HTTPResult result;
        if (code == CURLE_OK) {
            // The status and the final URL after redirects are read from the handle before
            // release() frees it.
            curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &transfer.response.status);
            char* effective = nullptr;
            curl_easy_getinfo(transfer.easy, CURLINFO_EFFECTIVE_URL, &effective);
            transfer.response.url = effective ? effective : transfer.request.url;
            result.response = std::move(transfer.response);
        } else {
            std::string text = transfer.errorText[0] ? transfer.errorText : curl_easy_strerror(code);
            long errorNumber = errorCode(code, transfer.tooLarge);
            if (transfer.tooLarge)
                text = "The reply is larger than " + std::to_string(transfer.request.maxResponseBytes) + " bytes";
            if (transfer.fileFailed) {
                // A write error is blamed on the reply's file even when a body file is also sent;
                // any other failure with a body file blames the file being read.
                bool sending = transfer.bodyIn != nullptr && code != CURLE_WRITE_ERROR;
                errorNumber = sending ? NSURLErrorCannotOpenFile : NSURLErrorCannotWriteToFile;
                text = sending ? "The file to send cannot be read" : "The reply cannot be written to its file";
            }
            result.error = urlError(errorNumber, text);
        }
        Token token = transfer.token;
        // Released before posting, so the handle and files are closed by the time the main thread
        // sees the result.
        release(transfer);
        post(token, std::move(result));
    }

    // Nulls each resource after freeing it, so it can run again on one transfer without closing
    // anything twice.
    void release(Transfer& transfer)
    {
        if (transfer.easy) {
            curl_multi_remove_handle(multi, transfer.easy);
            curl_easy_cleanup(transfer.easy);
            transfer.easy = nullptr;
        }
        curl_slist_free_all(transfer.headers);
        transfer.headers = nullptr;
        if (transfer.bodyIn) {
            std::fclose(transfer.bodyIn);
            transfer.bodyIn = nullptr;
        }
        if (transfer.out >= 0) {
            ::close(transfer.out);
            transfer.out = -1;
        }
    }

    // The result is queued before inFlight drops, so once finishPendingTransfers sees zero, every
    // result is already on the main queue.
    void post(Token token, HTTPResult result)
    {
        NSRunLoop::mainRunLoop().enqueue([completions = completions, token, result = std::move(result)] {
            if (auto waiting = completions.lock())
                HTTPClient::deliver(*waiting, token, result);
        });
        {
            std::lock_guard guard(lock);
            --inFlight;
        }
        idle.notify_all();
    }

    // The agent is read under the lock, as the main thread may change it.
    std::string userAgent()
    {
        std::lock_guard guard(lock);
        return agent;
    }

    std::weak_ptr<Completions> completions;
    CURLM* multi = nullptr;
    // Keyed by curl handle so completion messages from the multi handle find their transfer.
    std::map<CURL*, std::unique_ptr<Transfer>> active; // worker thread only

    mutable std::mutex lock;
    std::condition_variable idle;
    std::deque<std::pair<Token, HTTPRequest>> incoming;
    std::set<Token> cancelled;
    std::set<Token> reporting;
    // Requests submitted but not yet reported or dropped; finishPendingTransfers waits on it
    // through `idle`.
    std::size_t inFlight = 0;
    bool stopping = false;
    std::string agent = HTTPClient::defaultUserAgent();

    std::thread thread;
};

// Created on first use and kept for the rest of the program.
HTTPClient& HTTPClient::shared()
{
    static HTTPClient client;
    return client;
}

// The worker gets only a weak pointer, so Completions stays owned by the client alone.
HTTPClient::HTTPClient()
    : _completions(std::make_shared<Completions>())
    , _worker(std::make_unique<Worker>(_completions))
{
}

HTTPClient::~HTTPClient()
{
    // Reset first, so the worker thread is joined before the client's other members are destroyed.
    _worker.reset();
}

std::string HTTPClient::defaultUserAgent()
{
    auto version = NSBundle::mainBundle().objectForInfoDictionaryKey("CFBundleShortVersionString");
    // The bundle's short version, or "1.0" when it has none, and the running libcurl's version.
    return "ZUMI/" + version.value_or("1.0") + " (Linux; libcurl/" + curl_version_info(CURLVERSION_NOW)->version + ")";
}

std::string HTTPClient::userAgent() const
{
    return _worker->userAgent();
}

// Tokens increase by one per call. The completion is stored before any check, so a refused request
// is still answered through the main queue like any other.
HTTPClient::Token HTTPClient::send(HTTPRequest request, Completion completion, Progress progress)
{
    Token token = _nextToken++;
    _completions->waiting.emplace(token, std::move(completion));
    bool reportsProgress = progress != nullptr;
    if (reportsProgress)
        _completions->progress.emplace(token, std::move(progress));
    auto problem = requestProblem(request);
    // When the client is limited to loopback, any other host is refused without a connection.
    if (!problem && _loopbackOnly && !isLoopbackHost(hostOf(request.url)))
        problem = urlError(NSURLErrorCannotConnectToHost, "Only this machine is reachable here: " + request.url);
    if (problem) {
        // Refused at once, but reported like any failed transfer: never
        // from inside send().
        NSRunLoop::mainRunLoop().enqueue([completions = std::weak_ptr(_completions), token, problem = *problem] {
            if (auto waiting = completions.lock())
                deliver(*waiting, token, HTTPResult { std::nullopt, problem });
        });
        return token;
    }
    _worker->submit(token, std::move(request), reportsProgress);
    return token;
}

// The entry is removed before the completion runs, so it may send or cancel freely; a second
// delivery for the same token finds nothing.
void HTTPClient::deliver(Completions& completions, Token token, const HTTPResult& result)
{
    auto it = completions.waiting.find(token);
    if (it == completions.waiting.end())
        return;
    auto completion = std::move(it->second);
    completions.waiting.erase(it);
    completions.progress.erase(token);
    if (completion)
        completion(result);
}

void HTTPClient::deliverProgress(Completions& completions, Token token, const HTTPProgress& progress)
{
    auto it = completions.progress.find(token);
    // A token without a progress entry, cancelled or finished, ignores late reports.
    if (it == completions.progress.end() || !it->second)
        return;
    // A copy: the report may cancel its own transfer.
    auto report = it->second;
    report(progress);
}

// The worker is told only if the completion was still waiting; an unknown or finished token
// changes nothing, and a cancelled completion never runs.
void HTTPClient::cancel(Token token)
{
    _completions->progress.erase(token);
    if (_completions->waiting.erase(token))
        _worker->cancel(token);
}

void HTTPClient::cancelAll()
{
    // Cleared before the thread stops, so results already posted find no completion to run.
    _completions->waiting.clear();
    _completions->progress.clear();
    _worker->stopThread();
}

bool HTTPClient::isPending(Token token) const
{
    return _completions->waiting.count(token) != 0;
}

std::size_t HTTPClient::pendingCount() const
{
    return _completions->waiting.size();
}

// Repeats until nothing waits: wait for the worker to go idle or the deadline to pass, then drain
// the main loop to run the delivered completions. True only when every waiting completion has run.
bool HTTPClient::finishPendingTransfers(double seconds)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    auto& loop = NSRunLoop::mainRunLoop();
    while (!_completions->waiting.empty()) {
        {
            std::unique_lock guard(_worker->lock);
            // At the deadline with transfers still running, delivers what has arrived and reports
            // whether that emptied the list.
            if (!_worker->idle.wait_until(guard, deadline, [&] { return _worker->inFlight == 0; })) {
                guard.unlock();
                loop.drain();
                return _completions->waiting.empty();
            }
        }
        size_t before = _completions->waiting.size();
        loop.drain();
        // Nothing in flight and nothing delivered: what waits was dropped
        // with the main queue, and will never come.
        if (_completions->waiting.size() == before) {
            std::lock_guard guard(_worker->lock);
            if (_worker->inFlight == 0)
                return false;
        }
    }
    return true;
}
