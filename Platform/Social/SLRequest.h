#pragma once

#include "Platform/Foundation/NSError.h"
#include "Platform/Social/ACAccountStore.h"
#include "Platform/Foundation/HTTPClient.h"
#include "Platform/Social/OAuth1.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

inline constexpr const char* SLServiceTypeTwitter = "com.apple.social.twitter";

enum class SLRequestMethod { GET, POST };

// An authenticated request to an outside service's HTTP interface on behalf
// of one of the user's accounts: OAuth 1.0a-signed with the application's
// consumer key (from the service settings) and the account's token.
class SLRequest {
public:
    struct Response {
        long statusCode = 0;
        std::string body;
    };
    // On the main queue: the response, or an error when none came.
    using Handler = std::function<void(const std::optional<Response>& response, const std::optional<NSError>& error)>;

    // The HTTP request as it goes out.
    using Prepared = HTTPRequest;

    // The application's key and secret at the service.
    static void setConsumer(const std::string& key, const std::string& secret);
    // The key and secret, with no token.
    static OAuth1::Credentials consumerCredentials();

    // Where a service's HTTP interface lives ("https://host", from the
    // service settings); "" when it is not set.
    static void setServiceAddress(const std::string& serviceType, const std::string& address);
    static std::string serviceAddress(const std::string& serviceType);
    // The account type whose accounts sign a service's requests; "" for a
    // service this platform does not know.
    static std::string accountTypeForServiceType(const std::string& serviceType);

    static std::shared_ptr<SLRequest> requestForServiceType(const std::string& serviceType, SLRequestMethod method,
        const std::string& url, OAuth1::Parameters parameters);

    const std::optional<ACAccount>& account() const { return _account; }
    void setAccount(std::optional<ACAccount> account) { _account = std::move(account); }

    // Signed with this nonce and timestamp; nullopt without an account with
    // credentials or without a consumer.
    std::optional<Prepared> preparedURLRequest(const std::string& nonce, const std::string& timestamp) const;

    // A nonce no other request repeats, and the wall-clock time the service
    // checks it against.
    static std::pair<std::string, std::string> freshNonceAndTimestamp();

    // Sends the request through the application's HTTP client.
    void performRequestWithHandler(Handler handler);

private:
    SLRequestMethod _method = SLRequestMethod::GET;
    std::string _url;
    OAuth1::Parameters _parameters;
    std::optional<ACAccount> _account;
};
