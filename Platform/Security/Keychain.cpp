#include "Platform/Security/Keychain.h"

#include "Platform/Foundation/PrivateFile.h"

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

} // namespace

std::string Keychain::keychainPath() { return privateFilePath("Keychains", "keychain.json"); }

std::optional<std::string> Keychain::passwordForService(
    const std::string& service, const std::string& account, NSError* error)
{
    auto items = readItems(error);
    if (!items)
        return std::nullopt;
    auto it = findItem(*items, service, account);
    if (it == items->end()) {
        setError(error, kErrorDomain, kItemNotFound, "No keychain item for the service and account");
        return std::nullopt;
    }
    return (*it)["password"].get<std::string>();
}

bool Keychain::setPassword(
    const std::string& password, const std::string& service, const std::string& account, NSError* error)
{
    auto items = readItems(error);
    if (!items)
        return false;
    auto it = findItem(*items, service, account);
    if (it != items->end())
        (*it)["password"] = password;
    else
        items->push_back({ { "service", service }, { "account", account }, { "password", password } });
    return writeItems(*items, error);
}

bool Keychain::deletePassword(const std::string& service, const std::string& account, NSError* error)
{
    auto items = readItems(error);
    if (!items)
        return false;
    auto it = findItem(*items, service, account);
    if (it == items->end())
        return true;
    items->erase(it);
    return writeItems(*items, error);
}
