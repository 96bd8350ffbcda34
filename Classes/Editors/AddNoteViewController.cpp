/*
 * Full-screen note editor with a header holding close and save, a text view below it, and a
 * hide-keyboard button in the bottom-right corner of the container. Keyboard notifications resize
 * the container _view_bg so the text and that button stay above the keys. viewWillLayoutSubviews
 * keeps the container's top under the status bar and leaves the keyboard-reduced height alone
 * while _isVisible is set. Save writes the text into the task first and then asks the delegate,
 * which can keep the editor open; close only reports and dismisses.
 */
#include "Classes/Editors/AddNoteViewController.h"

#include "Classes/Core/ScreenKit.h"
#include "Classes/Core/Util.h"
#include "Classes/Core/ZUMIModel.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UIKeyboard.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UITextView.h"

namespace {

constexpr double kHeaderHeight = 44;
constexpr double kKeyboardDownSize = 44;
constexpr double kNoteFontSize = 24;

using ScreenKit::isIOS7OrLater;
using ScreenKit::statusBarHeight;

} // namespace

AddNoteViewController::AddNoteViewController()
{
    // Registered for the editor's whole life, so a keyboard that comes up
    // before the view is shown still sizes the container.
    auto& center = NSNotificationCenter::defaultCenter();
    center.addObserver(this, UIKeyboardWillShowNotification, nullptr,
        [this](const NSNotification& notification) { keyboardWillShow(notification); });
    center.addObserver(this, UIKeyboardWillHideNotification, nullptr,
        [this](const NSNotification& notification) { keyboardWillHide(notification); });
}

// The registered blocks capture the raw this pointer, so they are unregistered here and never run
// after the editor is destroyed.
AddNoteViewController::~AddNoteViewController() { NSNotificationCenter::defaultCenter().removeObserver(this); }

void AddNoteViewController::loadView()
{
    auto root = std::make_shared<UIView>(UIScreen::mainScreen()->applicationFrame());
    root->setBackgroundColor(UIColor::colorWithRed(0.12, 0.13, 0.15, 1));
    const CGRect bounds = root->bounds();
    const double width = bounds.size.width;
    auto me = self<AddNoteViewController>();

    _view_bg = std::make_shared<UIView>(bounds);
    _view_bg->setBackgroundColor(UIColor::colorWithRed(0.96, 0.95, 0.92, 1));
    _view_bg->setClipsToBounds(true);
    _view_bg->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    root->addSubview(_view_bg);

    auto header = std::make_shared<UIImageView>(CGRectMake(0, 0, width, kHeaderHeight));
    header->setImage(UIImage::imageNamed("note_header_bg"));
    header->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    _view_bg->addSubview(header);

    auto close = ScreenKit::imageButton(CGRectMake(2, 0, kHeaderHeight, kHeaderHeight), "note_close_btn", "Close");
    close->addTarget(me, &AddNoteViewController::onClose, UIControlEventTouchUpInside);
    _view_bg->addSubview(close);
    auto save = ScreenKit::imageButton(
        CGRectMake(width - kHeaderHeight - 2, 0, kHeaderHeight, kHeaderHeight), "note_save_btn", "Save");
    save->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    save->addTarget(me, &AddNoteViewController::onSave, UIControlEventTouchUpInside);
    _view_bg->addSubview(save);

    const double textHeight = bounds.size.height - kHeaderHeight;
    _tv_text = std::make_shared<UITextView>(CGRectMake(0, kHeaderHeight, width, textHeight));
    _tv_text->setBackgroundColor(UIColor::clearColor());
    _tv_text->setTextColor(UIColor::colorWithRed(0.17, 0.18, 0.2, 1));
    _tv_text->setFont(Util::fontForTaskWithSize(kNoteFontSize));
    // The extra bottom inset of kKeyboardDownSize lets the last lines scroll clear of the
    // hide-keyboard button, which sits over the text view's bottom-right corner.
    _tv_text->setTextContainerInset(UIEdgeInsetsMake(12, 10, 12 + kKeyboardDownSize, 10));
    _tv_text->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    _tv_text->setAccessibilityLabel("Note");
    _view_bg->addSubview(_tv_text);

    // Rides on the bottom edge of the container, just above the keys.
    const CGRect keyboardDownFrame = CGRectMake(width - kKeyboardDownSize - 6,
        bounds.size.height - kKeyboardDownSize - 4, kKeyboardDownSize, kKeyboardDownSize);
    auto keyboardDown = ScreenKit::imageButton(keyboardDownFrame, "note_keyboard_down_btn", "Hide keyboard");
    // With flexible left and top margins the button keeps its place at the bottom-right corner
    // while the keyboard handlers shrink and grow the container.
    keyboardDown->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleTopMargin);
    keyboardDown->addTarget(me, &AddNoteViewController::onKeyboardDown, UIControlEventTouchUpInside);
    _view_bg->addSubview(keyboardDown);

    setView(root);
}

void AddNoteViewController::viewDidLoad()
{
    UIViewController::viewDidLoad();
    // A note supplied in advance is shown as it is, and the keyboard is not raised. Only a missing
    // or empty note opens with the keyboard up.
    if (_note && !_note->empty()) {
        _tv_text->setText(*_note);
        return;
    }
    // The view is loaded while it is being presented, before it is in the
    // window, and only a text view in a window can take the keyboard: try
    // again on the next turn, once it is there.
    if (!_tv_text->becomeFirstResponder()) {
        // The weak capture means nothing happens if the editor has been released before the next
        // turn of the main queue.
        dispatch_async(dispatch_get_main_queue(), [weak = weakSelf<AddNoteViewController>()] {
            if (auto me = weak.lock())
                me->_tv_text->becomeFirstResponder();
        });
    }
}

void AddNoteViewController::viewWillLayoutSubviews()
{
    UIViewController::viewWillLayoutSubviews();
    // On earlier systems there is no status-bar offset, and the container keeps the frame that
    // loadView gave it.
    if (!isIOS7OrLater())
        return;
    const double statusBar = statusBarHeight();
    CGRect frame = _view_bg->frame();
    frame.origin.y = statusBar;
    // While the keyboard is up, the height set by keyboardWillShow is kept; resetting it here
    // would put the text and the bottom button back under the keys.
    if (!_isVisible)
        frame.size.height = view()->bounds().size.height - statusBar;
    _view_bg->setFrame(frame);
}

void AddNoteViewController::keyboardWillShow(const NSNotification& notification)
{
    _isVisible = true;
    auto superview = _view_bg ? _view_bg->superview() : nullptr;
    if (!superview)
        return;
    const CGRect* end = notification.value<CGRect>(UIKeyboardFrameEndUserInfoKey);
    // A notification without an end frame counts as a keyboard of zero height, which gives the
    // full height below the status bar.
    const double keyboardHeight = end ? end->size.height : 0;
    CGRect frame = _view_bg->frame();
    // Example: a superview 568 tall with a 20-point status bar and a 216-point keyboard gives a
    // container 568 - 20 - 216 = 332 tall. The origin is left untouched.
    frame.size.height = superview->bounds().size.height - statusBarHeight() - keyboardHeight;
    _view_bg->setFrame(frame);
}

void AddNoteViewController::keyboardWillHide(const NSNotification&)
{
    _isVisible = false;
    auto superview = _view_bg ? _view_bg->superview() : nullptr;
    if (!superview)
        return;
    CGRect frame = _view_bg->frame();
    // Restores the full height below the status bar, the same height viewWillLayoutSubviews uses
    // once _isVisible is false.
    frame.size.height = superview->bounds().size.height - statusBarHeight();
    _view_bg->setFrame(frame);
}

void AddNoteViewController::onSave(NSObject*)
{
    auto keepAlive = self<AddNoteViewController>();
    // The text is read once, so the task and the delegate receive the same string.
    const std::string text = _tv_text->text();
    // Without a task, the text reaches only the delegate.
    if (_task)
        _task->setValue(TaskKey::note, text);
    // A false answer leaves the editor open with its text. No delegate, or a true answer,
    // dismisses it.
    if (auto delegate = _delegate.lock(); delegate && !delegate->onNoteViewControllerTask(this, _task, text))
        return;
    dismissViewControllerAnimated(true, nullptr);
}

void AddNoteViewController::onClose(NSObject*)
{
    auto keepAlive = self<AddNoteViewController>();
    if (auto delegate = _delegate.lock())
        delegate->onNoteViewControllerCloseWithError(this, nullptr);
    // The editor dismisses itself whether or not a delegate received the report.
    dismissViewControllerAnimated(true, nullptr);
}

void AddNoteViewController::onKeyboardDown(NSObject*)
{
    // The isViewLoaded check stops a call made before the view exists from building the view just
    // to end editing.
    if (isViewLoaded())
        view()->endEditing(true);
}
