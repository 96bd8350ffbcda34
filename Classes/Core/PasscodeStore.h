#pragma once

#include <string>

// The passcode lock's one keychain item (service "passcode", account
// "anonymous"): four characters while the lock is on, empty or absent while
// it is off. The keyring keeps the passcode itself; the owner-only file that
// stands in for it keeps only a salted, slow check of it. An item that is
// there but cannot be read (a damaged keychain, a keyring that refuses or
// cannot be reached) is kept apart from an absent one: it keeps the
// application locked rather than opening it to anyone.
namespace PasscodeStore {

inline constexpr const char* kService = "passcode";
inline constexpr const char* kAccount = "anonymous";
inline constexpr size_t kLength = 4;

enum class State {
    Off,
    On,
    // Set, and held by a keyring that cannot be reached or stays locked.
    Unreachable,
    // The keychain file is damaged.
    Unreadable,
};

struct Reading {
    State state = State::Off;
    // The passcode while On, when the keychain gives it (the keyring does;
    // the file keeps only a check of it); empty otherwise.
    std::string passcode;

    // Whether activation covers the application with the lock screen.
    bool locks() const { return state != State::Off; }
};

// A passcode kept in clear by an older version is replaced by a check of
// it on the way.
Reading read();
// Whether the typed text is the passcode; false also when that cannot be
// told (the keyring is asked once more for it, for the person).
bool matches(const std::string& typed);
// Stores the passcode, replacing the old one; the empty string turns the
// lock off. False when the keychain could not be written.
bool store(const std::string& passcode);
// Whether the keyring is still being asked (it may be showing the person a
// prompt); DesktopKeyring::kDidAnswerNotification says when it answers.
bool isWaitingForKeyring();

} // namespace PasscodeStore
