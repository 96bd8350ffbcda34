#pragma once

#include "Platform/Social/ACAccountSignIn.h"
#include "Platform/Social/ACAccountStore.h"
#include "Platform/UIKit/UITextField.h"
#include "Platform/UIKit/UIViewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class UIButton;
class UILabel;

// The desktop's place to add an account of an outside service: the
// service's sign-in page opens in the browser, the user approves the
// application there and types the PIN the page shows into this sheet, and
// the account is kept in the account store. The sheet stays until the
// sign-in succeeds or the user cancels; each failure is shown on it.
class ACAccountSignInViewController : public UIViewController, public UITextFieldDelegate {
public:
    // nullopt: cancelled.
    using CompletionHandler = std::function<void(const std::optional<ACAccount>& account)>;

    // nullptr for a service whose accounts this platform does not keep.
    static std::shared_ptr<ACAccountSignInViewController> signInViewControllerForServiceType(
        const std::string& serviceType);

    // Without a handler the sheet dismisses itself.
    void setCompletionHandler(CompletionHandler handler) { _completionHandler = std::move(handler); }

    void loadView() override;
    void viewDidAppear(bool animated) override;

    bool textFieldShouldReturn(UITextField* textField) override;

private:
    friend class ACAccountSignInViewControllerTestAccess;
    // What the sheet tells the user now ("" when nothing).
    const std::string& statusMessage() const { return _statusMessage; }
    const std::shared_ptr<UITextField>& pinField() const { return _pinField; }

    void onCancel(NSObject* sender);
    void onSignIn(NSObject* sender);
    // Asks the service for a new request token and opens its page again.
    void onOpenPage(NSObject* sender);

    void openSignInPage();
    void showStatus(const std::string& message, bool isError);
    void updateButtons();
    void finish(const std::optional<ACAccount>& account);

    std::string _serviceType;
    std::unique_ptr<ACAccountSignIn> _signIn;
    std::optional<ACAccountSignIn::RequestToken> _requestToken;
    CompletionHandler _completionHandler;
    std::shared_ptr<UITextField> _pinField;
    std::shared_ptr<UIButton> _signInButton;
    std::shared_ptr<UIButton> _openPageButton;
    std::shared_ptr<UILabel> _statusLabel;
    std::string _statusMessage;
    bool _statusIsError = false;
    bool _pageOpened = false;
    bool _finished = false;
};
