#pragma once

#include "Platform/Social/ACAccountStore.h"
#include "Platform/Social/SLRequest.h"
#include "Platform/UIKit/UIViewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class UIButton;
class UILabel;
class UITextView;

enum class SLComposeViewControllerResult { Cancelled, Done };

// The sheet that posts a short message to an outside service with the
// user's account: the text to edit, "Cancel" and "Post". "Post" sends the
// message (statuses/update of the service's HTTP interface) and reports
// Done once the service took it; a failure is shown on the sheet, which
// stays for another try or Cancel.
class SLComposeViewController : public UIViewController {
public:
    using CompletionHandler = std::function<void(SLComposeViewControllerResult result)>;

    // Whether the user has an account of that service.
    static bool isAvailableForServiceType(const std::string& serviceType);
    static std::shared_ptr<SLComposeViewController> composeViewControllerForServiceType(const std::string& serviceType);

    // The service's own words in the reply to a post it refused (the first
    // of its "errors"), or nullopt when the reply carries none.
    static std::optional<std::string> errorMessageOfReply(std::string_view body);

    // False once the sheet is shown.
    bool setInitialText(const std::string& text);
    void setCompletionHandler(CompletionHandler handler) { _completionHandler = std::move(handler); }
    const std::string& serviceType() const { return _serviceType; }
    // The text as it stands (edited or not).
    std::string text() const;

    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

private:
    friend class SLComposeViewControllerTestAccess;
    // What the sheet tells the user of a post the service refused.
    const std::optional<std::string>& errorMessage() const { return _errorMessage; }

    static constexpr size_t kMaxLength = 140;
    void onCancel(NSObject* sender);
    void onPost(NSObject* sender);

    void finish(SLComposeViewControllerResult result);
    void showError(const std::string& message);

    std::string _serviceType;
    std::string _initialText;
    CompletionHandler _completionHandler;
    std::shared_ptr<UITextView> _textView;
    std::shared_ptr<UIButton> _postButton;
    std::shared_ptr<UILabel> _statusLabel;
    std::optional<std::string> _errorMessage;
    bool _posting = false;
    bool _finished = false;
};
