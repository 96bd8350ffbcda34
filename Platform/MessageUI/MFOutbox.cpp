/*
 * Keeps composed messages in the Outbox folder under the home directory. Every write first makes
 * sure that folder exists. A message is one file written atomically, and a mail's attachments go
 * into a subfolder named after the message. Attachment names are made safe by safeFileName and
 * then numbered before their extension when two collide. If any attachment fails to write, the
 * whole subfolder is removed, so the caller gets either every path or none.
 */
#include "Platform/MessageUI/MFOutbox.h"

#include "Platform/Foundation/NSFileManager.h"
#include "Platform/Foundation/NSPathUtilities.h"
#include "Platform/Foundation/NSProcessInfo.h"

#include <filesystem>
#include <set>
#include <system_error>

#include <unistd.h>

namespace {

// File names longer than this are cut (on a character boundary), keeping
// their extension: the atomic write's temporary name adds some 70 bytes, and
// file systems allow 255.
constexpr size_t kLongestFileName = 150;

bool createOutbox(NSError* error)
{
    bool isDirectory = false;
    // An existing directory is enough; otherwise the outcome, and any error, comes from
    // createDirectoryAtPath.
    if (NSFileManager::defaultManager().fileExistsAtPath(MFOutbox::path(), &isDirectory) && isDirectory)
        return true;
    return NSFileManager::defaultManager().createDirectoryAtPath(MFOutbox::path(), true, error);
}

std::string withNumber(const std::string& fileName, int number)
{
    size_t dot = fileName.rfind('.');
    // With no dot, or only a leading one, the number goes at the end: "notes.txt" with 2 gives
    // "notes 2.txt", and ".profile" with 3 gives ".profile 3".
    if (dot == std::string::npos || dot == 0)
        dot = fileName.size();
    return fileName.substr(0, dot) + " " + std::to_string(number) + fileName.substr(dot);
}

} // namespace

std::string MFOutbox::path() { return stringByAppendingPathComponent(NSHomeDirectory(), "Outbox"); }

bool MFOutbox::isWritable()
{
    // Creating files inside a folder needs both write and search permission on it.
    return createOutbox(nullptr) && ::access(path().c_str(), W_OK | X_OK) == 0;
}

std::string MFOutbox::uniqueName() { return NSProcessInfo::processInfo().globallyUniqueString(); }

std::optional<std::string> MFOutbox::writeMessage(
    const std::string& name, const std::string& suffix, const NSData& bytes, NSError* error)
{
    if (!createOutbox(error))
        return std::nullopt;
    std::string file = stringByAppendingPathComponent(path(), name + suffix);
    if (!NSFileManager::defaultManager().writeData(bytes, file, true, error))
        return std::nullopt;
    return file;
}

std::optional<std::vector<std::string>> MFOutbox::writeAttachments(
    const std::string& name, const std::vector<MFMailAttachment>& attachments, NSError* error)
{
    std::vector<std::string> paths;
    if (attachments.empty())
        return paths;
    std::string folder = stringByAppendingPathComponent(path(), name);
    if (!createOutbox(error) || !NSFileManager::defaultManager().createDirectoryAtPath(folder, true, error))
        return std::nullopt;
    std::set<std::string> taken;
    for (const auto& attachment : attachments) {
        std::string fileName = safeFileName(attachment.fileName);
        // Each try numbers the sanitized name afresh, not the previous try, so "a.txt" three times
        // gives "a.txt", "a 2.txt" and "a 3.txt".
        for (int number = 2; taken.count(fileName); ++number)
            fileName = withNumber(safeFileName(attachment.fileName), number);
        taken.insert(fileName);
        std::string file = stringByAppendingPathComponent(folder, fileName);
        if (!NSFileManager::defaultManager().writeData(attachment.data, file, true, error)) {
            // Removing the subfolder drops the files already written for this message as well.
            removeAttachments(name);
            return std::nullopt;
        }
        paths.push_back(file);
    }
    return paths;
}

void MFOutbox::removeAttachments(const std::string& name)
{
    std::error_code ec;
    // Errors are swallowed, so a folder that was never made is not a failure.
    std::filesystem::remove_all(stringByAppendingPathComponent(path(), name), ec);
}

std::string MFOutbox::safeFileName(std::string_view fileName)
{
    std::string safe;
    for (unsigned char c : fileName)
        safe += (c < 0x20 || c == 0x7F || c == '/' || c == '\\') ? '_' : char(c);
    if (safe.size() > kLongestFileName) {
        size_t dot = safe.rfind('.');
        // The extension is kept only if it is at most 16 bytes including the dot. For a 160-byte
        // name ending in ".pdf", keep is 146.
        std::string extension = (dot != std::string::npos && safe.size() - dot <= 16) ? safe.substr(dot) : "";
        size_t keep = kLongestFileName - extension.size();
        // Steps back over UTF-8 continuation bytes so the cut never splits a multi-byte character.
        while (keep > 0 && (static_cast<unsigned char>(safe[keep]) & 0xC0) == 0x80)
            --keep;
        safe = safe.substr(0, keep) + extension;
    }
    // An empty name, ".", or ".." would name the folder itself or its parent, so a fixed name is
    // used instead.
    if (safe.empty() || safe == "." || safe == "..")
        return "attachment";
    return safe;
}
