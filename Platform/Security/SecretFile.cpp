/*
 * Keeps small secrets either in the desktop keyring, where they are found by attributes built from
 * the file's path, or in an owner-only private file, and moves a file copy into the keyring
 * whenever the keyring accepts it. read prefers the file when one exists and otherwise asks the
 * keyring, turning a refusal or an unreachable keyring into keychain error codes. write tries the
 * keyring first and falls back to the file; a store that completes later drops the file copy
 * through its callback. remove clears both places and reports whether anything is left.
 */
#include "Platform/Security/SecretFile.h"

#include "Platform/Foundation/NSPathUtilities.h"
#include "Platform/Foundation/PrivateFile.h"
#include "Platform/Security/Keychain.h"

#include <filesystem>
#include <system_error>

namespace SecretFile {

namespace {

using DesktopKeyring::Asking;
using DesktopKeyring::Status;

DesktopKeyring::Attributes attributesOf(const std::string& path)
{
    // lookup, store and remove all build this same set, so changing any value here would leave
    // items stored earlier unfound.
    return { { "application", Keychain::kApplication }, { "home", NSHomeDirectory() }, { "file", path } };
}

std::string labelOf(const std::string& path)
{
    // Only the file name goes into the label after the fixed prefix, so a path ending in
    // token.json gives the prefix, a space and token.json.
    return "ZUMI " + std::filesystem::path(path).filename().string();
}

bool exists(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

// The file goes when it still holds these bytes (a later write may have
// replaced them meanwhile).
void dropFileCopy(const std::string& path, const std::string& bytes)
{
    // The limit is one byte over the expected size, so a file that has since grown is not taken
    // for the same bytes.
    auto now = readPrivateFile(path, bytes.size() + 1);
    if (now && *now == bytes)
        removePrivateFile(path);
}

// Stores the bytes in the keyring; when it takes them, now or later, the
// file's copy goes.
DesktopKeyring::Answer moveIntoKeyring(const std::string& path, const std::string& bytes, Asking asking)
{
    // The callback covers a keyring that answers after store returns; it captures path and bytes
    // by value because the caller's strings may be gone by then.
    auto answer = DesktopKeyring::store(attributesOf(path), labelOf(path), bytes, asking,
        [path, bytes](const DesktopKeyring::Answer& answer) {
            if (answer.status == Status::Done)
                dropFileCopy(path, bytes);
        });
    if (answer.status == Status::Done)
        dropFileCopy(path, bytes);
    return answer;
}

} // namespace

std::optional<std::string> read(const std::string& path, size_t maxBytes, NSError* error)
{
    // A file is newer than any copy in the keyring: it is only written while
    // the keyring does not take it.
    if (exists(path)) {
        auto bytes = readPrivateFile(path, maxBytes, error);
        // Only a file that was read is offered to the keyring, and quietly, so a read never
        // prompts; the keyring's answer is ignored and the file's bytes are returned either way.
        if (bytes)
            moveIntoKeyring(path, *bytes, Asking::Quietly);
        return bytes;
    }
    auto answer = DesktopKeyring::lookup(attributesOf(path));
    switch (answer.status) {
    case Status::Done:
        // A keyring secret is held to the same size limit as a file and is reported as a corrupt
        // file rather than cut short.
        if (answer.secret.size() > maxBytes) {
            setError(error, NSCocoaErrorDomain, NSFileReadCorruptFileError, path + " is larger than expected");
            return std::nullopt;
        }
        return answer.secret;
    case Status::Refused:
        setError(error, Keychain::kErrorDomain, Keychain::kInteractionNotAllowed,
            "The keyring keeps the secret of " + path + " locked");
        return std::nullopt;
    case Status::Unreachable:
        setError(error, Keychain::kErrorDomain, Keychain::kNotAvailable,
            "The keyring that holds the secret of " + path + " cannot be reached");
        return std::nullopt;
    // No item and no keyring service both fall through to NSFileNoSuchFileError, the same error as
    // when neither place holds the secret.
    case Status::NotFound:
    case Status::NoService:
        break;
    }
    setError(error, NSCocoaErrorDomain, NSFileNoSuchFileError, "No file at " + path);
    return std::nullopt;
}

bool write(const std::string& path, std::string_view bytes, NSError* error, Asking asking)
{
    // An owned copy for the callback, which may run after the string_view no longer points at live
    // data.
    const std::string copy(bytes);
    auto answer = DesktopKeyring::store(attributesOf(path), labelOf(path), copy, asking,
        [path, copy](const DesktopKeyring::Answer& answer) {
            if (answer.status == Status::Done)
                dropFileCopy(path, copy);
        });
    if (answer.status == Status::Done) {
        // An older copy in the file would otherwise be read first.
        if (exists(path) && !removePrivateFile(path)) {
            setError(error, NSCocoaErrorDomain, NSFileWriteUnknownError, "Cannot remove the old " + path);
            return false;
        }
        return true;
    }
    // Any answer but Done keeps the bytes in the owner-only file; a later Done through the
    // callback then removes that file if it still holds these bytes.
    return writePrivateFile(path, bytes, error);
}

bool remove(const std::string& path, Asking asking)
{
    auto answer = DesktopKeyring::remove(attributesOf(path), asking);
    // The file is removed whatever the keyring answered, so a refusing keyring does not keep a
    // file copy alive.
    removePrivateFile(path);
    // NotFound and NoService count as success because nothing was there to remove; the result is
    // true only when no file remains as well.
    return answer.status != Status::Refused && answer.status != Status::Unreachable && !exists(path);
}

} // namespace SecretFile
