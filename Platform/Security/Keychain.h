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
// no value is ever written to a log or an error message. An item may be kept
// in the file only as a check of its password (a salted, slow hash): enough
// to tell a typed password, never enough to give it back. The keyring is
// asked as DesktopKeyring says: briefly, and not again in a session in which
// it refused or stopped answering. Main thread.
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
    // The keyring holds the item but cannot be reached (no service, or it
    // does not answer).
    static constexpr long kNotAvailable = -25291;
    // The item is set, and the file keeps only a check of its password:
    // passwordMatches tells whether a typed one is it.
    static constexpr long kOnlyCheckable = -25293;
    // The attribute that marks this application's items in the keyring.
    static constexpr const char* kApplication = "com.zumi.todo";

    // How an item is kept in the file when the keyring does not take it.
    enum class FileCopy {
        Password,
        // A check of the password (a salted PBKDF2 hash), unless it is empty.
        Check,
    };

    // The password of the item, or nullopt with kItemNotFound when there is
    // none, with kDecodeError when the keychain file cannot be read, with
    // kInteractionNotAllowed when the keyring keeps it locked, with
    // kNotAvailable when the keyring that holds it cannot be reached, or
    // with kOnlyCheckable when the file keeps only a check of it.
    static std::optional<std::string> passwordForService(
        const std::string& service, const std::string& account, NSError* error = nullptr);
    // Whether the candidate is the item's password; nullopt with the errors
    // of passwordForService (but kOnlyCheckable) when that cannot be told.
    // The keyring is asked for the person, even after it refused. A password
    // the file kept only a check of moves into the keyring once it matches.
    static std::optional<bool> passwordMatches(const std::string& candidate, const std::string& service,
        const std::string& account, NSError* error = nullptr);
    // Stores the password, replacing the item's old one, in the keyring when
    // it takes it in time, else in the file (as `copy` says) until the
    // keyring takes it. False with an error when the keychain cannot be read
    // or written; an unreadable keychain is left as it is rather than
    // overwritten.
    static bool setPassword(const std::string& password, const std::string& service, const std::string& account,
        NSError* error = nullptr, FileCopy copy = FileCopy::Password);
    // Replaces a password the file keeps of the item with a check of it (a
    // keychain written before checks were kept); false when the file could
    // not be rewritten.
    static bool keepOnlyCheckInFile(const std::string& service, const std::string& account);
    // Removes the item from the keyring and the file; true also when there
    // was none, false when the keyring would not remove it.
    static bool deletePassword(const std::string& service, const std::string& account, NSError* error = nullptr);

    // Where the items are kept without a keyring:
    // home/Library/Keychains/keychain.json.
    static std::string keychainPath();
};
