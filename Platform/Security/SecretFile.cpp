#include "Platform/Security/SecretFile.h"

#include "Platform/Foundation/NSPathUtilities.h"
#include "Platform/Foundation/PrivateFile.h"
#include "Platform/Security/DesktopKeyring.h"
#include "Platform/Security/Keychain.h"

#include <filesystem>
#include <system_error>

namespace SecretFile {

namespace {

DesktopKeyring::Attributes attributesOf(const std::string& path)
{
    return { { "application", Keychain::kApplication }, { "home", NSHomeDirectory() }, { "file", path } };
}

std::string labelOf(const std::string& path)
{
    return "ZUMI " + std::filesystem::path(path).filename().string();
}

bool exists(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

// Moves the file's bytes into the keyring when it takes them.
void moveIntoKeyring(const std::string& path, const std::string& bytes)
{
    auto answer = DesktopKeyring::store(attributesOf(path), labelOf(path), bytes);
    DesktopKeyring::noteAnswer(answer);
    if (answer.status == DesktopKeyring::Status::Done)
        removePrivateFile(path);
}

} // namespace

std::optional<std::string> read(const std::string& path, size_t maxBytes, NSError* error)
{
    // A file is newer than any copy in the keyring: it is only written while
    // the keyring does not take it.
    if (exists(path)) {
        auto bytes = readPrivateFile(path, maxBytes, error);
        if (bytes)
            moveIntoKeyring(path, *bytes);
        return bytes;
    }
    auto answer = DesktopKeyring::lookup(attributesOf(path));
    DesktopKeyring::noteAnswer(answer);
    switch (answer.status) {
    case DesktopKeyring::Status::Done:
        if (answer.secret.size() > maxBytes) {
            setError(error, NSCocoaErrorDomain, NSFileReadCorruptFileError, path + " is larger than expected");
            return std::nullopt;
        }
        return answer.secret;
    case DesktopKeyring::Status::Refused:
        setError(error, Keychain::kErrorDomain, Keychain::kInteractionNotAllowed,
            "The keyring keeps the secret of " + path + " locked");
        return std::nullopt;
    case DesktopKeyring::Status::NotFound:
    case DesktopKeyring::Status::NoService:
        break;
    }
    setError(error, NSCocoaErrorDomain, NSFileNoSuchFileError, "No file at " + path);
    return std::nullopt;
}

bool write(const std::string& path, std::string_view bytes, NSError* error)
{
    auto answer = DesktopKeyring::store(attributesOf(path), labelOf(path), std::string(bytes));
    DesktopKeyring::noteAnswer(answer);
    if (answer.status == DesktopKeyring::Status::Done) {
        // An older copy in the file would otherwise be read first.
        if (exists(path) && !removePrivateFile(path)) {
            setError(error, NSCocoaErrorDomain, NSFileWriteUnknownError, "Cannot remove the old " + path);
            return false;
        }
        return true;
    }
    return writePrivateFile(path, bytes, error);
}

bool remove(const std::string& path)
{
    auto answer = DesktopKeyring::remove(attributesOf(path));
    DesktopKeyring::noteAnswer(answer);
    removePrivateFile(path);
    return answer.status != DesktopKeyring::Status::Refused && !exists(path);
}

} // namespace SecretFile
