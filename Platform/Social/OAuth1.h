#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

// Signing of requests by OAuth 1.0a with HMAC-SHA1: the signature base
// string of the method, the URL and every parameter (query, form body and
// oauth_*), the key of the two secrets, and the Authorization header.
namespace OAuth1 {

using Parameters = std::vector<std::pair<std::string, std::string>>;

struct Credentials {
    std::string consumerKey;
    std::string consumerSecret;
    // Empty while there is no token yet (asking for a request token).
    std::string token;
    std::string tokenSecret;
};

// The protocol's percent-encoding: all but letters, digits and "-._~".
std::string encode(const std::string& text);

// The URL without query and fragment, scheme and host in lower case and
// the default port left out.
std::string baseStringURI(const std::string& url);

// The request's parameters (as they came, not yet encoded) encoded, sorted
// and joined with '&'.
std::string normalizedParameters(const Parameters& parameters);

std::string signatureBaseString(const std::string& method, const std::string& url, const Parameters& parameters);

// Base64 of HMAC-SHA1 over the base string with
// encode(consumerSecret) "&" encode(tokenSecret) as key.
std::string signature(const std::string& baseString, const std::string& consumerSecret, const std::string& tokenSecret);

// The oauth_* parameters of a request, signed: `parameters` are the
// request's own (query and form body); `extra` are further oauth_*
// parameters (oauth_callback, oauth_verifier).
Parameters signedOAuthParameters(const std::string& method, const std::string& url, const Parameters& parameters,
    const Credentials& credentials, const std::string& nonce, const std::string& timestamp,
    const Parameters& extra = {});

// "OAuth k="v", ..." of the oauth_* parameters.
std::string authorizationHeader(const Parameters& oauthParameters);

} // namespace OAuth1
