#pragma once

// The programs' one log: each message is one line on standard error, as
// "<program>: <message>" for an error, "<program>: warning: <message>" and
// "<program>: note: <message>" for the lesser levels. A desktop session keeps
// the standard error of what it starts in its journal (`journalctl --user`)
// or in ~/.xsession-errors.
enum class LogLevel { Error, Warning, Note };

// printf-style.
void logMessage(LogLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The name each line starts with: "zumi" unless the program says otherwise.
void setLogProgramName(const char* name);
