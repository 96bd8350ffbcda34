/*
 * Drives the mail and text-message composers through TestDriver and checks what ends up on disk
 * and in the desktop mail client. Presenter shows each composer, records every result it reports,
 * and dismisses it as a caller would. outboxFiles and contents read back the outbox, and the mime
 * helpers parse the written mail. FakeMailClient puts an xdg-email script first on PATH and logs
 * the arguments it was started with. ComposerTest clears EMAIL and the sender address before each
 * test, and resets the static sender and text switches after it, so no test sees another's
 * settings.
 */
#include "MimeReader.h"
#include "support/TestEnvironment.h"

#include "Platform/Foundation/BackgroundTasks.h"
#include "Platform/Foundation/NSPathUtilities.h"
#include "support/TestDriver.h"
#include "Platform/MessageUI/MFDesktopMailClient.h"
#include "Platform/MessageUI/MFMailComposeViewController.h"
#include "Platform/MessageUI/MFMessageComposeViewController.h"
#include "Platform/MessageUI/MFOutbox.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UITextField.h"
#include "Platform/UIKit/UITextView.h"
#include "Platform/UIKit/UIViewController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// The screen that presents the composers and, as callers do, dismisses them
// when they report.
class Presenter : public UIViewController,
                  public MFMailComposeViewControllerDelegate,
                  public MFMessageComposeViewControllerDelegate {
public:
    // Results and errors are appended in the order they are reported, so tests can check that
    // exactly one report arrived.
    void mailComposeControllerDidFinishWithResult(
        MFMailComposeViewController* controller, MFMailComposeResult result, const NSError* error) override
    {
        mailResults.push_back(result);
        // The error is kept by value, so later checks do not depend on the pointer passed in.
        errors.push_back(error ? std::optional(*error) : std::nullopt);
        controller->dismissViewControllerAnimated(true, nullptr);
    }
    void messageComposeViewControllerDidFinishWithResult(
        MFMessageComposeViewController* controller, MessageComposeResult result) override
    {
        // Same pattern for the message composer: record, then dismiss.
        messageResults.push_back(result);
        controller->dismissViewControllerAnimated(true, nullptr);
    }

    std::vector<MFMailComposeResult> mailResults;
    std::vector<std::optional<NSError>> errors;
    std::vector<MessageComposeResult> messageResults;
};

// Lists every regular file under the outbox, recursively and sorted so the order is stable.
std::vector<fs::path> outboxFiles()
{
    std::vector<fs::path> files;
    std::error_code ec;
    // Uses the error_code form, so a missing outbox, or one that is a plain file, yields an empty
    // list instead of throwing.
    for (auto it = fs::recursive_directory_iterator(MFOutbox::path(), ec); !ec && it != fs::end(it); it.increment(ec))
        if (it->is_regular_file())
            files.push_back(it->path());
    std::sort(files.begin(), files.end());
    return files;
}

std::string contents(const fs::path& path)
{
    // Reads the file in binary so CR LF and other bytes come back unchanged.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A stand-in xdg-email first on PATH that writes its arguments, each ended
// by a NUL, into a file.
class FakeMailClient {
public:
    explicit FakeMailClient(const fs::path& folder)
        : _folder(folder / "bin")
        , _log(folder / "xdg-email.args")
        , _oldPath(std::getenv("PATH") ? std::getenv("PATH") : "")
    {
        fs::create_directories(_folder);
        std::ofstream script(_folder / "xdg-email");
        // The script writes each argument followed by a NUL, and '>' overwrites the log, so only
        // the latest run's arguments are kept.
        script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" << _log.string() << "'\n";
        script.close();
        // owner_all includes execute permission, which PATH lookup needs.
        fs::permissions(_folder / "xdg-email", fs::perms::owner_all);
        ::setenv("PATH", (_folder.string() + ":" + _oldPath).c_str(), 1);
    }
    // Puts PATH back as it was before construction.
    ~FakeMailClient() { ::setenv("PATH", _oldPath.c_str(), 1); }

    // The arguments of the last start, once it has ended.
    std::optional<std::vector<std::string>> arguments() const
    {
        // Waits for background work, which includes the hand-off, before reading the log.
        BackgroundTasks::drain(30);
        // No log file means the client was never started.
        if (!fs::exists(_log))
            return std::nullopt;
        std::vector<std::string> args;
        std::string all = contents(_log);
        // Splits the log at NULs, e.g. "a\0b\0" gives "a" and "b"; start ends one past the last
        // NUL, which ends the loop.
        for (size_t start = 0; start < all.size();) {
            size_t end = all.find('\0', start);
            args.push_back(all.substr(start, end - start));
            start = end + 1;
        }
        return args;
    }

private:
    fs::path _folder, _log;
    std::string _oldPath;
};

class ComposerTest : public testing::Test {
protected:
    void SetUp() override
    {
        ::unsetenv("EMAIL");
        MFMailComposeViewController::setSenderAddress(std::nullopt);
        // The presenter is the root view controller, so it can present composers.
        driver.launchWithRootViewController(presenter);
    }
    void TearDown() override
    {
        MFMailComposeViewController::setSenderAddress(std::nullopt);
        // Text messages are off by default, and tests that switch them on are reset here.
        MFMessageComposeViewController::setCanSendText(false);
    }

    template <class T>
    void present(const std::shared_ptr<T>& composer)
    {
        presenter->presentViewController(composer, true, nullptr);
        // One second lets the animated presentation finish before the composer's views are looked
        // up.
        driver.advance(1);
    }
    void typeInto(const std::string& field, const std::string& text)
    {
        // Fields are found by accessibility label, and the tap focuses one before typing.
        driver.tapAccessibilityLabel(field);
        driver.typeText(text);
    }
    bool sendEnabled() const
    {
        // The Send control is looked up by its title and treated as a UIButton.
        return std::static_pointer_cast<UIButton>(driver.findByText("Send"))->isEnabled();
    }

    TestDriver driver;
    std::shared_ptr<Presenter> presenter = std::make_shared<Presenter>();
};

TEST_F(ComposerTest, MailFilledInAndSentLandsInTheOutboxAndGoesToTheMailClient)
{
    // Installed before sending, so the hand-off after Send finds this xdg-email.
    FakeMailClient client(driver.homeFolder());
    MFMailComposeViewController::setSenderAddress("Me <me@example.org>");
    auto composer = std::make_shared<MFMailComposeViewController>();
    composer->setMailComposeDelegate(presenter);
    composer->setMessageBody("Buy milk", false);
    // Six bytes including 0xFF and CR LF, so the outbox copy and the MIME encoding must both keep
    // raw bytes.
    NSData voice { 0, 1, 2, 0xFF, 0x0D, 0x0A };
    composer->addAttachmentData(voice, "audio/mp4", "audiofile.m4a");
    present(composer);

    EXPECT_NE(driver.findByText("audiofile.m4a"), nullptr);
    auto size = driver.findByText("6 bytes");
    ASSERT_NE(size, nullptr);
    // The size label's right edge sits at 320 - 8 - 12 = 300.
    EXPECT_EQ(CGRectGetMaxX(TestDriver::screenFrame(*size)), 320 - 8 - 12) << "on the right of its row";
    EXPECT_FALSE(sendEnabled()) << "no recipient yet";
    // A bare address and one with a display name, comma-separated; either makes Send enabled.
    typeInto("To", "friend@example.com, Ann <ann@example.com>");
    EXPECT_TRUE(sendEnabled());
    typeInto("Subject", "Groceries");
    EXPECT_NE(driver.findByText("Groceries"), nullptr) << "the subject is the title";
    // The keyboard starts the new sentence with a capital, as on the phone.
    typeInto("Message", "\nand eggs");
    driver.tapText("Send");
    // Taken at the moment of sending, to match the mail's Date header.
    NSDate sentAt = NSDate::date();
    driver.advance(1);

    // Exactly one report, Sent, with no error.
    ASSERT_EQ(presenter->mailResults, std::vector { MFMailComposeResultSent });
    EXPECT_EQ(presenter->errors[0], std::nullopt);
    EXPECT_EQ(presenter->presentedViewController(), nullptr) << "dismissed by the delegate";

    auto files = outboxFiles();
    ASSERT_EQ(files.size(), 2u);
    // Sorted paths do not say which file is the mail, so the .eml extension picks it out.
    const fs::path& attachmentCopy = files[0].extension() == ".eml" ? files[1] : files[0];
    const fs::path& eml = files[0].extension() == ".eml" ? files[0] : files[1];
    EXPECT_EQ(attachmentCopy.filename(), "audiofile.m4a");
    // The attachment copy lives in a folder named after the mail's file stem.
    EXPECT_EQ(attachmentCopy.parent_path().filename(), eml.stem()) << "copies stand beside the mail";
    EXPECT_EQ(NSDataFromString(contents(attachmentCopy)), voice);

    std::string text = contents(eml);
    ASSERT_NO_THROW(mime::checkLines(text));
    auto mail = mime::parseEntity(text);
    EXPECT_EQ(mail.header("Date"), MFMimeMessage::dateValue(sentAt));
    // The display name from setSenderAddress is quoted in the From header.
    EXPECT_EQ(mail.header("From"), "\"Me\" <me@example.org>");
    // The bare address stays as is, and the named one gets its name quoted.
    EXPECT_EQ(mail.header("To"), "friend@example.com, \"Ann\" <ann@example.com>");
    EXPECT_EQ(mail.header("Subject"), "Groceries");
    auto parts = mime::parts(mail);
    ASSERT_EQ(parts.size(), 2u);
    // The body's line breaks become CR LF in the mail, and the typed line starts with a capital.
    EXPECT_EQ(NSStringFromData(mime::decodedBody(parts[0])), "Buy milk\r\nAnd eggs");
    EXPECT_EQ(parts[1].parameter("Content-Disposition", "filename"), "audiofile.m4a");
    EXPECT_EQ(mime::decodedBody(parts[1]), voice);

    // The client gets the body with plain LF, the outbox copy's path to attach, and the recipients
    // as bare addresses without names.
    EXPECT_EQ(client.arguments(),
        (std::vector<std::string> { "--utf8", "--subject", "Groceries", "--body", "Buy milk\nAnd eggs", "--attach",
            attachmentCopy.string(), "friend@example.com", "ann@example.com" }));
}

TEST_F(ComposerTest, MailClientArgumentsCarryEveryValueAsOneArgument)
{
    MFMimeMessage message;
    message.toRecipients = { "a@example.com" };
    message.ccRecipients = { "Bo <b@example.com>", "c@example.com" };
    // The subject has a newline and shell characters, to show each value stays a single argument.
    message.subject = "Two\nlines; $(rm -rf ~) `x` 'q'";
    message.body = "line one\nline two";
    // The newline in the subject becomes a space, each Cc address loses its name and follows its
    // own --cc, and the To addresses come last.
    EXPECT_EQ(MFDesktopMailClient::arguments(message, { "/o/x y.jpg" }),
        (std::vector<std::string> { "xdg-email", "--utf8", "--subject", "Two lines; $(rm -rf ~) `x` 'q'", "--cc",
            "b@example.com", "--cc", "c@example.com", "--body", "line one\nline two", "--attach", "/o/x y.jpg",
            "a@example.com" }));
}

TEST_F(ComposerTest, MailIsSentIntoTheOutboxWithoutAHandOff)
{
    auto send = [&] {
        auto composer = std::make_shared<MFMailComposeViewController>();
        composer->setMailComposeDelegate(presenter);
        composer->setToRecipients({ "friend@example.com" });
        present(composer);
        driver.tapText("Send");
        driver.advance(1);
    };
    // No mail client on the desktop.
    std::string oldPath = std::getenv("PATH");
    ::setenv("PATH", (driver.homeFolder() + "/nothing-here").c_str(), 1);
    // Still reported as Sent: the outbox write alone counts as sending.
    send();
    ::setenv("PATH", oldPath.c_str(), 1);
    // A mail client, but the hand-off switched off.
    {
        FakeMailClient client(driver.homeFolder());
        // With the hand-off off, the client is never started and writes no log.
        MFDesktopMailClient::setEnabled(false);
        send();
        MFDesktopMailClient::setEnabled(true);
        EXPECT_EQ(client.arguments(), std::nullopt);
    }
    EXPECT_EQ(presenter->mailResults, (std::vector { MFMailComposeResultSent, MFMailComposeResultSent }));
    auto files = outboxFiles();
    // Two sends without attachments leave two mail files and nothing else.
    ASSERT_EQ(files.size(), 2u);
    // No sender address and no EMAIL, so the From header comes out empty.
    EXPECT_EQ(mime::parseEntity(contents(files[0])).header("From"), "") << "no sender is made up";
}

TEST_F(ComposerTest, CancelReportsCancelledOnceAndWritesNothing)
{
    auto composer = std::make_shared<MFMailComposeViewController>();
    composer->setMailComposeDelegate(presenter);
    composer->setToRecipients({ "friend@example.com" });
    composer->setSubject("Draft");
    present(composer);
    // Kept so the button can still be fired after Cancel.
    auto send = std::static_pointer_cast<UIButton>(driver.findByText("Send"));
    driver.tapText("Cancel");
    // Cancel disables Send.
    EXPECT_FALSE(send->isEnabled());
    // A tap that was already on its way does nothing either.
    send->sendActionsForControlEvents(UIControlEventTouchUpInside);
    driver.advance(1);
    EXPECT_EQ(presenter->mailResults, std::vector { MFMailComposeResultCancelled });
    EXPECT_TRUE(outboxFiles().empty());
}

TEST_F(ComposerTest, MailThatCannotBeWrittenSafelyFailsWithAnErrorAndLeavesNothing)
{
    struct Case {
        const char* what;
        void (*prepare)(MFMailComposeViewController&);
    };
    const Case cases[] = {
        { "recipient with a line break",
            [](MFMailComposeViewController& c) { c.setToRecipients({ "a@example.com\r\nBcc: evil@example.com" }); } },
        { "not an address", [](MFMailComposeViewController& c) { c.setToRecipients({ "friend" }); } },
        { "attachment type with a line break",
            [](MFMailComposeViewController& c) {
                c.addAttachmentData({ 1 }, "image/jpeg\r\nBcc: evil@example.com", "a.jpg");
            } },
        { "outbox is not a folder",
            [](MFMailComposeViewController& c) {
                // A plain file at the outbox path stops the outbox folder from being created.
                fs::create_directories(NSHomeDirectory());
                std::ofstream(MFOutbox::path()) << "in the way";
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each case, since each case expects exactly one report.
        presenter->mailResults.clear();
        presenter->errors.clear();
        auto composer = std::make_shared<MFMailComposeViewController>();
        composer->setMailComposeDelegate(presenter);
        // A valid recipient first, so each case fails only because of what prepare does.
        composer->setToRecipients({ "friend@example.com" });
        c.prepare(*composer);
        present(composer);
        driver.tapText("Send");
        driver.advance(1);
        // ASSERT stops the loop at the first case that does not fail.
        ASSERT_EQ(presenter->mailResults, std::vector { MFMailComposeResultFailed });
        // A failure must come with an error from the mail compose domain.
        ASSERT_TRUE(presenter->errors[0]);
        EXPECT_EQ(presenter->errors[0]->domain, MFMailComposeErrorDomain);
        EXPECT_FALSE(presenter->errors[0]->localizedDescription().empty());
        // A failure leaves no partial mail or attachment copy.
        EXPECT_TRUE(outboxFiles().empty());
    }
    // The file from the last case is still in the way, so canSendMail reports false until it is
    // removed.
    EXPECT_FALSE(MFMailComposeViewController::canSendMail()) << "the outbox is blocked by a file now";
    fs::remove(MFOutbox::path());
    EXPECT_TRUE(MFMailComposeViewController::canSendMail());
}

TEST_F(ComposerTest, TextMessagesAreOffOnADesktopAndGoToTheOutboxWhenOn)
{
    // Off until switched on.
    EXPECT_FALSE(MFMessageComposeViewController::canSendText());
    MFMessageComposeViewController::setCanSendText(true);
    auto composer = std::make_shared<MFMessageComposeViewController>();
    composer->setMessageComposeDelegate(presenter);
    composer->setBody("Buy milk\nAnd eggs");
    present(composer);
    EXPECT_NE(driver.findByText("New Message"), nullptr);
    EXPECT_FALSE(sendEnabled());
    // Recipients are separated by ';', and the outbox file lists them joined by ", ".
    typeInto("To", "+82 10-1234-5678; ann@example.com");
    driver.tapText("Send");
    NSDate sentAt = NSDate::date();
    driver.advance(1);
    ASSERT_EQ(presenter->messageResults, std::vector { MessageComposeResultSent });
    auto files = outboxFiles();
    ASSERT_EQ(files.size(), 1u);
    // Text messages are written as .sms.txt files, not as mail.
    EXPECT_TRUE(files[0].filename().string().ends_with(".sms.txt"));
    // A plain header block, a blank line, then the body with LF turned into CR LF.
    EXPECT_EQ(contents(files[0]),
        "Date: " + MFMimeMessage::dateValue(sentAt)
            + "\r\nTo: +82 10-1234-5678, ann@example.com\r\nContent-Type: text/plain; charset=UTF-8\r\n\r\n"
              "Buy milk\r\nAnd eggs");
}

TEST_F(ComposerTest, TextMessagesCancelledOrRefusedWriteNothing)
{
    struct Case {
        const char* what;
        bool canSend;
        std::vector<std::string> recipients;
        const char* button;
        MessageComposeResult result;
    };
    for (const auto& c : std::vector<Case> {
             { "cancelled", true, { "010-1234-5678" }, "Cancel", MessageComposeResultCancelled },
             { "cannot send texts", false, { "010-1234-5678" }, "Send", MessageComposeResultFailed },
             { "line break", true, { "010\r\nX-Evil: 1" }, "Send", MessageComposeResultFailed },
             { "not a number", true, { "call me" }, "Send", MessageComposeResultFailed },
         }) {
        SCOPED_TRACE(c.what);
        presenter->messageResults.clear();
        // The "cannot send texts" case turns sending off, so Send fails without writing.
        MFMessageComposeViewController::setCanSendText(c.canSend);
        auto composer = std::make_shared<MFMessageComposeViewController>();
        composer->setMessageComposeDelegate(presenter);
        composer->setRecipients(c.recipients);
        composer->setBody("hi");
        present(composer);
        driver.tapText(c.button);
        driver.advance(1);
        // Each case yields exactly one report and an empty outbox.
        EXPECT_EQ(presenter->messageResults, std::vector { c.result });
        EXPECT_TRUE(outboxFiles().empty());
    }
}

TEST_F(ComposerTest, ComposerScreenshots)
{
    auto composer = std::make_shared<MFMailComposeViewController>();
    composer->navigationBar()->setBarStyle(UIBarStyleBlack);
    composer->navigationBar()->setTintColor(UIColor::blackColor());
    composer->setMailComposeDelegate(presenter);
    composer->setToRecipients({ "friend@example.com" });
    composer->setMessageBody("Pick up the dry cleaning before six\n\nhttps://maps.example.com/maps?z=14&t=m", false);
    // 48 * 1024 bytes shows as "48 KB", and 1536 * 1024 shows as "1.5 MB", since 1536 / 1024 =
    // 1.5.
    composer->addAttachmentData(NSData(48 * 1024, 7), "image/jpeg", "imagefile.jpg");
    composer->addAttachmentData(NSData(1536 * 1024, 7), "image/jpeg", "drawingfile.jpg");
    present(composer);
    typeInto("Subject", "Errands");
    driver.advance(1);
    driver.saveScreenshot("messageui-mail-composer-typing");
    // While typing, the body ends above the keyboard.
    auto body = driver.findOfClass<UITextView>();
    ASSERT_NE(body, nullptr);
    // With the keyboard up, the body ends at or above 480 - 216 = 264.
    EXPECT_LE(CGRectGetMaxY(TestDriver::screenFrame(*body)), 480 - 216);
    // Ends editing, which hides the keyboard for the second screenshot.
    composer->view()->endEditing(true);
    driver.advance(1);
    driver.saveScreenshot("messageui-mail-composer");
    // The fields under the bar, the attachments at the bottom, the body
    // between them.
    EXPECT_EQ(TestDriver::screenFrame(*driver.findByAccessibilityLabel("To")).origin.y, MFComposeNavigationBar::kHeight);
    auto firstAttachment = driver.findByAccessibilityLabel("imagefile.jpg");
    ASSERT_NE(firstAttachment, nullptr);
    // The body stops 4 points above the first attachment row.
    EXPECT_EQ(CGRectGetMaxY(TestDriver::screenFrame(*body)), TestDriver::screenFrame(*firstAttachment).origin.y - 4);
    EXPECT_NE(driver.findByText("48 KB"), nullptr);
    EXPECT_NE(driver.findByText("1.5 MB"), nullptr);

    // Dismissed without animation, so the message composer can be presented right away.
    composer->dismissViewControllerAnimated(false, nullptr);
    // The message composer is only usable with text sending switched on.
    MFMessageComposeViewController::setCanSendText(true);
    auto message = std::make_shared<MFMessageComposeViewController>();
    message->navigationBar()->setBarStyle(UIBarStyleBlack);
    message->navigationBar()->setTintColor(UIColor::blackColor());
    message->setBody("Pick up the dry cleaning before six");
    present(message);
    driver.saveScreenshot("messageui-message-composer");
}

} // namespace
