/*
 * Keeps the application's consumer key and secret and each service's address in globals guarded by
 * one mutex, and turns an SLRequest into a signed HTTP request. preparedURLRequest fetches the
 * account's token from ACAccountStore, signs the method, URL and parameters with OAuth1, and adds
 * the Authorization header. It then puts the parameters into a form body for POST or into the
 * query for GET. performRequestWithHandler draws a fresh nonce and timestamp, prepares the request
 * and sends it through HTTPClient. Failure to prepare is reported on the main queue.
 */
#include "Platform/Social/SLRequest.h"

#include "Platform/Foundation/NSDate.h"
#include "Platform/Foundation/NSProcessInfo.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/Foundation/ProcessReset.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

namespace {

// The callback given to ProcessReset empties the consumer and the service's address.
const ProcessReset consumer([] {
    SLRequest::setConsumer("", "");
    SLRequest::setServiceAddress(SLServiceTypeTwitter, "");
});

struct Consumer {
    std::string key;
    std::string secret;
};

// The one mutex guards gConsumer and gServiceAddresses alike.
std::mutex gConsumerLock;
Consumer gConsumer;
std::map<std::string, std::string> gServiceAddresses;

// Uses the same encoding as the signature, in the given order, so the sent values match the signed
// ones: {status, "a b"} gives "status=a%20b".
std::string formBody(const OAuth1::Parameters& parameters)
{
    std::string body;
    for (auto& [name, value] : parameters) {
        if (!body.empty())
            body += '&';
        body += OAuth1::encode(name) + "=" + OAuth1::encode(value);
    }
    return body;
}

} // namespace

void SLRequest::setConsumer(const std::string& key, const std::string& secret)
{
    std::lock_guard lock(gConsumerLock);
    gConsumer = { key, secret };
}

OAuth1::Credentials SLRequest::consumerCredentials()
{
    std::lock_guard lock(gConsumerLock);
    return { gConsumer.key, gConsumer.secret, "", "" };
}

void SLRequest::setServiceAddress(const std::string& serviceType, const std::string& address)
{
    std::lock_guard lock(gConsumerLock);
    gServiceAddresses[serviceType] = address;
}

std::string SLRequest::serviceAddress(const std::string& serviceType)
{
    std::lock_guard lock(gConsumerLock);
    auto found = gServiceAddresses.find(serviceType);
    // find rather than operator[], so asking never inserts an empty entry.
    return found == gServiceAddresses.end() ? std::string() : found->second;
}

std::string SLRequest::accountTypeForServiceType(const std::string& serviceType)
{
    // Only the one service type maps to an account type.
    return serviceType == SLServiceTypeTwitter ? ACAccountTypeIdentifierTwitter : "";
}

std::shared_ptr<SLRequest> SLRequest::requestForServiceType(
    const std::string& serviceType, SLRequestMethod method, const std::string& url, OAuth1::Parameters parameters)
{
    auto request = std::make_shared<SLRequest>();
    request->_method = method;
    request->_url = url;
    request->_parameters = std::move(parameters);
    return request;
}

std::optional<SLRequest::Prepared> SLRequest::preparedURLRequest(const std::string& nonce, const std::string& timestamp) const
{
    if (!_account)
        return std::nullopt;
    auto credential = ACAccountStore::credentialForAccount(_account->identifier);
    // Copying under the lock gives signing a consistent key and secret without holding the lock
    // while it runs.
    Consumer consumer;
    {
        std::lock_guard lock(gConsumerLock);
        consumer = gConsumer;
    }
    // No token or no consumer key: nothing can be signed, and performRequestWithHandler reports an
    // error.
    if (!credential || consumer.key.empty())
        return std::nullopt;
    const std::string method = _method == SLRequestMethod::POST ? "POST" : "GET";
    OAuth1::Credentials keys { consumer.key, consumer.secret, credential->oauthToken, credential->oauthTokenSecret };
    // The request's own parameters enter the base string with the oauth_* ones, so body or query
    // below must carry exactly these.
    auto oauth = OAuth1::signedOAuthParameters(method, _url, _parameters, keys, nonce, timestamp);
    Prepared prepared;
    prepared.method = method;
    prepared.url = _url;
    prepared.headers = { { "Authorization", OAuth1::authorizationHeader(oauth) } };
    if (_method == SLRequestMethod::POST) {
        prepared.body = formBody(_parameters);
        prepared.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    } else if (!_parameters.empty()) {
        // Joins onto any existing query: ".../x.json?a=1" with {b, 2} becomes "...?a=1&b=2".
        prepared.url += (_url.find('?') == std::string::npos ? "?" : "&") + formBody(_parameters);
    }
    return prepared;
}

std::pair<std::string, std::string> SLRequest::freshNonceAndTimestamp()
{
    std::string nonce = NSProcessInfo::processInfo().globallyUniqueString();
    // Strips the dashes from the unique string, leaving it otherwise as it is.
    nonce.erase(std::remove(nonce.begin(), nonce.end(), '-'), nonce.end());
    // Whole seconds since 1970, rounded to the nearest.
    return { nonce, std::to_string(std::llround(NSDate::date().timeIntervalSince1970())) };
}

void SLRequest::performRequestWithHandler(Handler handler)
{
    auto [nonce, timestamp] = freshNonceAndTimestamp();
    auto prepared = preparedURLRequest(nonce, timestamp);
    if (!prepared) {
        NSError error { "com.apple.accounts", 6, "The account has no credentials or the application no key" };
        // Dispatched rather than called directly, so the handler never runs inside this call and
        // comes on the main queue as promised.
        dispatch_async(dispatch_get_main_queue(), [handler, error] { handler(std::nullopt, error); });
        return;
    }
    HTTPClient::shared().send(*prepared, [handler](const HTTPResult& result) {
        // Only a transport failure becomes an error; any HTTP status, 4xx included, arrives as a
        // Response.
        if (!result.ok()) {
            handler(std::nullopt, result.error);
            return;
        }
        handler(Response { result.response->status, result.response->body }, std::nullopt);
    });
}
