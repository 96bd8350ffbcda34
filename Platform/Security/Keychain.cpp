#include "Platform/Security/Keychain.h"

#include "Platform/Foundation/NSPathUtilities.h"
#include "Platform/Foundation/PrivateFile.h"
#include "Platform/Security/DesktopKeyring.h"

#include <glib.h>
#include <nlohmann/json.hpp>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <charconv>
#include <filesystem>
#include <system_error>
#include <vector>

// The file holds {"items": [{"service": s, "account": a, "password": p}, ...]};
// an item kept only as a check has "check": "pbkdf2-sha256$<rounds>$<salt>$<hash>"
// (hexadecimal) in place of "password".
namespace {

using Items = nlohmann::json;
using DesktopKeyring::Asking;
using DesktopKeyring::Status;

// ---- Checks of passwords ------------------------------------------------------------

constexpr const char* kCheckScheme = "pbkdf2-sha256";
// Slow enough to make guessing from a copy of the file costly, quick enough
// for a typed passcode (some tens of milliseconds).
constexpr int kCheckRounds = 100000;
constexpr int kMaxCheckRounds = 10000000;
constexpr size_t kSaltBytes = 16;
constexpr size_t kHashBytes = 32;

std::string hex(const unsigned char* bytes, size_t length)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < length; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

std::optional<std::vector<unsigned char>> unhex(std::string_view text)
{
    if (text.size() % 2)
        return std::nullopt;
    std::vector<unsigned char> bytes(text.size() / 2);
    for (size_t i = 0; i < bytes.size(); ++i) {
        auto [end, ec] = std::from_chars(text.data() + 2 * i, text.data() + 2 * i + 2, bytes[i], 16);
        if (ec != std::errc() || end != text.data() + 2 * i + 2)
            return std::nullopt;
    }
    return bytes;
}

bool derive(const std::string& password, const unsigned char* salt, size_t saltLength, int rounds,
    std::array<unsigned char, kHashBytes>& hash)
{
    return PKCS5_PBKDF2_HMAC(password.data(), int(password.size()), salt, int(saltLength), rounds, EVP_sha256(),
               int(hash.size()), hash.data())
        == 1;
}

std::optional<std::string> makeCheck(const std::string& password)
{
    std::array<unsigned char, kSaltBytes> salt {};
    std::array<unsigned char, kHashBytes> hash {};
    if (RAND_bytes(salt.data(), int(salt.size())) != 1 || !derive(password, salt.data(), salt.size(), kCheckRounds, hash))
        return std::nullopt;
    return std::string(kCheckScheme) + "$" + std::to_string(kCheckRounds) + "$" + hex(salt.data(), salt.size()) + "$"
        + hex(hash.data(), hash.size());
}

struct Check {
    int rounds = 0;
    std::vector<unsigned char> salt;
    std::vector<unsigned char> hash;
};

std::optional<Check> parseCheck(const std::string& text)
{
    std::vector<std::string_view> parts;
    std::string_view rest = text;
    for (size_t at; (at = rest.find('$')) != std::string_view::npos; rest.remove_prefix(at + 1))
        parts.push_back(rest.substr(0, at));
    parts.push_back(rest);
    if (parts.size() != 4 || parts[0] != kCheckScheme)
        return std::nullopt;
    Check check;
    auto [end, ec] = std::from_chars(parts[1].data(), parts[1].data() + parts[1].size(), check.rounds);
    auto salt = unhex(parts[2]);
    auto hash = unhex(parts[3]);
    if (ec != std::errc() || end != parts[1].data() + parts[1].size() || check.rounds < 1
        || check.rounds > kMaxCheckRounds || !salt || salt->empty() || !hash || hash->size() != kHashBytes)
        return std::nullopt;
    check.salt = std::move(*salt);
    check.hash = std::move(*hash);
    return check;
}

bool passes(const std::string& checkText, const std::string& candidate)
{
    auto check = parseCheck(checkText);
    std::array<unsigned char, kHashBytes> hash {};
    return check && derive(candidate, check->salt.data(), check->salt.size(), check->rounds, hash)
        && CRYPTO_memcmp(hash.data(), check->hash.data(), hash.size()) == 0;
}

// ---- The file -------------------------------------------------------------------------

bool isString(const nlohmann::json& item, const char* key) { return item.contains(key) && item[key].is_string(); }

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
        if (!item.is_object() || !isString(item, "service") || !isString(item, "account"))
            return refuse();
        const bool password = isString(item, "password");
        const bool check = isString(item, "check") && parseCheck(item["check"]);
        if (password == check)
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

// Takes the item out of the file, if the file still holds it as it was
// (a later store may have replaced it meanwhile).
void dropFileCopy(const nlohmann::json& item)
{
    auto items = readItems(nullptr);
    if (!items)
        return;
    auto it = findItem(*items, item["service"], item["account"]);
    if (it == items->end() || *it != item)
        return;
    items->erase(it);
    writeItems(*items, nullptr);
}

DesktopKeyring::Attributes keyringAttributes(const std::string& service, const std::string& account)
{
    // The home folder keeps the items of two homes (another --home) apart,
    // as their files were.
    return { { "application", Keychain::kApplication }, { "home", NSHomeDirectory() }, { "service", service },
        { "account", account } };
}

// Stores the password in the keyring; when it takes it, now or later, the
// file's copy (if the file still holds it as it was) goes.
DesktopKeyring::Answer moveIntoKeyring(const std::string& password, const nlohmann::json& fileCopy, Asking asking)
{
    const std::string service = fileCopy["service"];
    const std::string account = fileCopy["account"];
    return DesktopKeyring::store(keyringAttributes(service, account), "ZUMI " + service, password, asking,
        [fileCopy](const DesktopKeyring::Answer& answer) {
            if (answer.status == Status::Done)
                dropFileCopy(fileCopy);
        });
}

// Moves the file's passwords into the keyring, when there is one that takes
// them; what it does not take stays in the file. Items that are read,
// stored or deleted then find the keyring up to date. Checks stay: the
// password they stand for is not known until it is typed.
void moveFileItemsIntoKeyring(Items& items)
{
    Items kept = Items::array();
    bool stopped = false;
    for (auto& item : items) {
        if (!stopped && item.contains("password")) {
            if (moveIntoKeyring(item["password"], item, Asking::Quietly).status == Status::Done)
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

// The keyring's copy, or nullopt with the error saying why there is none.
std::optional<std::string> keyringPassword(
    const std::string& service, const std::string& account, Asking asking, NSError* error)
{
    auto answer = DesktopKeyring::lookup(keyringAttributes(service, account), asking);
    switch (answer.status) {
    case Status::Done:
        return answer.secret;
    case Status::Refused:
        setError(error, Keychain::kErrorDomain, Keychain::kInteractionNotAllowed, "The keyring keeps the item locked");
        return std::nullopt;
    case Status::Unreachable:
        setError(error, Keychain::kErrorDomain, Keychain::kNotAvailable, "The keyring cannot be reached");
        return std::nullopt;
    case Status::NotFound:
    case Status::NoService:
        break;
    }
    setError(error, Keychain::kErrorDomain, Keychain::kItemNotFound, "No keychain item for the service and account");
    return std::nullopt;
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
    if (it != items->end()) {
        if (it->contains("password"))
            return (*it)["password"].get<std::string>();
        setError(error, kErrorDomain, kOnlyCheckable, "The keychain keeps only a check of the item");
        return std::nullopt;
    }
    return keyringPassword(service, account, Asking::Quietly, error);
}

std::optional<bool> Keychain::passwordMatches(
    const std::string& candidate, const std::string& service, const std::string& account, NSError* error)
{
    auto items = fileItems(error);
    if (!items)
        return std::nullopt;
    auto it = findItem(*items, service, account);
    if (it == items->end()) {
        auto password = keyringPassword(service, account, Asking::ForThePerson, error);
        if (!password)
            return std::nullopt;
        return *password == candidate;
    }
    if (it->contains("password"))
        return (*it)["password"] == candidate;
    if (!passes((*it)["check"], candidate))
        return false;
    // The password itself is known now: it goes where it belongs.
    moveIntoKeyring(candidate, *it, Asking::Quietly);
    return true;
}

bool Keychain::setPassword(const std::string& password, const std::string& service, const std::string& account,
    NSError* error, FileCopy copy)
{
    if (!g_utf8_validate(password.data(), gssize(password.size()), nullptr)) {
        // Refused rather than stored altered, in the keyring as in the file.
        setError(error, kErrorDomain, kWriteError, "A keychain value must be UTF-8 text");
        return false;
    }
    auto items = fileItems(error);
    if (!items)
        return false;
    nlohmann::json item = { { "service", service }, { "account", account } };
    if (copy == FileCopy::Check && !password.empty()) {
        auto check = makeCheck(password);
        if (!check) {
            setError(error, kErrorDomain, kWriteError, "No check of the password could be made");
            return false;
        }
        item["check"] = *check;
    } else {
        item["password"] = password;
    }
    auto it = findItem(*items, service, account);
    if (it != items->end())
        items->erase(it);
    // The keyring first; what it does not take in time goes into the file
    // before any late answer can come (they come on the main queue), and a
    // late "taken" takes it out of the file again. Whatever the keyring
    // answers, and whenever, nothing is lost.
    items->push_back(item);
    auto answer = moveIntoKeyring(password, item, Asking::ForThePerson);
    if (answer.status == Status::Done)
        items->erase(items->end() - 1);
    return writeItems(*items, error);
}

bool Keychain::deletePassword(const std::string& service, const std::string& account, NSError* error)
{
    auto items = fileItems(error);
    if (!items)
        return false;
    auto answer = DesktopKeyring::remove(keyringAttributes(service, account), Asking::ForThePerson);
    if (answer.status == Status::Refused || answer.status == Status::Unreachable) {
        setError(error, kErrorDomain, answer.status == Status::Refused ? kInteractionNotAllowed : kNotAvailable,
            "The keyring would not remove the item");
        return false;
    }
    auto it = findItem(*items, service, account);
    if (it == items->end())
        return true;
    items->erase(it);
    return writeItems(*items, error);
}

bool Keychain::keepOnlyCheckInFile(const std::string& service, const std::string& account)
{
    auto items = readItems(nullptr);
    if (!items)
        return false;
    auto it = findItem(*items, service, account);
    if (it == items->end() || !it->contains("password") || (*it)["password"].get<std::string>().empty())
        return true;
    auto check = makeCheck((*it)["password"]);
    if (!check)
        return false;
    it->erase("password");
    (*it)["check"] = *check;
    return writeItems(*items, nullptr);
}
