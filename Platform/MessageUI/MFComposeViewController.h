#pragma once

#include "Platform/MessageUI/MFComposeNavigationBar.h"
#include "Platform/UIKit/UITextInputTraits.h"
#include "Platform/UIKit/UIViewController.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class UILabel;
class UIScrollView;
class UITextField;
class UITextView;

// The screen both composers share: the bar with "Cancel" and "Send", rows of
// labelled one-line fields, the message body, and the names and sizes of the
// attachments under it. "Send" is enabled while some recipient is filled in.
// After either button has been used the screen takes no more taps: the
// delegate dismisses it.
class MFComposeViewController : public UIViewController {
public:
    ~MFComposeViewController() override;

    // There from the start, so its style can be set before the screen loads.
    const std::shared_ptr<MFComposeNavigationBar>& navigationBar() const { return _navigationBar; }

    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;

    // Recipients typed into one field, split at commas and semicolons that
    // stand outside quotes and angle brackets; empty entries dropped.
    static std::vector<std::string> recipientsInText(std::string_view text);
    static std::string textForRecipients(const std::vector<std::string>& recipients);

protected:
    MFComposeViewController();

    // Called from viewDidLoad, in this order, to fill the screen.
    std::shared_ptr<UITextField> addField(const std::string& title, const std::string& accessibilityLabel,
        const std::string& text, UIKeyboardType keyboard);
    std::shared_ptr<UITextView> addBody(const std::string& text);
    void addAttachmentRow(const std::string& fileName, size_t bytes);
    virtual void loadFields() = 0;

    // Whether "Send" should be enabled now.
    virtual bool hasRecipients() const = 0;
    void updateSendButton();

    virtual void composeDidCancel() = 0;
    virtual void composeDidSend() = 0;

private:
    static constexpr CGFloat kFieldHeight = 44;
    static constexpr CGFloat kAttachmentRowHeight = 34;
    // "512 bytes", "12 KB", "1.4 MB", as the platform shows attachment sizes.
    static std::string sizeText(size_t bytes);

    void onCancel();
    void onSend();
    void layoutContent();

    std::shared_ptr<MFComposeNavigationBar> _navigationBar;
    std::vector<std::shared_ptr<UIView>> _fieldRows;
    std::shared_ptr<UITextView> _body;
    std::shared_ptr<UIScrollView> _attachments;
    size_t _attachmentCount = 0;
    // The keyboard's top edge in the view, while the keyboard is up.
    std::optional<CGFloat> _keyboardTop;
    bool _finished = false;
};
