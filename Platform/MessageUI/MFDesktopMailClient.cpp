#include "Platform/MessageUI/MFDesktopMailClient.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {

struct Children {
    std::mutex mutex;
    std::condition_variable ended;
    int running = 0;
};

Children& children()
{
    // Never destroyed: a reaper may still finish while the process exits.
    static auto* shared = new Children;
    return *shared;
}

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
        args.push_back(MFMimeMessage::singleLine(*message.subject));
    }
    for (const auto& cc : message.ccRecipients) {
        args.push_back("--cc");
        args.push_back(bareAddress(cc));
    }
    if (!message.body.empty()) {
        args.push_back("--body");
        args.push_back(message.body);
    }
    for (const auto& path : attachmentPaths) {
        args.push_back("--attach");
        args.push_back(path);
    }
    for (const auto& to : message.toRecipients)
        args.push_back(bareAddress(to));
    return args;
}

bool MFDesktopMailClient::open(const std::vector<std::string>& arguments)
{
    if (arguments.empty())
        return false;
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    int failure = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
    if (failure != 0) {
        // Not installed is the common case and needs no word; anything else
        // (an argument list too long for the system, say) does.
        if (failure != ENOENT)
            std::fprintf(stderr, "zumi: cannot start %s: %s\n", argv[0], std::strerror(failure));
        return false;
    }
    auto& shared = children();
    {
        std::lock_guard lock(shared.mutex);
        ++shared.running;
    }
    // Reaped on the side: the mail client may take its time to come up.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        auto& shared = children();
        std::lock_guard lock(shared.mutex);
        --shared.running;
        shared.ended.notify_all();
    }).detach();
    return true;
}

void MFDesktopMailClient::waitUntilFinished()
{
    auto& shared = children();
    std::unique_lock lock(shared.mutex);
    shared.ended.wait(lock, [&] { return shared.running == 0; });
}
