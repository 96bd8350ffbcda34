#pragma once

#include "support/PrivateSessionBus.h"

#include <string>

// A Secret Service of the test's own: gnome-keyring-daemon on a private
// bus, with a new login keyring in a folder of its own, unlocked.
class PrivateKeyring {
public:
    explicit PrivateKeyring(const PrivateSessionBus& bus);
    ~PrivateKeyring();
    PrivateKeyring(const PrivateKeyring&) = delete;
    PrivateKeyring& operator=(const PrivateKeyring&) = delete;

    // Empty when the service runs; else why it does not.
    const std::string& error() const { return _error; }

    // Locks the default keyring, as the desktop does when the screen locks.
    bool lockDefaultKeyring();

private:
    GSubprocess* _daemon = nullptr;
    std::string _folder;
    std::string _error;
};
