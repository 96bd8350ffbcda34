#pragma once

#include "Platform/Foundation/NSURLComponents.h"
#include "Platform/Social/ACAccountStore.h"
#include "Platform/Social/OAuth1.h"
#include "Platform/Social/SLRequest.h"
#include "support/LocalHTTPServer.h"

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

// The oauth_* parameters of an Authorization header, decoded, in order.
inline OAuth1::Parameters parseOAuthAuthorization(const std::string& header)
{
    OAuth1::Parameters parameters;
    const std::string scheme = "OAuth ";
    if (header.rfind(scheme, 0) != 0)
        return parameters;
    std::string rest = header.substr(scheme.size());
    size_t at = 0;
    while (at < rest.size()) {
        auto eq = rest.find("=\"", at);
        auto close = eq == std::string::npos ? std::string::npos : rest.find('"', eq + 2);
        if (close == std::string::npos)
            break;
        parameters.emplace_back(NSURLComponents::stringByRemovingPercentEncoding(rest.substr(at, eq - at)).value_or(""),
            NSURLComponents::stringByRemovingPercentEncoding(rest.substr(eq + 2, close - eq - 2)).value_or(""));
        at = close + 1;
        while (at < rest.size() && (rest[at] == ',' || rest[at] == ' '))
            ++at;
    }
    return parameters;
}

// Twitter's interface as far as the application uses it, on this machine:
// the PIN sign-in (request token, the approval page, access token), the
// friendship lookup and creation. Every request must carry a valid OAuth
// 1.0a signature of the application's key and of the token it names, as the
// service checks it; one that does not is refused with the service's 401
// and counted. Users, their tokens and whom they follow are set by the test.
class LocalTwitterService {
public:
    static constexpr const char* kConsumerKey = "local-consumer-key";
    static constexpr const char* kConsumerSecret = "local consumer secret";
    static constexpr const char* kLookupPath = "/1.1/friendships/lookup.json";
    static constexpr const char* kCreatePath = "/1.1/friendships/create.json";

    LocalTwitterService()
    {
        server.route("POST", "/oauth/request_token", [this](const LocalHTTPServer::Request& r) { return requestToken(r); });
        server.route("POST", "/oauth/access_token", [this](const LocalHTTPServer::Request& r) { return accessToken(r); });
        server.route("GET", kLookupPath, [this](const LocalHTTPServer::Request& r) { return lookup(r); });
        server.route("POST", kCreatePath, [this](const LocalHTTPServer::Request& r) { return create(r); });
    }
    // The server's thread answers from the state below, which goes before
    // the server would: a request still coming in (a sign-in sheet's late
    // token request) must find the server stopped, not the state gone.
    ~LocalTwitterService() { server.stop(); }
    LocalTwitterService(const LocalTwitterService&) = delete;
    LocalTwitterService& operator=(const LocalTwitterService&) = delete;

    // Points the application's key and Twitter's address at this service.
    void install()
    {
        SLRequest::setConsumer(kConsumerKey, kConsumerSecret);
        SLRequest::setServiceAddress(SLServiceTypeTwitter, server.url());
    }

    void addUser(const std::string& name, std::set<std::string> following = {})
    {
        std::lock_guard guard(_lock);
        _users[name] = { "token-" + name, "secret of " + name, std::move(following) };
    }
    // The user's account in the account store, with the token the service
    // knows, as a sign-in leaves it.
    std::optional<ACAccount> addAccount(const std::string& name)
    {
        std::lock_guard guard(_lock);
        auto& user = _users.at(name);
        return ACAccountStore::saveAccount(ACAccountTypeIdentifierTwitter, name, { user.token, user.secret });
    }
    std::set<std::string> following(const std::string& name) const
    {
        std::lock_guard guard(_lock);
        return _users.at(name).following;
    }

    // Replaces the replies of the lookup or the creation (nullopt: the
    // service's own again).
    void setLookupReply(std::optional<LocalHTTPServer::Reply> reply)
    {
        std::lock_guard guard(_lock);
        _lookupReply = std::move(reply);
    }
    void setCreateReply(std::optional<LocalHTTPServer::Reply> reply)
    {
        std::lock_guard guard(_lock);
        _createReply = std::move(reply);
    }

    // Who approves the application on the page the browser opens.
    void setApprovingUser(const std::string& name)
    {
        std::lock_guard guard(_lock);
        _approvingUser = name;
    }
    // The PIN the approval page shows for a request token ("" for a token
    // the service never gave).
    std::string pinFor(const std::string& requestToken) const
    {
        std::lock_guard guard(_lock);
        auto found = _pending.find(requestToken);
        return found == _pending.end() ? std::string() : found->second.pin;
    }
    // The request token in an approval page's address.
    static std::string requestTokenIn(const std::string& url)
    {
        auto query = url.find('?');
        if (query == std::string::npos)
            return "";
        return NSURLComponents::valueForItem(NSURLComponents::queryItems(url.substr(query + 1)), "oauth_token")
            .value_or("");
    }

    std::size_t badSignatures() const
    {
        std::lock_guard guard(_lock);
        return _badSignatures;
    }
    // The screen_name parameter of each request to that path, in order.
    std::vector<std::string> screenNamesSentTo(const std::string& path) const
    {
        std::vector<std::string> names;
        for (const auto& request : server.requests())
            if (request.path == path)
                names.push_back(request.param("screen_name"));
        return names;
    }

    LocalHTTPServer server;

private:
    struct User {
        std::string token;
        std::string secret;
        std::set<std::string> following;
    };
    struct Pending {
        std::string secret;
        std::string pin;
    };

    static LocalHTTPServer::Reply unauthorized()
    {
        return { 401, R"({"errors":[{"code":32,"message":"Could not authenticate you."}]})", "application/json" };
    }

    // The oauth_* parameters of a correctly signed request with this key and
    // the named token's secret (which `secretOf` finds, under the lock), or
    // nullopt.
    template <class SecretOf>
    std::optional<std::map<std::string, std::string>> verified(const LocalHTTPServer::Request& request, SecretOf secretOf)
    {
        auto oauth = parseOAuthAuthorization(request.header("Authorization"));
        std::map<std::string, std::string> fields(oauth.begin(), oauth.end());
        OAuth1::Parameters signedParameters(request.query.begin(), request.query.end());
        std::string signature;
        for (auto& [name, value] : oauth) {
            if (name == "oauth_signature")
                signature = value;
            else
                signedParameters.emplace_back(name, value);
        }
        const std::string token = fields.count("oauth_token") ? fields["oauth_token"] : "";
        std::optional<std::string> tokenSecret = secretOf(token);
        const bool valid = tokenSecret && fields["oauth_consumer_key"] == kConsumerKey
            && fields["oauth_signature_method"] == "HMAC-SHA1" && !fields["oauth_nonce"].empty()
            && !fields["oauth_timestamp"].empty() && !signature.empty()
            && signature
                == OAuth1::signature(
                    OAuth1::signatureBaseString(request.method, server.url(request.path), signedParameters),
                    kConsumerSecret, *tokenSecret);
        if (!valid) {
            ++_badSignatures;
            return std::nullopt;
        }
        return fields;
    }
    // The user whose access token signed the request.
    std::optional<std::string> signedUser(const LocalHTTPServer::Request& request)
    {
        std::string signer;
        auto fields = verified(request, [&](const std::string& token) -> std::optional<std::string> {
            for (auto& [name, user] : _users)
                if (user.token == token) {
                    signer = name;
                    return user.secret;
                }
            return std::nullopt;
        });
        return fields ? std::optional<std::string>(signer) : std::nullopt;
    }

    LocalHTTPServer::Reply requestToken(const LocalHTTPServer::Request& request)
    {
        std::lock_guard guard(_lock);
        auto fields = verified(request, [](const std::string& token) {
            return token.empty() ? std::optional<std::string>("") : std::nullopt;
        });
        if (!fields)
            return unauthorized();
        if ((*fields)["oauth_callback"] != "oob")
            return { 401, "Callback URL not approved for this client application", "text/plain" };
        const int n = ++_issued;
        const std::string token = "request-" + std::to_string(n);
        _pending[token] = { "request secret " + std::to_string(n), std::to_string(4829100 + n * 37) };
        return { 200, "oauth_token=" + token + "&oauth_token_secret=" + OAuth1::encode(_pending[token].secret)
                + "&oauth_callback_confirmed=true",
            "text/html" };
    }

    LocalHTTPServer::Reply accessToken(const LocalHTTPServer::Request& request)
    {
        std::lock_guard guard(_lock);
        auto fields = verified(request, [this](const std::string& token) -> std::optional<std::string> {
            auto found = _pending.find(token);
            return found == _pending.end() ? std::nullopt : std::optional<std::string>(found->second.secret);
        });
        if (!fields)
            return unauthorized();
        auto pending = _pending.find((*fields)["oauth_token"]);
        if ((*fields)["oauth_verifier"] != pending->second.pin)
            return { 401, "Error processing your OAuth request: Invalid oauth_verifier parameter", "text/plain" };
        _pending.erase(pending);
        const User& user = _users.at(_approvingUser);
        return { 200, "oauth_token=" + OAuth1::encode(user.token) + "&oauth_token_secret=" + OAuth1::encode(user.secret)
                + "&user_id=1001&screen_name=" + _approvingUser,
            "text/html" };
    }

    LocalHTTPServer::Reply lookup(const LocalHTTPServer::Request& request)
    {
        std::lock_guard guard(_lock);
        auto user = signedUser(request);
        if (!user)
            return unauthorized();
        if (_lookupReply)
            return *_lookupReply;
        std::string body = "[";
        std::string names = request.param("screen_name");
        for (size_t start = 0; start <= names.size();) {
            size_t end = names.find(',', start);
            if (end == std::string::npos)
                end = names.size();
            const std::string name = names.substr(start, end - start);
            if (body.size() > 1)
                body += ",";
            const bool follows = _users[*user].following.count(name) > 0;
            body += R"({"name":"Someone","screen_name":")" + name + R"(","id":7,"connections":[")"
                + (follows ? "following" : "none") + "\"]}";
            start = end + 1;
        }
        return { 200, body + "]", "application/json" };
    }

    LocalHTTPServer::Reply create(const LocalHTTPServer::Request& request)
    {
        std::lock_guard guard(_lock);
        auto user = signedUser(request);
        if (!user)
            return unauthorized();
        if (_createReply)
            return *_createReply;
        const std::string name = request.param("screen_name");
        _users[*user].following.insert(name);
        return { 200, R"({"id":7,"screen_name":")" + name + R"(","following":true,"protected":false})", "application/json" };
    }

    mutable std::mutex _lock;
    std::map<std::string, User> _users;
    std::map<std::string, Pending> _pending;
    std::string _approvingUser;
    std::optional<LocalHTTPServer::Reply> _lookupReply;
    std::optional<LocalHTTPServer::Reply> _createReply;
    std::size_t _badSignatures = 0;
    int _issued = 0;
};
