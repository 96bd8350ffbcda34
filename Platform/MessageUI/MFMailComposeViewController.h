#pragma once

#include "Platform/Foundation/NSData.h"
#include "Platform/Foundation/NSError.h"
#include "Platform/MessageUI/MFComposeViewController.h"
#include "Platform/MessageUI/MFMimeMessage.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class MFMailComposeViewController;
class UITextField;
class UITextView;

enum MFMailComposeResult {
    MFMailComposeResultCancelled = 0,
    MFMailComposeResultSaved = 1,
    MFMailComposeResultSent = 2,
    MFMailComposeResultFailed = 3,
};

inline constexpr const char* MFMailComposeErrorDomain = "MFMailComposeErrorDomain";
enum : long { MFMailComposeErrorCodeSaveFailed = 0, MFMailComposeErrorCodeSendFailed = 1 };

class MFMailComposeViewControllerDelegate {
public:
    virtual ~MFMailComposeViewControllerDelegate() = default;
    // The person has left the composer; the composer stays on screen until
    // the delegate dismisses it. `error` is set with the failed result.
    virtual void mailComposeControllerDidFinishWithResult(
        MFMailComposeViewController* controller, MFMailComposeResult result, const NSError* error)
    {
    }
};

// The mail composer. On "Send" the mail is written as a MIME message to
// home/Outbox/<unique>.eml (atomically, its attachments copied into
// home/Outbox/<unique>/), handed to the desktop's mail client through
// xdg-email when there is one (see MFDesktopMailClient), and reported sent; a mail that cannot be
// written, or whose recipients or attachment types are not valid, is
// reported failed with an error, and nothing is left in the outbox.
// "Cancel" reports cancelled at once (no draft is kept).
class MFMailComposeViewController : public MFComposeViewController {
public:
    MFMailComposeViewController();

    // True when the outbox can be written; the hand-off to a mail client is
    // best effort and not asked for.
    static bool canSendMail();
    // The From address of sent mail. Unset: the EMAIL environment variable
    // when it holds a valid address, else no sender at all (an empty From).
    static void setSenderAddress(std::optional<std::string> address);
    static std::optional<std::string> senderAddress();

    void setToRecipients(std::vector<std::string> recipients);
    void setSubject(std::string subject);
    void setMessageBody(std::string body, bool isHTML);
    void addAttachmentData(NSData data, std::string mimeType, std::string fileName);

    std::shared_ptr<MFMailComposeViewControllerDelegate> mailComposeDelegate() const { return _delegate.lock(); }
    void setMailComposeDelegate(std::weak_ptr<MFMailComposeViewControllerDelegate> delegate)
    {
        _delegate = std::move(delegate);
    }

    // The mail as it stands, with what has been typed into the screen.
    MFMimeMessage message() const;

protected:
    void loadFields() override;
    bool hasRecipients() const override;
    void composeDidCancel() override;
    void composeDidSend() override;

private:
    void finish(MFMailComposeResult result, const NSError* error);
    void updateTitle();

    MFMimeMessage _message;
    std::shared_ptr<UITextField> _toField;
    std::shared_ptr<UITextField> _ccField;
    std::shared_ptr<UITextField> _subjectField;
    std::shared_ptr<UITextView> _bodyView;
    std::weak_ptr<MFMailComposeViewControllerDelegate> _delegate;
};
