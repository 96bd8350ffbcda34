#pragma once

#include <functional>
#include <optional>
#include <string>

// The usage-analytics client. Events are appended, one JSON object a line,
// to a log in the application's home (Library/Analytics/events.log); nothing
// goes over the network. Safe to call from any thread.
class UsageAnalytics {
public:
    static void startSession(const std::string& apiKey);
    // logError:message:exception: — an error with an identifier and a
    // message, and a description of the exception behind it, if any.
    static void logError(const std::string& errorID, const std::string& message,
        const std::optional<std::string>& exceptionDescription = std::nullopt);
    static std::string logPath();
    // Forgets the session (tests).
    static void resetSession();

private:
    friend class UsageAnalyticsTestAccess;
    // The key of the running session; nullopt before startSession.
    static std::optional<std::string> sessionAPIKey();
};

// Installs a process-wide handler for exceptions nobody catches: it gets a
// description of the exception ("type: what()"), after which the process
// ends as it would have without it. One handler at a time.
void setUncaughtExceptionHandler(std::function<void(const std::string& description)> handler);
