#pragma once

#include "Platform/Foundation/NSNotificationCenter.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIKeyInput.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

// A delegate that writes down every life-cycle call, and the notifications
// that follow them, in one log.
class LoggingDelegate : public UIApplicationDelegate {
public:
    LoggingDelegate()
    {
        for (const char* name : { UIApplicationDidFinishLaunchingNotification, UIApplicationDidBecomeActiveNotification,
                 UIApplicationWillResignActiveNotification, UIApplicationDidEnterBackgroundNotification,
                 UIApplicationWillEnterForegroundNotification, UIApplicationWillTerminateNotification }) {
            std::string shortName = std::string(name).substr(std::string("UIApplication").size());
            NSNotificationCenter::defaultCenter().addObserver(
                this, name, nullptr, [this, shortName](const NSNotification&) { log.push_back("post " + shortName); });
        }
    }
    ~LoggingDelegate() override { NSNotificationCenter::defaultCenter().removeObserver(this); }

    bool applicationDidFinishLaunchingWithOptions(UIApplication* app, const NSDictionaryOptions&) override
    {
        log.push_back("launch while " + state(app));
        if (onLaunch)
            onLaunch();
        return true;
    }
    void applicationDidBecomeActive(UIApplication* app) override { log.push_back("active while " + state(app)); }
    void applicationWillResignActive(UIApplication* app) override { log.push_back("resign while " + state(app)); }
    void applicationDidEnterBackground(UIApplication* app) override
    {
        log.push_back("background while " + state(app));
    }
    void applicationWillEnterForeground(UIApplication* app) override
    {
        log.push_back("foreground while " + state(app));
    }
    void applicationWillTerminate(UIApplication* app) override { log.push_back("terminate while " + state(app)); }

    std::vector<std::string> take()
    {
        auto out = std::move(log);
        log.clear();
        return out;
    }

    std::vector<std::string> log;
    std::function<void()> onLaunch;

private:
    static std::string state(UIApplication* app)
    {
        switch (app->applicationState()) {
        case UIApplicationState::Active:
            return "active";
        case UIApplicationState::Inactive:
            return "inactive";
        case UIApplicationState::Background:
            return "background";
        }
        return "?";
    }
};

// A view that takes typed text, as text fields will.
template <class Base>
class Typing : public Base, public UIKeyInput {
public:
    using Base::Base;
    bool canBecomeFirstResponder() const override { return true; }
    bool hasText() const override { return !text.empty(); }
    void insertText(const std::string& t) override { text += t; }
    void deleteBackward() override
    {
        // Whole UTF-8 sequences, as a person sees characters.
        while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80)
            text.pop_back();
        if (!text.empty())
            text.pop_back();
    }
    std::string text;
};

// Runs `child` in a forked process with its standard error into a pipe; the
// child's exit status (-1 when it did not exit) and what it wrote there.
// `child` ends the process itself (_exit or exec); returning ends it with 127.
inline std::pair<int, std::string> runInChild(const std::function<void()>& child)
{
    int err[2];
    if (pipe(err) != 0)
        return { -1, "pipe failed" };
    pid_t pid = fork();
    if (pid == 0) {
        dup2(err[1], STDERR_FILENO);
        close(err[0]);
        child();
        _exit(127);
    }
    close(err[1]);
    std::string output;
    char buffer[512];
    for (ssize_t n; (n = read(err[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, size_t(n));
    close(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return { WIFEXITED(status) ? WEXITSTATUS(status) : -1, output };
}
