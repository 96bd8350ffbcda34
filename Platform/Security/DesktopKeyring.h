#pragma once

#include <map>
#include <optional>
#include <string>

// The desktop's keyring, reached through the Secret Service on the session
// bus (libsecret). Items are found by their attributes; their secrets are
// UTF-8 text. Nothing here writes a secret to a log or an error message.
// Main thread; every call waits for the service's answer.
namespace DesktopKeyring {

using Attributes = std::map<std::string, std::string>;

enum class Status {
    Done,
    // No item has these attributes.
    NotFound,
    // No session bus, or no Secret Service on it.
    NoService,
    // A service is there but would not do it: the keyring is locked and
    // was not unlocked, access was denied, or the service failed.
    Refused,
};

struct Answer {
    Status status = Status::NoService;
    // The secret, with Done from lookup.
    std::string secret;
    // Why, with NoService and Refused (the service's message, never a secret).
    std::string reason;
};

// The secret of the item with exactly these attributes. A locked item is
// unlocked first (the desktop may ask its user); when it stays locked the
// answer is Refused, never NotFound.
Answer lookup(const Attributes& attributes);
// Stores the secret under the label in the default keyring, replacing the
// item with the same attributes.
Answer store(const Attributes& attributes, const std::string& label, const std::string& secret);
// Removes every item with these attributes; Done also when there was none.
Answer remove(const Attributes& attributes);

// Reports, once, that the keyring has started refusing (until it gives or
// takes a secret again) and where secrets go meanwhile; the service's
// reason never holds a secret.
void noteAnswer(const Answer& answer);

// Forgets the connection to the service, so that the next call looks for
// one again (after the session bus or the service went away).
void disconnect();

} // namespace DesktopKeyring
