#pragma once

#include "Platform/MessageUI/MFMimeMessage.h"

#include <string>
#include <vector>

// Hands a composed mail to the desktop's mail client through xdg-email, so
// the person can send it from their own account. Best effort: without the
// program the mail stays in the outbox only.
class MFDesktopMailClient {
public:
    // Whether composers hand sent mail on (true unless switched off). Tests
    // that send mail without a stand-in program first on PATH switch it off,
    // so no real mail client comes up on the machine that runs them.
    static bool isEnabled();
    static void setEnabled(bool enabled);

    // xdg-email --utf8 [--subject S] [--cc C]... [--body B] [--attach FILE]...
    // RECIPIENT...: each value one argument, recipients as bare addresses
    // (the message's recipients are valid ones: none starts with '-', so
    // none reads as an option). The subject's line breaks become spaces.
    static std::vector<std::string> arguments(
        const MFMimeMessage& message, const std::vector<std::string>& attachmentPaths);
    // Starts the program (found on PATH) with the arguments, the first being
    // the program's name, never through a shell, and reaps it on the side.
    // False when it could not be started.
    static bool open(const std::vector<std::string>& arguments);
private:
    static constexpr const char* kProgram = "xdg-email";
};
