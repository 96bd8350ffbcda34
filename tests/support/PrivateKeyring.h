#pragma once

#include "support/PrivateSessionBus.h"

#include <map>
#include <optional>
#include <string>

// Takes in the keyring's late answers: runs the main queue (real time, up to
// 10 s) until no question is out to the keyring; whether none is.
bool waitForKeyringAnswer();

// A Secret Service of the test's own: gnome-keyring-daemon on a private
// bus, its keyrings in a folder of its own.
class PrivateKeyring {
public:
    enum class Login {
        // A new login keyring, unlocked, as after a desktop login.
        Unlocked,
        // No keyring at all: the first store makes the desktop ask the
        // person for a new keyring's password (through the system prompter
        // on the bus, when there is one).
        None,
    };

    explicit PrivateKeyring(const PrivateSessionBus& bus, Login login = Login::Unlocked);
    // Stops the service; the program's next question to a keyring starts a
    // new session of the keychain.
    ~PrivateKeyring();
    PrivateKeyring(const PrivateKeyring&) = delete;
    PrivateKeyring& operator=(const PrivateKeyring&) = delete;

    // Empty when the service runs; else why it does not.
    const std::string& error() const { return _error; }

    // Stops the service, keeping its keyrings; start() runs it again on
    // them (whether it took its name on the bus).
    void stop();
    bool start();

    // Locks the default keyring, as the desktop does when the screen locks.
    bool lockDefaultKeyring();
    // What the service holds under these attributes, asked directly (not
    // through what the program's session remembers); nullopt when nothing
    // or when it cannot be read.
    std::optional<std::string> secretOf(const std::map<std::string, std::string>& attributes);

private:
    const PrivateSessionBus& _bus;
    Login _login;
    GSubprocess* _daemon = nullptr;
    std::string _folder;
    std::string _error;
};

// The desktop's system prompter, stood in for on the bus: the keyring asks
// it to show each prompt (a new keyring's password, an unlock). It counts
// the prompts, and answers each as a person who cancels it would, at once
// or when told to.
class StandInPrompter {
public:
    enum class Answer {
        // Cancelled as soon as it shows.
        CancelAtOnce,
        // Up until cancel() is called.
        WaitForCancel,
    };

    StandInPrompter(const PrivateSessionBus& bus, Answer answer);
    ~StandInPrompter();
    StandInPrompter(const StandInPrompter&) = delete;
    StandInPrompter& operator=(const StandInPrompter&) = delete;

    const std::string& error() const { return _error; }
    // The prompts asked for so far.
    int prompts() const;
    // Whether a prompt is up now.
    bool isUp() const;
    // Cancels the prompt that is up.
    void cancel();
    // Waits (real clock, up to 10 s) until `count` prompts have been asked.
    bool waitForPrompts(int count) const;

private:
    struct State;
    State* _state = nullptr;
    std::string _error;
};

// A service that owns the Secret Service's name on the bus and never
// answers a call: a keyring that hangs.
class HungSecretService {
public:
    explicit HungSecretService(const PrivateSessionBus& bus);
    ~HungSecretService();
    HungSecretService(const HungSecretService&) = delete;
    HungSecretService& operator=(const HungSecretService&) = delete;

    const std::string& error() const { return _error; }
    // The calls it swallowed.
    int calls() const;

private:
    GDBusConnection* _connection = nullptr;
    guint _filter = 0;
    struct Count;
    Count* _count = nullptr;
    std::string _error;
};
