/*
 * Signs requests with OAuth 1.0 HMAC-SHA1. signedOAuthParameters gathers the oauth_ parameters.
 * signatureBaseString joins the upper-case method, the normalized URL and the sorted, encoded
 * parameters, including the URL's own query. signature computes the keyed SHA-1 digest of that
 * string and encodes it as Base64. authorizationHeader then formats the returned list, including
 * oauth_signature, as the header value.
 */
#include "Platform/Social/OAuth1.h"

#include "Platform/Foundation/NSString.h"
#include "Platform/Foundation/NSURLComponents.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <cctype>

namespace OAuth1 {

std::string encode(const std::string& text) { return NSStringByAddingPercentEncodingForQueryValue(text); }

std::string baseStringURI(const std::string& url)
{
    std::string rest = url.substr(0, url.find_first_of("?#"));
    auto schemeEnd = rest.find("://");
    if (schemeEnd == std::string::npos)
        return rest;
    std::string scheme = rest.substr(0, schemeEnd);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    auto pathStart = rest.find('/', schemeEnd + 3);
    std::string authority = rest.substr(schemeEnd + 3, pathStart == std::string::npos ? std::string::npos : pathStart - schemeEnd - 3);
    // A URL with no path gets "/".
    std::string path = pathStart == std::string::npos ? "/" : rest.substr(pathStart);
    std::transform(
        authority.begin(), authority.end(), authority.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if ((scheme == "http" && authority.ends_with(":80")) || (scheme == "https" && authority.ends_with(":443")))
        authority.erase(authority.rfind(':'));
    return scheme + "://" + authority + path;
}

std::string normalizedParameters(const Parameters& parameters)
{
    Parameters encoded;
    for (auto& [name, value] : parameters)
        encoded.emplace_back(encode(name), encode(value));
    // Pairs are sorted after encoding, first by name and then by value, so b=2, a=1, a=0 join to
    // "a=0&a=1&b=2".
    std::sort(encoded.begin(), encoded.end());
    std::string out;
    for (auto& [name, value] : encoded) {
        if (!out.empty())
            out += '&';
        out += name + "=" + value;
    }
    return out;
}

std::string signatureBaseString(const std::string& method, const std::string& url, const Parameters& parameters)
{
    std::string upper = method;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    // The URL's own query takes part as parameters, decoded first.
    Parameters all = parameters;
    auto query = url.find('?');
    if (query != std::string::npos) {
        auto end = url.find('#', query);
        for (auto& [name, value] :
            NSURLComponents::queryItems(url.substr(query + 1, end == std::string::npos ? std::string::npos : end - query - 1)))
            all.emplace_back(name, value.value_or(""));
    }
    // The parameter string is encoded once more as a whole, so its '=' and '&' appear as %3D and
    // %26.
    return upper + "&" + encode(baseStringURI(url)) + "&" + encode(normalizedParameters(all));
}

std::string signature(const std::string& baseString, const std::string& consumerSecret, const std::string& tokenSecret)
{
    // Both secrets are encoded and joined by '&'; an empty token secret still leaves the trailing
    // '&'.
    const std::string key = encode(consumerSecret) + "&" + encode(tokenSecret);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha1(), key.data(), int(key.size()), reinterpret_cast<const unsigned char*>(baseString.data()),
        baseString.size(), digest, &length);
    // SHA-1 gives 20 bytes, which take 4 * ((20 + 2) / 3) = 28 Base64 characters; the string is
    // then cut to the count actually written.
    std::string out(4 * ((length + 2) / 3), '\0');
    int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), digest, int(length));
    out.resize(size_t(std::max(written, 0)));
    return out;
}

Parameters signedOAuthParameters(const std::string& method, const std::string& url, const Parameters& parameters,
    const Credentials& credentials, const std::string& nonce, const std::string& timestamp, const Parameters& extra)
{
    Parameters oauth = { { "oauth_consumer_key", credentials.consumerKey }, { "oauth_nonce", nonce },
        { "oauth_signature_method", "HMAC-SHA1" }, { "oauth_timestamp", timestamp } };
    // oauth_token is signed and sent only when the credentials hold a token.
    if (!credentials.token.empty())
        oauth.emplace_back("oauth_token", credentials.token);
    oauth.insert(oauth.end(), extra.begin(), extra.end());
    Parameters all = parameters;
    all.insert(all.end(), oauth.begin(), oauth.end());
    // The request parameters are signed but not returned. The list holds the oauth_ entries in
    // insertion order and ends with oauth_signature.
    oauth.emplace_back("oauth_signature",
        signature(signatureBaseString(method, url, all), credentials.consumerSecret, credentials.tokenSecret));
    return oauth;
}

std::string authorizationHeader(const Parameters& oauthParameters)
{
    std::string header = "OAuth ";
    bool first = true;
    for (auto& [name, value] : oauthParameters) {
        if (!first)
            header += ", ";
        first = false;
        // Names and values are percent-encoded, so characters such as '+', '/' and '=' in the
        // Base64 signature appear encoded in the header.
        header += encode(name) + "=\"" + encode(value) + "\"";
    }
    return header;
}

} // namespace OAuth1
