#pragma once

#include "Platform/Foundation/NSDate.h"
#include "Platform/Foundation/NSError.h"
#include "Platform/Foundation/NSObject.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

enum class FBSessionState {
    Created,
    CreatedTokenLoaded,
    CreatedOpening,
    Open,
    OpenTokenExtended,
    // Closed because a login failed or was given up; Closed is the plain one.
    ClosedLoginFailed,
    Closed,
};

inline constexpr const char* FacebookSDKDomain = "com.facebook.sdk";
// The client's error codes, 0 to 13.
enum FBErrorCode : long {
    FBErrorInvalid = 0,
    FBErrorOperationCancelled,
    FBErrorLoginFailedOrCancelled,
    FBErrorRequestConnectionApi,
    FBErrorProtocolMismatch,
    FBErrorHTTPError,
    FBErrorNonTextMimeTypeReturned,
    FBErrorDialog,
    FBErrorAppEvents,
    FBErrorSystemAPI,
    FBErrorPublishInstallResponse,
    FBErrorAppActivatedWhilePendingAppCall,
    FBErrorUntrustedURL,
    FBErrorMalformedURL,
};

// The social-network client's session. A login hands back its token through
// a URL of the application's own scheme "fb<appID>" (handleOpenURL); the
// token is cached in a private file of the home, so a later launch opens the
// session silently. Main thread.
class FBSession : public NSObject {
public:
    using StateHandler = std::function<void(const std::shared_ptr<FBSession>& session, FBSessionState state,
        const std::optional<NSError>& error)>;

    // The application's id on the social network; the URL scheme follows it.
    static void setDefaultAppID(const std::string& appID);
    static const std::string& defaultAppID();

    // The session the application works with (a new, created one at first).
    static std::shared_ptr<FBSession> activeSession();
    static void setActiveSession(std::shared_ptr<FBSession> session);

    // Makes a new active session and opens it from the cached token; every
    // later state change goes to `handler`. Without a valid cached token it
    // stays created, or with allowLoginUI waits for the login's URL. Returns
    // whether it opened at once.
    static bool openActiveSessionWithAllowLoginUI(bool allowLoginUI, StateHandler handler);

    FBSessionState state() const { return _state; }
    bool isOpen() const { return _state == FBSessionState::Open || _state == FBSessionState::OpenTokenExtended; }
    const std::optional<std::string>& accessToken() const { return _accessToken; }
    const std::optional<NSDate>& expirationDate() const { return _expirationDate; }

    // The application became active: a login still waiting for its URL was
    // given up, so it fails as cancelled.
    void handleDidBecomeActive();
    // Whether the session took the URL: a login result of its scheme while
    // it waits for one.
    bool handleOpenURL(const std::string& url);
    void close();
    void closeAndClearTokenInformation();

    FBSession() = default;

private:
    friend class FBSessionTestAccess;
    // Where the token is cached.
    static std::string tokenCachePath();

    void transition(FBSessionState state, std::optional<NSError> error = std::nullopt);
    bool loadCachedToken();

    FBSessionState _state = FBSessionState::Created;
    std::optional<std::string> _accessToken;
    std::optional<NSDate> _expirationDate;
    StateHandler _handler;
};
