/*
 * Reads, checks and writes the passcode lock's keychain item, turning the keychain's answer into a
 * Reading: a value gives On or Off, and each error code picks Off, On without the passcode,
 * Unreachable or Unreadable. matches and store hand the work straight to the keychain, and
 * isWaitingForKeyring asks the desktop keyring.
 */
#include "Classes/Core/PasscodeStore.h"

#include "Platform/Security/DesktopKeyring.h"
#include "Platform/Security/Keychain.h"

namespace PasscodeStore {

Reading read()
{
    NSError error;
    auto value = Keychain::passwordForService(kService, kAccount, &error);
    // What the keyring did not take stays in the file, as a check only.
    Keychain::keepOnlyCheckInFile(kService, kAccount);
    // An empty stored value means the lock is off, just as an absent item does.
    if (value)
        return value->empty() ? Reading {} : Reading { State::On, *value };
    switch (error.code) {
    case Keychain::kItemNotFound:
        return {};
    case Keychain::kOnlyCheckable:
        return { State::On, {} };
    case Keychain::kNotAvailable:
    case Keychain::kInteractionNotAllowed:
        return { State::Unreachable, {} };
    default:
        return { State::Unreadable, {} };
    }
}

bool matches(const std::string& typed)
{
    return !typed.empty() && Keychain::passwordMatches(typed, kService, kAccount).value_or(false);
}

bool store(const std::string& passcode)
{
    return Keychain::setPassword(passcode, kService, kAccount, nullptr, Keychain::FileCopy::Check);
}

bool isWaitingForKeyring() { return DesktopKeyring::isAsking(); }

} // namespace PasscodeStore
