#include "Platform/Security/Keychain.h"

#include "Platform/Foundation/NSPathUtilities.h"
#include "Platform/Foundation/PrivateFile.h"
#include "Platform/Security/DesktopKeyring.h"

#include <glib.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <system_error>

// The file holds {"items": [{"service": s, "account": a, "password": p}, ...]}.
namespace {

using Items = nlohmann::json;

// The items of the keychain file: an empty list when there is no file,
// nullopt when there is one that is not a keychain.
std::optional<Items> readItems(NSError* error)
{
    std::string path = Keychain::keychainPath();
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        return Items::array();
    auto bytes = readPrivateFile(path, Keychain::kMaxFileBytes);
    // The messages name the file, never what it holds.
    auto refuse = [&]() -> std::optional<Items> {
        setError(error, Keychain::kErrorDomain, Keychain::kDecodeError, "The keychain at " + path + " cannot be read");
        return std::nullopt;
    };
    if (!bytes)
        return refuse();
    auto root = nlohmann::json::parse(*bytes, nullptr, false);
    if (!root.is_object() || !root.contains("items") || !root["items"].is_array())
        return refuse();
    for (auto& item : root["items"]) {
        if (!item.is_object())
            return refuse();
        for (const char* key : { "service", "account", "password" })
            if (!item.contains(key) || !item[key].is_string())
                return refuse();
    }
    return root["items"];
}

bool writeItems(const Items& items, NSError* error)
{
    if (items.empty()) {
        // The last item moved into the keyring or was deleted.
        std::error_code ec;
        std::filesystem::remove(Keychain::keychainPath(), ec);
        if (!ec)
            return true;
    }
    nlohmann::json root = { { "items", items } };
    std::string path = Keychain::keychainPath();
    std::string bytes;
    try {
        bytes = root.dump();
    } catch (const nlohmann::json::exception&) {
        // A value that is not UTF-8 is refused rather than stored altered.
        setError(error, Keychain::kErrorDomain, Keychain::kWriteError, "A keychain value must be UTF-8 text");
        return false;
    }
    std::error_code ec;
    auto folder = std::filesystem::path(path).parent_path();
    std::filesystem::create_directories(folder, ec);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ec);
    if (!writePrivateFile(path, bytes)) {
        setError(error, Keychain::kErrorDomain, Keychain::kWriteError, "The keychain at " + path + " cannot be written");
        return false;
    }
    return true;
}

Items::iterator findItem(Items& items, const std::string& service, const std::string& account)
{
    for (auto it = items.begin(); it != items.end(); ++it)
        if ((*it)["service"] == service && (*it)["account"] == account)
            return it;
    return items.end();
}

DesktopKeyring::Attributes keyringAttributes(const std::string& service, const std::string& account)
{
    // The home folder keeps the items of two homes (another --home) apart,
    // as their files were.
    return { { "application", Keychain::kApplication }, { "home", NSHomeDirectory() }, { "service", service },
        { "account", account } };
}

DesktopKeyring::Answer storeInKeyring(const std::string& password, const std::string& service, const std::string& account)
{
    return DesktopKeyring::store(keyringAttributes(service, account), "ZUMI " + service, password);
}

// Moves the file's items into the keyring, when there is one that takes
// them; what it does not take stays in the file. Items that are read,
// stored or deleted then find the keyring up to date.
void moveFileItemsIntoKeyring(Items& items)
{
    if (items.empty())
        return;
    Items kept = Items::array();
    bool stopped = false;
    for (auto& item : items) {
        if (!stopped) {
            auto answer = storeInKeyring(item["password"], item["service"], item["account"]);
            DesktopKeyring::noteAnswer(answer);
            if (answer.status == DesktopKeyring::Status::Done)
                continue;
            stopped = true;
        }
        kept.push_back(item);
    }
    if (kept.size() == items.size())
        return;
    // If the file cannot be rewritten its items stay there and, being read
    // first, still win over the copies now in the keyring.
    if (writeItems(kept, nullptr))
        items = kept;
}

// The file's items after moving what the keyring takes.
std::optional<Items> fileItems(NSError* error)
{
    auto items = readItems(error);
    if (items)
        moveFileItemsIntoKeyring(*items);
    return items;
}

} // namespace

std::string Keychain::keychainPath() { return privateFilePath("Keychains", "keychain.json"); }

std::optional<std::string> Keychain::passwordForService(
    const std::string& service, const std::string& account, NSError* error)
{
    auto items = fileItems(error);
    if (!items)
        return std::nullopt;
    // An item still in the file is newer than any copy in the keyring.
    auto it = findItem(*items, service, account);
    if (it != items->end())
        return (*it)["password"].get<std::string>();
    auto answer = DesktopKeyring::lookup(keyringAttributes(service, account));
    DesktopKeyring::noteAnswer(answer);
    switch (answer.status) {
    case DesktopKeyring::Status::Done:
        return answer.secret;
    case DesktopKeyring::Status::Refused:
        setError(error, kErrorDomain, kInteractionNotAllowed, "The keyring keeps the item locked");
        return std::nullopt;
    case DesktopKeyring::Status::NotFound:
    case DesktopKeyring::Status::NoService:
        break;
    }
    setError(error, kErrorDomain, kItemNotFound, "No keychain item for the service and account");
    return std::nullopt;
}

bool Keychain::setPassword(
    const std::string& password, const std::string& service, const std::string& account, NSError* error)
{
    if (!g_utf8_validate(password.data(), gssize(password.size()), nullptr)) {
        // Refused rather than stored altered, in the keyring as in the file.
        setError(error, kErrorDomain, kWriteError, "A keychain value must be UTF-8 text");
        return false;
    }
    auto items = fileItems(error);
    if (!items)
        return false;
    auto answer = storeInKeyring(password, service, account);
    DesktopKeyring::noteAnswer(answer);
    auto it = findItem(*items, service, account);
    if (answer.status == DesktopKeyring::Status::Done) {
        if (it == items->end())
            return true;
        items->erase(it);
        return writeItems(*items, error);
    }
    if (it != items->end())
        (*it)["password"] = password;
    else
        items->push_back({ { "service", service }, { "account", account }, { "password", password } });
    return writeItems(*items, error);
}

bool Keychain::deletePassword(const std::string& service, const std::string& account, NSError* error)
{
    auto items = fileItems(error);
    if (!items)
        return false;
    auto answer = DesktopKeyring::remove(keyringAttributes(service, account));
    DesktopKeyring::noteAnswer(answer);
    if (answer.status == DesktopKeyring::Status::Refused) {
        setError(error, kErrorDomain, kInteractionNotAllowed, "The keyring would not remove the item");
        return false;
    }
    auto it = findItem(*items, service, account);
    if (it == items->end())
        return true;
    items->erase(it);
    return writeItems(*items, error);
}
