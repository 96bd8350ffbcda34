/*
 * Holds one app key's OAuth sign-in and its tokens. linkFromController records a state and PKCE
 * verifier for the key in a process-wide table and opens the login page. handleOpenURL accepts
 * only the redirect carrying that state, keeps its code and starts a token exchange.
 * requestAccessToken parks handlers under tickets; they are answered on the main run loop by
 * deliverToWaiters, or by tokenRequestFinished once a code exchange or refresh returns. Tokens are
 * read from a secret file when the session is made and written back after each successful
 * exchange; forget bumps a generation counter so replies to requests from an earlier link change
 * nothing.
 */
#include "Platform/Cloud/DBSession.h"

#include "Platform/Foundation/NSData.h"
#include "Platform/Foundation/NSDate.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/Foundation/NSString.h"
#include "Platform/Foundation/NSURLComponents.h"
#include "Platform/Foundation/PrivateFile.h"
#include "Platform/Foundation/ProcessReset.h"
#include "Platform/Security/SecretFile.h"
#include "Platform/UIKit/UIApplication.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>

namespace {

// Drops the shared session and empties the hosts that new sessions copy.
const ProcessReset sharedSession([] {
    DBSession::setSharedSession(nullptr);
    DBSession::setServiceHosts({});
});

constexpr size_t kMaxCredentialBytes = 64 * 1024;
constexpr size_t kMaxTokenLength = 4096;

// A function-local static, so it exists on first use whatever order other files' statics start up
// in.
std::shared_ptr<DBSession>& sharedSlot()
{
    static std::shared_ptr<DBSession> session;
    return session;
}

// Copied into each session by its constructor, so setServiceHosts affects only sessions made
// afterwards.
DBServiceHosts& hostsSlot()
{
    static DBServiceHosts hosts;
    return hosts;
}

// The login this process started for each app key: the session that
// answers the redirect may be a newer one of the same key (the backup
// screen makes its session anew each time it opens).
struct PendingLogin {
    std::string state, verifier;
};
// Keyed by app key: a second login for the same key replaces the first's state, so only the latest
// login's redirect is accepted.
std::map<std::string, PendingLogin>& pendingLogins()
{
    static std::map<std::string, PendingLogin> logins;
    return logins;
}

// A token or code as it may go into a header or a form: printable ASCII
// without spaces, of a sane length.
bool isCredential(const std::string& value)
{
    // Bytes are read as unsigned, so space, control characters, DEL and any non-ASCII byte fail.
    // For example "Bearer abc" fails on its space, and an empty or 4097-character value fails on
    // length.
    return !value.empty() && value.size() <= kMaxTokenLength
        && std::all_of(value.begin(), value.end(), [](unsigned char c) { return c > 32 && c < 127; });
}

double now() { return NSDate::date().timeIntervalSince1970(); }

std::string randomURLSafe(std::size_t bytes)
{
    auto random = secureRandomBytes(bytes);
    return base64URLString(random.data(), random.size());
}

// Only values are percent-encoded; names go in as given. The first pair gets no leading "&", so
// {{"a","1"},{"b","2"}} gives "a=1&b=" followed by the encoded "2".
std::string formBody(const std::vector<std::pair<std::string, std::string>>& fields)
{
    std::string body;
    for (const auto& [name, value] : fields)
        body += (body.empty() ? "" : "&") + name + "=" + NSStringByAddingPercentEncodingForQueryValue(value);
    return body;
}

// A missing or non-string field reads as empty, which isCredential then rejects.
std::string stringField(const nlohmann::json& object, const char* name)
{
    auto it = object.find(name);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

} // namespace

// Loading here means a session for a key that was linked before starts out linked.
DBSession::DBSession(std::string appKey, std::string appSecret, std::string root)
    : _appKey(std::move(appKey))
    , _appSecret(std::move(appSecret))
    , _root(std::move(root))
    , _hosts(hostsSlot())
{
    loadCredentials();
}

// The reply callback holds only a weak pointer, so cancelling just spares the network work.
DBSession::~DBSession()
{
    if (_tokenRequest)
        HTTPClient::shared().cancel(*_tokenRequest);
}

std::shared_ptr<DBSession> DBSession::sharedSession() { return sharedSlot(); }
void DBSession::setSharedSession(std::shared_ptr<DBSession> session) { sharedSlot() = std::move(session); }
void DBSession::setServiceHosts(DBServiceHosts hosts) { hostsSlot() = std::move(hosts); }

// weak_from_this is empty for an object not owned by a shared_ptr, and the cast fails for a
// non-NSObject; in both cases the raw pointer is used as it stands.
void DBSession::setDelegate(DBSessionDelegate* delegate)
{
    _delegate = delegate;
    auto* object = dynamic_cast<NSObject*>(delegate);
    _delegateObject = object ? object->weak_from_this() : std::weak_ptr<NSObject>();
    _delegateIsObject = !_delegateObject.expired();
}

DBSessionDelegate* DBSession::delegate() const
{
    // A plain delegate is always returned; an object delegate is returned only while its owner
    // still holds it.
    return _delegateIsObject && _delegateObject.expired() ? nullptr : _delegate;
}

std::string DBSession::credentialsPath() const
{
    // The key goes into a file name: only its safe characters.
    std::string name = _appKey;
    // For example the key "ab-c.d" becomes "ab_c_d", giving "tokens-ab_c_d.json".
    std::replace_if(name.begin(), name.end(), [](unsigned char c) { return !std::isalnum(c); }, '_');
    return privateFilePath("Cloud", "tokens-" + name + ".json");
}

void DBSession::loadCredentials()
{
    auto bytes = SecretFile::read(credentialsPath(), kMaxCredentialBytes);
    if (!bytes)
        return;
    // Parsing without exceptions: bad JSON comes back discarded, and the session stays unlinked.
    auto stored = nlohmann::json::parse(*bytes, nullptr, false);
    if (stored.is_discarded() || !stored.is_object())
        return;
    Tokens tokens { stringField(stored, "access_token"), stringField(stored, "refresh_token"),
        stringField(stored, "account_id") };
    auto expires = stored.find("expires_at");
    // Without a stored expiry, expiresAt stays 0, so the token is stale and the first request
    // renews it.
    if (expires != stored.end() && expires->is_number())
        tokens.expiresAt = expires->get<double>();
    // Without a refresh token the account could not stay linked for long.
    if (isCredential(tokens.accessToken) && isCredential(tokens.refreshToken))
        _tokens = std::move(tokens);
}

void DBSession::storeCredentials(DesktopKeyring::Asking asking)
{
    if (!_tokens)
        return;
    nlohmann::json stored { { "access_token", _tokens->accessToken }, { "refresh_token", _tokens->refreshToken },
        { "account_id", _tokens->accountId }, { "expires_at", _tokens->expiresAt } };
    SecretFile::write(credentialsPath(), stored.dump(), nullptr, asking);
}

std::vector<std::string> DBSession::userIds() const
{
    if (_tokens && !_tokens->accountId.empty())
        return { _tokens->accountId };
    return {};
}

void DBSession::linkFromController(UIViewController*)
{
    // The state takes 16 random bytes and the verifier 32; only the SHA-256 of the verifier,
    // base64url-encoded, goes into the URL.
    PendingLogin login { randomURLSafe(16), randomURLSafe(32) };
    auto challenge = sha256Digest(login.verifier);
    std::string url = _hosts.authorizeURL + "?"
        + formBody({ { "client_id", _appKey }, { "response_type", "code" },
            { "code_challenge", base64URLString(challenge.data(), challenge.size()) },
            { "code_challenge_method", "S256" }, { "redirect_uri", redirectURL() }, { "state", login.state },
            { "token_access_type", "offline" } });
    pendingLogins()[_appKey] = std::move(login);
    UIApplication::sharedApplication()->openURL(url);
}

bool DBSession::handleOpenURL(const std::string& url)
{
    auto parts = NSURLComponents::componentsWithString(url);
    // Returns false for URLs of another scheme, host or path, so other handlers can take them.
    if (!parts || parts->scheme() != urlScheme() || parts->host() != "1" || parts->path() != "/connect")
        return false;
    auto items = parts->queryItems();
    auto state = NSURLComponents::valueForItem(items, "state");
    auto pending = pendingLogins().find(_appKey);
    // Only the answer to the login started here: anything else could link
    // an account the user never chose.
    if (pending == pendingLogins().end() || !state || *state != pending->second.state)
        return false;
    std::string verifier = pending->second.verifier;
    // Erased on a match, even when the login was refused, so the same state is never accepted
    // twice.
    pendingLogins().erase(pending);
    auto code = NSURLComponents::valueForItem(items, "code");
    // Refused in the browser, or an answer that does not hold up: links
    // nothing, but it was ours.
    if (NSURLComponents::valueForItem(items, "error") || !code || !isCredential(*code))
        return true;
    // Clears the earlier account's tokens and file and bumps the generation, so a refresh still in
    // flight for it is ignored.
    forget();
    _code = Code { *code, verifier };
    startTokenRequest();
    return true;
}

void DBSession::unlinkAll()
{
    forget();
    // Waiting handlers run at once, inside this call.
    failWaiters({ 401, "The account is not linked" });
}

void DBSession::forget()
{
    // Bumped first, so even if the cancel comes too late the old request's callback returns early.
    ++_generation;
    if (_tokenRequest)
        HTTPClient::shared().cancel(*_tokenRequest);
    _tokenRequest.reset();
    _tokens.reset();
    _code.reset();
    // A sign-out or a new sign-in: the person's own doing.
    SecretFile::remove(credentialsPath(), DesktopKeyring::Asking::ForThePerson);
}

bool DBSession::hasFreshAccessToken() const
{
    // Fresh means more than kRenewalMargin (300 s) before expiry. A token expiring at now + 200 is
    // renewed, and expiresAt 0 is never fresh.
    return _tokens && !_tokens->accessToken.empty() && _tokens->expiresAt - kRenewalMargin > now();
}

DBSession::Ticket DBSession::requestAccessToken(TokenHandler handler)
{
    // Tickets count up from 1, so each request gets a distinct key in _waiters.
    Ticket ticket = _nextTicket++;
    _waiters.emplace(ticket, std::move(handler));
    // With nothing to wait for, delivery is still deferred to the run loop, so the handler never
    // runs inside this call.
    if (!isLinked() || hasFreshAccessToken())
        scheduleDelivery();
    else if (!_tokenRequest)
        startTokenRequest();
    return ticket;
}

void DBSession::cancelAccessTokenRequest(Ticket ticket) { _waiters.erase(ticket); }

void DBSession::accessTokenWasRefused(const std::string& accessToken)
{
    // Compared with the current token, so a refusal of a token that has since been renewed changes
    // nothing.
    if (_tokens && _tokens->accessToken == accessToken)
        _tokens->expiresAt = 0;
}

void DBSession::scheduleDelivery()
{
    // Coalesces: many requests in one turn of the run loop share one enqueued delivery.
    if (_deliveryScheduled)
        return;
    _deliveryScheduled = true;
    NSRunLoop::mainRunLoop().enqueue([weak = weakSelf<DBSession>()] {
        if (auto session = weak.lock()) {
            // Cleared before delivering, so a handler that requests again can schedule a new
            // delivery.
            session->_deliveryScheduled = false;
            session->deliverToWaiters();
        }
    });
}

void DBSession::deliverToWaiters()
{
    // State is checked again when the block runs, since a link, unlink or refusal may have come in
    // between.
    if (!isLinked()) {
        failWaiters({ 401, "The account is not linked" });
        return;
    }
    if (!hasFreshAccessToken()) {
        if (!_tokenRequest && !_waiters.empty())
            startTokenRequest();
        return;
    }
    handOutAccessToken();
}

void DBSession::handOutAccessToken()
{
    // Moved out first, so a handler that requests or cancels works on a fresh map instead of the
    // one being walked; clear() leaves the moved-from map certainly empty.
    auto waiters = std::move(_waiters);
    _waiters.clear();
    std::string token = _tokens->accessToken;
    for (auto& [ticket, handler] : waiters)
        if (handler)
            handler(token, {});
}

void DBSession::failWaiters(const DBError& error)
{
    auto waiters = std::move(_waiters);
    _waiters.clear();
    for (auto& [ticket, handler] : waiters)
        if (handler)
            handler({}, error);
}

void DBSession::startTokenRequest()
{
    HTTPRequest request;
    request.method = "POST";
    request.url = _hosts.tokenURL;
    request.headers = { { "Content-Type", "application/x-www-form-urlencoded" } };
    // A pending code takes precedence: after a sign-in it is exchanged rather than refreshing the
    // old tokens.
    if (_code)
        request.body = formBody({ { "grant_type", "authorization_code" }, { "code", _code->code },
            { "client_id", _appKey }, { "code_verifier", _code->verifier }, { "redirect_uri", redirectURL() } });
    else if (_tokens)
        request.body = formBody(
            { { "grant_type", "refresh_token" }, { "refresh_token", _tokens->refreshToken }, { "client_id", _appKey } });
    else
        return;
    request.maxResponseBytes = 64 * 1024;
    _tokenRequest = HTTPClient::shared().send(std::move(request),
        [weak = weakSelf<DBSession>(), generation = _generation](const HTTPResult& result) {
            if (auto session = weak.lock())
                session->tokenRequestFinished(generation, result);
        });
}

// For example, previous refresh token "R" and reply {"access_token":"A","expires_in":14400} read
// at now = 1000 give A, R, the previous account and expiresAt 15400. A missing, zero or negative
// expires_in leaves 0 and yields nullopt.
std::optional<DBSession::Tokens> DBSession::tokensFromReply(std::string_view body, const std::optional<Tokens>& previous, double now)
{
    auto reply = nlohmann::json::parse(body, nullptr, false);
    if (!reply.is_object())
        return std::nullopt;
    Tokens tokens;
    tokens.accessToken = stringField(reply, "access_token");
    // A renewal may leave the refresh token as it was.
    tokens.refreshToken = stringField(reply, "refresh_token");
    if (tokens.refreshToken.empty() && previous)
        tokens.refreshToken = previous->refreshToken;
    tokens.accountId = stringField(reply, "account_id");
    if (tokens.accountId.empty() && previous)
        tokens.accountId = previous->accountId;
    auto expiresIn = reply.find("expires_in");
    if (expiresIn != reply.end() && expiresIn->is_number() && expiresIn->get<double>() > 0)
        tokens.expiresAt = now + expiresIn->get<double>();
    if (!isCredential(tokens.accessToken) || !isCredential(tokens.refreshToken) || tokens.expiresAt <= 0)
        return std::nullopt;
    return tokens;
}

void DBSession::tokenRequestFinished(std::uint64_t generation, const HTTPResult& result)
{
    if (generation != _generation)
        return;
    _tokenRequest.reset();
    // Held for the rest of the call, so the session stays alive while handlers and the delegate
    // run.
    auto self = this->self<DBSession>();
    if (!result.ok()) {
        // No answer: the code or refresh token may still be good next time.
        failWaiters({ static_cast<int>(result.error.code), result.error.description });
        return;
    }
    const auto& response = *result.response;
    if (response.status == 400 || response.status == 401) {
        // The service refused the grant (revoked, expired or already used):
        // only a new login links the account again.
        std::string userId = userIds().empty() ? std::string() : userIds().front();
        forget();
        failWaiters({ 401, "The account's authorisation was refused" });
        // Keeps an object delegate alive for the length of its callback.
        auto keep = _delegateObject.lock();
        if (auto* delegate = this->delegate())
            delegate->sessionDidReceiveAuthorizationFailure(this, userId);
        return;
    }
    if (response.status != 200) {
        // Tokens and code are kept, so the next request tries again.
        failWaiters({ static_cast<int>(response.status), "The token service answered " + std::to_string(response.status) });
        return;
    }
    auto tokens = tokensFromReply(response.body, _tokens, now());
    if (!tokens) {
        failWaiters({ NSURLErrorCannotParseResponse, "The token service's answer is malformed" });
        return;
    }
    // Tokens for a code the person just signed in with, or a renewal.
    const auto asking = _code ? DesktopKeyring::Asking::ForThePerson : DesktopKeyring::Asking::Quietly;
    _code.reset();
    _tokens = std::move(*tokens);
    storeCredentials(asking);
    // Handed out even when its life is shorter than the renewal margin: it
    // was issued a moment ago.
    handOutAccessToken();
}
