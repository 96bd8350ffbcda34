#include "Platform/Foundation/NSData.h"

#include <openssl/evp.h>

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
    return hexOf(md5Digest(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}
