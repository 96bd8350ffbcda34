/*
 * Reminder editor with a date-and-time wheel, two labels that echo the choice, an on/off switch
 * and four repeat toggles of which at most one is selected. ReminderSwitchView draws one of two
 * images and flips only when touched on the half opposite its state; it then tells its delegate
 * (this controller) and plays a sound. The controller keeps the parts consistent: picking a date
 * or a repeat turns the switch on, and turning the switch off clears the toggles. viewDidLoad
 * reads the state from the task. onDone writes the picked time into the task and passes on/off and
 * the repeat to the delegate; onClose only reports.
 */
#include "Classes/Editors/AddReminderViewController.h"

#include "Classes/Core/ScreenKit.h"
#include "Classes/Core/ZUMIModel.h"
#include "Platform/Foundation/NSDateFormatter.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIDatePicker.h"
#include "Platform/UIKit/UIEvent.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UIGraphics.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UITouch.h"

#include <algorithm>

namespace {

constexpr const char* kBackgroundImage = "reminder_bg";
constexpr const char* kSwitchOnImage = "reminder_on_btn";
constexpr const char* kSwitchOffImage = "reminder_off_btn";
// The part of the background below the wheels (switch and toggles) keeps
// its drawing whatever the screen's height.
constexpr double kBackgroundBottomCap = 140;
constexpr double kTransitionDuration = 0.3;

constexpr double kHeaderHeight = 44;
constexpr double kPickerTop = 104;
constexpr double kSwitchWidth = 105;
constexpr double kSwitchHeight = 36;
constexpr double kToggleWidth = 68;
constexpr double kToggleHeight = 44;
constexpr double kToggleGap = 8;

// Image names for a toggle's normal and selected states, and its accessibility label.
struct ToggleLook {
    const char* normal;
    const char* selected;
    const char* label;
};
constexpr ToggleLook kHourLook { "reminder_hour_btn", "reminder_hour_btn_on", "Every hour" };
constexpr ToggleLook kDayLook { "reminder_day_btn", "reminder_day_btn_on", "Every day" };
constexpr ToggleLook kWeekLook { "reminder_week_btn", "reminder_week_btn_on", "Every week" };
constexpr ToggleLook kMonthLook { "reminder_month_btn", "reminder_month_btn_on", "Every month" };

// Shared style for the date and time echo labels: clear background with a dark shadow one point
// above the text.
std::shared_ptr<UILabel> makeLabel(CGRect frame, double fontSize, UIColor color, NSTextAlignment alignment)
{
    auto label = std::make_shared<UILabel>(frame);
    label->setFont(UIFont::fontWithName("Futura-Medium", fontSize));
    label->setTextColor(color);
    label->setBackgroundColor(UIColor::clearColor());
    label->setTextAlignment(alignment);
    label->setShadowColor(UIColor::colorWithWhite(0, 0.5));
    label->setShadowOffset(CGSizeMake(0, -1));
    return label;
}

} // namespace

// ---- ReminderSwitchView ---------------------------------------------------------

ReminderSwitchView::ReminderSwitchView()
    : ReminderSwitchView(CGRectZero)
{
}

ReminderSwitchView::ReminderSwitchView(CGRect frame)
    : UIView(frame)
{
    setBackgroundColor(UIColor::clearColor());
    setOpaque(false);
}

void ReminderSwitchView::setOn(bool on)
{
    _on = on;
    setNeedsDisplay();
}

void ReminderSwitchView::drawRect(CGRect rect)
{
    RenderContext* context = UIGraphicsGetCurrentContext();
    auto image = UIImage::imageNamed(_on ? kSwitchOnImage : kSwitchOffImage);
    // Nothing is drawn when there is no context or the image is missing; the view is clear and
    // non-opaque, so whatever is behind it shows through.
    if (context && image)
        image->drawInRect(*context, rect);
}

void ReminderSwitchView::touchesBegan(const UITouchSet& touches, UIEvent* event)
{
    auto keepAlive = self<ReminderSwitchView>();
    UIView::touchesBegan(touches, event);
    // Uses the event's full touch set when it has one, and falls back to the passed touches when
    // the event is null or empty.
    const UITouchSet& all = event && !event->allTouches().empty() ? event->allTouches() : touches;
    if (all.empty())
        return;
    const double x = all.front()->locationInView(this).x;
    bool turn;
    // A touch flips the switch only on the half opposite its state: left of kSplitX turns it off,
    // right of kSplitX turns it on. A touch exactly on kSplitX, or on the current side, returns
    // without a delegate call or a sound.
    if (_on && x < kSplitX)
        turn = false;
    else if (!_on && x > kSplitX)
        turn = true;
    else
        return;
    // The state is set before the delegate runs, so the delegate reads the new on() value.
    setOn(turn);
    if (auto delegate = _delegate.lock())
        delegate->onValueChanged(this);
    if (auto player = _soundPlayer.lock())
        player->reminderOnOffSound();
}

// ---- AddReminderViewController ----------------------------------------------------

AddReminderViewController::AddReminderViewController() = default;

AddReminderViewController::~AddReminderViewController() = default;

void AddReminderViewController::setSoundPlayer(std::weak_ptr<EffectSoundPlayer> player)
{
    _soundPlayer = std::move(player);
    // If the switch already exists the player is forwarded now; otherwise loadView hands it over
    // when it creates the switch.
    if (_reminderSwitchView)
        _reminderSwitchView->setSoundPlayer(_soundPlayer);
}

void AddReminderViewController::loadView()
{
    auto root = std::make_shared<UIView>(UIScreen::mainScreen()->applicationFrame());
    root->setBackgroundColor(UIColor::colorWithRed(0.12, 0.13, 0.15, 1));
    const CGRect bounds = root->bounds();
    const double width = bounds.size.width;
    const double height = bounds.size.height;
    auto me = self<AddReminderViewController>();

    _iv_bg = std::make_shared<UIImageView>(bounds);
    _iv_bg->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    root->addSubview(_iv_bg);
    auto header = std::make_shared<UIImageView>(CGRectMake(0, 0, width, kPickerTop));
    header->setImage(UIImage::imageNamed("reminder_header_bg"));
    root->addSubview(header);

    _btn_close
        = ScreenKit::imageButton(CGRectMake(2, 0, kHeaderHeight, kHeaderHeight), "reminder_close_btn", "Close");
    _btn_close->addTarget(me, &AddReminderViewController::onClose, UIControlEventTouchUpInside);
    root->addSubview(_btn_close);
    _btn_done = ScreenKit::imageButton(
        CGRectMake(width - kHeaderHeight - 2, 0, kHeaderHeight, kHeaderHeight), "reminder_done_btn", "Done");
    _btn_done->addTarget(me, &AddReminderViewController::onDone, UIControlEventTouchUpInside);
    root->addSubview(_btn_done);

    const double echoTop = kHeaderHeight + 6;
    // Fits the echo labels between the header and the wheels: echoTop = 50 and echoHeight = 104 -
    // 50 - 6 = 48.
    const double echoHeight = kPickerTop - echoTop - 6;
    _lb_date = makeLabel(CGRectMake(18, echoTop, 130, echoHeight), 19, UIColor::colorWithWhite(0.72, 1),
        NSTextAlignmentLeft);
    _lb_date->setAccessibilityLabel("Reminder date");
    root->addSubview(_lb_date);
    // The time label takes the width right of x = 140 minus an 18-point margin, which is 162 on a
    // screen 320 wide.
    _lb_time = makeLabel(CGRectMake(140, echoTop, width - 140 - 18, echoHeight), 30,
        UIColor::colorWithWhite(0.97, 1), NSTextAlignmentRight);
    _lb_time->setAccessibilityLabel("Reminder time");
    root->addSubview(_lb_time);

    // The panel under the wheels is pinned to the bottom with the
    // background's bottom cap; on a taller screen the wheels stay centred
    // between the time echo and the panel.
    const double panelTop = height - kBackgroundBottomCap;
    // Any spare height between the echo labels and the bottom panel is split evenly above and
    // below the wheels, and the wheels never move above 104. Example: with a screen 548 tall,
    // panelTop is 408; a picker 216 tall leaves 88 spare, so the wheels start at 104 + 44 = 148.
    const double pickerTop = kPickerTop + std::max(0.0, (panelTop - kPickerTop - UIDatePicker::kHeight) / 2);
    _datePicker = std::make_shared<UIDatePicker>(CGRectMake(0, pickerTop, width, UIDatePicker::kHeight));
    _datePicker->setDatePickerMode(UIDatePickerMode::DateAndTime);
    _datePicker->setBackgroundColor(UIColor::colorWithRed(0.94, 0.93, 0.91, 1));
    _datePicker->addTarget(me, &AddReminderViewController::onValueChanged, UIControlEventValueChanged);
    _datePicker->setAutoresizingMask(UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin);
    root->addSubview(_datePicker);

    _reminderSwitchView = std::make_shared<ReminderSwitchView>(
        CGRectMake(width - kSwitchWidth - 16, panelTop + 12, kSwitchWidth, kSwitchHeight));
    _reminderSwitchView->setAutoresizingMask(UIViewAutoresizingFlexibleTopMargin);
    _reminderSwitchView->setAccessibilityLabel("Reminder switch");
    // The controller is the switch's delegate, so a flip comes back to onValueChanged with the
    // switch as the sender.
    _reminderSwitchView->setDelegate(std::static_pointer_cast<ReminderSwitchViewDelegate>(me));
    _reminderSwitchView->setSoundPlayer(_soundPlayer);
    root->addSubview(_reminderSwitchView);

    const double toggleTop = panelTop + 84;
    // Centres four toggles with three gaps between them: on a screen 320 wide, (320 - 272 - 24) /
    // 2 = 12, so the toggles start at 12, 88, 164 and 240.
    const double toggleLeft = (width - 4 * kToggleWidth - 3 * kToggleGap) / 2;
    auto makeToggle = [&](int index, const ToggleLook& look, void (AddReminderViewController::*action)(NSObject*)) {
        auto button = UIButton::buttonWithType(UIButtonType::Custom);
        button->setFrame(CGRectMake(
            toggleLeft + index * (kToggleWidth + kToggleGap), toggleTop, kToggleWidth, kToggleHeight));
        button->setImage(UIImage::imageNamed(look.normal), UIControlStateNormal);
        button->setImage(UIImage::imageNamed(look.selected), UIControlStateSelected);
        button->setAutoresizingMask(UIViewAutoresizingFlexibleTopMargin);
        button->setAccessibilityLabel(std::string(look.label));
        button->addTarget(me, action, UIControlEventTouchUpInside);
        root->addSubview(button);
        return button;
    };
    _btn_everyHour = makeToggle(0, kHourLook, &AddReminderViewController::onEveryHour);
    _btn_everyDay = makeToggle(1, kDayLook, &AddReminderViewController::onEveryDay);
    _btn_everyWeek = makeToggle(2, kWeekLook, &AddReminderViewController::onEveryWeek);
    _btn_everyMonth = makeToggle(3, kMonthLook, &AddReminderViewController::onEveryMonth);

    setView(root);
}

void AddReminderViewController::viewDidLoad()
{
    UIViewController::viewDidLoad();

    auto background = UIImage::imageNamed(kBackgroundImage);
    // Only the part above the bottom cap stretches with the screen height. A missing image leaves
    // the background empty.
    if (background)
        background = background->resizableImageWithCapInsets(UIEdgeInsetsMake(0, 0, kBackgroundBottomCap, 0));
    _iv_bg->setImage(background);
    // A selected toggle keeps its selected image while it is being pressed.
    const unsigned selectedHighlighted = UIControlStateSelected | UIControlStateHighlighted;
    _btn_everyHour->setImage(UIImage::imageNamed(kHourLook.selected), selectedHighlighted);
    _btn_everyDay->setImage(UIImage::imageNamed(kDayLook.selected), selectedHighlighted);
    _btn_everyWeek->setImage(UIImage::imageNamed(kWeekLook.selected), selectedHighlighted);
    _btn_everyMonth->setImage(UIImage::imageNamed(kMonthLook.selected), selectedHighlighted);

    _datePicker->setMinuteInterval(1);

    // A missing task or a missing reminder flag reads as off.
    const bool reminderOn = _task && _task->boolValue(TaskKey::reminder).value_or(false);
    if (reminderOn) {
        // A stored reminder is shown as it is, even when it has passed. A
        // reminder without a time (never written by this editor) opens on
        // now rather than on the reference date.
        _datePicker->setDate(_task->dateValue(TaskKey::remindertime).value_or(NSDate::date()));
    } else {
        const NSDate now = NSDate::date();
        // The minimum date is set only for a new reminder, so a new one cannot be set in the past
        // while a stored one that has passed can still be shown.
        _datePicker->setMinimumDate(now);
        _datePicker->setDate(now);
    }

    // updateDate also turns the switch on, which is why the switch's real state is set last.
    updateDate(_datePicker->date());

    // A repeat of 0, or a value that matches no toggle, leaves every toggle unselected.
    const long repeat = _task ? long(_task->intValue(TaskKey::reminderrepeat).value_or(0)) : 0;
    for (auto [toggle, value] : toggles())
        toggle->setSelected(value == repeat);

    // This must come after updateDate, which would otherwise leave the switch on for a task
    // without a reminder.
    _reminderSwitchView->setOn(reminderOn);
}

void AddReminderViewController::viewWillLayoutSubviews()
{
    UIViewController::viewWillLayoutSubviews();
    ScreenKit::layOutBelowStatusBar(*view());
}

// Pairs each toggle with its repeat value. onDone scans the toggles in this order: hour, day,
// week, month.
std::array<std::pair<UIButton*, long>, 4> AddReminderViewController::toggles() const
{
    return { {
        { _btn_everyHour.get(), kRepeatHour },
        { _btn_everyDay.get(), kRepeatDay },
        { _btn_everyWeek.get(), kRepeatWeek },
        { _btn_everyMonth.get(), kRepeatMonth },
    } };
}

void AddReminderViewController::updateDate(const NSDate& date)
{
    // Fills the date label as year.month.day and the time label on a 12-hour clock with its AM/PM
    // marker.
    NSDateFormatter formatter;
    formatter.setDateFormat("yyyy.MM.dd");
    _lb_date->setText(formatter.stringFromDate(date));
    formatter.setDateFormat("hh:mm a");
    _lb_time->setText(formatter.stringFromDate(date));
    // Picking any date is taken to mean that the reminder is wanted.
    if (!_reminderSwitchView->on())
        _reminderSwitchView->setOn(true);
}

void AddReminderViewController::dissolve(std::function<void()> changes)
{
    // A 0.3-second cross-dissolve over the whole view. User interaction stays allowed, so taps
    // during the fade still register. The completion block does nothing.
    UIView::transitionWithView(view(), kTransitionDuration,
        UIViewAnimationOptionTransitionCrossDissolve | UIViewAnimationOptionAllowUserInteraction, std::move(changes),
        [](bool) { });
}

void AddReminderViewController::onValueChanged(NSObject* sender)
{
    auto keepAlive = self<AddReminderViewController>();
    // The sender is matched by pointer. A date pick refreshes the echo labels, and a switch turned
    // off clears every toggle; a switch turned on leaves the toggles as they are.
    dissolve([this, sender] {
        if (sender == _datePicker.get()) {
            updateDate(_datePicker->date());
        } else if (sender == _reminderSwitchView.get() && !_reminderSwitchView->on()) {
            for (auto [toggle, value] : toggles())
                toggle->setSelected(false);
        }
    });
}

void AddReminderViewController::toggleRepeat(UIButton* sender)
{
    auto keepAlive = self<AddReminderViewController>();
    // The sound plays at once, before the fade begins.
    if (auto player = _soundPlayer.lock())
        player->selectHourDaySound();
    dissolve([this, sender] {
        // Tapping the selected toggle deselects it, which leaves no repeat. Every other toggle is
        // cleared, so at most one is ever selected.
        sender->setSelected(!sender->isSelected());
        for (auto [toggle, value] : toggles())
            if (toggle != sender)
                toggle->setSelected(false);
        // Choosing a repeat turns the switch on, but deselecting one does not turn it off.
        if (sender->isSelected() && !_reminderSwitchView->on())
            _reminderSwitchView->setOn(true);
    });
}

void AddReminderViewController::onEveryHour(NSObject*) { toggleRepeat(_btn_everyHour.get()); }
void AddReminderViewController::onEveryDay(NSObject*) { toggleRepeat(_btn_everyDay.get()); }
void AddReminderViewController::onEveryWeek(NSObject*) { toggleRepeat(_btn_everyWeek.get()); }
void AddReminderViewController::onEveryMonth(NSObject*) { toggleRepeat(_btn_everyMonth.get()); }

void AddReminderViewController::onDone(NSObject*)
{
    auto keepAlive = self<AddReminderViewController>();
    long repeat = 0;
    bool anySelected = false;
    // The first selected toggle supplies the repeat; toggleRepeat ensures there is at most one.
    for (auto [toggle, value] : toggles()) {
        if (toggle->isSelected()) {
            repeat = value;
            anySelected = true;
            break;
        }
    }
    const NSDate picked = _datePicker->date();
    // A one-shot reminder at a moment already gone would never fire.
    if (!anySelected && !(picked > NSDate::date()))
        _reminderSwitchView->setOn(false);
    // The picked time is stored even when the reminder ends up off.
    if (_task)
        _task->setValue(TaskKey::remindertime, picked);
    const bool on = _reminderSwitchView->on();
    if (auto delegate = _delegate.lock())
        delegate->updateReminder(this, _task, on, on ? repeat : 0);
}

void AddReminderViewController::onClose(NSObject*)
{
    auto keepAlive = self<AddReminderViewController>();
    // Only reports the close; nothing is written to the task and the editor does not dismiss
    // itself here.
    if (auto delegate = _delegate.lock())
        delegate->closeReminder(this);
}
