#pragma once

#include "Platform/Foundation/NSData.h"
#include "Platform/Foundation/NSError.h"
#include "Platform/MessageUI/MFMimeMessage.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The folder of the application's home where composed messages are kept:
// home/Outbox/<name>.eml for mail and home/Outbox/<name>.sms.txt for text
// messages, each written atomically, and home/Outbox/<name>/ for copies of a
// mail's attachments that the desktop's mail client is handed. Main thread.
class MFOutbox {
public:
    static std::string path();
    // Whether the folder exists (it is made when missing) and can be written.
    static bool isWritable();
    // A name no other message has.
    static std::string uniqueName();
    // Writes <outbox>/<name><suffix> atomically; its path, or nullopt with
    // an error.
    static std::optional<std::string> writeMessage(
        const std::string& name, const std::string& suffix, const NSData& bytes, NSError* error);
    // Writes each attachment as <outbox>/<name>/<file name>, the names made
    // safe for the file system and distinct; their paths in the order given,
    // or nullopt with an error (and nothing left behind).
    static std::optional<std::vector<std::string>> writeAttachments(
        const std::string& name, const std::vector<MFMailAttachment>& attachments, NSError* error);
    // Removes what writeAttachments wrote.
    static void removeAttachments(const std::string& name);
private:
    // A file name that stays inside its folder: no separators, no control
    // characters, not "." or "..", not empty, at most 150 bytes.
    static std::string safeFileName(std::string_view fileName);
};
