#pragma once

#include "Platform/Foundation/NSNotificationCenter.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIKeyInput.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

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
