#pragma once

#include "Platform/Host/ApplicationHost.h"

#include <string>
#include <vector>

// The host the tests run the application in: no window, the run loop on
// whatever clock the test set (the manual one), life-cycle events and touches
// from calls. The URLs handed to the "system" are recorded here; whether it
// accepts them is the test's to say.
class HeadlessHost : public ApplicationHost {
public:
    // Whether openURL of an openable URL succeeds (true unless told).
    void setOpensURLs(bool opens) { _opensURLs = opens; }
    // How often the notification agent would have been started (the
    // application resigned active with a schedule file).
    unsigned notificationAgentStarts() const { return _agentStarts; }
    // The URLs handed to the system to open, in order: those the
    // application's openURL was asked for and that may be opened.
    const std::vector<std::string>& openedURLs() const { return _openedURLs; }

protected:
    bool openURL(const std::string& url) override
    {
        _openedURLs.push_back(url);
        return _opensURLs;
    }
    void notificationDeliveryHandedOff() override { ++_agentStarts; }

private:
    bool _opensURLs = true;
    unsigned _agentStarts = 0;
    std::vector<std::string> _openedURLs;
};
