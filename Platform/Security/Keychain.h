#pragma once

#include "Platform/Foundation/NSError.h"

#include <optional>
#include <string>

// The device keychain's generic passwords, found by service and account.
// They are kept in one file of the home's Library folder that only this user
// may read, never in Documents (which the cloud backup copies), and no value
// is ever written to a log or an error message. Main thread.
class Keychain {
public:
    // Larger files are not a keychain of ours and are refused.
    static constexpr size_t kMaxFileBytes = 64 * 1024;
    // Keychain errors, with the platform's codes.
    static constexpr const char* kErrorDomain = "NSOSStatusErrorDomain";
    static constexpr long kItemNotFound = -25300;
    static constexpr long kDecodeError = -26275;
    static constexpr long kWriteError = -25243;

    // The password of the item, or nullopt with kItemNotFound when there is
    // none, or with kDecodeError when the keychain file cannot be read.
    static std::optional<std::string> passwordForService(
        const std::string& service, const std::string& account, NSError* error = nullptr);
    // Stores the password, replacing the item's old one. False with an error
    // when the keychain cannot be read or written; an unreadable keychain is
    // left as it is rather than overwritten.
    static bool setPassword(const std::string& password, const std::string& service, const std::string& account,
        NSError* error = nullptr);
    // Removes the item; true also when there was none.
    static bool deletePassword(const std::string& service, const std::string& account, NSError* error = nullptr);

    // Where the items are kept: home/Library/Keychains/keychain.json.
    static std::string keychainPath();
};
