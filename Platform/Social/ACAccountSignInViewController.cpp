/*
 * Shows the PIN sign-in sheet and drives ACAccountSignIn from it: on first appearance it fetches a
 * request token and opens the approval page in the browser, then Sign In trades the typed PIN for
 * an access token, which is saved through ACAccountStore. Status text is kept in members, so a
 * message set before the view loads is shown once it does. updateButtons runs after each step
 * starts or ends, because the buttons follow isBusy and whether a request token is held. Callbacks
 * hold only a weak pointer and stop once _finished is set; finish runs once, cancels the transfer
 * and hands the account, or nullopt on cancel, to the completion handler.
 */
#include "Platform/Social/ACAccountSignInViewController.h"

#include "Platform/Foundation/NSString.h"
#include "Platform/Social/SLRequest.h"
#include "Platform/Social/SocialSheet.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UILabel.h"

#include <algorithm>
#include <cctype>

namespace {

// The service's PINs are a few digits; anything longer is a paste gone wrong.
constexpr std::size_t kMaxPINLength = 16;

const UIColor kErrorColor = UIColor::colorWithRed(0.8, 0.1, 0.1, 1);
const UIColor kNoteColor = UIColor::colorWithWhite(0.35, 1);

// Only ASCII digits pass, so 12a fails, and so do 17 digits; the caller trims surrounding
// whitespace before this check.
bool isPIN(const std::string& text)
{
    return !text.empty() && text.size() <= kMaxPINLength
        && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

} // namespace

std::shared_ptr<ACAccountSignInViewController> ACAccountSignInViewController::signInViewControllerForServiceType(
    const std::string& serviceType)
{
    // No sheet is made for a service type without an account type; that account type is needed
    // again when the account is saved.
    if (SLRequest::accountTypeForServiceType(serviceType).empty())
        return nullptr;
    auto sheet = std::make_shared<ACAccountSignInViewController>();
    sheet->_serviceType = serviceType;
    sheet->_signIn = std::make_unique<ACAccountSignIn>(serviceType);
    return sheet;
}

void ACAccountSignInViewController::loadView()
{
    auto layout = SocialSheet::makeLayout(214, "Twitter");
    auto& card = *layout.card;
    // The buttons get self() as their target, while the text field's delegate and the async
    // callbacks get only a weak reference, so a pending reply does not keep the sheet alive.
    auto me = self<ACAccountSignInViewController>();
    SocialSheet::addButton(card, { 6, 4, 70, 36 }, "Cancel")
        ->addTarget(me, &ACAccountSignInViewController::onCancel, UIControlEventTouchUpInside);
    _signInButton = SocialSheet::addButton(card, { 214, 4, 80, 36 }, "Sign In");
    _signInButton->addTarget(me, &ACAccountSignInViewController::onSignIn, UIControlEventTouchUpInside);

    auto note = SocialSheet::addNote(card, { 12, 44, 276, 54 }, 14, 3);
    note->setText(std::string("Approve this application on the Twitter page in your browser, then type the PIN "
                              "the page shows."));
    note->setTextColor(kNoteColor);

    _pinField = std::make_shared<UITextField>(CGRect { 12, 104, 276, 36 });
    _pinField->setBorderStyle(UITextBorderStyle::RoundedRect);
    _pinField->setFont(UIFont::systemFontOfSize(20));
    _pinField->setTextAlignment(NSTextAlignmentCenter);
    _pinField->setPlaceholder(std::string("PIN"));
    _pinField->setKeyboardType(UIKeyboardType::NumberPad);
    _pinField->setAutocorrectionType(UITextAutocorrectionType::No);
    _pinField->setReturnKeyType(UIReturnKeyType::Done);
    _pinField->setAccessibilityLabel("PIN");
    _pinField->setDelegate(weakSelf<ACAccountSignInViewController>());
    card.addSubview(_pinField);

    _openPageButton = SocialSheet::addButton(card, { 12, 146, 276, 28 }, "Open the Page Again", 14);
    _openPageButton->addTarget(me, &ACAccountSignInViewController::onOpenPage, UIControlEventTouchUpInside);

    _statusLabel = SocialSheet::addNote(card, { 12, 176, 276, 34 }, 12, 2);
    _statusLabel->setTextAlignment(NSTextAlignmentCenter);
    setView(layout.root);
    // Shows a status that was set before the view existed, since showStatus only stores it while
    // _statusLabel is null.
    showStatus(_statusMessage, _statusIsError);
    updateButtons();
}

void ACAccountSignInViewController::viewDidAppear(bool animated)
{
    UIViewController::viewDidAppear(animated);
    _pinField->becomeFirstResponder();
    // The page is opened only on the first appearance; later appearances just focus the PIN field.
    if (!_pageOpened) {
        _pageOpened = true;
        openSignInPage();
    }
}

void ACAccountSignInViewController::showStatus(const std::string& message, bool isError)
{
    _statusMessage = message;
    _statusIsError = isError;
    // Before loadView the message is only remembered; loadView shows it.
    if (!_statusLabel)
        return;
    _statusLabel->setText(message);
    _statusLabel->setTextColor(isError ? kErrorColor : kNoteColor);
}

void ACAccountSignInViewController::updateButtons()
{
    // Nothing to update before the view is loaded; loadView calls this itself.
    if (!_signInButton)
        return;
    const bool busy = _signIn->isBusy();
    // Sign In needs a request token, and both buttons stay off while a request runs, because
    // starting another post would cancel the running one.
    _signInButton->setEnabled(!busy && _requestToken.has_value());
    _openPageButton->setEnabled(!busy);
}

void ACAccountSignInViewController::openSignInPage()
{
    // The old request token is dropped first, so Sign In stays off until a new one arrives and a
    // PIN is never sent with a stale token.
    _requestToken.reset();
    showStatus("Opening the sign-in page…", false);
    std::weak_ptr<ACAccountSignInViewController> weak = weakSelf<ACAccountSignInViewController>();
    _signIn->fetchRequestToken(
        [weak](const std::optional<ACAccountSignIn::RequestToken>& token, const std::optional<NSError>& error) {
            auto self = weak.lock();
            // A reply that arrives after finish, or after the sheet is gone, is dropped.
            if (!self || self->_finished)
                return;
            if (!token) {
                self->showStatus("The sign-in page could not be opened: " + (error ? error->localizedDescription() : ""),
                    true);
                self->updateButtons();
                return;
            }
            self->_requestToken = token;
            self->showStatus("", false);
            self->updateButtons();
            // The token is stored and the buttons updated before the browser opens, so Sign In is
            // already enabled while the user reads the page.
            UIApplication::sharedApplication()->openURL(self->_signIn->authorizeURL(*token));
        });
    // Turns both buttons off while the fetch runs; if post failed at once, its handler has already
    // run and isBusy is false here.
    updateButtons();
}

void ACAccountSignInViewController::onOpenPage(NSObject* sender)
{
    // Ignored after finish or while a request runs, because a new fetch would cancel the running
    // one.
    if (_finished || _signIn->isBusy())
        return;
    openSignInPage();
}

bool ACAccountSignInViewController::textFieldShouldReturn(UITextField* textField)
{
    onSignIn(textField);
    // The return key acts as Sign In; returning false stops the field's default return handling.
    return false;
}

void ACAccountSignInViewController::onSignIn(NSObject* sender)
{
    if (_finished || _signIn->isBusy())
        return;
    if (!_requestToken) {
        showStatus("Open the sign-in page first.", true);
        return;
    }
    // Whitespace around a pasted PIN is trimmed first, so " 1234 " is checked as 1234.
    const std::string pin = NSStringByTrimmingWhitespace(_pinField->text());
    if (!isPIN(pin)) {
        showStatus("Type the PIN the Twitter page shows.", true);
        return;
    }
    showStatus("Signing in…", false);
    std::weak_ptr<ACAccountSignInViewController> weak = weakSelf<ACAccountSignInViewController>();
    _signIn->fetchAccessToken(*_requestToken, pin,
        [weak](const std::optional<ACAccountSignIn::AccessToken>& access, const std::optional<NSError>& error) {
            auto self = weak.lock();
            if (!self || self->_finished)
                return;
            // The transfer is over, so the buttons are enabled again whatever the outcome below.
            self->updateButtons();
            if (!access) {
                // Only the authentication code gets the PIN message; other errors show their own
                // description.
                if (error && error->domain == ACErrorDomain && error->code == ACErrorAccountAuthenticationFailed)
                    self->showStatus("Twitter did not accept that PIN. Check it, or open the page again.", true);
                else
                    self->showStatus("Signing in failed: " + (error ? error->localizedDescription() : ""), true);
                return;
            }
            NSError saveError;
            auto account = ACAccountStore::saveAccount(SLRequest::accountTypeForServiceType(self->_serviceType),
                access->screenName, { access->token, access->secret }, &saveError);
            // A failed save leaves the sheet open with its request token, so the user can try Sign
            // In again.
            if (!account) {
                self->showStatus("The account could not be kept: " + saveError.localizedDescription(), true);
                return;
            }
            self->finish(account);
        });
    updateButtons();
}

void ACAccountSignInViewController::onCancel(NSObject* sender) { finish(std::nullopt); }

void ACAccountSignInViewController::finish(const std::optional<ACAccount>& account)
{
    // Guards against a second finish, such as Cancel tapped while a successful reply is being
    // handled.
    if (_finished)
        return;
    _finished = true;
    _signIn->cancel();
    _pinField->resignFirstResponder();
    // A strong reference keeps the sheet alive while the completion handler runs, even if the
    // handler drops the last other owner.
    auto keep = self<ACAccountSignInViewController>();
    // With a completion handler, dismissing the sheet is left to that handler; without one, the
    // sheet dismisses itself.
    if (_completionHandler)
        _completionHandler(account);
    else
        dismissViewControllerAnimated(true, nullptr);
}
