/*
 * Hashing, secure random bytes and two text encodings for byte buffers. Digests and randomness go
 * through OpenSSL and throw std::runtime_error on failure rather than return a partial result; the
 * Base64 and hex encoders are plain table lookups.
 */
#include "Platform/Foundation/NSData.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>
#include <stdexcept>

MD5Digest md5Digest(const std::uint8_t* bytes, std::size_t length)
{
    MD5Digest digest{};
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    unsigned int size = 0;
    // These calls only fail when the process is out of memory or the crypto
    // library is unusable; neither leaves anything sensible to return.
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1
        || EVP_DigestUpdate(ctx.get(), bytes, length) != 1
        || EVP_DigestFinal_ex(ctx.get(), digest.data(), &size) != 1 || size != digest.size())
        throw std::runtime_error("MD5 digest failed");
    return digest;
}

// One-shot digest, with the same failure rule as MD5.
SHA256Digest sha256Digest(std::string_view text)
{
    SHA256Digest digest{};
    unsigned int size = 0;
    if (EVP_Digest(text.data(), text.size(), digest.data(), &size, EVP_sha256(), nullptr) != 1 || size != digest.size())
        throw std::runtime_error("SHA-256 digest failed");
    return digest;
}

NSData secureRandomBytes(std::size_t count)
{
    NSData bytes(count);
    // Only fails when the system has no entropy to give: nothing secret may
    // be made then.
    if (count > 0 && RAND_bytes(bytes.data(), static_cast<int>(count)) != 1)
        throw std::runtime_error("The system's random source failed");
    return bytes;
}

std::string base64URLString(const std::uint8_t* bytes, std::size_t length)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    // Reserves the padded length; unpadded output is never longer.
    out.reserve((length + 2) / 3 * 4);
    for (std::size_t i = 0; i < length; i += 3) {
        std::uint32_t chunk = std::uint32_t(bytes[i]) << 16;
        if (i + 1 < length)
            chunk |= std::uint32_t(bytes[i + 1]) << 8;
        if (i + 2 < length)
            chunk |= bytes[i + 2];
        out.push_back(kAlphabet[(chunk >> 18) & 63]);
        out.push_back(kAlphabet[(chunk >> 12) & 63]);
        // Each group of three bytes gives four characters, a trailing pair three and a lone byte
        // two: one byte 0xFF gives "_w".
        if (i + 1 < length)
            out.push_back(kAlphabet[(chunk >> 6) & 63]);
        if (i + 2 < length)
            out.push_back(kAlphabet[chunk & 63]);
    }
    return out;
}

MD5Digest md5Digest(const NSData& data)
{
    return md5Digest(data.data(), data.size());
}

static std::string hexOf(const MD5Digest& digest)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(digest.size() * 2);
    for (auto byte : digest) {
        // High nibble first, so byte 0xA5 becomes "a5".
        out.push_back(kHex[byte >> 4]);
        out.push_back(kHex[byte & 0xF]);
    }
    return out;
}

std::string md5HexString(const NSData& data)
{
    return hexOf(md5Digest(data));
}

std::string md5HexString(std::string_view text)
{
    // Hashes the string's bytes as stored, without any terminator.
    return hexOf(md5Digest(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}
