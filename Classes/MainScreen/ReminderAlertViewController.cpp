/*
 * Builds and fills the full-screen overlay shown when a task's reminder fires. setTask copies the
 * task's guid, text and repeat flag so the alert does not hold the record, and task() looks the
 * record up again by guid each time it is asked. loadView lays out the views at fixed widths, and
 * viewDidLoad then sets the texts, sizes the list button to its title and positions the text and
 * list strip around a line kTextCentreFromBottom above the bottom; setTask and setTaskList have to
 * be called before the view loads for their values to show. Every button goes through
 * delegateForAnswer, which hides the alert instead when the task is gone.
 */
#include "Classes/MainScreen/ReminderAlertViewController.h"

#include "Classes/Core/CoreObjectMgr.h"
#include "Classes/Core/UIViewControllerPopup.h"
#include "Classes/Core/ZUMIModel.h"
#include "Platform/UIKit/NSStringDrawing.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIScreen.h"

#include <algorithm>

namespace {

constexpr const char* kTextFontName = "Futura-Medium";
constexpr double kTextFontSize = 24;
constexpr const char* kButtonFontName = "Futura-Medium";
// The list strip's height, and the narrowest the list button may shrink to around a short title.
constexpr double kCategoryHeight = 36;
constexpr double kCategoryMinWidth = 90;
constexpr double kDoneSize = 66;
constexpr double kRepeatButtonWidth = 104;
constexpr double kRepeatButtonHeight = 40;

// Uses the image for the normal state and the same name with "_over" appended for the highlighted
// state.
std::shared_ptr<UIButton> makeImageButton(const std::string& image, CGRect frame)
{
    auto button = UIButton::buttonWithType(UIButtonType::Custom);
    button->setFrame(frame);
    button->setBackgroundImage(UIImage::imageNamed(image), UIControlStateNormal);
    button->setBackgroundImage(UIImage::imageNamed(image + "_over"), UIControlStateHighlighted);
    return button;
}

} // namespace

void ReminderAlertViewController::setTask(const std::shared_ptr<NSManagedObject>& task)
{
    // Everything is cleared first, so a null task leaves an empty text, no guid and no keep or
    // stop buttons.
    _taskGuid.clear();
    _content.reset();
    _repeating = false;
    if (!task)
        return;
    _taskGuid = task->stringValue(TaskKey::guid).value_or("");
    _content = task->stringValue(TaskKey::content);
    // A missing repeat value counts as not repeating; any nonzero value counts as repeating.
    _repeating = task->intValue(TaskKey::reminderrepeat).value_or(0) != 0;
}

std::shared_ptr<NSManagedObject> ReminderAlertViewController::task() const
{
    // An empty guid returns nullptr without asking the store.
    if (_taskGuid.empty())
        return nullptr;
    return CoreObjectMgr::shareCoreObjectMgr()->entityWithGuid(_taskGuid, Entity::Task);
}

void ReminderAlertViewController::loadView()
{
    // The root covers the whole screen with a nearly black layer at 0.86 opacity.
    CGRect bounds = UIScreen::mainScreen()->bounds();
    auto root = std::make_shared<UIView>(bounds);
    root->setBackgroundColor(UIColor::colorWithWhite(0.05, 0.86));
    const double width = bounds.size.width;
    const double height = bounds.size.height;

    // The label is centred horizontally here; its vertical centre is set in viewDidLoad once the
    // view's height is known.
    _lb_text = std::make_shared<UILabel>(CGRectMake((width - kTextWidth) / 2, 0, kTextWidth, kTextHeight));
    _lb_text->setFont(UIFont::fontWithName(kTextFontName, kTextFontSize));
    _lb_text->setTextColor(UIColor::whiteColor());
    _lb_text->setBackgroundColor(UIColor::clearColor());
    _lb_text->setTextAlignment(NSTextAlignmentCenter);
    // Zero lines lets the text wrap freely within the label's frame, and anything beyond it is cut
    // with an ellipsis.
    _lb_text->setNumberOfLines(0);
    _lb_text->setLineBreakMode(NSLineBreakByTruncatingTail);
    _lb_text->setShadowColor(UIColor::colorWithWhite(0, 0.6));
    _lb_text->setShadowOffset(CGSizeMake(0, 1));
    root->addSubview(_lb_text);

    // The strip has the text's width; its vertical place is set in viewDidLoad above the measured
    // text.
    _view_category = std::make_shared<UIView>(CGRectMake((width - kTextWidth) / 2, 0, kTextWidth, kCategoryHeight));
    _view_category->setBackgroundColor(UIColor::clearColor());
    _btn_category = UIButton::buttonWithType(UIButtonType::Custom);
    _btn_category->setFrame(CGRectMake(0, 0, kTextWidth, kCategoryHeight));
    _btn_category->titleLabel()->setFont(UIFont::fontWithName(kButtonFontName, 15));
    _btn_category->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
    _btn_category->setAccessibilityLabel("List");
    _btn_category->addTarget(self<ReminderAlertViewController>(), &ReminderAlertViewController::onCategory,
        UIControlEventTouchUpInside);
    _view_category->addSubview(_btn_category);
    root->addSubview(_view_category);

    // Below the text's tallest extent, so a long text never runs into them.
    const double doneTop = height - kTextCentreFromBottom + kTextHeight / 2 + 14;
    _btn_done = makeImageButton("reminder_alert_done", CGRectMake((width - kDoneSize) / 2, doneTop, kDoneSize, kDoneSize));
    _btn_done->setAccessibilityLabel("Done");
    _btn_done->addTarget(self<ReminderAlertViewController>(), &ReminderAlertViewController::onDoneReminder,
        UIControlEventTouchUpInside);
    root->addSubview(_btn_done);

    // With the 480-point example the keep and stop row starts at 270.5 + 66 + 24 = 360.5.
    const double repeatTop = doneTop + kDoneSize + 24;
    const double gap = 12;
    // On a 320-wide view: (320 - 208 - 12) / 2 = 50, so keep spans 50 to 154, stop spans 166 to
    // 270, and the pair is centred.
    const double left = (width - 2 * kRepeatButtonWidth - gap) / 2;
    // Each repeat button shares the row, image, white title and font; only its title, x and action
    // differ.
    auto repeatButton = [&](const char* title, double x, void (ReminderAlertViewController::*action)(NSObject*)) {
        auto button = makeImageButton("reminder_alert_button",
            CGRectMake(x, repeatTop, kRepeatButtonWidth, kRepeatButtonHeight));
        button->setTitle(std::string(title), UIControlStateNormal);
        button->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
        button->titleLabel()->setFont(UIFont::fontWithName(kButtonFontName, 15));
        button->addTarget(self<ReminderAlertViewController>(), action, UIControlEventTouchUpInside);
        root->addSubview(button);
        return button;
    };
    _btn_keep = repeatButton("KEEP", left, &ReminderAlertViewController::onKeepReminder);
    _btn_stop = repeatButton("STOP", left + kRepeatButtonWidth + gap, &ReminderAlertViewController::onStopReminder);

    setView(root);
}

void ReminderAlertViewController::viewDidLoad()
{
    UIViewController::viewDidLoad();

    // The 20-point left and right caps keep the pill's rounded ends intact while its middle
    // stretches to the button's width.
    auto background = UIImage::imageNamed("reminder_alert_category_bg");
    if (background)
        background = background->resizableImageWithCapInsets(UIEdgeInsetsMake(0, 20, 0, 20));
    _btn_category->setBackgroundImage(background, UIControlStateNormal);
    _btn_category->setBackgroundImage(background, UIControlStateHighlighted);
    // Without a list the button gets no title and is sized at its minimum width.
    std::optional<std::string> listName = _taskList ? _taskList->stringValue(TaskListKey::name) : std::nullopt;
    _btn_category->setTitle(listName, UIControlStateNormal);
    // The pill hugs its title within the category strip.
    double titleWidth = listName ? sizeWithFont(*listName, _btn_category->titleLabel()->font()).width : 0;
    // The title's width plus 44 of padding, held between 90 and 220: a 60-wide title gives 104, a
    // 30-wide one gives 90, a 200-wide one gives 220.
    double buttonWidth = std::clamp(titleWidth + 44, kCategoryMinWidth, kTextWidth);
    // Centres the button in the 220-wide strip: a 104-wide button sits at x = (220 - 104) / 2 =
    // 58.
    _btn_category->setFrame(CGRectMake((kTextWidth - buttonWidth) / 2, 0, buttonWidth, kCategoryHeight));

    _lb_text->setText(_content);

    const double height = view()->frame().size.height;
    // The text is measured within the label's frame with the same truncation, so its height never
    // exceeds kTextHeight; no content measures 0.
    const double textHeight = _content
        ? sizeWithFont(*_content, _lb_text->font(), CGSizeMake(kTextWidth, kTextHeight), NSLineBreakByTruncatingTail)
              .height
        : 0;
    const double centreY = height - kTextCentreFromBottom;
    _lb_text->setCenter(CGPointMake(_lb_text->center().x, centreY));
    _view_category->setCenter(CGPointMake(_view_category->center().x,
        centreY - textHeight / 2 - kCategoryGap - _view_category->frame().size.height / 2));

    // Keep and stop are only shown for a repeating reminder.
    _btn_keep->setHidden(!_repeating);
    _btn_stop->setHidden(!_repeating);
}

std::shared_ptr<ReminderAlertViewControllerDelegate> ReminderAlertViewController::delegateForAnswer()
{
    // Keeps the alert alive while it may hide itself below.
    auto keepAlive = self<ReminderAlertViewController>();
    // A task no longer in the store hides the alert, animated, and no delegate is told.
    if (!task()) {
        hideViewControllerAnimated(*this, true, nullptr);
        return nullptr;
    }
    // May still be nullptr when the delegate has been released.
    return delegate();
}

void ReminderAlertViewController::onCategory(NSObject*)
{
    // The list button also passes the list the alert was given, along with the task's guid.
    if (auto delegate = delegateForAnswer())
        delegate->onReminderAlertViewControllerCategoryWithTask(this, _taskGuid, _taskList);
}

void ReminderAlertViewController::onDoneReminder(NSObject*)
{
    if (auto delegate = delegateForAnswer())
        delegate->onReminderAlertViewControllerDoneWithTask(this, _taskGuid);
}

void ReminderAlertViewController::onKeepReminder(NSObject*)
{
    if (auto delegate = delegateForAnswer())
        delegate->onReminderAlertViewControllerKeepWithTask(this, _taskGuid);
}

void ReminderAlertViewController::onStopReminder(NSObject*)
{
    if (auto delegate = delegateForAnswer())
        delegate->onReminderAlertViewControllerStopWithTask(this, _taskGuid);
}
