/*
 * Builds a command line for the desktop mail client from a composed message and starts it without
 * a shell, leaving a background task to reap the child. arguments() turns an MFMimeMessage and the
 * outbox paths of its attachment copies into one argument per value. open() spawns that list. A
 * process-wide flag, put back on through ProcessReset, decides whether composers call these at
 * all.
 */
#include "Platform/MessageUI/MFDesktopMailClient.h"

#include "Platform/Foundation/BackgroundTasks.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/ProcessReset.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <spawn.h>
#include <sys/wait.h>

namespace {

// Registers turning the hand-off back on with ProcessReset, so a switch-off does not outlast a
// reset.
const ProcessReset handOff([] { MFDesktopMailClient::setEnabled(true); });

} // namespace

extern char** environ;

namespace {

// Atomic, so the flag can be read and switched from different threads without a data race.
std::atomic<bool> handOffEnabled { true };

std::string bareAddress(const std::string& recipient)
{
    auto mailbox = MFMimeMessage::parseMailbox(recipient);
    return mailbox ? mailbox->address : recipient;
}

} // namespace

bool MFDesktopMailClient::isEnabled() { return handOffEnabled; }

void MFDesktopMailClient::setEnabled(bool enabled) { handOffEnabled = enabled; }

std::vector<std::string> MFDesktopMailClient::arguments(
    const MFMimeMessage& message, const std::vector<std::string>& attachmentPaths)
{
    std::vector<std::string> args { kProgram, "--utf8" };
    if (message.subject) {
        args.push_back("--subject");
        // The subject must be a single argument, so its line breaks become spaces.
        args.push_back(MFMimeMessage::singleLine(*message.subject));
    }
    for (const auto& cc : message.ccRecipients) {
        args.push_back("--cc");
        args.push_back(bareAddress(cc));
    }
    // An empty body adds no --body option at all.
    if (!message.body.empty()) {
        args.push_back("--body");
        args.push_back(message.body);
    }
    for (const auto& path : attachmentPaths) {
        args.push_back("--attach");
        args.push_back(path);
    }
    // Recipients come last, after every option, as positional arguments.
    for (const auto& to : message.toRecipients)
        args.push_back(bareAddress(to));
    return args;
}

bool MFDesktopMailClient::open(const std::vector<std::string>& arguments)
{
    if (arguments.empty())
        return false;
    // The pointers point into the caller's strings, which outlive the spawn call. The const_cast
    // only fits posix_spawnp's char* const[] parameter.
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    // The argument vector must end with a null pointer.
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp searches PATH for argv[0] and returns an error number instead of setting errno.
    // The child inherits this process's environment.
    int failure = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
    if (failure != 0) {
        // Not installed is the common case and needs no word; anything else
        // (an argument list too long for the system, say) does.
        if (failure != ENOENT)
            logMessage(LogLevel::Error, "cannot start %s: %s", argv[0], std::strerror(failure));
        return false;
    }
    // Reaped on the side: the mail client may take its time to come up.
    BackgroundTasks::start([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    });
    return true;
}
