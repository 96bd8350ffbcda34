#pragma once

#include "Platform/Foundation/NSData.h"
#include "Platform/Foundation/NSError.h"

#include <optional>
#include <string>

// The file operations the application uses, over std::filesystem. Failures
// come back as false / nullopt with an NSError when one is asked for; nothing
// throws through the caller.
class NSFileManager {
public:
    static NSFileManager& defaultManager();

    bool fileExistsAtPath(const std::string& path, bool* isDirectory = nullptr) const;
    // Removes a file or a whole folder. A missing item is an error, as on the platform.
    bool removeItemAtPath(const std::string& path, NSError* error = nullptr);
    bool createDirectoryAtPath(const std::string& path, bool withIntermediateDirectories, NSError* error = nullptr);
    // The bytes of a regular file, or nullopt when it cannot be read.
    std::optional<NSData> contentsAtPath(const std::string& path) const;
    // Writes (or replaces) the file with the bytes; atomic, like writeData below.
    bool createFileAtPath(const std::string& path, const NSData& contents);
    // With `atomically` the bytes go to a temporary file beside the target
    // that is then renamed over it, so readers see the old or the new file,
    // never a part.
    bool writeData(const NSData& data, const std::string& path, bool atomically, NSError* error = nullptr);
    // As writeData atomically, and on the disk when it returns: the bytes are
    // synced before the rename and the folder after it, so a crash or a power
    // cut leaves the old file or the new one whole.
    bool writeDataDurably(const NSData& data, const std::string& path, NSError* error = nullptr);
    // Both fail when the destination exists.
    bool copyItemAtPath(const std::string& source, const std::string& destination, NSError* error = nullptr);
    bool moveItemAtPath(const std::string& source, const std::string& destination, NSError* error = nullptr);

private:
    NSFileManager() = default;
};
