/*
 * Checks that a service has a known account type and at least one account, builds a card with
 * Cancel, Post, a text view and a red status label, and posts the text through a signed SLRequest.
 * While a post is in flight the Post button is disabled; the reply handler, holding only a weak
 * pointer, re-enables it and either finishes with Done on a 2xx status or shows an error built
 * from the transport error, the service's "errors" JSON or the status code. The text lives in
 * _initialText until the view exists and in the text view afterwards. finish runs once, calling
 * the completion handler or dismissing the sheet.
 */
#include "Platform/Social/SLComposeViewController.h"

#include "Platform/Foundation/NSString.h"
#include "Platform/Social/SLRequest.h"
#include "Platform/Social/SocialSheet.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UITextView.h"

#include <nlohmann/json.hpp>

bool SLComposeViewController::isAvailableForServiceType(const std::string& serviceType)
{
    // An unknown service yields "", so it is never available even if the store held accounts of
    // some type.
    const std::string type = SLRequest::accountTypeForServiceType(serviceType);
    return !type.empty() && !ACAccountStore::accountsWithAccountType(type).empty();
}

std::shared_ptr<SLComposeViewController> SLComposeViewController::composeViewControllerForServiceType(
    const std::string& serviceType)
{
    // Callers must check for nullptr: only a service with an account type gets a sheet.
    if (SLRequest::accountTypeForServiceType(serviceType).empty())
        return nullptr;
    auto sheet = std::make_shared<SLComposeViewController>();
    sheet->_serviceType = serviceType;
    return sheet;
}

bool SLComposeViewController::setInitialText(const std::string& text)
{
    // Once the text view is in a window the text can no longer be replaced; before loadView only
    // _initialText is stored.
    if (isViewLoaded() && _textView && _textView->window())
        return false;
    _initialText = text;
    if (_textView)
        _textView->setText(text);
    return true;
}

// Before loadView there is no text view, so the stored initial text is the answer.
std::string SLComposeViewController::text() const { return _textView ? _textView->text() : _initialText; }

void SLComposeViewController::loadView()
{
    // Card height 200 fits the rows below: buttons at y 4–40, text at 44–168, status at 170–194.
    // The Post button at x 224, width 70, ends at 294 on the 300-wide card.
    auto layout = SocialSheet::makeLayout(200, "Twitter");
    auto& card = *layout.card;
    SocialSheet::addButton(card, { 6, 4, 70, 36 }, "Cancel")
        ->addTarget(self<SLComposeViewController>(), &SLComposeViewController::onCancel, UIControlEventTouchUpInside);
    _postButton = SocialSheet::addButton(card, { 224, 4, 70, 36 }, "Post");
    _postButton->addTarget(self<SLComposeViewController>(), &SLComposeViewController::onPost, UIControlEventTouchUpInside);

    _textView = std::make_shared<UITextView>(CGRect { 8, 44, 284, 124 });
    _textView->setFont(UIFont::systemFontOfSize(16));
    _textView->setAccessibilityLabel("Message");
    card.addSubview(_textView);

    _statusLabel = SocialSheet::addNote(card, { 8, 170, 284, 24 }, 12, 1);
    _statusLabel->setTextColor(UIColor::colorWithRed(0.8, 0.1, 0.1, 1));
    setView(layout.root);
}

void SLComposeViewController::viewDidLoad()
{
    UIViewController::viewDidLoad();
    // Pushes text set before loading; setInitialText could only store it then.
    _textView->setText(_initialText);
}

void SLComposeViewController::viewDidAppear(bool animated)
{
    UIViewController::viewDidAppear(animated);
    _textView->becomeFirstResponder();
}

void SLComposeViewController::onCancel(NSObject* sender) { finish(SLComposeViewControllerResult::Cancelled); }

void SLComposeViewController::showError(const std::string& message)
{
    // _errorMessage keeps what the user was last told.
    _errorMessage = message;
    if (_statusLabel)
        _statusLabel->setText(message);
}

void SLComposeViewController::onPost(NSObject* sender)
{
    // Stops double taps during a send and any post after the sheet has finished.
    if (_posting || _finished)
        return;
    const std::string message = text();
    // Length as NSStringLength counts it, not bytes: 140 passes, 141 is refused, and empty is
    // refused too.
    if (message.empty() || NSStringLength(message) > kMaxLength) {
        showError(message.empty() ? "The message is empty." : "The message is longer than 140 characters.");
        return;
    }
    // The first account of the type signs the post.
    auto accounts = ACAccountStore::accountsWithAccountType(SLRequest::accountTypeForServiceType(_serviceType));
    const std::string address = SLRequest::serviceAddress(_serviceType);
    if (accounts.empty() || address.empty()) {
        showError("No account to post with.");
        return;
    }
    auto request = SLRequest::requestForServiceType(
        _serviceType, SLRequestMethod::POST, address + "/1.1/statuses/update.json", { { "status", message } });
    request->setAccount(accounts.front());
    // _posting and the disabled button are cleared only in the reply handler, so one send runs at
    // a time.
    _posting = true;
    _postButton->setEnabled(false);
    showError("");
    // After the empty label, _errorMessage is nullopt rather than "".
    _errorMessage.reset();
    // The request must not keep the sheet alive; if the sheet is gone when the reply comes, the
    // reply is dropped.
    std::weak_ptr<SLComposeViewController> weak = weakSelf<SLComposeViewController>();
    request->performRequestWithHandler(
        [weak](const std::optional<SLRequest::Response>& response, const std::optional<NSError>& error) {
            auto self = weak.lock();
            if (!self)
                return;
            self->_posting = false;
            self->_postButton->setEnabled(true);
            // Only 2xx counts as sent: 201 finishes with Done, while 403 falls through to the
            // error text.
            if (response && response->statusCode >= 200 && response->statusCode < 300) {
                self->finish(SLComposeViewControllerResult::Done);
                return;
            }
            if (error) {
                self->showError("The message could not be sent: " + error->localizedDescription());
                return;
            }
            // The service's own words, when its reply carries them.
            auto reason = errorMessageOfReply(response ? response->body : "");
            self->showError("The message could not be sent: "
                + reason.value_or("the service answered " + std::to_string(response ? response->statusCode : 0)));
        });
}

std::optional<std::string> SLComposeViewController::errorMessageOfReply(std::string_view body)
{
    // With exceptions off, malformed input gives a discarded value that is not an object, so
    // nullopt comes back instead of a throw.
    const auto reply = nlohmann::json::parse(body, nullptr, false);
    if (!reply.is_object())
        return std::nullopt;
    auto errors = reply.find("errors");
    if (errors == reply.end() || !errors->is_array() || errors->empty())
        return std::nullopt;
    // Only the first entry is read, e.g. {"errors":[{"message":"X"},{"message":"Y"}]} gives "X".
    const auto& first = errors->front();
    if (!first.is_object())
        return std::nullopt;
    auto message = first.find("message");
    if (message == first.end() || !message->is_string())
        return std::nullopt;
    return message->get<std::string>();
}

void SLComposeViewController::finish(SLComposeViewControllerResult result)
{
    // A later Post or Cancel does nothing.
    if (_finished)
        return;
    _finished = true;
    // A strong reference keeps the sheet alive while the handler or dismissal may drop the last
    // other one.
    auto keep = self<SLComposeViewController>();
    // With a handler set, the sheet does not dismiss itself; the handler must.
    if (_completionHandler)
        _completionHandler(result);
    else
        dismissViewControllerAnimated(true, nullptr);
}
