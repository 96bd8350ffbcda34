#pragma once

#include "Classes/Core/EffectSoundPlayer.h"
#include "Platform/CoreData/NSManagedObject.h"
#include "Platform/Foundation/NSDate.h"
#include "Platform/UIKit/UIView.h"
#include "Platform/UIKit/UIViewController.h"

#include <array>
#include <functional>
#include <memory>
#include <utility>

class AddReminderViewController;
class UIButton;
class UIDatePicker;
class UIImageView;
class UILabel;

// Reports of the reminder editor. Both implementations (the main screen and
// the text editor) dismiss the editor themselves.
class AddReminderViewControllerDelegate {
public:
    virtual ~AddReminderViewControllerDelegate() = default;
    // Done: the editor has written the picked time into `remindertime`;
    // `save` is the switch, `repeatTime` the repeat in seconds (0 when off).
    // Sent without asking.
    virtual void updateReminder(AddReminderViewController* controller, const std::shared_ptr<NSManagedObject>& task,
        bool save, long repeatTime) = 0;
    // Closed without change. Optional.
    virtual void closeReminder(AddReminderViewController* controller) { }
};

// Told when the switch flips. Optional.
class ReminderSwitchViewDelegate {
public:
    virtual ~ReminderSwitchViewDelegate() = default;
    virtual void onValueChanged(NSObject* sender) { }
};

// The reminder's on/off switch: a picture of the switch, turned by a touch
// on its far half.
class ReminderSwitchView : public UIView {
public:
    ReminderSwitchView();
    explicit ReminderSwitchView(CGRect frame);

    bool on() const { return _on; }
    // Stores and redraws.
    void setOn(bool on);
    void setDelegate(std::weak_ptr<ReminderSwitchViewDelegate> delegate) { _delegate = std::move(delegate); }
    // Sounds a flip.
    void setSoundPlayer(std::weak_ptr<EffectSoundPlayer> player) { _soundPlayer = std::move(player); }

    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void drawRect(CGRect rect) override;
    bool overridesDrawRect() const override { return true; }

private:
    // A touch left of this x turns an on switch off; right of it turns an
    // off switch on.
    static constexpr double kSplitX = 52.5;

    bool _on = false;
    std::weak_ptr<ReminderSwitchViewDelegate> _delegate;
    std::weak_ptr<EffectSoundPlayer> _soundPlayer;
};

// The full-screen editor of a task's reminder: date and time wheels, the
// on/off switch and four repeat toggles (hour, day, week, month). Nothing
// reaches the task before Done, and then only `remindertime`; the on flag
// and the repeat go to the delegate.
class AddReminderViewController : public UIViewController, public ReminderSwitchViewDelegate {
public:
    static constexpr long kRepeatDay = 86400;

    AddReminderViewController();
    ~AddReminderViewController() override;

    void setDelegate(std::weak_ptr<AddReminderViewControllerDelegate> delegate) { _delegate = std::move(delegate); }
    std::shared_ptr<AddReminderViewControllerDelegate> delegate() const { return _delegate.lock(); }
    const std::shared_ptr<NSManagedObject>& task() const { return _task; }
    void setTask(std::shared_ptr<NSManagedObject> task) { _task = std::move(task); }
    // Sounds the toggles and the switch; the presenter hands it on.
    void setSoundPlayer(std::weak_ptr<EffectSoundPlayer> player);

    void loadView() override;
    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;

    void onDone(NSObject* sender);
    void onClose(NSObject* sender);
    // Escape closes the editor as its close button does.
    bool accessibilityPerformEscape() override
    {
        onClose(nullptr);
        return true;
    }
    void onEveryHour(NSObject* sender);
    void onEveryDay(NSObject* sender);
    void onEveryWeek(NSObject* sender);
    void onEveryMonth(NSObject* sender);
    // From the date picker's value-changed event and from the switch.
    void onValueChanged(NSObject* sender) override;
    // Fills the date and time labels and turns the switch on.
    void updateDate(const NSDate& date);

    const std::shared_ptr<UIImageView>& iv_bg() const { return _iv_bg; }
    const std::shared_ptr<UIDatePicker>& datePicker() const { return _datePicker; }
    const std::shared_ptr<UILabel>& lb_date() const { return _lb_date; }
    const std::shared_ptr<UILabel>& lb_time() const { return _lb_time; }
    const std::shared_ptr<ReminderSwitchView>& reminderSwitchView() const { return _reminderSwitchView; }
    const std::shared_ptr<UIButton>& btn_everyHour() const { return _btn_everyHour; }
    const std::shared_ptr<UIButton>& btn_everyDay() const { return _btn_everyDay; }
    const std::shared_ptr<UIButton>& btn_everyWeek() const { return _btn_everyWeek; }
    const std::shared_ptr<UIButton>& btn_everyMonth() const { return _btn_everyMonth; }
    const std::shared_ptr<UIButton>& btn_done() const { return _btn_done; }
    const std::shared_ptr<UIButton>& btn_close() const { return _btn_close; }

private:
    static constexpr long kRepeatHour = 3600;
    static constexpr long kRepeatWeek = 604800;
    static constexpr long kRepeatMonth = 2592000;

    // A repeat toggle pressed: the sound, then the selection inside a
    // cross-dissolve.
    void toggleRepeat(UIButton* sender);
    // The editor's own cross-dissolve: 0.3 s, touches let through.
    void dissolve(std::function<void()> changes);
    // The toggles in the order Done reads them, with their repeats.
    std::array<std::pair<UIButton*, long>, 4> toggles() const;

    std::weak_ptr<AddReminderViewControllerDelegate> _delegate;
    std::shared_ptr<NSManagedObject> _task;
    std::weak_ptr<EffectSoundPlayer> _soundPlayer;

    std::shared_ptr<UIImageView> _iv_bg;
    std::shared_ptr<UIDatePicker> _datePicker;
    std::shared_ptr<UILabel> _lb_date;
    std::shared_ptr<UILabel> _lb_time;
    std::shared_ptr<ReminderSwitchView> _reminderSwitchView;
    std::shared_ptr<UIButton> _btn_everyHour;
    std::shared_ptr<UIButton> _btn_everyDay;
    std::shared_ptr<UIButton> _btn_everyWeek;
    std::shared_ptr<UIButton> _btn_everyMonth;
    std::shared_ptr<UIButton> _btn_done;
    std::shared_ptr<UIButton> _btn_close;
};
