#pragma once

#include "Platform/MessageUI/MFComposeViewController.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class MFMessageComposeViewController;
class UITextField;
class UITextView;

enum MessageComposeResult {
    MessageComposeResultCancelled = 0,
    MessageComposeResultSent = 1,
    MessageComposeResultFailed = 2,
};

class MFMessageComposeViewControllerDelegate {
public:
    virtual ~MFMessageComposeViewControllerDelegate() = default;
    // The person has left the composer; the composer stays on screen until
    // the delegate dismisses it.
    virtual void messageComposeViewControllerDidFinishWithResult(
        MFMessageComposeViewController* controller, MessageComposeResult result)
        = 0;
};

// The text-message composer. A desktop has no way to send text messages, so
// canSendText() is false unless a host that has one says otherwise. On
// "Send" the message goes to home/Outbox/<unique>.sms.txt (atomically) as
//
//     Date: Mon, 02 Jun 2025 09:00:00 +0900
//     To: +82 10 1234 5678, someone@example.com
//     Content-Type: text/plain; charset=UTF-8
//
//     the body, as UTF-8, line breaks as CRLF
//
// with CRLF line ends, and is reported sent. A message that cannot be
// written, or that has a recipient that is neither a phone number nor a mail
// address, is reported failed and leaves nothing behind.
class MFMessageComposeViewController : public MFComposeViewController {
public:
    MFMessageComposeViewController();

    static bool canSendText();
    static void setCanSendText(bool canSend);

    const std::vector<std::string>& recipients() const { return _recipients; }
    void setRecipients(std::vector<std::string> recipients);
    const std::optional<std::string>& body() const { return _body; }
    void setBody(std::optional<std::string> body);

    std::shared_ptr<MFMessageComposeViewControllerDelegate> messageComposeDelegate() const { return _delegate.lock(); }
    void setMessageComposeDelegate(std::weak_ptr<MFMessageComposeViewControllerDelegate> delegate)
    {
        _delegate = std::move(delegate);
    }

protected:
    void loadFields() override;
    bool hasRecipients() const override;
    void composeDidCancel() override;
    void composeDidSend() override;

private:
    // Digits with the marks people write numbers with (+ * # ( ) - . and
    // spaces), at least one digit; or a mail address.
    static bool isValidRecipient(std::string_view recipient);

    void finish(MessageComposeResult result);
    // The recipients and body with what has been typed into the screen.
    void takeTypedText();

    std::vector<std::string> _recipients;
    std::optional<std::string> _body;
    std::shared_ptr<UITextField> _toField;
    std::shared_ptr<UITextView> _bodyView;
    std::weak_ptr<MFMessageComposeViewControllerDelegate> _delegate;
};
