#pragma once

#include "Classes/Editors/AddDueView.h"
#include "Classes/Editors/AddReminderViewController.h"
#include "Classes/Editors/TaskDelegate.h"
#include "Platform/CoreData/NSManagedObject.h"
#include "Platform/Foundation/NSDate.h"
#include "Platform/Foundation/NSNotificationCenter.h"
#include "Platform/UIKit/UITextView.h"
#include "Platform/UIKit/UIViewController.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class UIButton;
class UIImageView;
class UILabel;

// One due horizon the user can pick: its name on the dial and in the popup,
// its length in hours (0 = locked, never moves to Unsolved) and, for the
// lock, the big image shown in the popup.
struct DueEntry {
    std::string name;
    unsigned due = 0;
    std::optional<std::string> image;
};

// The full-screen editor of a task's text (at most 120 characters, counted in
// UTF-16 units), due horizon, priority and reminder. It adds a new task
// (`editmode` false: a record of the caller's scratch context) or edits a
// stored one, and reports to its TaskDelegate; it commits nothing itself.
class AddTextViewController : public UIViewController,
                              public UITextViewDelegate,
                              public AddDueViewDelegate,
                              public AddReminderViewControllerDelegate {
public:
    AddTextViewController();
    ~AddTextViewController() override;

    void setDelegate(std::weak_ptr<TaskDelegate> delegate) { _delegate = std::move(delegate); }
    std::shared_ptr<TaskDelegate> delegate() const { return _delegate.lock(); }
    const std::shared_ptr<NSManagedObject>& task() const { return _task; }
    void setTask(std::shared_ptr<NSManagedObject> task) { _task = std::move(task); }
    // Handed on to the reminder editor this editor opens.
    void setSoundPlayer(std::weak_ptr<EffectSoundPlayer> player) { _soundPlayer = std::move(player); }
    bool editmode() const { return _editmode; }
    void setEditmode(bool editmode) { _editmode = editmode; }

    // The task's reminder fields as they were when the editor opened, kept
    // only when its reminder was on then.
    bool isReminderState() const { return _isReminderState; }
    const std::optional<long>& reminderRepeatState() const { return _reminderRepeatState; }
    const std::optional<NSDate>& reminderTimeState() const { return _reminderTimeState; }
    // 0 none, 1 yellow, 2 red.
    long priorityLevel() const { return _priorityLevel; }
    // Hours.
    unsigned due() const { return _due; }

    // The eight horizons, "24HR" to "LOCK"; a fresh table on every call.
    static std::vector<DueEntry> dueDatas();

    void loadView() override;
    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;

    void onClose(NSObject* sender);
    // Escape closes the editor as its close button does.
    bool accessibilityPerformEscape() override
    {
        onClose(nullptr);
        return true;
    }
    void onAdd(NSObject* sender);
    void onReminder(NSObject* sender);
    void onPriority(NSObject* sender);
    void updateDueWithIndex(unsigned index);
    void updatePriority(NSObject* sender);
    void keyboardWillShow(const NSNotification& notification);

    bool textViewShouldChangeTextInRange(UITextView* textView, NSRange range, const std::string& text) override;

    void OnAddDueViewBeginTouch(AddDueView* view, bool beginTouch, float level) override;
    void OnAddDueViewEndTouch(AddDueView* view, bool endTouch, float position) override;
    void OnAddDueViewChangedRate(AddDueView* view, float level) override;

    void updateReminder(AddReminderViewController* controller, const std::shared_ptr<NSManagedObject>& task,
        bool save, long repeatTime) override;
    void closeReminder(AddReminderViewController* controller) override;

    const std::shared_ptr<UIView>& view_bg() const { return _view_bg; }
    const std::shared_ptr<UIImageView>& iv_bg() const { return _iv_bg; }
    const std::shared_ptr<UITextView>& tv_text() const { return _tv_text; }
    const std::shared_ptr<UIButton>& btn_close() const { return _btn_close; }
    const std::shared_ptr<UIButton>& btn_add() const { return _btn_add; }
    const std::shared_ptr<UIButton>& btn_reminder() const { return _btn_reminder; }
    const std::shared_ptr<UIButton>& btn_priority() const { return _btn_priority; }
    const std::shared_ptr<UIView>& view_duePopup() const { return _view_duePopup; }
    const std::shared_ptr<UILabel>& lb_duePopup() const { return _lb_duePopup; }
    const std::shared_ptr<UIImageView>& iv_duePopup() const { return _iv_duePopup; }
    const std::shared_ptr<AddDueView>& viewDue() const { return _viewDue; }

private:
    friend class AddTextViewControllerTestAccess;
    // The table the dial draws: the same names, the small lock on the last.
    static std::vector<AddDueLevel> dialLevels();

    static constexpr size_t kMaxTextLength = 120;

    // Brings the keyboard up for the text, now or, while the view is not yet
    // in a window, on the next turn of the run loop.
    void makeTextFirstResponder();
    // Dismisses the reminder editor and gives the keyboard back to the text.
    void dismissReminderEditor();

    std::weak_ptr<TaskDelegate> _delegate;
    std::shared_ptr<NSManagedObject> _task;
    std::weak_ptr<EffectSoundPlayer> _soundPlayer;
    bool _editmode = false;
    bool _isReminderState = false;
    std::optional<long> _reminderRepeatState;
    std::optional<NSDate> _reminderTimeState;
    long _priorityLevel = 0;
    unsigned _due = 24;

    std::shared_ptr<UIView> _view_bg;
    std::shared_ptr<UIImageView> _iv_bg;
    std::shared_ptr<UITextView> _tv_text;
    std::shared_ptr<UIButton> _btn_close;
    std::shared_ptr<UIButton> _btn_add;
    std::shared_ptr<UIButton> _btn_reminder;
    std::shared_ptr<UIButton> _btn_priority;
    std::shared_ptr<UIView> _view_duePopup;
    std::shared_ptr<UILabel> _lb_duePopup;
    std::shared_ptr<UIImageView> _iv_duePopup;
    std::shared_ptr<AddDueView> _viewDue;
};
