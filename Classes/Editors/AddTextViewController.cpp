/*
 * Builds and runs the task text editor: loadView lays out the header, text view, toolbar (reminder
 * button, due dial, priority button) and a hidden due popup, and viewDidLoad fills them from
 * `_task`. The dial reports levels through the AddDueViewDelegate calls, which map an index into
 * dueDatas() and set `_due` and the popup. The reminder button either clears the task's reminder
 * at once or presents an AddReminderViewController whose reports come back through updateReminder
 * and closeReminder. onAdd writes the edited fields into the task and asks the TaskDelegate to
 * store it. onClose puts back the reminder fields saved at load and reports a cancel.
 */
#include "Classes/Editors/AddTextViewController.h"

#include "Classes/Core/ConfigureInfo.h"
#include "Classes/Core/ScreenKit.h"
#include "Classes/Core/Util.h"
#include "Classes/Core/ZUMIModel.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/Foundation/NSString.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UIKeyboard.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIScreen.h"

#include <cstdint>

namespace {

constexpr double kTaskFontSize = 33;
// Layer speed for the reminder editor's view; at 2.5 its animations run two and a half times as
// fast as normal.
constexpr double kReminderSpeed = 2.5;
constexpr double kDuePopupFade = 0.3;
// Where the popup's label stands: beside the big lock, or alone in the middle.
constexpr double kDueLabelCentreWithImage = 149;
// Half the popup's 272-point width, so the label sits centred; the 149 above shifts it 13 points
// right, clear of the big lock at x 38 to 76.
constexpr double kDueLabelCentre = 136;

// The editor's own layout: a header with the close and add buttons, the
// text, and a toolbar (the background's unstretched bottom) with the
// reminder button, the dial and the priority button.
constexpr double kHeaderHeight = 44;
// Also used in viewDidLoad as the background image's bottom cap inset, so the toolbar art is never
// stretched.
constexpr double kToolbarHeight = 63;
constexpr double kButtonSize = 44;
constexpr double kDialHeight = 44;
constexpr double kTextMargin = 10;
constexpr CGRect kDuePopupFrame { { 24, 58 }, { 272, 100 } };
constexpr CGRect kBigLockFrame { { 38, 26 }, { 38, 48 } };

// Only levels 1 and 2 have their own images; any other value, including one read from a stored
// task, shows the off image.
const char* priorityImage(long level)
{
    switch (level) {
    case 1:
        return "add_priority_yellow";
    case 2:
        return "add_priority_red";
    default:
        return "add_priority_off";
    }
}

} // namespace

using ScreenKit::imageButton;
using ScreenKit::statusBarHeight;

AddTextViewController::AddTextViewController()
{
    // Registered by address: the controller is not yet owned by a pointer
    // here, and the destructor removes the registration before anything else.
    NSNotificationCenter::defaultCenter().addObserver(this, UIKeyboardWillShowNotification, nullptr,
        [this](const NSNotification& notification) {
            auto keepAlive = self<AddTextViewController>();
            keyboardWillShow(notification);
        });
}

AddTextViewController::~AddTextViewController()
{
    NSNotificationCenter::defaultCenter().removeObserver(this);
}

std::vector<DueEntry> AddTextViewController::dueDatas()
{
    return {
        { "24HR", 24, std::nullopt },
        { "2 DAYS", 48, std::nullopt },
        { "3 DAYS", 72, std::nullopt },
        { "WEEK", 168, std::nullopt },
        { "2 WEEKS", 336, std::nullopt },
        { "3 WEEKS", 504, std::nullopt },
        // 210 days: a "month" here is long enough to mean "some day".
        { "MONTH", 5040, std::nullopt },
        { "LOCK", 0, std::string("due_big_lock") },
    };
}

// Keeps dueDatas() order, so dial level i means table entry i; only the entry with an image gets
// the small lock, and every other entry has none.
std::vector<AddDueLevel> AddTextViewController::dialLevels()
{
    std::vector<AddDueLevel> levels;
    for (const DueEntry& entry : dueDatas())
        levels.push_back({ entry.name, entry.image ? std::optional<std::string>("due_small_lock") : std::nullopt });
    return levels;
}

void AddTextViewController::loadView()
{
    const CGRect screen = UIScreen::mainScreen()->bounds();
    const double width = screen.size.width;
    // Every frame below is laid out inside this height, which leaves out the status bar.
    const double height = screen.size.height - statusBarHeight();

    auto root = std::make_shared<UIView>(UIScreen::mainScreen()->applicationFrame());
    root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    root->setBackgroundColor(UIColor::colorWithRed(0x1d / 255.0, 0x20 / 255.0, 0x24 / 255.0, 1));

    _view_bg = std::make_shared<UIView>(CGRectMake(0, 0, width, height));
    _view_bg->setBackgroundColor(UIColor::clearColor());
    _view_bg->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    root->addSubview(_view_bg);

    _iv_bg = std::make_shared<UIImageView>(CGRectMake(0, 0, width, height));
    _iv_bg->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    _view_bg->addSubview(_iv_bg);

    _btn_close = imageButton(CGRectMake(4, 0, kButtonSize, kButtonSize), "add_text_close", "Close");
    _btn_close->addTarget(self<AddTextViewController>(), &AddTextViewController::onClose, UIControlEventTouchUpInside);
    _view_bg->addSubview(_btn_close);

    _btn_add = imageButton(CGRectMake(width - 4 - kButtonSize, 0, kButtonSize, kButtonSize), "add_text_add", "Add");
    _btn_add->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    _btn_add->addTarget(self<AddTextViewController>(), &AddTextViewController::onAdd, UIControlEventTouchUpInside);
    _view_bg->addSubview(_btn_add);

    // For a 320 by 460 area this is (10, 44, 300, 353): 460 minus the 44-point header and the
    // 63-point toolbar.
    _tv_text = std::make_shared<UITextView>(CGRectMake(
        kTextMargin, kHeaderHeight, width - 2 * kTextMargin, height - kHeaderHeight - kToolbarHeight));
    _tv_text->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    _tv_text->setBackgroundColor(UIColor::clearColor());
    _tv_text->setTextColor(UIColor::colorWithRed(0xf2 / 255.0, 0xf2 / 255.0, 0xf0 / 255.0, 1));
    _tv_text->setAccessibilityLabel(std::string("Task"));
    _tv_text->setDelegate(std::weak_ptr<UITextViewDelegate>(self<AddTextViewController>()));
    _view_bg->addSubview(_tv_text);

    const double toolbarTop = height - kToolbarHeight;
    // Centres a 44-point button in the 63-point toolbar, one point low: (63 - 44) / 2 + 1 = 10.5
    // below the toolbar's top.
    const double controlTop = toolbarTop + (kToolbarHeight - kButtonSize) / 2 + 1;
    _btn_reminder = imageButton(CGRectMake(6, controlTop, kButtonSize, kButtonSize), "add_text_reminder", "Reminder");
    _btn_reminder->setImage(UIImage::imageNamed("add_text_reminder_on"), UIControlStateSelected);
    _btn_reminder->setAutoresizingMask(UIViewAutoresizingFlexibleTopMargin);
    _btn_reminder->addTarget(
        self<AddTextViewController>(), &AddTextViewController::onReminder, UIControlEventTouchUpInside);
    _view_bg->addSubview(_btn_reminder);

    _btn_priority = imageButton(
        CGRectMake(width - 6 - kButtonSize, controlTop, kButtonSize, kButtonSize), "add_priority_off", "Priority");
    _btn_priority->setAutoresizingMask(UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleLeftMargin);
    _btn_priority->addTarget(
        self<AddTextViewController>(), &AddTextViewController::onPriority, UIControlEventTouchUpInside);
    _view_bg->addSubview(_btn_priority);

    // 52 points: the reminder button's 6-point margin, its 44-point width and a 2-point gap.
    // Subtracting 2 × 52 keeps the dial symmetric; at width 320 it runs from 52 to 268, just left
    // of the priority button at 270.
    const double dialLeft = 6 + kButtonSize + 2;
    _viewDue = std::make_shared<AddDueView>(
        CGRectMake(dialLeft, toolbarTop + (kToolbarHeight - kDialHeight) / 2 + 1, width - 2 * dialLeft, kDialHeight));
    _viewDue->setAutoresizingMask(UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleWidth);
    _viewDue->setAccessibilityLabel(std::string("Due"));
    _viewDue->setDelegate(std::weak_ptr<AddDueViewDelegate>(self<AddTextViewController>()));
    _view_bg->addSubview(_viewDue);

    // Shown over the text only while a finger is on the dial.
    _view_duePopup = std::make_shared<UIView>(kDuePopupFrame);
    _view_duePopup->setBackgroundColor(UIColor::colorWithRed(0x10 / 255.0, 0x12 / 255.0, 0x15 / 255.0, 0.88));
    _view_duePopup->layer()->setCornerRadius(14);
    // Touches pass through to the text, and alpha 0 keeps the popup hidden until
    // OnAddDueViewBeginTouch fades it in.
    _view_duePopup->setUserInteractionEnabled(false);
    _view_duePopup->setAlpha(0);
    _view_bg->addSubview(_view_duePopup);

    _iv_duePopup = std::make_shared<UIImageView>(kBigLockFrame);
    _iv_duePopup->setContentMode(UIViewContentMode::Center);
    _iv_duePopup->setAlpha(0);
    _view_duePopup->addSubview(_iv_duePopup);

    // The label fills the popup; updateDueWithIndex only moves its centre x.
    _lb_duePopup = std::make_shared<UILabel>(CGRectMake(0, 0, kDuePopupFrame.size.width, kDuePopupFrame.size.height));
    _lb_duePopup->setBackgroundColor(UIColor::clearColor());
    _lb_duePopup->setFont(UIFont::fontWithName("Futura-CondensedExtraBold", 44));
    _lb_duePopup->setTextColor(UIColor::colorWithRed(0xf2 / 255.0, 0xf2 / 255.0, 0xf0 / 255.0, 1));
    _lb_duePopup->setTextAlignment(NSTextAlignmentCenter);
    _view_duePopup->addSubview(_lb_duePopup);

    setView(root);
}

void AddTextViewController::viewDidLoad()
{
    UIViewController::viewDidLoad();

    if (auto background = UIImage::imageNamed("add_text_bg"))
        _iv_bg->setImage(background->resizableImageWithCapInsets(UIEdgeInsetsMake(0, 0, kToolbarHeight, 0)));
    // Keeps the on image while a selected button is being pressed, not just while it rests.
    _btn_reminder->setImage(
        UIImage::imageNamed("add_text_reminder_on"), UIControlStateSelected | UIControlStateHighlighted);

    // Only the keyboard capitalises; the text itself is kept as typed.
    _tv_text->setAutocapitalizationType(ConfigureInfo::shareAppConfigureInfo()->isAllCaps()
            ? UITextAutocapitalizationType::AllCharacters
            : UITextAutocapitalizationType::Sentences);
    _tv_text->setFont(Util::fontForTaskWithSize(kTaskFontSize));

    // A new task starts with empty text, so Add starts disabled; afterwards
    // textViewShouldChangeTextInRange keeps it in step.
    if (_editmode && _task)
        _tv_text->setText(_task->stringValue(TaskKey::content).value_or(""));
    _btn_add->setEnabled(!_tv_text->text().empty());

    // This snapshot is taken in both modes and is what onClose writes back; the reminder editor
    // and the reminder button change the task directly.
    if (_task && _task->boolValue(TaskKey::reminder).value_or(false)) {
        _isReminderState = true;
        _btn_reminder->setSelected(true);
        _reminderRepeatState = _task->intValue(TaskKey::reminderrepeat);
        _reminderTimeState = _task->dateValue(TaskKey::remindertime);
    }

    _viewDue->setRateLevel(dialLevels());

    // The first table entry whose hours equal the task's due sets the popup and the dial. If none
    // matches, or the task has no due, `_due` stays at its default of 24 and the dial is not
    // moved.
    if (_editmode) {
        const std::optional<std::int64_t> taskDue = _task ? _task->intValue(TaskKey::due) : std::nullopt;
        const auto table = dueDatas();
        for (unsigned index = 0; index < table.size(); ++index) {
            if (taskDue && *taskDue == table[index].due) {
                updateDueWithIndex(index);
                _viewDue->updateWithRate(float(index));
                break;
            }
        }
        // The stored value is kept as read, even outside 0 to 2; such a value shows the off image
        // and is saved as 0 by onAdd.
        _priorityLevel = _task ? long(_task->intValue(TaskKey::priority).value_or(0)) : 0;
        updatePriority(nullptr);
    } else {
        // A new task starts on the first entry, "24HR", which is 24 hours.
        updateDueWithIndex(0);
        _viewDue->updateWithRate(0);
    }

    makeTextFirstResponder();
}

void AddTextViewController::makeTextFirstResponder()
{
    if (_tv_text->becomeFirstResponder())
        return;
    // The view is loaded before it is put into its window, and a text view
    // outside a window cannot take the keyboard: try again once it is there.
    if (!_tv_text->window())
        dispatch_async(dispatch_get_main_queue(), [keepAlive = self<AddTextViewController>()] {
            // Only one retry: if the view is still not in a window here, the keyboard stays down.
            if (keepAlive->_tv_text->window())
                keepAlive->_tv_text->becomeFirstResponder();
        });
}

void AddTextViewController::viewWillLayoutSubviews()
{
    UIViewController::viewWillLayoutSubviews();
    // On iOS 7 and later the background is moved down by the status bar height, so the header sits
    // below the bar.
    if (!ScreenKit::isIOS7OrLater() || !_view_bg)
        return;
    CGRect frame = _view_bg->frame();
    frame.origin.y = statusBarHeight();
    _view_bg->setFrame(frame);
}

void AddTextViewController::keyboardWillShow(const NSNotification& notification)
{
    if (!_view_bg)
        return;
    const CGRect* keyboard = notification.value<CGRect>(UIKeyboardFrameEndUserInfoKey);
    auto superview = _view_bg->superview();
    if (!keyboard || !superview)
        return;
    CGRect frame = _view_bg->frame();
    // Shrinks the background to the space above the keyboard; the toolbar's flexible top margin
    // then carries it up. Example: 480 - 20 - 216 leaves 244 points.
    frame.size.height = superview->bounds().size.height - statusBarHeight() - keyboard->size.height;
    _view_bg->setFrame(frame);
}

bool AddTextViewController::textViewShouldChangeTextInRange(UITextView* textView, NSRange range, const std::string& text)
{
    const std::string& current = textView->text();
    if (NSStringLength(current) < range.location)
        return true;
    // Measures the text as it would be after the edit, so a paste is judged as a whole.
    auto edited = NSStringByReplacingCharactersInRange(current, range, text);
    // A range running past the end of the text is not an edit of it.
    if (!edited)
        return false;
    const size_t length = NSStringLength(*edited);
    // Example: with 119 UTF-16 units typed, a 2-unit insertion makes 121 and is refused as a
    // whole; Add is left as it was.
    if (length > kMaxTextLength)
        return false;
    _btn_add->setEnabled(length != 0);
    return true;
}

// An index past the table is ignored, and the popup and `_due` keep their last values. Index 7
// ("LOCK") sets `_due` to 0, shows the big lock and moves the label to 149.
void AddTextViewController::updateDueWithIndex(unsigned index)
{
    const auto table = dueDatas();
    if (index >= table.size())
        return;
    const DueEntry& entry = table[index];
    _lb_duePopup->setText(entry.name);
    CGPoint centre = _lb_duePopup->center();
    if (entry.image) {
        _iv_duePopup->setAlpha(1);
        _iv_duePopup->setImage(UIImage::imageNamed(*entry.image));
        centre.x = kDueLabelCentreWithImage;
    } else {
        _iv_duePopup->setAlpha(0);
        _iv_duePopup->setImage(nullptr);
        centre.x = kDueLabelCentre;
    }
    _lb_duePopup->setCenter(centre);
    _due = entry.due;
}

void AddTextViewController::OnAddDueViewBeginTouch(AddDueView*, bool, float)
{
    auto popup = _view_duePopup;
    // The fade captures its own pointer to the popup, so the animation block does not reach
    // through `this`.
    UIView::animateWithDuration(kDuePopupFade, [popup] { popup->setAlpha(1); });
}

void AddTextViewController::OnAddDueViewEndTouch(AddDueView*, bool, float)
{
    auto popup = _view_duePopup;
    UIView::animateWithDuration(kDuePopupFade, [popup] { popup->setAlpha(0); });
}

void AddTextViewController::OnAddDueViewChangedRate(AddDueView*, float level)
{
    // The dial reports whole level numbers and never a negative one.
    updateDueWithIndex(level > 0 ? unsigned(level) : 0);
}

void AddTextViewController::onPriority(NSObject*)
{
    // Cycles 0, 1, 2, 0. A stored out-of-range value such as 5 wraps straight to 0, because (5 +
    // 1) % 3 = 0.
    _priorityLevel = (_priorityLevel + 1) % 3;
    updatePriority(nullptr);
}

void AddTextViewController::updatePriority(NSObject*)
{
    auto image = UIImage::imageNamed(priorityImage(_priorityLevel));
    _btn_priority->setImage(image, UIControlStateNormal);
    _btn_priority->setImage(image, UIControlStateHighlighted);
}

void AddTextViewController::onReminder(NSObject*)
{
    // Without a task the button does nothing, and its selection is left unchanged.
    if (!_task)
        return;
    // Turning an active reminder off needs no editor: the flag and the repeat are cleared on the
    // task straight away.
    if (_btn_reminder->isSelected()) {
        _task->setValueForKey(TaskKey::reminder, false);
        _task->setValueForKey(TaskKey::reminderrepeat, std::int64_t(0));
        _btn_reminder->setSelected(false);
        return;
    }
    view()->endEditing(true);
    // The flag is cleared before the editor opens, so closing that editor without Done leaves the
    // reminder off; updateReminder turns it back on only when the switch was on.
    _task->setValueForKey(TaskKey::reminder, false);
    auto reminder = std::make_shared<AddReminderViewController>();
    reminder->setTask(_task);
    reminder->setDelegate(std::weak_ptr<AddReminderViewControllerDelegate>(self<AddTextViewController>()));
    reminder->setSoundPlayer(_soundPlayer);
    reminder->view()->layer()->setSpeed(kReminderSpeed);
    presentViewController(reminder, true, nullptr);
}

void AddTextViewController::dismissReminderEditor()
{
    // The closure holds its own reference, so the keyboard can be handed back once the dismissal
    // finishes.
    dismissViewControllerAnimated(true, [keepAlive = self<AddTextViewController>()] {
        keepAlive->_tv_text->becomeFirstResponder();
    });
}

// Makes the task's reminder flag match `save` and stores `repeatTime` when it differs. The button
// follows the flag only when one of these changed. Example: flag off, save true, stored repeat 0,
// repeatTime 86400: the flag goes on, the repeat becomes 86400 and the button is selected. With no
// task the editor is only dismissed.
void AddTextViewController::updateReminder(
    AddReminderViewController*, const std::shared_ptr<NSManagedObject>& task, bool save, long repeatTime)
{
    auto keepAlive = self<AddTextViewController>();
    if (task) {
        const bool on = task->boolValue(TaskKey::reminder).value_or(false);
        bool changed = false;
        if (save && !on) {
            task->setValueForKey(TaskKey::reminder, true);
            changed = true;
        } else if (!save && on) {
            task->setValueForKey(TaskKey::reminder, false);
            changed = true;
        }
        const bool nowOn = task->boolValue(TaskKey::reminder).value_or(false);
        if (task->intValue(TaskKey::reminderrepeat).value_or(0) != repeatTime) {
            task->setValueForKey(TaskKey::reminderrepeat, std::int64_t(repeatTime));
            _btn_reminder->setSelected(nowOn);
        } else if (changed) {
            _btn_reminder->setSelected(nowOn);
        }
    }
    dismissReminderEditor();
}

void AddTextViewController::closeReminder(AddReminderViewController*)
{
    auto keepAlive = self<AddTextViewController>();
    dismissReminderEditor();
}

// With no delegate, `stored` stays true and the editor closes. If a delegate answers false, the
// editor stays open with the fields already written to the task. With no task the editor just
// closes.
void AddTextViewController::onAdd(NSObject*)
{
    auto keepAlive = self<AddTextViewController>();
    if (_task) {
        _task->setValueForKey(TaskKey::content, _tv_text->text());
        _task->setValueForKey(TaskKey::due, std::int64_t(_due));
        _task->setValueForKey(
            TaskKey::priority, std::int64_t(_priorityLevel == 1 || _priorityLevel == 2 ? _priorityLevel : 0));
        const NSDate now = NSDate::date();
        bool stored = true;
        if (_editmode) {
            _task->setValueForKey(TaskKey::modifiedtime, now);
            if (auto delegate = this->delegate())
                stored = delegate->updateTaskWithController(this, _task);
        } else {
            // Only a new task gets a creation time; both paths stamp the modification time.
            _task->setValueForKey(TaskKey::time, now);
            _task->setValueForKey(TaskKey::modifiedtime, now);
            if (auto delegate = this->delegate())
                stored = delegate->finishTaskWithController(this, _task);
        }
        if (!stored)
            return;
    }
    dismissViewControllerAnimated(true, nullptr);
}

// Only the reminder fields are touched here: an originally active reminder gets its flag, repeat
// and time written back from the snapshot, and any other task has its reminder turned off. The
// cancel is reported even with a null task, and the editor closes either way.
void AddTextViewController::onClose(NSObject*)
{
    auto keepAlive = self<AddTextViewController>();
    if (_task) {
        if (_isReminderState) {
            _task->setValueForKey(TaskKey::reminder, true);
            _task->setValueForKey(TaskKey::reminderrepeat, _reminderRepeatState);
            _task->setValueForKey(TaskKey::remindertime, _reminderTimeState);
        } else {
            _task->setValueForKey(TaskKey::reminder, false);
        }
    }
    if (auto delegate = this->delegate())
        delegate->cancelTaskWithController(this, _task);
    dismissViewControllerAnimated(true, nullptr);
}
