/*
 * Keeps the user's outside-service accounts and their OAuth tokens as one JSON object,
 * {"accounts": [...]}, in a secret file, and answers the per-process question of whether the
 * application may use accounts of a type. Every lookup, save and removal reads the whole file
 * again through readAccounts, and saves and removals write the whole list back through
 * writeAccounts, so no account data is held in memory between calls. Access answers live in a map
 * guarded by gAccessLock, which resetAccess empties.
 */
#include "Platform/Social/ACAccountStore.h"

#include "Platform/Foundation/PrivateFile.h"
#include "Platform/Foundation/ProcessReset.h"
#include "Platform/Security/SecretFile.h"

#include <nlohmann/json.hpp>

#include <map>
#include <mutex>
#include <thread>

namespace {

const ProcessReset access(&ACAccountStore::resetAccess);

std::mutex gAccessLock;
// Account type identifier to the answer recorded by its first access request; a type that was
// never requested counts as refused.
std::map<std::string, bool> gAccess;
// The answer the next first request records; setAccessAnswer changes it and resetAccess restores
// true.
bool gAccessAnswer = true;

using Json = nlohmann::json;

// The accounts, or an empty list when the file is absent; nullopt when it is
// there but not ours to read (it is left alone then).
std::optional<Json> readAccounts()
{
    NSError error;
    // Reads at most kMaxFileBytes. Only a missing file counts as an empty store; any other read
    // failure gives nullopt, so a save cannot overwrite a file it could not read.
    auto bytes = SecretFile::read(ACAccountStore::storePath(), ACAccountStore::kMaxFileBytes, &error);
    if (!bytes)
        return error.code == NSFileNoSuchFileError ? std::optional<Json>(Json::array()) : std::nullopt;
    // Parsing without exceptions turns malformed text into a discarded value, which is not an
    // object and so yields nullopt.
    Json root = Json::parse(*bytes, nullptr, false);
    if (!root.is_object() || !root["accounts"].is_array())
        return std::nullopt;
    Json accounts = Json::array();
    // An entry missing any of the five string fields is dropped here, and the next save or removal
    // writes the list without it.
    for (auto& entry : root["accounts"]) {
        bool valid = entry.is_object();
        for (const char* key : { "identifier", "accountType", "username", "oauthToken", "oauthTokenSecret" })
            valid = valid && entry.contains(key) && entry[key].is_string();
        if (valid)
            accounts.push_back(entry);
    }
    return accounts;
}

bool writeAccounts(const Json& accounts, NSError* error)
{
    Json root = { { "accounts", accounts } };
    // Accounts are added and removed by the person.
    return SecretFile::write(ACAccountStore::storePath(), root.dump(), error, DesktopKeyring::Asking::ForThePerson);
}

// The description falls back to "@" and the user name when the entry has none or it is not a
// string.
ACAccount accountFrom(const Json& entry)
{
    std::string username = entry["username"].get<std::string>();
    std::string description = "@" + username;
    if (auto found = entry.find("accountDescription"); found != entry.end() && found->is_string())
        description = found->get<std::string>();
    return { entry["identifier"].get<std::string>(), entry["accountType"].get<std::string>(), username, description };
}

} // namespace

std::string ACAccountStore::storePath() { return privateFilePath("Accounts", "accounts.json"); }

// An unreadable store gives an empty list, the same result as a store with no accounts.
std::vector<ACAccount> ACAccountStore::accountsWithAccountType(const std::string& accountType)
{
    std::vector<ACAccount> found;
    if (auto accounts = readAccounts())
        for (auto& entry : *accounts)
            if (entry["accountType"] == accountType)
                found.push_back(accountFrom(entry));
    return found;
}

std::optional<ACAccountCredential> ACAccountStore::credentialForAccount(const std::string& identifier)
{
    // The first entry with this identifier wins; an unreadable store or an unknown identifier
    // gives nullopt.
    if (auto accounts = readAccounts())
        for (auto& entry : *accounts)
            if (entry["identifier"] == identifier)
                return ACAccountCredential { entry["oauthToken"].get<std::string>(),
                    entry["oauthTokenSecret"].get<std::string>() };
    return std::nullopt;
}

std::optional<ACAccount> ACAccountStore::saveAccount(const std::string& accountType, const std::string& username,
    const ACAccountCredential& credential, NSError* error)
{
    auto accounts = readAccounts();
    if (!accounts) {
        setError(error, NSCocoaErrorDomain, NSFileReadCorruptFileError, "The account store cannot be read");
        return std::nullopt;
    }
    // For example, type "com.apple.twitter" and user name "user1" give the identifier
    // "com.apple.twitter:user1", so saving the same pair again replaces the entry instead of
    // adding a second one.
    ACAccount account { accountType + ":" + username, accountType, username, "@" + username };
    Json entry = { { "identifier", account.identifier }, { "accountType", accountType }, { "username", username },
        { "accountDescription", account.accountDescription }, { "oauthToken", credential.oauthToken },
        { "oauthTokenSecret", credential.oauthTokenSecret } };
    bool replaced = false;
    // Every entry with the identifier is overwritten, so duplicates stay in the list but all hold
    // the new token.
    for (auto& existing : *accounts)
        if (existing["identifier"] == account.identifier) {
            existing = entry;
            replaced = true;
        }
    if (!replaced)
        accounts->push_back(entry);
    // On a failed write, the error comes from SecretFile and the file keeps its earlier contents
    // as far as this code is concerned.
    if (!writeAccounts(*accounts, error))
        return std::nullopt;
    return account;
}

bool ACAccountStore::removeAccount(const std::string& identifier)
{
    // Returns false when the store cannot be read. Otherwise it writes the list back even if no
    // entry matched and returns whether that write succeeded.
    auto accounts = readAccounts();
    if (!accounts)
        return false;
    Json kept = Json::array();
    for (auto& entry : *accounts)
        if (entry["identifier"] != identifier)
            kept.push_back(entry);
    return writeAccounts(kept, nullptr);
}

bool ACAccountType::accessGranted() const
{
    std::lock_guard lock(gAccessLock);
    auto found = gAccess.find(identifier);
    // True only after a request for this type has recorded a grant.
    return found != gAccess.end() && found->second;
}

ACAccountType ACAccountStore::accountTypeWithAccountTypeIdentifier(const std::string& identifier) { return { identifier }; }

void ACAccountStore::requestAccessToAccountsWithType(const ACAccountType& type, AccessHandler handler)
{
    bool granted;
    {
        std::lock_guard lock(gAccessLock);
        // The first request asks; its answer stands from then on.
        granted = gAccess.try_emplace(type.identifier, gAccessAnswer).first->second;
    }
    if (!handler)
        return;
    // The handler runs on its own thread, and join makes the call return only after it finishes,
    // so the caller blocks until the answer has been delivered.
    std::thread answer([handler = std::move(handler), granted] { handler(granted, std::nullopt); });
    answer.join();
}

void ACAccountStore::setAccessAnswer(bool granted)
{
    std::lock_guard lock(gAccessLock);
    gAccessAnswer = granted;
}

void ACAccountStore::resetAccess()
{
    std::lock_guard lock(gAccessLock);
    gAccess.clear();
    gAccessAnswer = true;
}
