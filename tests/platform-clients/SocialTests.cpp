/*
 * Checks OAuth 1 signing against the published examples, then SLRequest, ACAccountStore and
 * ACAccountSignIn against a LocalHTTPServer on the loopback address. TemporaryHome gives each test
 * an empty account store. The consumer key and the service address are global to SLRequest, so
 * tests that set them clear them at the end.
 */
#include "support/LocalHTTPServer.h"
#include "support/LocalTwitterService.h"
#include "support/TemporaryHome.h"

#include "Platform/Foundation/HTTPClient.h"
#include "Platform/Foundation/NSURLComponents.h"
#include "Platform/Social/ACAccountSignIn.h"
#include "Platform/Social/ACAccountStore.h"
#include "Platform/Social/OAuth1.h"
#include "Platform/Social/SLRequest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace {

// The example request of RFC 5849, section 3.4.1:
// parameters in the query (encoded), the form body and the oauth_* ones.
TEST(OAuth1Test, SignatureBaseStringOfThePublishedExample)
{
    // Shows the base string's rules: the method uppercased, the host lowercased with its default
    // port 80 dropped, query and body parameters decoded and merged with the oauth ones, sorted by
    // name then value (a3=2 q before a3=a), each percent-encoded, then the whole encoded again, so
    // "%3D" in the query becomes "%253D" and then "%25253D".
    const std::string url = "http://EXAMPLE.COM:80/request?b5=%3D%253D&a3=a&c%40=&a2=r%20b";
    const OAuth1::Parameters parameters = { { "c2", "" }, { "a3", "2 q" }, { "oauth_consumer_key", "9djdj82h48djs9d2" },
        { "oauth_token", "kkg2d1bg8f75shh5" }, { "oauth_signature_method", "HMAC-SHA1" },
        { "oauth_timestamp", "137131201" }, { "oauth_nonce", "7d8f3e4a" } };
    EXPECT_EQ(OAuth1::signatureBaseString("post", url, parameters),
        "POST&http%3A%2F%2Fexample.com%2Frequest&a2%3Dr%2520b%26a3%3D2%2520q%26a3%3Da%26b5%3D%253D%25253D%26c%2540%3D"
        "%26c2%3D%26oauth_consumer_key%3D9djdj82h48djs9d2%26oauth_nonce%3D7d8f3e4a%26oauth_signature_method%3DHMAC-SHA1"
        "%26oauth_timestamp%3D137131201%26oauth_token%3Dkkg2d1bg8f75shh5");
}

// The signed example of RFC 5849, section 1.2.
TEST(OAuth1Test, SignsThePublishedExample)
{
    OAuth1::Credentials credentials { "dpx95u4j0o4d8s18", "kd24iq12o263ja94", "nnpp935s01sl7vtp", "pfsferu6ol9j7j98" };
    // The nonce and timestamp are passed in, so the signature is fixed and can be compared
    // exactly.
    auto oauth = OAuth1::signedOAuthParameters("GET", "http://photos.example.net/photos?file=vacation.jpg&size=original",
        {}, credentials, "chapoH", "137131202");
    std::optional<std::string> signature;
    for (auto& [name, value] : oauth)
        if (name == "oauth_signature")
            signature = value;
    EXPECT_EQ(signature, "MdpQcU8iPSUjWoN/UDMsK2sui9I=");
    const std::string header = OAuth1::authorizationHeader(oauth);
    // In the header the base64 signature is percent-encoded, "/" becoming %2F and "=" becoming
    // %3D.
    EXPECT_NE(header.find("oauth_signature=\"MdpQcU8iPSUjWoN%2FUDMsK2sui9I%3D\""), std::string::npos) << header;
    EXPECT_EQ(header.rfind("OAuth ", 0), 0u);
}

TEST(SLRequestTest, PostReachesTheServiceWithAValidSignature)
{
    TemporaryHome home;
    LocalHTTPServer server;
    server.route("POST", "/1.1/statuses/update.json",
        [](const LocalHTTPServer::Request&) { return LocalHTTPServer::Reply { 200, "{\"id\":1}", "application/json" }; });
    SLRequest::setConsumer("consumer-key", "consumer secret");
    auto account = ACAccountStore::saveAccount(ACAccountTypeIdentifierTwitter, "zumi_tester", { "token-1", "token secret" });
    ASSERT_TRUE(account);

    // An ampersand, a percent sign and non-ASCII text all have to survive both the form encoding
    // and the signature's encoding.
    const std::string status = "Tasks & lists: 100% done! 한나";
    auto request = SLRequest::requestForServiceType(
        "com.apple.social.twitter", SLRequestMethod::POST, server.url("/1.1/statuses/update.json"), { { "status", status } });
    request->setAccount(account);
    std::optional<long> answered;
    request->performRequestWithHandler([&](const std::optional<SLRequest::Response>& response, const std::optional<NSError>&) {
        // -1 stands for a handler that ran without a response.
        answered = response ? response->statusCode : -1;
    });
    // The handler runs during the transfer finish; no run loop drain is needed before answered is
    // read.
    ASSERT_TRUE(HTTPClient::shared().finishPendingTransfers(10));
    EXPECT_EQ(answered, 200);

    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& received = requests[0];
    // Rebuilds the signed parameter set from what the server received: the status plus each oauth
    // parameter but the signature itself.
    auto oauth = parseOAuthAuthorization(received.header("Authorization"));
    std::string signature;
    OAuth1::Parameters signedParameters = { { "status", status } };
    for (auto& [name, value] : oauth) {
        if (name == "oauth_signature")
            signature = value;
        else
            signedParameters.emplace_back(name, value);
    }
    EXPECT_EQ(received.param("status"), status);
    ASSERT_FALSE(signature.empty()) << received.header("Authorization");
    // The service checks the signature against the request it received.
    EXPECT_EQ(signature,
        OAuth1::signature(OAuth1::signatureBaseString("POST", server.url("/1.1/statuses/update.json"), signedParameters),
            "consumer secret", "token secret"));
    SLRequest::setConsumer("", "");
}

TEST(SLRequestTest, WithoutCredentialsNothingIsSent)
{
    TemporaryHome home;
    SLRequest::setConsumer("consumer-key", "consumer secret");
    auto request = SLRequest::requestForServiceType("com.apple.social.twitter", SLRequestMethod::POST,
        "http://127.0.0.1:1/1.1/statuses/update.json", { { "status", "hi" } });
    // The account was never saved, so no credential exists for it.
    request->setAccount(ACAccount { "twitter:nobody", ACAccountTypeIdentifierTwitter, "nobody", "@nobody" });
    // Without a credential no prepared request is returned, so nothing goes to the port.
    EXPECT_FALSE(request->preparedURLRequest("n", "1"));
    SLRequest::setConsumer("", "");
}

TEST(ACAccountStoreTest, AccountsAreKeptOwnerOnlyAndReplacedByUser)
{
    TemporaryHome home;
    EXPECT_TRUE(ACAccountStore::accountsWithAccountType(ACAccountTypeIdentifierTwitter).empty());
    ASSERT_TRUE(ACAccountStore::saveAccount(ACAccountTypeIdentifierTwitter, "a", { "t1", "s1" }));
    // Saving the same user name again replaces that account's credential rather than adding a
    // second account.
    ASSERT_TRUE(ACAccountStore::saveAccount(ACAccountTypeIdentifierTwitter, "a", { "t2", "s2" }));
    ASSERT_TRUE(ACAccountStore::saveAccount(ACAccountTypeIdentifierTwitter, "b", { "t3", "s3" }));
    auto accounts = ACAccountStore::accountsWithAccountType(ACAccountTypeIdentifierTwitter);
    ASSERT_EQ(accounts.size(), 2u);
    EXPECT_EQ(ACAccountStore::credentialForAccount(accounts[0].identifier)->oauthToken, "t2");
    using P = std::filesystem::perms;
    // The store file has no group or other permission bits.
    EXPECT_EQ(std::filesystem::status(ACAccountStore::storePath()).permissions() & (P::group_all | P::others_all), P::none);
    EXPECT_EQ(ACAccountStore::storePath().find("Documents"), std::string::npos);
    ASSERT_TRUE(ACAccountStore::removeAccount(accounts[0].identifier));
    EXPECT_EQ(ACAccountStore::accountsWithAccountType(ACAccountTypeIdentifierTwitter).size(), 1u);
}

} // namespace

namespace {

// Replies of the PIN sign-in that must not sign anybody in.
TEST(ACAccountSignInTest, RepliesThatCannotBeReadSignNobodyIn)
{
    // Each case scripts the request-token reply and the access-token reply; cases that fail at the
    // first step never reach the second.
    struct Case {
        std::string name;
        LocalHTTPServer::Reply requestToken;
        LocalHTTPServer::Reply accessToken;
        long expectedCode;
    };
    const LocalHTTPServer::Reply goodRequestToken { 200, "oauth_token=rt&oauth_token_secret=rs&oauth_callback_confirmed=true" };
    const std::vector<Case> cases = {
        { "callback not confirmed", { 200, "oauth_token=rt&oauth_token_secret=rs" }, {}, ACErrorUnknown },
        { "request token refused", { 500, "Internal error" }, {}, ACErrorUnknown },
        { "wrong PIN", goodRequestToken, { 401, "Invalid oauth_verifier parameter" }, ACErrorAccountAuthenticationFailed },
        { "no token secret", goodRequestToken, { 200, "oauth_token=at&screen_name=someone" }, ACErrorUnknown },
        { "not a user name", goodRequestToken,
            { 200, "oauth_token=at&oauth_token_secret=as&screen_name=..%2Fsomeone" }, ACErrorUnknown },
    };
    TemporaryHome home;
    SLRequest::setConsumer("consumer-key", "consumer secret");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh server per case, so no route or request is carried from one case to the next.
        LocalHTTPServer server;
        server.route("POST", "/oauth/request_token", [&](const LocalHTTPServer::Request&) { return c.requestToken; });
        server.route("POST", "/oauth/access_token", [&](const LocalHTTPServer::Request&) { return c.accessToken; });
        SLRequest::setServiceAddress(SLServiceTypeTwitter, server.url());
        ACAccountSignIn signIn(SLServiceTypeTwitter);
        std::optional<NSError> failure;
        // A request token that arrives leads straight to the access-token step; failure then holds
        // the last error seen.
        signIn.fetchRequestToken([&](const auto& token, const auto& error) {
            failure = error;
            if (token)
                signIn.fetchAccessToken(*token, "1234567", [&](const auto& access, const auto& error) {
                    EXPECT_FALSE(access);
                    failure = error;
                });
        });
        ASSERT_TRUE(HTTPClient::shared().finishPendingTransfers(10));
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->domain, ACErrorDomain);
        EXPECT_EQ(failure->code, c.expectedCode);
    }

    // Without the application's key nothing is sent.
    SLRequest::setConsumer("", "");
    ACAccountSignIn signIn(SLServiceTypeTwitter);
    std::optional<NSError> failure;
    // Without a consumer key the failure is reported before any transfer, so no finish is needed
    // before checking it.
    signIn.fetchRequestToken([&](const auto&, const auto& error) { failure = error; });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, ACErrorAccountMissingRequiredProperty);
    // Clears the service address so later tests do not aim at this test's server.
    SLRequest::setServiceAddress(SLServiceTypeTwitter, "");
}

} // namespace
