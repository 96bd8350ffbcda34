#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Bytes as the platform's NSData carries them: an owned, contiguous buffer.
using NSData = std::vector<std::uint8_t>;

inline NSData NSDataFromString(std::string_view text)
{
    return NSData(text.begin(), text.end());
}

inline std::string NSStringFromData(const NSData& data)
{
    return std::string(data.begin(), data.end());
}

using MD5Digest = std::array<std::uint8_t, 16>;

MD5Digest md5Digest(const std::uint8_t* bytes, std::size_t length);
MD5Digest md5Digest(const NSData& data);
// The digest as 32 lower-case hexadecimal characters.
std::string md5HexString(const NSData& data);
std::string md5HexString(std::string_view text);

using SHA256Digest = std::array<std::uint8_t, 32>;
SHA256Digest sha256Digest(std::string_view text);

// Bytes from the system's cryptographic random source (for secrets such as
// a login's one-time values).
NSData secureRandomBytes(std::size_t count);

// Base64 with the URL-safe alphabet ("-" and "_") and no padding.
std::string base64URLString(const std::uint8_t* bytes, std::size_t length);
