/*
 * The mail composer's side of the shared compose screen. It keeps an MFMimeMessage as the caller
 * sets it, fills the To, Cc, Subject and body fields from it in loadFields, and reads the typed
 * text back through message() whenever recipients are checked or the mail is sent. Setters also
 * update the fields once the view has loaded. On send, the message is serialized, its attachments
 * and then the .eml file are written to the outbox, and the desktop client gets a copy when
 * enabled. The delegate hears every result through finish().
 */
#include "Platform/MessageUI/MFMailComposeViewController.h"

#include "Platform/Foundation/NSDate.h"
#include "Platform/MessageUI/MFDesktopMailClient.h"
#include "Platform/MessageUI/MFOutbox.h"
#include "Platform/UIKit/UITextField.h"
#include "Platform/UIKit/UITextView.h"

#include <cstdlib>

namespace {

// A function-local static, so every composer in the process shares one sender setting.
std::optional<std::string>& configuredSender()
{
    static std::optional<std::string> sender;
    return sender;
}

NSError sendFailure(std::string description)
{
    return NSError { MFMailComposeErrorDomain, MFMailComposeErrorCodeSendFailed, std::move(description) };
}

} // namespace

MFMailComposeViewController::MFMailComposeViewController() = default;

bool MFMailComposeViewController::canSendMail() { return MFOutbox::isWritable(); }

void MFMailComposeViewController::setSenderAddress(std::optional<std::string> address)
{
    configuredSender() = std::move(address);
}

std::optional<std::string> MFMailComposeViewController::senderAddress()
{
    // A set address wins over EMAIL. Setting nullopt brings back the EMAIL fallback.
    if (configuredSender())
        return configuredSender();
    // The variable mail programs on the desktop read the user's address from.
    const char* email = std::getenv("EMAIL");
    if (email && MFMimeMessage::parseMailbox(email))
        return std::string(email);
    return std::nullopt;
}

void MFMailComposeViewController::setToRecipients(std::vector<std::string> recipients)
{
    _message.toRecipients = std::move(recipients);
    // _toField is only set by loadFields. Before the view loads, the value waits in _message and
    // is shown when the fields are made.
    if (_toField) {
        _toField->setText(textForRecipients(_message.toRecipients));
        updateSendButton();
    }
}

void MFMailComposeViewController::setSubject(std::string subject)
{
    _message.subject = std::move(subject);
    if (_subjectField)
        _subjectField->setText(*_message.subject);
    // Safe without a loaded view, since updateTitle falls back to the stored subject.
    updateTitle();
}

void MFMailComposeViewController::setMessageBody(std::string body, bool isHTML)
{
    _message.body = std::move(body);
    _message.isHTML = isHTML;
    if (_bodyView)
        _bodyView->setText(_message.body);
}

void MFMailComposeViewController::addAttachmentData(NSData data, std::string mimeType, std::string fileName)
{
    // The row comes before push_back, which moves fileName and data. Before the view loads,
    // loadFields adds the rows instead.
    if (isViewLoaded())
        addAttachmentRow(fileName, data.size());
    _message.attachments.push_back({ std::move(data), std::move(mimeType), std::move(fileName) });
}

MFMimeMessage MFMailComposeViewController::message() const
{
    MFMimeMessage message = _message;
    // loadFields sets all four field pointers together, so a set _toField means the others are set
    // too.
    if (_toField) {
        message.toRecipients = recipientsInText(_toField->text());
        message.ccRecipients = recipientsInText(_ccField->text());
        // A subject never given and left empty stays unset.
        if (_message.subject || !_subjectField->text().empty())
            message.subject = _subjectField->text();
        message.body = _bodyView->text();
    }
    return message;
}

void MFMailComposeViewController::loadFields()
{
    _toField = addField("To:", "To", textForRecipients(_message.toRecipients), UIKeyboardType::EmailAddress);
    _ccField = addField("Cc:", "Cc", textForRecipients(_message.ccRecipients), UIKeyboardType::EmailAddress);
    _subjectField = addField("Subject:", "Subject", _message.subject.value_or(""), UIKeyboardType::Default);
    // The bar's title follows the subject as it is typed.
    _subjectField->addTarget(
        self<MFMailComposeViewController>(), &MFMailComposeViewController::updateTitle, UIControlEventEditingChanged);
    _bodyView = addBody(_message.body);
    for (const auto& attachment : _message.attachments)
        addAttachmentRow(attachment.fileName, attachment.data.size());
    updateTitle();
}

bool MFMailComposeViewController::hasRecipients() const
{
    auto message = this->message();
    // A mail with only Cc recipients still enables "Send".
    return !message.toRecipients.empty() || !message.ccRecipients.empty();
}

void MFMailComposeViewController::updateTitle()
{
    // Before the view loads, the stored subject is used. Line breaks show as spaces, and an empty
    // or unset subject gives "New Message".
    auto subject = _subjectField ? std::optional(_subjectField->text()) : _message.subject;
    navigationBar()->setTitle(subject && !subject->empty() ? MFMimeMessage::singleLine(*subject) : "New Message");
}

void MFMailComposeViewController::composeDidCancel() { finish(MFMailComposeResultCancelled, nullptr); }

void MFMailComposeViewController::composeDidSend()
{
    MFMimeMessage message = this->message();
    // The sender and date are fixed at the moment of sending, not when the composer was filled.
    message.from = senderAddress();
    message.date = NSDate::date();
    std::string problem;
    // serialize fails on a bad recipient, sender or attachment type. Its problem text becomes the
    // error's description.
    auto text = message.serialize("=_" + MFOutbox::uniqueName(), &problem);
    if (!text) {
        NSError error = sendFailure(problem);
        finish(MFMailComposeResultFailed, &error);
        return;
    }
    // The attachments' copies first and the message last: a message in the
    // outbox is always a whole one.
    std::string name = MFOutbox::uniqueName();
    NSError error;
    auto attachmentPaths = MFOutbox::writeAttachments(name, message.attachments, &error);
    std::optional<std::string> path;
    if (attachmentPaths) {
        path = MFOutbox::writeMessage(name, ".eml", NSDataFromString(*text), &error);
        if (!path)
            MFOutbox::removeAttachments(name);
    }
    if (!path) {
        NSError failure = sendFailure("The mail could not be written to the outbox: " + error.localizedDescription());
        finish(MFMailComposeResultFailed, &failure);
        return;
    }
    if (MFDesktopMailClient::isEnabled())
        MFDesktopMailClient::open(MFDesktopMailClient::arguments(message, *attachmentPaths));
    finish(MFMailComposeResultSent, nullptr);
}

void MFMailComposeViewController::finish(MFMailComposeResult result, const NSError* error)
{
    // The delegate is held weakly. If it is gone, the result is dropped.
    if (auto delegate = mailComposeDelegate())
        delegate->mailComposeControllerDidFinishWithResult(this, result, error);
}
