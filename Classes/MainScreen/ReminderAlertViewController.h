#pragma once

#include "Platform/CoreData/NSManagedObject.h"
#include "Platform/UIKit/UIViewController.h"

#include <memory>
#include <optional>
#include <string>

// Answers of the fired-reminder alert. The alert names its task by guid: the
// expiry pass may replace the task's record with one of another kind while
// the alert is up, so the receiver looks the task up again. Each method is
// optional; `controller` is the alert.
class ReminderAlertViewControllerDelegate {
public:
    virtual ~ReminderAlertViewControllerDelegate() = default;
    virtual void onReminderAlertViewControllerCategoryWithTask(UIViewController* controller,
        const std::string& taskGuid, const std::shared_ptr<NSManagedObject>& taskList) { }
    virtual void onReminderAlertViewControllerDoneWithTask(UIViewController* controller,
        const std::string& taskGuid) { }
    virtual void onReminderAlertViewControllerStopWithTask(UIViewController* controller,
        const std::string& taskGuid) { }
    virtual void onReminderAlertViewControllerKeepWithTask(UIViewController* controller,
        const std::string& taskGuid) { }
};

class UIButton;
class UILabel;
class UIView;

// The overlay shown when a task's reminder fires: the task's text under a
// button named after its list, a done button and, for a repeating reminder,
// keep and stop. It changes nothing itself; each button goes to the delegate
// (the main screen), which hides the alert and acts on the task.
class ReminderAlertViewController : public UIViewController {
public:
    // The frame the text is measured within; longer text is cut with an
    // ellipsis.
    static constexpr double kTextWidth = 220;
    static constexpr double kTextHeight = 213;

    ReminderAlertViewController() = default;

    // Keeps what the alert shows and the task's guid, not the record: the
    // record may be replaced while the alert is up.
    void setTask(const std::shared_ptr<NSManagedObject>& task);
    const std::string& taskGuid() const { return _taskGuid; }
    // The task as the store holds it now, under any of its kinds; nullptr
    // once it is gone.
    std::shared_ptr<NSManagedObject> task() const;
    const std::shared_ptr<NSManagedObject>& taskList() const { return _taskList; }
    void setTaskList(std::shared_ptr<NSManagedObject> taskList) { _taskList = std::move(taskList); }
    void setDelegate(std::weak_ptr<ReminderAlertViewControllerDelegate> delegate) { _delegate = std::move(delegate); }
    std::shared_ptr<ReminderAlertViewControllerDelegate> delegate() const { return _delegate.lock(); }

    void loadView() override;
    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) const override
    {
        return orientation == UIInterfaceOrientation::Portrait;
    }

    void onCategory(NSObject* sender);
    void onDoneReminder(NSObject* sender);
    void onKeepReminder(NSObject* sender);
    void onStopReminder(NSObject* sender);

    const std::shared_ptr<UILabel>& lb_text() const { return _lb_text; }
    const std::shared_ptr<UIView>& view_category() const { return _view_category; }
    const std::shared_ptr<UIButton>& btn_category() const { return _btn_category; }
    const std::shared_ptr<UIButton>& btn_done() const { return _btn_done; }
    const std::shared_ptr<UIButton>& btn_keep() const { return _btn_keep; }
    const std::shared_ptr<UIButton>& btn_stop() const { return _btn_stop; }

private:
    // The text's centre line lies this far above the bottom of the view, and
    // the list button's bottom edge this far above the text.
    static constexpr double kTextCentreFromBottom = 330;
    static constexpr double kCategoryGap = 20;

    // The delegate to tell of an answer, or nullptr when there is none or
    // the task is gone; a gone task takes the alert away unanswered.
    std::shared_ptr<ReminderAlertViewControllerDelegate> delegateForAnswer();

    std::string _taskGuid;
    std::optional<std::string> _content;
    bool _repeating = false;
    std::shared_ptr<NSManagedObject> _taskList;
    std::weak_ptr<ReminderAlertViewControllerDelegate> _delegate;

    std::shared_ptr<UILabel> _lb_text;
    std::shared_ptr<UIView> _view_category;
    std::shared_ptr<UIButton> _btn_category;
    std::shared_ptr<UIButton> _btn_done;
    std::shared_ptr<UIButton> _btn_keep;
    std::shared_ptr<UIButton> _btn_stop;
};
