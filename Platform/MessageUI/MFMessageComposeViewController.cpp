/*
 * The text-message composer's side of the compose screen: one To field with a phone keypad, the
 * body view, and a send path. Sending checks each recipient and writes a plain-text file with
 * Date, To and Content-Type headers to the outbox. takeTypedText copies the screen back into
 * _recipients and _body before either button reports, so recipients() and body() give what was
 * typed. Sending succeeds only after setCanSendText(true).
 */
#include "Platform/MessageUI/MFMessageComposeViewController.h"

#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/NSDate.h"
#include "Platform/Foundation/ProcessReset.h"
#include "Platform/MessageUI/MFMimeMessage.h"
#include "Platform/MessageUI/MFOutbox.h"
#include "Platform/UIKit/UITextField.h"
#include "Platform/UIKit/UITextView.h"

#include <cstdio>

namespace {

// Registers switching text sending back off with ProcessReset.
const ProcessReset canSendText([] { MFMessageComposeViewController::setCanSendText(false); });


// Process-wide and off by default, matching a desktop without a way to send texts.
bool& textSendingAvailable()
{
    static bool available = false;
    return available;
}

// "(030) 12-34" passes. "- . -" fails for want of a digit, and "12x4" fails at the 'x'.
bool isPhoneNumber(std::string_view text)
{
    bool digit = false;
    for (char c : text) {
        if (c >= '0' && c <= '9')
            digit = true;
        else if (std::string_view("+*#()-. ").find(c) == std::string_view::npos)
            return false;
    }
    return digit;
}

} // namespace

MFMessageComposeViewController::MFMessageComposeViewController() = default;

bool MFMessageComposeViewController::canSendText() { return textSendingAvailable(); }

void MFMessageComposeViewController::setCanSendText(bool canSend) { textSendingAvailable() = canSend; }

bool MFMessageComposeViewController::isValidRecipient(std::string_view recipient)
{
    return isPhoneNumber(recipient) || MFMimeMessage::isValidAddress(recipient);
}

void MFMessageComposeViewController::setRecipients(std::vector<std::string> recipients)
{
    _recipients = std::move(recipients);
    if (_toField) {
        _toField->setText(textForRecipients(_recipients));
        updateSendButton();
    }
}

void MFMessageComposeViewController::setBody(std::optional<std::string> body)
{
    _body = std::move(body);
    if (_bodyView)
        _bodyView->setText(_body.value_or(""));
}

void MFMessageComposeViewController::loadFields()
{
    _toField = addField("To:", "To", textForRecipients(_recipients), UIKeyboardType::PhonePad);
    _bodyView = addBody(_body.value_or(""));
}

bool MFMessageComposeViewController::hasRecipients() const
{
    // Before loading, the stored list goes through text and back, so empty entries count as the
    // field would count them.
    return !recipientsInText(_toField ? _toField->text() : textForRecipients(_recipients)).empty();
}

void MFMessageComposeViewController::takeTypedText()
{
    if (!_toField)
        return;
    _recipients = recipientsInText(_toField->text());
    // A body never given, with an empty view, stays unset. One given as "" stays "".
    if (_body || !_bodyView->text().empty())
        _body = _bodyView->text();
}

void MFMessageComposeViewController::composeDidCancel()
{
    // Cancelling also keeps what was typed, for the delegate to read back.
    takeTypedText();
    finish(MessageComposeResultCancelled);
}

void MFMessageComposeViewController::composeDidSend()
{
    takeTypedText();
    auto fail = [this](const std::string& why) {
        logMessage(LogLevel::Error, "text message not sent: %s", why.c_str());
        finish(MessageComposeResultFailed);
    };
    if (!canSendText())
        return fail("this computer cannot send text messages");
    // An empty recipient list passes this check.
    for (const auto& recipient : _recipients) {
        if (!isValidRecipient(recipient))
            return fail("a recipient is neither a phone number nor a mail address");
    }
    std::string text = "Date: " + MFMimeMessage::dateValue(NSDate::date()) + "\r\n";
    text += "To: " + textForRecipients(_recipients) + "\r\n";
    text += "Content-Type: text/plain; charset=UTF-8\r\n\r\n";
    // The body's CR, LF or CRLF breaks all become CRLF, as in the headers.
    text += MFMimeMessage::canonicalLineBreaks(_body.value_or(""));
    NSError error;
    // The file is written in one call. On failure, the outbox error is logged and the result is
    // Failed.
    if (!MFOutbox::writeMessage(MFOutbox::uniqueName(), ".sms.txt", NSDataFromString(text), &error))
        return fail(error.localizedDescription());
    finish(MessageComposeResultSent);
}

void MFMessageComposeViewController::finish(MessageComposeResult result)
{
    // The delegate is held weakly. If it is gone, the result is dropped.
    if (auto delegate = messageComposeDelegate())
        delegate->messageComposeViewControllerDidFinishWithResult(this, result);
}
