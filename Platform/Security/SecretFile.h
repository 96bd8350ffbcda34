#pragma once

#include "Platform/Foundation/NSError.h"
#include "Platform/Security/DesktopKeyring.h"

#include <optional>
#include <string>
#include <string_view>

// Small secret files (the outside clients' tokens), kept like the keychain's
// items: in the desktop's keyring when the session has one, found there by
// the file's path, else in the owner-only file itself (see PrivateFile.h),
// from which they move into the keyring once one answers. Same calls and
// errors as the private files; main thread. The keyring is asked as
// DesktopKeyring says: briefly, and on the program's own account not again
// in a session in which it refused or stopped answering; a sign-in or a
// sign-out (Asking::ForThePerson) asks it even then.
namespace SecretFile {

// The bytes; nullopt with NSFileNoSuchFileError when there are none, with
// another error when the file cannot be read or is larger than maxBytes, or
// when the keyring holds them but keeps them locked or cannot be reached
// (signed out for now: nothing is lost, and nothing should replace them).
std::optional<std::string> read(const std::string& path, size_t maxBytes, NSError* error = nullptr);
// Replaces the bytes, in the keyring when it takes them in time (the file
// then goes), else in the owner-only file until it does.
bool write(const std::string& path, std::string_view bytes, NSError* error = nullptr,
    DesktopKeyring::Asking asking = DesktopKeyring::Asking::Quietly);
// Removes them from the keyring and the file; whether there are none left.
bool remove(const std::string& path, DesktopKeyring::Asking asking = DesktopKeyring::Asking::Quietly);

} // namespace SecretFile
