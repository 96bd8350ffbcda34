#pragma once

#include "Platform/Foundation/HTTPClient.h"
#include "Platform/Foundation/NSError.h"
#include "Platform/Foundation/NSURLComponents.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

inline constexpr const char* ACErrorDomain = "com.apple.accounts";
enum : long {
    ACErrorUnknown = 1,
    ACErrorAccountMissingRequiredProperty = 2,
    ACErrorAccountAuthenticationFailed = 3,
};

// Signing an account in the way desktop clients of a service do it (OAuth
// 1.0a with a PIN instead of a callback): ask the service for a request
// token, let the user approve it on the service's page in the browser,
// which shows a PIN, and trade the token and the PIN for the account's
// access token. Requests are signed with the application's key and go to
// the service's address (SLRequest holds both). Completions run on the main
// thread; none runs after cancel() or once the object is gone.
class ACAccountSignIn {
public:
    struct RequestToken {
        std::string token;
        std::string secret;
    };
    struct AccessToken {
        std::string token;
        std::string secret;
        std::string screenName;
    };
    using RequestTokenHandler = std::function<void(const std::optional<RequestToken>&, const std::optional<NSError>&)>;
    using AccessTokenHandler = std::function<void(const std::optional<AccessToken>&, const std::optional<NSError>&)>;

    explicit ACAccountSignIn(std::string serviceType);
    ~ACAccountSignIn();
    ACAccountSignIn(const ACAccountSignIn&) = delete;
    ACAccountSignIn& operator=(const ACAccountSignIn&) = delete;

    void fetchRequestToken(RequestTokenHandler handler);
    // The service's page where the user approves the token.
    std::string authorizeURL(const RequestToken& token) const;
    // A PIN the service does not take ends with
    // ACErrorAccountAuthenticationFailed.
    void fetchAccessToken(const RequestToken& token, const std::string& pin, AccessTokenHandler handler);

    void cancel();
    bool isBusy() const;

private:
    using Fields = std::vector<NSURLComponents::QueryItem>;
    using FieldsHandler = std::function<void(const std::optional<Fields>& fields, const NSError& error)>;
    // Sends a POST signed with the key and the token, whose reply is a
    // form-encoded line; a refusal or a failed transfer is the error.
    void post(const std::string& path, const std::string& token, const std::string& tokenSecret,
        const std::pair<std::string, std::string>& extra, FieldsHandler handler);

    std::string _serviceType;
    std::optional<HTTPClient::Token> _transfer;
};
