/*
 * Formats each log message into one line on standard error, prefixed with a program name that
 * setLogProgramName can swap atomically.
 */
#include "Platform/Foundation/Log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

std::atomic<const char*> programName { "zumi" };

} // namespace

void setLogProgramName(const char* name) { programName = name; }

void logMessage(LogLevel level, const char* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    std::va_list measuring;
    // The first vsnprintf uses up its va_list, so it measures on a copy and leaves `arguments` for
    // the real write.
    va_copy(measuring, arguments);
    int length = std::vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    // A negative length means a formatting failure; the message is then empty.
    std::string text(length > 0 ? std::size_t(length) : 0, '\0');
    if (length > 0)
        std::vsnprintf(text.data(), text.size() + 1, format, arguments);
    va_end(arguments);
    const char* label = level == LogLevel::Warning ? "warning: " : level == LogLevel::Note ? "note: " : "";
    // One write for the whole line, so lines of two threads never mix.
    std::fprintf(stderr, "%s: %s%s\n", programName.load(), label, text.c_str());
}
