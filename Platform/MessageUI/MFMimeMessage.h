#pragma once

#include "Platform/Foundation/NSData.h"
#include "Platform/Foundation/NSDate.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct MFMailAttachment {
    NSData data;
    std::string mimeType;
    std::string fileName;
};

// An outgoing mail written as Internet Message Format text: CRLF line ends,
// no line longer than 998 characters, headers folded near 78, non-ASCII
// header text in RFC 2047 encoded words, and a multipart/mixed body whose
// first part is the text (UTF-8, quoted-printable) followed by one base64
// part per attachment.
//
// Nothing the caller gives can add a header line: recipients and content
// types holding a line break or another control character are refused, a
// line break in the subject becomes a space, and file names that are not
// plain printable ASCII are percent-encoded (RFC 2231).
class MFMimeMessage {
public:
    // No From header value is made up: without a sender the header is empty.
    std::optional<std::string> from;
    std::vector<std::string> toRecipients;
    std::vector<std::string> ccRecipients;
    std::optional<std::string> subject;
    std::string body;
    bool isHTML = false;
    std::vector<MFMailAttachment> attachments;
    NSDate date;

    // The message text. The boundary must be one that quoted-printable and
    // base64 output never holds (one starting with "=_"). nullopt, with the
    // reason in `problem`, when a recipient or a content type cannot be
    // written safely.
    std::optional<std::string> serialize(const std::string& boundary, std::string* problem = nullptr) const;

    // A recipient: "someone@example.com" or "Name <someone@example.com>",
    // the name possibly in double quotes.
    struct Mailbox {
        std::string name;
        std::string address;
    };
    // nullopt when the recipient is not one valid address or holds a
    // control character (a line break above all).
    static std::optional<Mailbox> parseMailbox(std::string_view recipient);
    // A bare address local@domain of dot-atoms, at most 254 characters, that
    // does not start with '-' (it would read as an option on a command line).
    static bool isValidAddress(std::string_view address);

    // "Mon, 02 Jun 2025 09:00:00 +0900" in the default time zone.
    static std::string dateValue(NSDate date);
    // Base64 in lines of `lineLength` characters (0: one line), CRLF between lines.
    static std::string base64(const NSData& data, size_t lineLength = 76);
    // Line breaks of any kind (CRLF, CR, LF) as CRLF.
    static std::string canonicalLineBreaks(std::string_view text);
    // Each line break of any kind as one space.
    static std::string singleLine(std::string_view text);

private:
    friend class MFMimeMessageTestAccess;
    // Text with CRLF line breaks as quoted-printable: lines of at most 76
    // characters, soft breaks where longer.
    static std::string quotedPrintable(std::string_view text);
    // "Name: value" folded into CRLF-separated lines, without the final
    // CRLF. The value is encoded with RFC 2047 when it is not plain ASCII,
    // holds "=?" or a word too long to fold; line breaks in it become spaces.
    static std::string textHeader(std::string_view name, std::string_view value);
};
