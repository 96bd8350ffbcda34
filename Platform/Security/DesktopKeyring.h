#pragma once

#include <functional>
#include <map>
#include <string>

// The desktop's keyring, reached through the Secret Service on the session
// bus (libsecret). Items are found by their attributes; their secrets are
// UTF-8 text. Nothing here writes a secret to a log or an error message.
//
// The calls belong to the main thread, but the keyring is asked on a thread
// of its own, one question at a time, and the main thread waits for the
// answer only a short while (answerWait()). A keyring that does not answer in
// that time, or that refuses (a locked keyring, a prompt the person cancelled
// or dismissed), is asked nothing more on the program's own account for the
// rest of the session; what the person asks for is tried once more. An answer
// that comes after its wait is taken in on the main queue, handed to the
// caller's LateAnswer, and announced with kDidAnswerNotification.
//
// What the keyring holds is remembered for the session, and the items it
// holds a secret for are noted, without the secret, in the home's
// Library/Keychains folder, so that a keyring that cannot be reached later
// is never taken for one that holds nothing.
namespace DesktopKeyring {

using Attributes = std::map<std::string, std::string>;

enum class Status {
    Done,
    // No item has these attributes.
    NotFound,
    // No keyring answers, and none is known to hold the item.
    NoService,
    // The keyring holds the item (or may: a store or a removal that did not
    // get through) but cannot be reached now: there is no service, it did
    // not answer in time, or it stopped answering earlier in the session.
    Unreachable,
    // A service is there but would not do it: the keyring is locked and
    // was not unlocked, access was denied, or the service failed.
    Refused,
};

struct Answer {
    Status status = Status::NoService;
    // The secret, with Done from lookup.
    std::string secret;
    // Why, when not Done (the service's message, never a secret).
    std::string reason;
};

enum class Asking {
    // On the program's own account: not asked again in a session in which
    // the keyring refused or stopped answering.
    Quietly,
    // For something the person just did (a new passcode, a sign-in, the
    // passcode typed on the lock screen): asked even then.
    ForThePerson,
};

// The main thread's handler of an answer that came after its wait.
using LateAnswer = std::function<void(const Answer&)>;

// The secret of the item with exactly these attributes. A locked item is
// unlocked first (the desktop may ask its user); when it stays locked the
// answer is Refused, never NotFound.
Answer lookup(const Attributes& attributes, Asking asking = Asking::Quietly, LateAnswer late = {});
// Stores the secret under the label in the default keyring, replacing the
// item with the same attributes.
Answer store(const Attributes& attributes, const std::string& label, const std::string& secret,
    Asking asking = Asking::Quietly, LateAnswer late = {});
// Removes every item with these attributes; Done also when there was none.
Answer remove(const Attributes& attributes, Asking asking = Asking::Quietly, LateAnswer late = {});

// Whether a question is out to the keyring (it may be showing the person a
// prompt). Nothing else is asked meanwhile.
bool isAsking();

// Posted on the main thread, without an object, once a late answer is in.
inline constexpr const char* kDidAnswerNotification = "DesktopKeyringDidAnswerNotification";

// How long the main thread waits for one answer, in seconds of real time.
inline constexpr double kAnswerWait = 0.75;
double answerWait();
void setAnswerWait(double seconds);
// How many times in this session the main thread waited out a whole
// answerWait() (a keyring that hangs costs one).
int missedWaits();

// Starts a new session: a question still out is cancelled, and what the
// session learnt (answers, refusals, silence) is forgotten. The connection
// to the service is made again at the next question.
void resetSession();
// Cancels a question still out and ends the keyring's thread (at exit).
void shutdown();

} // namespace DesktopKeyring
