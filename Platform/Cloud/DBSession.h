#pragma once

#include "Platform/Cloud/DBError.h"
#include "Platform/Foundation/HTTPClient.h"
#include "Platform/Foundation/NSObject.h"
#include "Platform/Security/DesktopKeyring.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class DBSession;
class UIViewController;

// Where the cloud-storage service answers. The application reads them from
// its service settings at launch; tests point them at a local server.
struct DBServiceHosts {
    std::string apiHost;      // "https://api.…": metadata, delete, tokens
    std::string contentHost;  // "https://content.…": uploads and downloads
    std::string authorizeURL; // the login page, opened in the browser
    std::string tokenURL;     // where a login's code and refresh tokens are exchanged
};

class DBSessionDelegate {
public:
    virtual ~DBSessionDelegate() = default;
    // The service no longer honours the account's authorisation; the session
    // has unlinked it.
    virtual void sessionDidReceiveAuthorizationFailure(DBSession* session, const std::string& userId) = 0;
};

// The cloud-storage client's session for one application key, signing in
// with OAuth 2 (authorisation code with PKCE) in the browser. The login
// comes back as a URL of the scheme "db-<appKey>":
//   db-KEY://1/connect?code=…&state=…          (allowed)
//   db-KEY://1/connect?error=access_denied&state=…   (refused)
// and only with the state of the login this process started. The account's
// tokens (a short-lived access token and the refresh token that renews it)
// are kept in a private file of the home, so the account stays linked across
// launches until unlinked; they are never written anywhere else, nor logged.
// Main thread.
class DBSession : public NSObject {
public:
    DBSession(std::string appKey, std::string appSecret, std::string root);
    ~DBSession() override;

    static std::shared_ptr<DBSession> sharedSession();
    static void setSharedSession(std::shared_ptr<DBSession> session);

    // For the sessions made from now on.
    static void setServiceHosts(DBServiceHosts hosts);
    const DBServiceHosts& hosts() const { return _hosts; }

    const std::string& appKey() const { return _appKey; }
    const std::string& appSecret() const { return _appSecret; }
    const std::string& root() const { return _root; }

    // Weak: a delegate that is an object held by a shared_ptr (a screen) is
    // not called once it is gone, though the session outlives it.
    void setDelegate(DBSessionDelegate* delegate);
    DBSessionDelegate* delegate() const;

    // Linked from the moment the login's answer is taken (its code is then
    // exchanged for tokens before the first request goes out) until unlinked
    // or refused by the service.
    bool isLinked() const { return _tokens.has_value() || _code.has_value(); }
    // The linked account, once the service has named it.
    std::vector<std::string> userIds() const;

    // Opens the service's login page in the browser. The controller is the
    // screen the login was started from; the browser takes the user away
    // from it, and the answer comes back through handleOpenURL.
    void linkFromController(UIViewController* controller);
    // Whether the URL was the answer to this key's login (allowed or
    // refused). A URL whose state is not that of the login started here is
    // not taken and links nothing.
    bool handleOpenURL(const std::string& url);
    // Forgets the account's tokens; requests waiting for one fail.
    void unlinkAll();

    // The file client's way to a valid access token: `handler` runs later on
    // the main thread with the token, or with an empty token and the error
    // (401 when the account is not linked or its authorisation was refused).
    // An expired token is renewed first, and a login's code exchanged.
    using TokenHandler = std::function<void(const std::string& accessToken, const DBError& error)>;
    using Ticket = std::uint64_t;
    Ticket requestAccessToken(TokenHandler handler);
    // The handler will not run.
    void cancelAccessTokenRequest(Ticket ticket);
    // The service refused this access token before its time (a 401): the
    // next request renews it.
    void accessTokenWasRefused(const std::string& accessToken);

    struct Tokens {
        std::string accessToken, refreshToken, accountId;
        double expiresAt = 0; // seconds since 1970, on the run loop's clock
    };
    // The token service's answer to a login's code or a renewal, read at
    // `now`: what it grants, with the refresh token and account of `previous`
    // where a renewal leaves them out; nullopt unless both tokens are sound
    // and the answer says when the access token expires.
    static std::optional<Tokens> tokensFromReply(std::string_view body, const std::optional<Tokens>& previous, double now);

private:
    friend class DBSessionTestAccess;
    // The scheme of the login's answer.
    std::string urlScheme() const { return "db-" + _appKey; }
    // The file the account's tokens are kept in.
    std::string credentialsPath() const;

    // Where the service sends the browser back after the login.
    std::string redirectURL() const { return urlScheme() + "://1/connect"; }
    // Seconds before its stated expiry that an access token is renewed.
    static constexpr double kRenewalMargin = 300;

    struct Code {
        std::string code, verifier;
    };

    void loadCredentials();
    void storeCredentials(DesktopKeyring::Asking asking);
    void forget();
    void scheduleDelivery();
    void deliverToWaiters();
    void handOutAccessToken();
    void failWaiters(const DBError& error);
    void startTokenRequest();
    void tokenRequestFinished(std::uint64_t generation, const HTTPResult& result);
    bool hasFreshAccessToken() const;

    std::string _appKey, _appSecret, _root;
    DBServiceHosts _hosts;
    DBSessionDelegate* _delegate = nullptr;
    std::weak_ptr<NSObject> _delegateObject;
    bool _delegateIsObject = false;
    std::optional<Tokens> _tokens;
    std::optional<Code> _code;

    std::map<Ticket, TokenHandler> _waiters;
    Ticket _nextTicket = 1;
    bool _deliveryScheduled = false;
    std::optional<HTTPClient::Token> _tokenRequest;
    // Moves on with every link and unlink, so that the answer to a token
    // request of an earlier account changes nothing.
    std::uint64_t _generation = 0;
};
