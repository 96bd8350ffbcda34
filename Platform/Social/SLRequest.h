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
    static bool hasConsumer();

    static std::shared_ptr<SLRequest> requestForServiceType(const std::string& serviceType, SLRequestMethod method,
        const std::string& url, OAuth1::Parameters parameters);

    const std::optional<ACAccount>& account() const { return _account; }
    void setAccount(std::optional<ACAccount> account) { _account = std::move(account); }

    // Signed with this nonce and timestamp; nullopt without an account with
    // credentials or without a consumer.
    std::optional<Prepared> preparedURLRequest(const std::string& nonce, const std::string& timestamp) const;

    // Sends the request through the application's HTTP client.
    void performRequestWithHandler(Handler handler);

private:
    SLRequestMethod _method = SLRequestMethod::GET;
    std::string _url;
    OAuth1::Parameters _parameters;
    std::optional<ACAccount> _account;
};
