/*
 * Runs the OAuth 1.0a exchange with a PIN: fetchRequestToken posts to the request-token path with
 * an oob callback, authorizeURL points the browser at the approval page, and fetchAccessToken
 * trades the request token and the typed PIN for the account's token, secret and screen name. Both
 * fetches go through post, which signs the request with the application's consumer key plus the
 * current token and keeps the one transfer in _transfer. Starting a post cancels any transfer
 * still running, so at most one exchange is in flight. Replies are parsed as form fields and
 * checked before a handler sees them.
 */
#include "Platform/Social/ACAccountSignIn.h"

#include "Platform/Foundation/NSURLComponents.h"
#include "Platform/Social/OAuth1.h"
#include "Platform/Social/SLRequest.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr const char* kRequestTokenPath = "/oauth/request_token";
constexpr const char* kAuthorizePath = "/oauth/authorize";
constexpr const char* kAccessTokenPath = "/oauth/access_token";
// Replies are a short form-encoded line.
constexpr std::size_t kMaxReplyBytes = 16 * 1024;
constexpr std::size_t kMaxScreenNameLength = 15;

NSError accountError(long code, std::string description) { return NSError { ACErrorDomain, code, std::move(description) }; }

// An absent field and an empty one both count as missing, so a reply such as
// oauth_token=&oauth_token_secret=x fails the callers' checks.
std::optional<std::string> field(const std::vector<NSURLComponents::QueryItem>& items, const char* name)
{
    auto value = NSURLComponents::valueForItem(items, name);
    if (!value || value->empty())
        return std::nullopt;
    return value;
}

// The service's user names: letters, digits and underscores.
bool isScreenName(const std::string& name)
{
    // At most kMaxScreenNameLength (15) characters; the lambda takes unsigned char because isalnum
    // is undefined for negative values.
    return !name.empty() && name.size() <= kMaxScreenNameLength
        && std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c) || c == '_'; });
}

// What the transfer ended with as the reply's form fields; a refusal or a
// transport failure as the error.
std::optional<std::vector<NSURLComponents::QueryItem>> replyFields(const HTTPResult& result, NSError& error)
{
    if (!result.ok()) {
        error = result.error;
        return std::nullopt;
    }
    const HTTPResponse& response = *result.response;
    // A 401 becomes ACErrorAccountAuthenticationFailed, which the sign-in sheet shows as a
    // rejected PIN; any other status but 200 becomes ACErrorUnknown with the number in its text.
    if (response.status == 401) {
        error = accountError(ACErrorAccountAuthenticationFailed, "The service did not accept the sign-in");
        return std::nullopt;
    }
    if (response.status != 200) {
        error = accountError(ACErrorUnknown, "The service answered " + std::to_string(response.status));
        return std::nullopt;
    }
    // The body is parsed as query items, so oauth_token=a&oauth_token_secret=b yields two fields;
    // which fields are required is left to the callers.
    return NSURLComponents::queryItems(response.body);
}

} // namespace

ACAccountSignIn::ACAccountSignIn(std::string serviceType)
    : _serviceType(std::move(serviceType))
{
}

// Cancelling here keeps a late reply from running the lambda in post, which captures this.
ACAccountSignIn::~ACAccountSignIn() { cancel(); }

void ACAccountSignIn::cancel()
{
    if (_transfer)
        HTTPClient::shared().cancel(*_transfer);
    // Reset even when nothing was pending, so isBusy reads false afterwards.
    _transfer.reset();
}

// Busy only while a transfer token is held and the client still reports it pending.
bool ACAccountSignIn::isBusy() const { return _transfer && HTTPClient::shared().isPending(*_transfer); }

void ACAccountSignIn::post(const std::string& path, const std::string& token, const std::string& tokenSecret,
    const std::pair<std::string, std::string>& extra, FieldsHandler handler)
{
    // A new request replaces any running one, since _transfer holds only one.
    cancel();
    const std::string address = SLRequest::serviceAddress(_serviceType);
    OAuth1::Credentials keys = SLRequest::consumerCredentials();
    // Missing configuration is reported to the handler at once, before any transfer starts.
    if (address.empty() || keys.consumerKey.empty() || keys.consumerSecret.empty()) {
        handler(std::nullopt,
            accountError(ACErrorAccountMissingRequiredProperty,
                "The service's address or the application's key is not set up"));
        return;
    }
    // The request-token step passes empty strings here, so it is signed with the consumer key
    // alone.
    keys.token = token;
    keys.tokenSecret = tokenSecret;
    auto [nonce, timestamp] = SLRequest::freshNonceAndTimestamp();
    const std::string url = address + path;
    HTTPRequest request;
    request.method = "POST";
    request.url = url;
    // The extra pair (oauth_callback or oauth_verifier) is signed into the OAuth parameters and so
    // travels in the Authorization header; the request has no body.
    request.headers = { { "Authorization",
        OAuth1::authorizationHeader(OAuth1::signedOAuthParameters("POST", url, {}, keys, nonce, timestamp, { extra })) } };
    request.maxResponseBytes = kMaxReplyBytes;
    _transfer = HTTPClient::shared().send(request, [this, handler](const HTTPResult& result) {
        // _transfer is cleared before the handler runs, so isBusy is already false inside the
        // handler and the handler may start the next step.
        _transfer.reset();
        NSError error;
        auto fields = replyFields(result, error);
        handler(fields, error);
    });
}

void ACAccountSignIn::fetchRequestToken(RequestTokenHandler handler)
{
    // "oob": the service shows the user a PIN instead of calling back.
    post(kRequestTokenPath, "", "", { "oauth_callback", "oob" }, [handler](const auto& fields, const NSError& error) {
        if (!fields) {
            handler(std::nullopt, error);
            return;
        }
        auto token = field(*fields, "oauth_token");
        auto secret = field(*fields, "oauth_token_secret");
        // The service must also confirm the callback with oauth_callback_confirmed=true; a reply
        // without it is treated as unreadable even when it carries a token.
        if (!token || !secret || NSURLComponents::valueForItem(*fields, "oauth_callback_confirmed") != "true") {
            handler(std::nullopt, accountError(ACErrorUnknown, "The service's reply could not be read"));
            return;
        }
        handler(RequestToken { *token, *secret }, std::nullopt);
    });
}

std::string ACAccountSignIn::authorizeURL(const RequestToken& token) const
{
    // For a token abc this gives the service address followed by /oauth/authorize?oauth_token=abc,
    // with the token percent-encoded.
    return SLRequest::serviceAddress(_serviceType) + kAuthorizePath + "?oauth_token=" + OAuth1::encode(token.token);
}

void ACAccountSignIn::fetchAccessToken(const RequestToken& token, const std::string& pin, AccessTokenHandler handler)
{
    // The request token and its secret now sign the request, and the PIN goes as oauth_verifier; a
    // PIN the service rejects with a 401 comes back through replyFields as the authentication
    // error.
    post(kAccessTokenPath, token.token, token.secret, { "oauth_verifier", pin },
        [handler](const auto& fields, const NSError& error) {
            if (!fields) {
                handler(std::nullopt, error);
                return;
            }
            auto token = field(*fields, "oauth_token");
            auto secret = field(*fields, "oauth_token_secret");
            auto screenName = field(*fields, "screen_name");
            // The screen name becomes the saved account's name, so a reply with an invalid one is
            // rejected even when both tokens are present.
            if (!token || !secret || !screenName || !isScreenName(*screenName)) {
                handler(std::nullopt, accountError(ACErrorUnknown, "The service's reply could not be read"));
                return;
            }
            handler(AccessToken { *token, *secret, *screenName }, std::nullopt);
        });
}
