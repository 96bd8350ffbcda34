/*
 * Builds a message composer in code: the bar on top, then one labelled text field per row, a text
 * body, and a scrolling list of attachments pinned to the bottom. Rows and attachments are added
 * while the view loads and are positioned only by layoutContent, which runs on every layout pass
 * and whenever the keyboard shows or hides. Cancel and Send each set _finished once, disable the
 * buttons and call their hook; Send stays disabled until hasRecipients holds. Static helpers split
 * and join recipient text and format byte counts.
 */
#include "Platform/MessageUI/MFComposeViewController.h"

#include "Platform/Foundation/NSNotificationCenter.h"
#include "Platform/Render/RenderContext.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UIKeyboard.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIScrollView.h"
#include "Platform/UIKit/UITextField.h"
#include "Platform/UIKit/UITextView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr CGFloat kSideMargin = 8;
constexpr CGFloat kMinimumBodyHeight = 44;
// Rows of attachments shown before their list scrolls.
constexpr size_t kVisibleAttachmentRows = 3;

const UIColor kFieldTitleColor = UIColor::colorWithWhite(0.56, 1);
const UIColor kSeparatorColor = UIColor::colorWithRed(0.80, 0.80, 0.82, 1);

std::shared_ptr<UIView> separatorAt(CGFloat y, CGFloat width)
{
    auto line = std::make_shared<UIView>(CGRectMake(0, y, width, 1));
    line->setBackgroundColor(kSeparatorColor);
    line->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    return line;
}

// One attachment: its file name and, on the right, its size, on a pale
// rounded plate.
class MFAttachmentRow : public UIView {
public:
    MFAttachmentRow(CGRect frame, const std::string& fileName, const std::string& size)
        : UIView(frame)
    {
        setAccessibilityLabel(fileName);
        auto sizeLabel = std::make_shared<UILabel>();
        sizeLabel->setText(size);
        sizeLabel->setFont(UIFont::systemFontOfSize(13));
        sizeLabel->setTextColor(kFieldTitleColor);
        sizeLabel->setTextAlignment(NSTextAlignmentRight);
        CGFloat sizeWidth = std::ceil(sizeLabel->sizeThatFits({ 0, 0 }).width);
        sizeLabel->setFrame(CGRectMake(frame.size.width - 12 - sizeWidth, 0, sizeWidth, frame.size.height - 4));
        sizeLabel->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
        addSubview(sizeLabel);
        auto nameLabel = std::make_shared<UILabel>(
            CGRectMake(30, 0, std::max<CGFloat>(0, frame.size.width - 30 - 20 - sizeWidth), frame.size.height - 4));
        nameLabel->setText(fileName);
        nameLabel->setFont(UIFont::boldSystemFontOfSize(14));
        nameLabel->setTextColor(UIColor::colorWithWhite(0.2, 1));
        nameLabel->setLineBreakMode(NSLineBreakByTruncatingMiddle);
        nameLabel->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
        addSubview(nameLabel);
    }

    void drawContent(RenderContext& context, CGRect bounds) override
    {
        CGRect plate = CGRectMake(0.5, 0.5, bounds.size.width - 1, bounds.size.height - 4);
        context.fillRoundedRect(plate, 6, UIColor::colorWithWhite(0.95, 1));
        context.strokeRoundedRect(plate, 6, kSeparatorColor);
        // A page with a folded corner stands for the file.
        CGFloat x = 10, y = (plate.size.height - 18) / 2 + 0.5;
        RenderPath page;
        page.moveTo({ x, y });
        page.lineTo({ x + 9, y });
        page.lineTo({ x + 13, y + 4 });
        page.lineTo({ x + 13, y + 18 });
        page.lineTo({ x, y + 18 });
        page.close();
        context.fillPath(page, UIColor::whiteColor());
        context.strokePath(page, UIColor::colorWithWhite(0.55, 1));
        context.strokeLine({ x + 9, y }, { x + 9, y + 4 }, UIColor::colorWithWhite(0.55, 1));
        context.strokeLine({ x + 9, y + 4 }, { x + 13, y + 4 }, UIColor::colorWithWhite(0.55, 1));
    }
};

} // namespace

MFComposeViewController::MFComposeViewController()
    : _navigationBar(std::make_shared<MFComposeNavigationBar>(CGRectMake(0, 0, 320, MFComposeNavigationBar::kHeight)))
{
    _navigationBar->setTitle("New Message");
}

// Drops the keyboard observers registered under this object in viewDidLoad, whose callbacks
// capture this.
MFComposeViewController::~MFComposeViewController() { NSNotificationCenter::defaultCenter().removeObserver(this); }

void MFComposeViewController::viewDidLoad()
{
    auto root = view();
    root->setBackgroundColor(UIColor::whiteColor());
    _navigationBar->setFrame(CGRectMake(0, 0, root->bounds().size.width, MFComposeNavigationBar::kHeight));
    root->addSubview(_navigationBar);
    auto me = self<MFComposeViewController>();
    _navigationBar->cancelButton()->addTarget(me, &MFComposeViewController::onCancel, UIControlEventTouchUpInside);
    _navigationBar->sendButton()->addTarget(me, &MFComposeViewController::onSend, UIControlEventTouchUpInside);

    // Made before loadFields and layoutContent, because addAttachmentRow and layoutContent use
    // _attachments without checking it.
    _attachments = std::make_shared<UIScrollView>();
    _attachments->setBackgroundColor(UIColor::whiteColor());
    root->addSubview(_attachments);
    loadFields();
    // Sets the buttons from the fields as loaded, before any edit sends EditingChanged.
    updateSendButton();
    layoutContent();

    auto& center = NSNotificationCenter::defaultCenter();
    center.addObserver(this, UIKeyboardWillShowNotification, nullptr, [this](const NSNotification& note) {
        // Only the keyboard's top edge, converted into this view's coordinates, is kept; notes
        // without a frame, or arriving while the view is unloaded, are ignored.
        if (const CGRect* frame = note.value<CGRect>(UIKeyboardFrameEndUserInfoKey); frame && isViewLoaded()) {
            _keyboardTop = view()->convertRectFromView(*frame, nullptr).origin.y;
            layoutContent();
        }
    });
    center.addObserver(this, UIKeyboardWillHideNotification, nullptr, [this](const NSNotification&) {
        // Cleared even while unloaded, so a later layout does not keep an old keyboard edge.
        _keyboardTop.reset();
        if (isViewLoaded())
            layoutContent();
    });
}

void MFComposeViewController::viewWillLayoutSubviews() { layoutContent(); }

std::shared_ptr<UITextField> MFComposeViewController::addField(
    const std::string& title, const std::string& accessibilityLabel, const std::string& text, UIKeyboardType keyboard)
{
    CGFloat width = view()->bounds().size.width;
    auto row = std::make_shared<UIView>(CGRectMake(0, 0, width, kFieldHeight));
    row->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    auto label = std::make_shared<UILabel>();
    label->setText(title);
    label->setFont(UIFont::systemFontOfSize(15));
    label->setTextColor(kFieldTitleColor);
    CGFloat labelWidth = std::ceil(label->sizeThatFits({ 0, 0 }).width);
    // The label is only as wide as its text, and the field starts right after it: at width 320
    // with a label 21 wide, x = 8 + 21 + 6 = 35 and the field is 320 − 35 − 8 = 277 wide.
    label->setFrame(CGRectMake(kSideMargin, 0, labelWidth, kFieldHeight - 1));
    row->addSubview(label);

    CGFloat x = kSideMargin + labelWidth + 6;
    auto field = std::make_shared<UITextField>(CGRectMake(x, 0, width - x - kSideMargin, kFieldHeight - 1));
    field->setFont(UIFont::systemFontOfSize(15));
    field->setText(text);
    field->setAccessibilityLabel(accessibilityLabel);
    field->setKeyboardType(keyboard);
    // Addresses and numbers are typed as they are.
    if (keyboard != UIKeyboardType::Default) {
        field->setAutocapitalizationType(UITextAutocapitalizationType::None);
        field->setAutocorrectionType(UITextAutocorrectionType::No);
    }
    field->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    // Every edit re-evaluates whether Send can be enabled.
    field->addTarget(self<MFComposeViewController>(), &MFComposeViewController::updateSendButton,
        UIControlEventEditingChanged);
    row->addSubview(field);
    row->addSubview(separatorAt(kFieldHeight - 1, width));
    view()->addSubview(row);
    // layoutContent stacks the rows in the order they were added, directly under the bar.
    _fieldRows.push_back(row);
    return field;
}

std::shared_ptr<UITextView> MFComposeViewController::addBody(const std::string& text)
{
    _body = std::make_shared<UITextView>();
    _body->setFont(UIFont::systemFontOfSize(15));
    _body->setText(text);
    _body->setAccessibilityLabel("Message");
    // Subtracting the line fragment padding puts the body text at kSideMargin, in line with the
    // field titles.
    _body->setTextContainerInset({ 10, kSideMargin - UITextView::kLineFragmentPadding, 10,
        kSideMargin - UITextView::kLineFragmentPadding });
    view()->addSubview(_body);
    return _body;
}

void MFComposeViewController::addAttachmentRow(const std::string& fileName, size_t bytes)
{
    CGFloat width = view()->bounds().size.width - 2 * kSideMargin;
    // Row n (from 0) is placed at 4 + n × kAttachmentRowHeight in the list's content; rows are
    // never removed, so the count is also the next free slot.
    _attachments->addSubview(std::make_shared<MFAttachmentRow>(
        CGRectMake(kSideMargin, 4 + _attachmentCount * kAttachmentRowHeight, width, kAttachmentRowHeight), fileName,
        sizeText(bytes)));
    ++_attachmentCount;
    // An attachment changes the list's height, so a layout pass is requested.
    view()->setNeedsLayout();
}

void MFComposeViewController::layoutContent()
{
    CGRect bounds = view()->bounds();
    CGFloat width = bounds.size.width;
    _navigationBar->setFrame(CGRectMake(0, 0, width, MFComposeNavigationBar::kHeight));
    CGFloat y = MFComposeNavigationBar::kHeight;
    for (const auto& row : _fieldRows) {
        row->setFrame(CGRectMake(0, y, width, kFieldHeight));
        y += kFieldHeight;
    }
    // With 5 attachments the list is 8 + 3 rows tall while its content is 8 + 5 rows, so two rows
    // scroll; with none the list has zero height.
    CGFloat listHeight = _attachmentCount == 0
        ? 0
        : 8 + std::min(_attachmentCount, kVisibleAttachmentRows) * kAttachmentRowHeight;
    _attachments->setFrame(CGRectMake(0, bounds.size.height - listHeight, width, listHeight));
    for (const auto& row : _attachments->subviews()) {
        // Only attachment rows are resized; any other subview of the scroll view is left alone.
        if (auto attachment = std::dynamic_pointer_cast<MFAttachmentRow>(row)) {
            CGRect frame = attachment->frame();
            attachment->setFrame(CGRectMake(kSideMargin, frame.origin.y, width - 2 * kSideMargin, frame.size.height));
        }
    }
    _attachments->setContentSize({ width, listHeight == 0 ? 0 : 8 + _attachmentCount * kAttachmentRowHeight });
    // The body ends above the attachments, or above the keyboard while it
    // is up, so the line being typed stays in sight.
    CGFloat bottom = bounds.size.height - listHeight;
    // While the keyboard is up its top edge wins whenever it lies above the list.
    if (_keyboardTop)
        bottom = std::min(bottom, *_keyboardTop);
    if (_body)
        _body->setFrame(CGRectMake(0, y, width, std::max(kMinimumBodyHeight, bottom - y)));
}

void MFComposeViewController::updateSendButton()
{
    // Once finished, both buttons stay disabled whatever the fields hold.
    _navigationBar->sendButton()->setEnabled(!_finished && hasRecipients());
    _navigationBar->cancelButton()->setEnabled(!_finished);
}

void MFComposeViewController::onCancel()
{
    // A second tap, or a tap after Send, does nothing.
    if (_finished)
        return;
    _finished = true;
    updateSendButton();
    // A strong reference that keeps the controller alive through composeDidCancel, even if the
    // hook releases every other owner.
    auto keep = self<MFComposeViewController>();
    composeDidCancel();
}

void MFComposeViewController::onSend()
{
    if (_finished || !hasRecipients())
        return;
    // Editing ends before the state changes and the send hook runs.
    view()->endEditing(true);
    _finished = true;
    updateSendButton();
    auto keep = self<MFComposeViewController>();
    composeDidSend();
}

// Splits on commas and semicolons that lie outside double quotes and angle brackets. Quotes,
// brackets and backslashes stay in each piece, each piece is trimmed of spaces and tabs, and empty
// pieces are dropped: "Doe, J" <j@x>; k@y, gives the pieces "Doe, J" <j@x> and k@y.
std::vector<std::string> MFComposeViewController::recipientsInText(std::string_view text)
{
    std::vector<std::string> recipients;
    std::string current;
    bool quoted = false;
    bool escaped = false;
    int angle = 0;
    auto finish = [&] {
        size_t first = current.find_first_not_of(" \t");
        size_t last = current.find_last_not_of(" \t");
        if (first != std::string::npos)
            recipients.push_back(current.substr(first, last - first + 1));
        current.clear();
    };
    for (char c : text) {
        if (escaped) {
            // The character after a backslash inside quotes is taken as it is, so an escaped quote
            // does not close the quotes.
            escaped = false;
        } else if (quoted && c == '\\') {
            escaped = true;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (!quoted && c == '<') {
            ++angle;
        } else if (!quoted && c == '>' && angle > 0) {
            --angle;
        } else if (!quoted && angle == 0 && (c == ',' || c == ';')) {
            finish();
            continue;
        }
        current += c;
    }
    finish();
    return recipients;
}

std::string MFComposeViewController::textForRecipients(const std::vector<std::string>& recipients)
{
    std::string text;
    for (const auto& recipient : recipients)
        text += (text.empty() ? "" : ", ") + recipient;
    return text;
}

std::string MFComposeViewController::sizeText(size_t bytes)
{
    char text[32];
    // 1 gives "1 byte", 1023 gives "1023 bytes", 1536 gives "2 KB" (1.5 rounds up), 1048575 gives
    // "1024 KB", and 1572864 gives "1.5 MB".
    if (bytes < 1024)
        std::snprintf(text, sizeof text, "%zu %s", bytes, bytes == 1 ? "byte" : "bytes");
    else if (bytes < 1024 * 1024)
        std::snprintf(text, sizeof text, "%.0f KB", std::round(bytes / 1024.0));
    else
        std::snprintf(text, sizeof text, "%.1f MB", bytes / (1024.0 * 1024.0));
    return text;
}
