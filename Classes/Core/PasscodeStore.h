#pragma once

#include <string>

// The passcode lock's one keychain item (service "passcode", account
// "anonymous"): four characters while the lock is on, empty or absent while
// it is off. An item that is there but cannot be read (a damaged keychain,
// a keyring that refuses) is kept apart from an absent one: it keeps the
// application locked rather than opening it to anyone.
namespace PasscodeStore {

inline constexpr const char* kService = "passcode";
inline constexpr const char* kAccount = "anonymous";
inline constexpr size_t kLength = 4;

enum class State { Off, On, Unreadable };

struct Reading {
    State state = State::Off;
    // The passcode while On; empty otherwise.
    std::string passcode;

    // Whether activation covers the application with the lock screen.
    bool locks() const { return state != State::Off; }
};

Reading read();
// Stores the passcode, replacing the old one; the empty string turns the
// lock off. False when the keychain could not be written.
bool store(const std::string& passcode);

} // namespace PasscodeStore
