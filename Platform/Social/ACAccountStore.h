#pragma once

#include "Platform/Foundation/NSError.h"

#include <optional>
#include <string>
#include <vector>

inline constexpr const char* ACAccountTypeIdentifierTwitter = "com.apple.twitter";

// An account of an outside service the user has signed in with.
struct ACAccount {
    std::string identifier;
    std::string accountType;
    std::string username;
    bool operator==(const ACAccount&) const = default;
};

// What signs the account's requests: its access token and token secret.
struct ACAccountCredential {
    std::string oauthToken;
    std::string oauthTokenSecret;
};

// The user's accounts of outside services, with their credentials, kept in
// one file of the home's Library folder that only this user may read. The
// tokens never reach a log, an error message or Documents. Main thread.
class ACAccountStore {
public:
    static constexpr size_t kMaxFileBytes = 64 * 1024;

    static std::vector<ACAccount> accountsWithAccountType(const std::string& accountType);
    static std::optional<ACAccount> accountWithIdentifier(const std::string& identifier);
    static std::optional<ACAccountCredential> credentialForAccount(const std::string& identifier);
    // Adds the account, or replaces the one of the same type and user name;
    // the identifier is made from both.
    static std::optional<ACAccount> saveAccount(const std::string& accountType, const std::string& username,
        const ACAccountCredential& credential, NSError* error = nullptr);
    static bool removeAccount(const std::string& identifier);

    static std::string storePath();
};
