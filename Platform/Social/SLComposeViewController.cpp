#include "Platform/Social/SLComposeViewController.h"

#include "Platform/Foundation/NSString.h"
#include "Platform/Social/SLRequest.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UITextView.h"

#include <map>
#include <nlohmann/json.hpp>

namespace {

std::map<std::string, std::string>& addresses()
{
    static std::map<std::string, std::string> table;
    return table;
}

const char* accountTypeFor(const std::string& serviceType)
{
    return serviceType == SLServiceTypeTwitter ? ACAccountTypeIdentifierTwitter : nullptr;
}

} // namespace

void SLComposeViewController::setServiceAddress(const std::string& serviceType, const std::string& apiAddress)
{
    addresses()[serviceType] = apiAddress;
}

bool SLComposeViewController::isAvailableForServiceType(const std::string& serviceType)
{
    const char* type = accountTypeFor(serviceType);
    return type && !ACAccountStore::accountsWithAccountType(type).empty();
}

std::shared_ptr<SLComposeViewController> SLComposeViewController::composeViewControllerForServiceType(
    const std::string& serviceType)
{
    if (!accountTypeFor(serviceType))
        return nullptr;
    auto sheet = std::make_shared<SLComposeViewController>();
    sheet->_serviceType = serviceType;
    return sheet;
}

bool SLComposeViewController::setInitialText(const std::string& text)
{
    if (isViewLoaded() && _textView && _textView->window())
        return false;
    _initialText = text;
    if (_textView)
        _textView->setText(text);
    return true;
}

std::string SLComposeViewController::text() const { return _textView ? _textView->text() : _initialText; }

void SLComposeViewController::loadView()
{
    auto root = std::make_shared<UIView>(UIScreen::mainScreen()->bounds());
    root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    root->setBackgroundColor(UIColor::colorWithWhite(0, 0.4));

    auto card = std::make_shared<UIView>(CGRect { 10, 40, 300, 200 });
    card->setBackgroundColor(UIColor::colorWithWhite(0.97, 1));
    card->layer()->setCornerRadius(8);
    card->setClipsToBounds(true);
    root->addSubview(card);

    auto makeButton = [&](CGRect frame, const std::string& title, void (SLComposeViewController::*action)(NSObject*)) {
        auto button = UIButton::buttonWithType(UIButtonType::Custom);
        button->setFrame(frame);
        button->setTitle(title, UIControlStateNormal);
        button->setTitleColor(UIColor::colorWithRed(0.0, 0.48, 1.0, 1), UIControlStateNormal);
        button->setTitleColor(UIColor::colorWithWhite(0.6, 1), UIControlStateDisabled);
        button->addTarget(self<SLComposeViewController>(), action, UIControlEventTouchUpInside);
        card->addSubview(button);
        return button;
    };
    makeButton({ 6, 4, 70, 36 }, "Cancel", &SLComposeViewController::onCancel);
    _postButton = makeButton({ 224, 4, 70, 36 }, "Post", &SLComposeViewController::onPost);
    auto title = std::make_shared<UILabel>(CGRect { 80, 4, 140, 36 });
    title->setText(std::string("Twitter"));
    title->setTextAlignment(NSTextAlignmentCenter);
    title->setFont(UIFont::boldSystemFontOfSize(17));
    title->setBackgroundColor(UIColor::clearColor());
    card->addSubview(title);

    _textView = std::make_shared<UITextView>(CGRect { 8, 44, 284, 124 });
    _textView->setFont(UIFont::systemFontOfSize(16));
    _textView->setAccessibilityLabel("Message");
    card->addSubview(_textView);

    _statusLabel = std::make_shared<UILabel>(CGRect { 8, 170, 284, 24 });
    _statusLabel->setFont(UIFont::systemFontOfSize(12));
    _statusLabel->setTextColor(UIColor::colorWithRed(0.8, 0.1, 0.1, 1));
    _statusLabel->setBackgroundColor(UIColor::clearColor());
    _statusLabel->setNumberOfLines(1);
    card->addSubview(_statusLabel);
    setView(root);
}

void SLComposeViewController::viewDidLoad()
{
    UIViewController::viewDidLoad();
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
    _errorMessage = message;
    if (_statusLabel)
        _statusLabel->setText(message);
}

void SLComposeViewController::onPost(NSObject* sender)
{
    if (_posting || _finished)
        return;
    const std::string message = text();
    if (message.empty() || NSStringLength(message) > kMaxLength) {
        showError(message.empty() ? "The message is empty." : "The message is longer than 140 characters.");
        return;
    }
    auto accounts = ACAccountStore::accountsWithAccountType(accountTypeFor(_serviceType));
    auto address = addresses().find(_serviceType);
    if (accounts.empty() || address == addresses().end() || address->second.empty()) {
        showError("No account to post with.");
        return;
    }
    auto request = SLRequest::requestForServiceType(
        _serviceType, SLRequestMethod::POST, address->second + "/1.1/statuses/update.json", { { "status", message } });
    request->setAccount(accounts.front());
    _posting = true;
    _postButton->setEnabled(false);
    showError("");
    _errorMessage.reset();
    std::weak_ptr<SLComposeViewController> weak = weakSelf<SLComposeViewController>();
    request->performRequestWithHandler(
        [weak](const std::optional<SLRequest::Response>& response, const std::optional<NSError>& error) {
            auto self = weak.lock();
            if (!self)
                return;
            self->_posting = false;
            self->_postButton->setEnabled(true);
            if (response && response->statusCode >= 200 && response->statusCode < 300) {
                self->finish(SLComposeViewControllerResult::Done);
                return;
            }
            if (error) {
                self->showError("The message could not be sent: " + error->localizedDescription());
                return;
            }
            // The service's own words, when its reply carries them.
            std::string reason = "the service answered " + std::to_string(response ? response->statusCode : 0);
            auto reply = nlohmann::json::parse(response ? response->body : "", nullptr, false);
            if (reply.is_object() && reply["errors"].is_array() && !reply["errors"].empty()
                && reply["errors"][0].is_object() && reply["errors"][0]["message"].is_string())
                reason = reply["errors"][0]["message"].get<std::string>();
            self->showError("The message could not be sent: " + reason);
        });
}

void SLComposeViewController::finish(SLComposeViewControllerResult result)
{
    if (_finished)
        return;
    _finished = true;
    auto keep = self<SLComposeViewController>();
    if (_completionHandler)
        _completionHandler(result);
    else
        dismissViewControllerAnimated(true, nullptr);
}
