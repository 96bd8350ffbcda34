/*
 * Writes analytics events as JSON lines to the file at logPath, and reports uncaught exceptions
 * through an installed terminate handler. startSession records the key under gLock and appends a
 * sessionStart event, and logError appends an error event. Every event gets a time stamp in
 * seconds since 1970 before it is serialized. The terminate handler describes the current
 * exception, hands the description to the registered handler once, then defers to the handler it
 * replaced.
 */
#include "Platform/Analytics/UsageAnalytics.h"

#include "Platform/Foundation/NSDate.h"
#include "Platform/Foundation/NSPathUtilities.h"
#include "Platform/Foundation/ProcessReset.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <typeinfo>

#include <cxxabi.h>

namespace {

const ProcessReset analyticsSession(&UsageAnalytics::resetSession);

std::mutex gLock;
std::optional<std::string> gSessionKey;

void append(nlohmann::json event)
{
    event["time"] = NSDate::date().timeIntervalSince1970();
    // Messages come from anywhere; bytes that are not UTF-8 are replaced
    // rather than allowed to throw on the way out.
    std::string line = event.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // The lock spans opening and writing, so lines from different threads never interleave. When
    // the directory cannot be created or the file cannot be opened, nothing reports it and the
    // event is lost.
    std::lock_guard lock(gLock);
    std::error_code ec;
    std::filesystem::path path(UsageAnalytics::logPath());
    std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::app);
    out << line << '\n';
}

std::function<void(const std::string&)> gUncaughtHandler;
std::terminate_handler gPreviousTerminate = nullptr;

std::string describe(std::exception_ptr exception)
{
    int status = 0;
    // Inside a terminate handler this is the type of the exception being handled. The demangled
    // name is malloc'd and freed here, and the mangled name stands when demangling fails, giving
    // for example "std::runtime_error: boom".
    const std::type_info* type = abi::__cxa_current_exception_type();
    std::string typeName = "unknown exception";
    if (type) {
        char* demangled = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
        typeName = status == 0 && demangled ? demangled : type->name();
        std::free(demangled);
    }
    try {
        std::rethrow_exception(exception);
    } catch (const std::exception& e) {
        return typeName + ": " + e.what();
    } catch (...) {
        return typeName;
    }
}

[[noreturn]] void onTerminate()
{
    // Set before the handler is called, so a second terminate reached from within it goes straight
    // to the previous handler and abort.
    static bool reporting = false;
    auto exception = std::current_exception();
    if (exception && gUncaughtHandler && !reporting) {
        reporting = true;
        try {
            gUncaughtHandler(describe(exception));
        } catch (...) {
        }
    }
    if (gPreviousTerminate)
        gPreviousTerminate();
    // Reached when the previous handler returns or there is none, which keeps the function
    // noreturn.
    std::abort();
}

} // namespace

void UsageAnalytics::startSession(const std::string& apiKey)
{
    {
        std::lock_guard lock(gLock);
        gSessionKey = apiKey;
    }
    append({ { "event", "sessionStart" } });
}

std::optional<std::string> UsageAnalytics::sessionAPIKey()
{
    std::lock_guard lock(gLock);
    return gSessionKey;
}

void UsageAnalytics::logError(const std::string& errorID, const std::string& message,
    const std::optional<std::string>& exceptionDescription)
{
    nlohmann::json event { { "event", "error" }, { "id", errorID }, { "message", message } };
    if (exceptionDescription)
        event["exception"] = *exceptionDescription;
    append(std::move(event));
}

std::string UsageAnalytics::logPath()
{
    return stringByAppendingPathComponent(NSHomeDirectory(), "Library/Analytics/events.log");
}

void UsageAnalytics::resetSession()
{
    std::lock_guard lock(gLock);
    gSessionKey.reset();
}

void setUncaughtExceptionHandler(std::function<void(const std::string& description)> handler)
{
    gUncaughtHandler = std::move(handler);
    std::terminate_handler previous = std::set_terminate(onTerminate);
    // On a second call the previous handler is onTerminate itself; keeping the earlier one stops
    // onTerminate from calling itself.
    if (previous != onTerminate)
        gPreviousTerminate = previous;
}
