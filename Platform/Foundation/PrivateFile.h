#pragma once

#include "Platform/Foundation/NSError.h"

#include <optional>
#include <string>
#include <string_view>

// Small files only this user may read (mode 0600, in folders of mode 0700):
// the tokens the outside clients keep between launches. They live under the
// home's Library folder, never in Documents, which backups copy. A file or
// folder found more open is tightened when written or read.

// home/Library/<folder>/<name>.
std::string privateFilePath(const std::string& folder, const std::string& name);
// Replaces the file atomically, creating its folder; the bytes are never
// readable by others, not even for a moment.
bool writePrivateFile(const std::string& path, std::string_view bytes, NSError* error = nullptr);
// The bytes, or nullopt when the file is missing, unreadable or larger than
// maxBytes.
std::optional<std::string> readPrivateFile(const std::string& path, size_t maxBytes, NSError* error = nullptr);
bool removePrivateFile(const std::string& path);
