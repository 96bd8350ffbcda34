#pragma once

#include <gio/gio.h>

#include <string>

// A message bus of the test's own (dbus-daemon, as dbus-run-session starts
// one), so nothing reaches the desktop the tests run on. Its address is the
// session bus of this process and of the programs it starts, until the
// object goes.
class PrivateSessionBus {
public:
    enum class Activation {
        // The desktop's session configuration: a call to a service that is
        // installed but not running starts it.
        Desktop,
        // Nothing is started on demand: a service is on the bus only when
        // the test started it.
        None,
    };

    explicit PrivateSessionBus(Activation activation = Activation::Desktop);
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    // Empty when the daemon did not start (the reason in error()).
    const std::string& address() const { return _address; }
    const std::string& error() const { return _error; }

    // Waits (on the real clock, up to 10 s) until a program owns the name;
    // whether it did.
    bool waitForName(const std::string& name) const;

private:
    GSubprocess* _daemon = nullptr;
    std::string _configFolder;
    std::string _address;
    std::string _error;
    std::string _previousAddress;
    bool _hadPreviousAddress = false;
};
