#pragma once

#include "Platform/Foundation/NSError.h"

#include <optional>
#include <string>

// The device keychain's generic passwords, found by service and account.
// They are kept in the desktop's keyring (the Secret Service) when the
// session has one. Where there is none, or it refuses (a locked keyring
// the user did not open), they are kept in one file of the home's Library
// folder that only this user may read, and move from it into the keyring
// once one answers. Never in Documents (which the cloud backup copies), and
// no value is ever written to a log or an error message. Main thread.
class Keychain {
public:
    // Larger files are not a keychain of ours and are refused.
    static constexpr size_t kMaxFileBytes = 64 * 1024;
    // Keychain errors, with the platform's codes.
    static constexpr const char* kErrorDomain = "NSOSStatusErrorDomain";
    static constexpr long kItemNotFound = -25300;
    static constexpr long kDecodeError = -26275;
    static constexpr long kWriteError = -25243;
    // The keyring holds the item but would not give it (it stays locked).
    static constexpr long kInteractionNotAllowed = -25308;
    // The attribute that marks this application's items in the keyring.
    static constexpr const char* kApplication = "com.zumi.todo";

    // The password of the item, or nullopt with kItemNotFound when there is
    // none, with kDecodeError when the keychain file cannot be read, or with
    // kInteractionNotAllowed when the keyring keeps it locked.
    static std::optional<std::string> passwordForService(
        const std::string& service, const std::string& account, NSError* error = nullptr);
    // Stores the password, replacing the item's old one. False with an error
    // when the keychain cannot be read or written; an unreadable keychain is
    // left as it is rather than overwritten.
    static bool setPassword(const std::string& password, const std::string& service, const std::string& account,
        NSError* error = nullptr);
    // Removes the item from the keyring and the file; true also when there
    // was none, false when the keyring would not remove it.
    static bool deletePassword(const std::string& service, const std::string& account, NSError* error = nullptr);

    // Where the items are kept without a keyring:
    // home/Library/Keychains/keychain.json.
    static std::string keychainPath();
};
