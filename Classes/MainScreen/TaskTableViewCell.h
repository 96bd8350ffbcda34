#pragma once

#include "Classes/Core/ZUMIModel.h"
#include "Platform/CoreData/NSManagedObject.h"
#include "Platform/UIKit/UITableViewCell.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class FixedLabel;
class NSObject;
class TaskTableViewCell;
class UIButton;
class UIGestureRecognizer;
class UIImageView;

// What a task row reports to the screen that owns it. Every method is
// required and sent without asking.
class TaskTableViewCellDelegate {
public:
    virtual ~TaskTableViewCellDelegate() = default;
    // The row has written a new priority into its task; nothing is saved yet.
    virtual void updateTaskCell(TaskTableViewCell* cell) = 0;
    virtual void deleteTaskCell(TaskTableViewCell* cell, const std::shared_ptr<NSManagedObject>& task) = 0;
    virtual void doneTaskCell(TaskTableViewCell* cell, const std::shared_ptr<NSManagedObject>& task) = 0;
    virtual void backToTodayTaskCell(TaskTableViewCell* cell, const std::shared_ptr<NSManagedObject>& task) = 0;
    virtual void taskLockTaskCell(TaskTableViewCell* cell, const std::shared_ptr<NSManagedObject>& task, bool lock) = 0;
    virtual void reminderTaskCell(TaskTableViewCell* cell, const std::shared_ptr<NSManagedObject>& task) = 0;
    virtual void selectedImageWithTaskCell(TaskTableViewCell* cell, const std::shared_ptr<NSManagedObject>& task) = 0;
    virtual void selectedRecordWithTaskCell(TaskTableViewCell* cell, const std::shared_ptr<NSManagedObject>& task) = 0;
    virtual void selectedLocationWithTaskCell(TaskTableViewCell* cell, const std::shared_ptr<NSManagedObject>& task) = 0;
    virtual void selectedDrawingWithTaskCell(TaskTableViewCell* cell, const std::shared_ptr<NSManagedObject>& task) = 0;
    // Asked before a swipe opens a panel; the main screen allows it only
    // while its pager rests off the lists drawer.
    virtual bool shouldOpenPanelTaskCell(TaskTableViewCell* cell) = 0;
};

// One task in a Today or Unsolved column: a rounded card 150 points wide
// with the task's text (its first line, or all of it when expanded), a
// background by priority and lock, note and reminder indicators, the
// attachment button and an arrow under collapsed text of several lines.
// A left swipe slides in the go-Today or lock, reminder and delete buttons;
// a right swipe the yellow, red and done buttons. The row changes the
// priority itself and reports everything else to its delegate.
//
// The panel buttons and the attachment button carry accessibility labels
// (the k...Label constants), so a test driver can reach them.
class TaskTableViewCell : public UITableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "TaskTableViewCell";

    // Panel state.
    enum Mode : int { ModeNone = 0, ModeLeft = 1, ModeRight = 2 };

    // Button tags.
    enum ButtonTag : long {
        kTagGoToday = 1,
        kTagLock = 2,
        kTagReminder = 3,
        kTagDone = 4,
        kTagYellow = 5,
        kTagRed = 6,
        kTagDelete = 7,
    };
    static constexpr const char* kGoTodayLabel = "Back to Today";
    static constexpr const char* kLockLabel = "Lock";
    static constexpr const char* kReminderLabel = "Reminder";
    static constexpr const char* kDeleteLabel = "Delete";
    static constexpr const char* kYellowLabel = "Yellow priority";
    static constexpr const char* kRedLabel = "Red priority";
    static constexpr const char* kDoneLabel = "Done";
    static constexpr const char* kAttachmentLabel = "Attachment";

    static constexpr double kCardWidth = 150;
    static constexpr double kSlideDuration = 0.15;

    // A row with its views, its mode 0 and no task.
    static std::shared_ptr<TaskTableViewCell> initWithStyle(
        UITableViewCellStyle style, std::optional<std::string> reuseIdentifier);
    TaskTableViewCell(UITableViewCellStyle style, std::optional<std::string> reuseIdentifier);
    ~TaskTableViewCell() override;

    const std::shared_ptr<NSManagedObject>& task() const { return _task; }
    std::shared_ptr<TaskTableViewCellDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<TaskTableViewCellDelegate> delegate) { _delegate = std::move(delegate); }
    int mode() const { return _mode; }
    double lineCount() const { return _lineCount; }

    // Configures the row for the task (nullptr does nothing); an open panel
    // stays open.
    void update(const std::shared_ptr<NSManagedObject>& task);
    // Close that panel; true when it was open.
    bool awakeLeftSwipeGesture();
    bool awakeRightSwipeGesture();
    // Closes both panels; true when one was open.
    bool awakeGesture();
    // The flash of a held row.
    void setEditAnimation();
    // The flash of a row whose task was just committed or changed.
    void setUpdateAnimation();
    AttachmentKind type() const;
    static AttachmentKind typeOfTask(const NSManagedObject& task);
    void updateTaskBg(bool locked);
    // A new clear view of the frame with rounded corners of 12 that clips
    // what it holds.
    static std::shared_ptr<UIView> viewMask(CGRect frame);

    // Button and gesture actions.
    void onYellowPriority(NSObject* sender);
    void onRedPriority(NSObject* sender);
    void onDone(NSObject* sender);
    void onBackToToday(NSObject* sender);
    void onTaskLock(NSObject* sender);
    void onReminder(NSObject* sender);
    void onDelete(NSObject* sender);
    void doFunction(NSObject* sender);
    void handleLeftSwipeGesture(UIGestureRecognizer* recognizer);
    void handleRightSwipeGesture(UIGestureRecognizer* recognizer);

    // Views.
    const std::shared_ptr<UIImageView>& ivBg() const { return _ivBg; }
    const std::shared_ptr<UIView>& viewMask() const { return _viewMask; }
    const std::shared_ptr<UIView>& viewContent() const { return _viewContent; }
    const std::shared_ptr<UIView>& viewTextClip() const { return _viewTextClip; }
    const std::shared_ptr<FixedLabel>& viewText() const { return _viewText; }
    const std::shared_ptr<UIButton>& btnFunction() const { return _btnFunction; }
    const std::shared_ptr<UIImageView>& ivNoteIndicator() const { return _ivNoteIndicator; }
    const std::shared_ptr<UIImageView>& ivReminderImage() const { return _ivReminderImage; }
    const std::shared_ptr<UIImageView>& ivStretchDn() const { return _ivStretchDn; }
    const std::shared_ptr<UIImageView>& ivLeftSwipe() const { return _ivLeftSwipe; }
    const std::shared_ptr<UIView>& viewLeftBg() const { return _viewLeftBg; }
    const std::shared_ptr<UIImageView>& ivRightSwipe() const { return _ivRightSwipe; }
    const std::shared_ptr<UIView>& viewRightBg() const { return _viewRightBg; }
    using Buttons = std::vector<std::shared_ptr<UIButton>>;
    const Buttons& buttonsLeftSwipeToday() const { return _buttonsLeftSwipeToday; }
    const Buttons& buttonsLeftSwipeUnsolved() const { return _buttonsLeftSwipeUnsolved; }
    const Buttons& buttonsRightSwipe() const { return _buttonsRightSwipe; }
    // The Today or Unsolved list of the left panel last opened.
    const Buttons& buttonsLeftSwipe() const { return _buttonsLeftSwipe; }

private:
    // A task that counts as locked: exactly a Today task with a due of 0.
    static bool isLockedTask(const NSManagedObject& task);

    void buildViews();
    std::shared_ptr<UIButton> panelButton(const std::string& name, long tag, double x, double panelHeight,
        void (TaskTableViewCell::*action)(NSObject*), const char* label);
    void openPanel(Mode mode);
    bool closePanel(Mode mode);
    // Whether the text, `height` high at the width, runs onto a second line.
    bool spansSeveralLines(const std::optional<std::string>& text, double height, unsigned width) const;
    // Runs a delegate call with the row and its delegate kept alive.
    template <class Call>
    void report(Call call);

    std::shared_ptr<NSManagedObject> _task;
    std::weak_ptr<TaskTableViewCellDelegate> _delegate;
    int _mode = ModeNone;
    double _lineCount = 0;

    std::shared_ptr<UIImageView> _ivBg;
    std::shared_ptr<UIView> _viewMask;
    std::shared_ptr<UIView> _viewContent;
    std::shared_ptr<UIView> _viewTextClip;
    std::shared_ptr<FixedLabel> _viewText;
    std::shared_ptr<UIButton> _btnFunction;
    std::shared_ptr<UIImageView> _ivNoteIndicator;
    std::shared_ptr<UIImageView> _ivReminderImage;
    std::shared_ptr<UIImageView> _ivStretchDn;
    std::shared_ptr<UIImageView> _ivLeftSwipe;
    std::shared_ptr<UIView> _viewLeftBg;
    std::shared_ptr<UIImageView> _ivRightSwipe;
    std::shared_ptr<UIView> _viewRightBg;
    Buttons _buttonsLeftSwipeToday;
    Buttons _buttonsLeftSwipeUnsolved;
    Buttons _buttonsRightSwipe;
    Buttons _buttonsLeftSwipe;
};
