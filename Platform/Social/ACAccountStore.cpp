#include "Platform/Social/ACAccountStore.h"

#include "Platform/Foundation/PrivateFile.h"

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::json;

// The accounts, or an empty list when the file is absent; nullopt when it is
// there but not ours to read (it is left alone then).
std::optional<Json> readAccounts()
{
    NSError error;
    auto bytes = readPrivateFile(ACAccountStore::storePath(), ACAccountStore::kMaxFileBytes, &error);
    if (!bytes)
        return error.code == NSFileNoSuchFileError ? std::optional<Json>(Json::array()) : std::nullopt;
    Json root = Json::parse(*bytes, nullptr, false);
    if (!root.is_object() || !root["accounts"].is_array())
        return std::nullopt;
    Json accounts = Json::array();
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
    return writePrivateFile(ACAccountStore::storePath(), root.dump(), error);
}

ACAccount accountFrom(const Json& entry)
{
    return { entry["identifier"].get<std::string>(), entry["accountType"].get<std::string>(),
        entry["username"].get<std::string>() };
}

} // namespace

std::string ACAccountStore::storePath() { return privateFilePath("Accounts", "accounts.json"); }

std::vector<ACAccount> ACAccountStore::accountsWithAccountType(const std::string& accountType)
{
    std::vector<ACAccount> found;
    if (auto accounts = readAccounts())
        for (auto& entry : *accounts)
            if (entry["accountType"] == accountType)
                found.push_back(accountFrom(entry));
    return found;
}

std::optional<ACAccount> ACAccountStore::accountWithIdentifier(const std::string& identifier)
{
    if (auto accounts = readAccounts())
        for (auto& entry : *accounts)
            if (entry["identifier"] == identifier)
                return accountFrom(entry);
    return std::nullopt;
}

std::optional<ACAccountCredential> ACAccountStore::credentialForAccount(const std::string& identifier)
{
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
    ACAccount account { accountType + ":" + username, accountType, username };
    Json entry = { { "identifier", account.identifier }, { "accountType", accountType }, { "username", username },
        { "oauthToken", credential.oauthToken }, { "oauthTokenSecret", credential.oauthTokenSecret } };
    bool replaced = false;
    for (auto& existing : *accounts)
        if (existing["identifier"] == account.identifier) {
            existing = entry;
            replaced = true;
        }
    if (!replaced)
        accounts->push_back(entry);
    if (!writeAccounts(*accounts, error))
        return std::nullopt;
    return account;
}

bool ACAccountStore::removeAccount(const std::string& identifier)
{
    auto accounts = readAccounts();
    if (!accounts)
        return false;
    Json kept = Json::array();
    for (auto& entry : *accounts)
        if (entry["identifier"] != identifier)
            kept.push_back(entry);
    return writeAccounts(kept, nullptr);
}
