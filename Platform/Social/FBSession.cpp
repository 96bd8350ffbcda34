/*
 * Keeps the social-network login session: the application id, the active session and the token
 * cache stored in a secret file. openActiveSessionWithAllowLoginUI installs a new active session
 * and either opens it from the cached token or, with the login UI allowed, leaves it waiting in
 * CreatedOpening. handleOpenURL then finishes the login from a URL of the "fb<appID>" scheme,
 * writes the token to the cache and opens the session, while handleDidBecomeActive fails a login
 * that got no URL. Every state change goes through transition, which calls the stored handler.
 */
#include "Platform/Social/FBSession.h"

#include "Platform/Foundation/NSURLComponents.h"
#include "Platform/Foundation/PrivateFile.h"
#include "Platform/Foundation/ProcessReset.h"
#include "Platform/Security/SecretFile.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>

namespace {

const ProcessReset activeSession([] { FBSession::setActiveSession(nullptr); });


// The cache is a small JSON object, so a file larger than 16 KiB is not read.
constexpr size_t kMaxCacheBytes = 16 * 1024;

std::string& appIDSlot()
{
    static std::string appID;
    return appID;
}

std::shared_ptr<FBSession>& activeSlot()
{
    static std::shared_ptr<FBSession> session;
    return session;
}

// Tokens are opaque, but only ever made of these.
bool isToken(const std::string& token)
{
    // Accepts 1 to 4096 characters, each a letter, a digit, '-', '_', '.' or '~'.
    return !token.empty() && token.size() <= 4096 && std::all_of(token.begin(), token.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~';
    });
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

} // namespace

void FBSession::setDefaultAppID(const std::string& appID) { appIDSlot() = appID; }
const std::string& FBSession::defaultAppID() { return appIDSlot(); }

std::shared_ptr<FBSession> FBSession::activeSession()
{
    auto& slot = activeSlot();
    // Created lazily, so callers always get a session, in state Created if none was set.
    if (!slot)
        slot = std::make_shared<FBSession>();
    return slot;
}

void FBSession::setActiveSession(std::shared_ptr<FBSession> session) { activeSlot() = std::move(session); }

std::string FBSession::tokenCachePath() { return privateFilePath("Social", "token.json"); }

bool FBSession::openActiveSessionWithAllowLoginUI(bool allowLoginUI, StateHandler handler)
{
    auto session = std::make_shared<FBSession>();
    session->_handler = std::move(handler);
    // The new session becomes active before the cache is read, so the handler already sees it as
    // the active session.
    setActiveSession(session);
    if (session->loadCachedToken()) {
        // CreatedTokenLoaded is set directly without calling the handler, so the handler sees only
        // the change to Open.
        session->_state = FBSessionState::CreatedTokenLoaded;
        session->transition(FBSessionState::Open);
        return true;
    }
    // Without login UI the session stays Created, and handleOpenURL will refuse every URL for it.
    if (allowLoginUI)
        session->_state = FBSessionState::CreatedOpening;
    return false;
}

bool FBSession::loadCachedToken()
{
    auto bytes = SecretFile::read(tokenCachePath(), kMaxCacheBytes);
    if (!bytes)
        return false;
    auto cache = nlohmann::json::parse(*bytes, nullptr, false);
    if (cache.is_discarded() || !cache.is_object())
        return false;
    auto token = cache.find("accessToken");
    auto expires = cache.find("expirationDate");
    if (token == cache.end() || !token->is_string() || expires == cache.end() || !expires->is_number())
        return false;
    std::string value = token->get<std::string>();
    NSDate expiration(expires->get<double>());
    // An expiry equal to now already counts as expired.
    if (!isToken(value) || expiration <= NSDate::date())
        return false;
    _accessToken = value;
    _expirationDate = expiration;
    return true;
}

void FBSession::transition(FBSessionState state, std::optional<NSError> error)
{
    // Holding a strong reference keeps the session alive while the handler runs, even if the
    // handler replaces the active session.
    auto keep = self<FBSession>();
    _state = state;
    // The handler is copied before the call, so the handler may replace _handler while it runs.
    if (auto handler = _handler)
        handler(keep, state, error);
}

void FBSession::handleDidBecomeActive()
{
    if (_state == FBSessionState::CreatedOpening)
        transition(FBSessionState::ClosedLoginFailed,
            NSError { FacebookSDKDomain, FBErrorLoginFailedOrCancelled, "The login was cancelled." });
}

bool FBSession::handleOpenURL(const std::string& url)
{
    auto parts = NSURLComponents::componentsWithString(url);
    // The scheme is compared without regard to case, and a URL arriving when no login is waiting
    // is left for other handlers.
    if (!parts || appIDSlot().empty() || !equalsIgnoringCase(parts->scheme(), "fb" + appIDSlot())
        || _state != FBSessionState::CreatedOpening)
        return false;
    // The login answers in the fragment (older servers: the query).
    auto items = NSURLComponents::queryItems(parts->percentEncodedFragment().value_or(""));
    // When the fragment holds no items, the query is read instead.
    if (items.empty())
        items = parts->queryItems();
    auto token = NSURLComponents::valueForItem(items, "access_token");
    auto expiresIn = NSURLComponents::valueForItem(items, "expires_in");
    long seconds = 0;
    // For example, "expires_in=3600" gives 3600 seconds, while "0", a negative number or no digits
    // fail the login.
    bool validExpiry = expiresIn
        && std::from_chars(expiresIn->data(), expiresIn->data() + expiresIn->size(), seconds).ec == std::errc()
        && seconds > 0;
    if (!token || !isToken(*token) || !validExpiry) {
        transition(FBSessionState::ClosedLoginFailed,
            NSError { FacebookSDKDomain, FBErrorLoginFailedOrCancelled, "The login failed or was cancelled." });
        // A malformed login URL is still taken (true), because it belonged to this session's
        // login.
        return true;
    }
    _accessToken = *token;
    _expirationDate = NSDate::dateWithTimeIntervalSinceNow(double(seconds));
    nlohmann::json cache { { "accessToken", *_accessToken },
        { "expirationDate", _expirationDate->timeIntervalSinceReferenceDate() } };
    // An unwritable cache costs only the silent open of the next launch.
    SecretFile::write(tokenCachePath(), cache.dump(), nullptr, DesktopKeyring::Asking::ForThePerson);
    transition(FBSessionState::Open);
    return true;
}

void FBSession::close()
{
    // Closing twice calls the handler only once; a session in Created or CreatedOpening does go to
    // Closed.
    if (_state == FBSessionState::Closed || _state == FBSessionState::ClosedLoginFailed)
        return;
    _accessToken.reset();
    _expirationDate.reset();
    transition(FBSessionState::Closed);
}

void FBSession::closeAndClearTokenInformation()
{
    // The cache file is removed even when the session is already closed, and before the handler
    // hears of the close.
    SecretFile::remove(tokenCachePath());
    close();
}
