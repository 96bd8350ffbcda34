#pragma once

#include "Platform/Foundation/NSError.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

inline constexpr const char* ACAccountTypeIdentifierTwitter = "com.apple.twitter";

// An account of an outside service the user has signed in with.
struct ACAccount {
    std::string identifier;
    std::string accountType;
    std::string username;
    // How the account is shown to the user: "@" and the user name.
    std::string accountDescription;
    bool operator==(const ACAccount&) const = default;
};

// A kind of account, and whether this application may use the user's
// accounts of that kind.
struct ACAccountType {
    std::string identifier;
    bool accessGranted() const;
};

// What signs the account's requests: its access token and token secret.
struct ACAccountCredential {
    std::string oauthToken;
    std::string oauthTokenSecret;
};

// The user's accounts of outside services, with their credentials, kept in
// one file of the home's Library folder that only this user may read. The
// tokens never reach a log, an error message or Documents. Main thread.
//
// The accounts belong to the user, not to the application: an application
// asks for access to the accounts of a type before it uses them. On a
// desktop the user added the accounts from within the application itself,
// so nobody is asked: the first request is answered "granted" and the
// answer stands for the process. Tests script a refusal.
class ACAccountStore {
public:
    static constexpr size_t kMaxFileBytes = 64 * 1024;

    using AccessHandler = std::function<void(bool granted, const std::optional<NSError>& error)>;

    static ACAccountType accountTypeWithAccountTypeIdentifier(const std::string& identifier);
    // The answer comes to `handler` on a thread of its own, as the
    // platform's does: callers carry it over to the main thread. Returns once
    // the handler has run.
    static void requestAccessToAccountsWithType(const ACAccountType& type, AccessHandler handler);

    // Tests: what the user answers when asked, and forgetting the answers
    // given (as a new process starts).
    static void setAccessAnswer(bool granted);
    static void resetAccess();

    static std::vector<ACAccount> accountsWithAccountType(const std::string& accountType);
    static std::optional<ACAccountCredential> credentialForAccount(const std::string& identifier);
    // Adds the account, or replaces the one of the same type and user name;
    // the identifier is made from both.
    static std::optional<ACAccount> saveAccount(const std::string& accountType, const std::string& username,
        const ACAccountCredential& credential, NSError* error = nullptr);
    static bool removeAccount(const std::string& identifier);

    static std::string storePath();
};
