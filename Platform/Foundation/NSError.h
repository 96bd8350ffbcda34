#pragma once

#include <string>

// A failure reported through an out-parameter, as the platform does: callers
// that do not care pass nullptr. Domains used here: "NSCocoaErrorDomain" for
// files and archives, "NSPOSIXErrorDomain" with errno values as codes.
struct NSError {
    std::string domain;
    long code = 0;
    std::string description;

    const std::string& localizedDescription() const { return description; }
};

inline constexpr const char* NSCocoaErrorDomain = "NSCocoaErrorDomain";
inline constexpr const char* NSPOSIXErrorDomain = "NSPOSIXErrorDomain";
// The programs' own failures that no platform domain names.
inline constexpr const char* ZUMIErrorDomain = "ZUMIErrorDomain";

// The codes of ZUMIErrorDomain.
enum : long {
    // A command line that is not understood.
    ZUMIArgumentError = 1,
    // The session bus, or a service on it, cannot be reached or refused.
    ZUMIBusError = 2,
    // A notification that cannot be handed over, or read as one.
    ZUMINotificationHandOverError = 3,
    // A sound that cannot be decoded or encoded.
    ZUMIAudioCodecError = 4,
};

// Platform codes the stand-ins report.
enum : long {
    NSFileNoSuchFileError = 4,
    NSFileWriteUnknownError = 512,
    NSFileWriteNoPermissionError = 513,
    NSFileWriteFileExistsError = 516,
    NSFileWriteOutOfSpaceError = 640,
    NSFileReadCorruptFileError = 259,
    NSUserCancelledError = 3072,
    NSPropertyListReadCorruptError = 3840,
    NSCoderReadCorruptError = 4864,
};

inline void setError(NSError* error, const char* domain, long code, std::string description)
{
    if (error)
        *error = NSError{domain, code, std::move(description)};
}
