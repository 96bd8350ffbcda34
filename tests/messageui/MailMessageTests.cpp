/*
 * Checks that MFMimeMessage::serialize writes mail that the reader in MimeReader.h parses back to
 * exactly what was put in: every header, the multipart layout and each part's bytes. Each message
 * is serialized with the fixed boundary through written(), which checks CRLF line endings and line
 * lengths before parsing. Other tests reach the subject encoder and quoted-printable encoder
 * through MFMimeMessageTestAccess, and check that line breaks or malformed addresses in caller
 * input are either refused with a problem text or made harmless. The last test pins down which
 * single-mailbox strings parseMailbox accepts and how it splits them.
 */
#include "MimeReader.h"
#include "support/TestEnvironment.h"

#include "Platform/MessageUI/MFMimeMessage.h"
#include "support/ClientsTestAccess.h"

#include <gtest/gtest.h>

namespace {

// Fixed boundary passed to serialize, so the Content-Type boundary parameter can be compared
// exactly and the reader can split the parts with it.
constexpr const char* kBoundary = "=_zumi_0123ABCD";

// Three rounds of 0 to 255 give 768 bytes, so every byte value appears, and since 768 divides by 3
// the base64 text ends without padding.
NSData allByteValues()
{
    NSData data;
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < 256; ++i)
            data.push_back(std::uint8_t(i));
    return data;
}

// Each field covers a case: a non-ASCII display name and subject that need encoded words, a quoted
// display name holding a comma, and a body whose 200-character run forces soft line breaks. The
// body also has an '=' and a space right before a newline that need escaping, and a trailing tab
// with no final newline. The attachments are all byte values, short binary data, a long non-ASCII
// file name and empty data.
MFMimeMessage sampleMessage()
{
    MFMimeMessage message;
    message.date = NSDate::dateWithTimeIntervalSinceReferenceDate(kTestStartTime);
    message.from = "me@example.org";
    message.toRecipients = { "first@example.com", "김민수 <minsu@example.kr>" };
    message.ccRecipients = { "\"Doe, Jane\" <jane@example.net>" };
    message.subject = "장보기 목록 — 오늘";
    // The body uses bare LF line breaks, and the text part is expected to come back with CRLF
    // instead.
    message.body = "우유 사기\n" + std::string(200, 'x') + " = done \nlast line with trailing tab\t";
    message.attachments = {
        { allByteValues(), "audio/mp4", "audiofile.m4a" },
        { NSDataFromString("\xFF\xD8\xFF\xE0 jpeg"), "image/jpeg", "imagefile.jpg" },
        { NSDataFromString("x"), "text/plain", "회의록 " + std::string(80, 'n') + ".txt" },
        { NSData {}, "application/octet-stream", "empty.bin" },
    };
    return message;
}

// Throws instead of returning, so a refused message stops the calling test and the error shows the
// problem text that serialize reported.
mime::Entity written(const MFMimeMessage& message)
{
    std::string problem;
    auto text = message.serialize(kBoundary, &problem);
    if (!text)
        throw std::runtime_error("not written: " + problem);
    // Default 998-character limit; any bare CR or LF or a missing final CRLF throws before parsing
    // starts.
    mime::checkLines(*text);
    return mime::parseEntity(*text);
}

TEST(MailMessage, ReadsBackHeaderForHeaderAndEveryPartByteForByte)
{
    auto message = sampleMessage();
    auto mail = written(message);

    EXPECT_EQ(mail.header("Date"), "Mon, 02 Jun 2025 09:00:00 +0900");
    EXPECT_EQ(mail.header("From"), "me@example.org");
    // The To value is decoded first because the non-ASCII display name is written as encoded
    // words, and the two recipients come back joined by ", ".
    EXPECT_EQ(mime::decodeWords(*mail.header("To")), "first@example.com, 김민수 <minsu@example.kr>");
    // Compared raw: an ASCII quoted name with a comma must pass through without being encoded or
    // requoted.
    EXPECT_EQ(mail.header("Cc"), "\"Doe, Jane\" <jane@example.net>");
    EXPECT_EQ(mime::decodeWords(*mail.header("Subject")), *message.subject);
    EXPECT_EQ(mail.header("MIME-Version"), "1.0");
    EXPECT_EQ(mail.essence("Content-Type"), "multipart/mixed");
    EXPECT_EQ(mail.parameter("Content-Type", "boundary"), kBoundary);

    auto parts = mime::parts(mail);
    // One text part plus the four attachments, with part 0 always the body.
    ASSERT_EQ(parts.size(), 5u);
    EXPECT_EQ(parts[0].header("Content-Type"), "text/plain; charset=UTF-8");
    // The LF breaks are now CRLF, and the space before the first break and the final tab survive
    // encoding.
    EXPECT_EQ(NSStringFromData(mime::decodedBody(parts[0])),
        "우유 사기\r\n" + std::string(200, 'x') + " = done \r\nlast line with trailing tab\t");
    // The body's encoded lines stay within quoted-printable's 76 characters.
    EXPECT_NO_THROW(mime::checkLines(parts[0].body + "\r\n", 76));
    // Attachment i is part i + 1 because the body takes part 0.
    for (size_t i = 0; i < message.attachments.size(); ++i) {
        SCOPED_TRACE(message.attachments[i].fileName);
        const auto& part = parts[i + 1];
        EXPECT_EQ(part.header("Content-Type"), message.attachments[i].mimeType);
        EXPECT_EQ(part.essence("Content-Disposition"), "attachment");
        // parameter() reassembles RFC 2231 sections and percent-decoding, so the long non-ASCII
        // name must compare equal to the original.
        EXPECT_EQ(part.parameter("Content-Disposition", "filename"), message.attachments[i].fileName);
        EXPECT_EQ(part.header("Content-Transfer-Encoding"), "base64");
        // This also covers empty data, which must decode to an empty NSData.
        EXPECT_EQ(mime::decodedBody(part), message.attachments[i].data);
    }
}

// A message with only a date, one recipient and an HTML body; the fractional-second date only has
// to serialize, as the Date header is not checked here.
TEST(MailMessage, LeavesOutWhatIsNotGivenAndInventsNoSender)
{
    MFMimeMessage message;
    message.date = NSDate::dateWithTimeIntervalSinceReferenceDate(kTestStartTime + 0.75);
    message.toRecipients = { "a@example.com" };
    message.body = "<p>Hi</p>";
    message.isHTML = true;
    auto mail = written(message);
    // From is present but empty, not filled with some default address, while Subject and Cc are
    // left out entirely.
    EXPECT_EQ(mail.header("From"), "");
    EXPECT_EQ(mail.header("Subject"), std::nullopt);
    EXPECT_EQ(mail.header("Cc"), std::nullopt);
    auto parts = mime::parts(mail);
    // With no attachments the message still has the multipart shape that parts() reads, holding
    // one part.
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].header("Content-Type"), "text/html; charset=UTF-8");
    EXPECT_EQ(NSStringFromData(mime::decodedBody(parts[0])), "<p>Hi</p>");
}

// 30 words with two spaces after every seventh, from word0 on; the line is longer than 78
// characters, so it must fold at spaces without being encoded, and the double spaces must come
// back unchanged.
TEST(MailMessage, SubjectsFoldOrEncodeAndComeBackUnchanged)
{
    std::string words;
    for (int i = 0; i < 30; ++i)
        words += "word" + std::to_string(i) + (i % 7 == 0 ? "  " : " ");
    struct Case {
        std::string subject;
        bool encoded;
    };
    // A subject that already looks like an encoded word must itself be encoded so a reader does
    // not decode it. 120 characters with no space cannot be folded and need encoding. The emoji
    // case is 68 bytes, too long for one encoded word on a 78-character line.
    for (const auto& [subject, encoded] : std::vector<Case> {
             { "Plain", false },
             { words, false },
             { "literal =?UTF-8?B?eA==?= text", true },
             { std::string(120, 'z'), true },
             { "Ünïcödé", true },
             { "😀" + std::string(60, 'a') + "😀", true },
         }) {
        SCOPED_TRACE(subject);
        std::string header = MFMimeMessageTestAccess::textHeader("Subject", subject);
        // 78 characters is the line length kept for header lines here, tighter than the 998
        // default.
        ASSERT_NO_THROW(mime::checkLines(header + "\r\n", 78));
        auto mail = mime::parseEntity(header + "\r\n\r\n");
        // An encoded subject must begin with a B-encoded UTF-8 word right at the start of the
        // value, and a plain one must not.
        EXPECT_EQ(mail.header("Subject")->find("=?UTF-8?B?") == 0, encoded);
        EXPECT_EQ(mime::decodeWords(*mail.header("Subject")), subject);
    }
}

TEST(MailMessage, QuotedPrintableKeepsEveryLineWithinLimitsAndDecodesExactly)
{
    // Lengths 75, 76 and 77 sit around the 76-character line limit. "=b" after 74 characters grows
    // to "=3Db" and must move to a new line. A trailing space must be escaped. Then come CRLF
    // pairs followed by spaces, and non-ASCII and 0xFF bytes that must all be escaped.
    for (std::string text : {
             std::string(75, 'a'),
             std::string(76, 'a'),
             std::string(77, 'a'),
             std::string(74, 'a') + "=b",
             std::string(75, 'a') + " ",
             std::string(300, 'e') + "\r\n\r\n" + std::string(10, ' '),
             std::string("é한😀\t=\r\n.") + std::string(100, '\xFF'),
         }) {
        SCOPED_TRACE(text);
        std::string encoded = MFMimeMessageTestAccess::quotedPrintable(text);
        ASSERT_NO_THROW(mime::checkLines(encoded + "\r\n", 76));
        // A space at the end of an encoded line could be stripped in transit, so it must be
        // escaped or followed by a soft break.
        EXPECT_EQ(encoded.find(" \r\n"), std::string::npos) << "a space ends a line";
        // Exact round trip, so the CRLF pairs in the input stay as hard line breaks.
        EXPECT_EQ(mime::decodeQuotedPrintable(encoded), text);
    }
}

// Nothing a caller gives may start a header line of its own: recipients and
// content types with a line break are refused, the subject's line breaks
// fold to spaces and file names are encoded.
TEST(MailMessage, HeaderInjectionAttempts)
{
    // spoil changes a valid base message in one way, and refused says whether serialize must then
    // fail.
    struct Case {
        const char* what;
        void (*spoil)(MFMimeMessage&);
        bool refused;
    };
    const Case cases[] = {
        { "to with CRLF", [](MFMimeMessage& m) { m.toRecipients = { "a@example.com\r\nBcc: evil@example.com" }; }, true },
        { "to with bare LF", [](MFMimeMessage& m) { m.toRecipients = { "a@example.com\nBcc: evil@example.com" }; }, true },
        { "cc with CR", [](MFMimeMessage& m) { m.ccRecipients = { "a@example.com\rBcc: evil@example.com" }; }, true },
        { "name with CRLF", [](MFMimeMessage& m) { m.toRecipients = { "Eve\r\nBcc: evil@example.com <a@example.com>" }; }, true },
        { "two addresses", [](MFMimeMessage& m) { m.toRecipients = { "a@example.com, evil@example.com" }; }, true },
        { "option-like", [](MFMimeMessage& m) { m.toRecipients = { "--attach@example.com" }; }, true },
        { "from with CRLF", [](MFMimeMessage& m) { m.from = "me@example.org\r\nBcc: evil@example.com"; }, true },
        { "type with CRLF", [](MFMimeMessage& m) { m.attachments = { { {}, "text/plain\r\nBcc: evil@example.com", "a" } }; }, true },
        { "type without subtype", [](MFMimeMessage& m) { m.attachments = { { {}, "text", "a" } }; }, true },
        { "subject with CRLF", [](MFMimeMessage& m) { m.subject = "Hi\r\nBcc: evil@example.com\r\n\r\nbody"; }, false },
        { "subject with LF", [](MFMimeMessage& m) { m.subject = "Hi\nBcc: evil@example.com"; }, false },
        { "file name with CRLF", [](MFMimeMessage& m) { m.attachments = { { {}, "text/plain", "a\r\nBcc: evil@example.com" } }; }, false },
        { "file name with quote", [](MFMimeMessage& m) { m.attachments = { { {}, "text/plain", "a\"; b=\"c" } }; }, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MFMimeMessage message;
        // The one valid recipient makes the spoil the only reason serialize could refuse.
        message.toRecipients = { "to@example.com" };
        c.spoil(message);
        std::string problem;
        auto text = message.serialize(kBoundary, &problem);
        // Refusal must match the case exactly: cases expected to pass must still serialize.
        EXPECT_EQ(!text, c.refused);
        if (!text) {
            // A refusal must always come with a problem text.
            EXPECT_FALSE(problem.empty());
            continue;
        }
        ASSERT_NO_THROW(mime::checkLines(*text));
        auto mail = mime::parseEntity(*text);
        EXPECT_TRUE(mail.all("Bcc").empty());
        if (message.subject) {
            // Compared with singleLine of the input, not the input itself, because the line breaks
            // in the subject come out changed.
            EXPECT_EQ(mime::decodeWords(*mail.header("Subject")), MFMimeMessage::singleLine(*message.subject));
        }
        auto parts = mime::parts(mail);
        // Starts at 1 to skip the body part. A file name with CRLF or quotes must come back
        // unchanged through parameter(), so it was encoded rather than stripped.
        for (size_t i = 1; i < parts.size(); ++i) {
            EXPECT_TRUE(parts[i].all("Bcc").empty());
            EXPECT_EQ(parts[i].parameter("Content-Disposition", "filename"), message.attachments[i - 1].fileName);
        }
    }
}

// parseMailbox trims surrounding white space, unescapes a quoted display name and gives an empty
// name for a bare address. It returns nothing for a doubled '@', consecutive dots, a leading dot,
// a space in the local part, an unclosed angle bracket, empty input, a leading '-' or a
// 262-character address.
TEST(MailMessage, RecipientsAreOneValidAddressEach)
{
    struct Case {
        std::string recipient;
        // Both name and address left empty mean parsing must fail; an empty string name means no
        // display name was given.
        std::optional<std::string> name, address;
    };
    for (const auto& c : std::vector<Case> {
             { "a@example.com", "", "a@example.com" },
             { "  a.b+c@mail.example.com ", "", "a.b+c@mail.example.com" },
             { "Ann Lee <ann@example.com>", "Ann Lee", "ann@example.com" },
             { "\"Lee, \\\"Ann\\\"\" <ann@example.com>", "Lee, \"Ann\"", "ann@example.com" },
             { "a@@example.com", {}, {} },
             { "a@example..com", {}, {} },
             { ".a@example.com", {}, {} },
             { "a example@example.com", {}, {} },
             { "Ann <ann@example.com", {}, {} },
             { "", {}, {} },
             { "-x@example.com", {}, {} },
             { std::string(250, 'a') + "@example.com", {}, {} },
         }) {
        SCOPED_TRACE(c.recipient);
        auto mailbox = MFMimeMessage::parseMailbox(c.recipient);
        // ASSERT, so a mismatch ends the case before mailbox is dereferenced.
        ASSERT_EQ(mailbox.has_value(), c.address.has_value());
        if (mailbox) {
            EXPECT_EQ(mailbox->name, c.name);
            EXPECT_EQ(mailbox->address, c.address);
        }
    }
}

} // namespace
