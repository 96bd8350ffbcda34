#pragma once

#include "Platform/CoreData/NSManagedObject.h"
#include "Platform/UIKit/UITableViewCell.h"

#include <memory>
#include <optional>
#include <string>

class HistoryTableViewCell;
class NSObject;
class UIButton;
class UIGestureRecognizer;
class UIImageView;
class UILabel;

// What a history row reports: its restore or delete button was tapped.
class HistoryTableViewCellDelegate {
public:
    virtual ~HistoryTableViewCellDelegate() = default;
    virtual void historyTableViewCellDidRestoreTask(HistoryTableViewCell* cell, const std::shared_ptr<NSManagedObject>& task) { }
    virtual void historyTableViewCellDidDeleteTask(HistoryTableViewCell* cell, const std::shared_ptr<NSManagedObject>& task) { }
};

// One done task in the history drawer: its completion date, its text below
// and a small icon of its attachment beside the date. A left swipe uncovers
// the restore button from the right, a right swipe the delete button from
// the left; each button lies under a mask layer that slides over it.
class HistoryTableViewCell : public UITableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "HistoryTableViewCell";
    static constexpr const char* kRestoreLabel = "Restore";
    static constexpr const char* kDeleteLabel = "Delete";
    // The text column's width, and what a row adds to its text's height.
    static constexpr double kTextWidth = 148;
    static constexpr double kRowPadding = 35;

    enum Mode : int { ModeNone = 0, ModeRestore = 1, ModeDelete = 2 };

    static std::shared_ptr<HistoryTableViewCell> initWithStyle(
        UITableViewCellStyle style, std::optional<std::string> reuseIdentifier);
    HistoryTableViewCell(UITableViewCellStyle style, std::optional<std::string> reuseIdentifier);
    ~HistoryTableViewCell() override;

    int mode() const { return _mode; }
    const std::shared_ptr<NSManagedObject>& task() const { return _task; }
    std::shared_ptr<HistoryTableViewCellDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<HistoryTableViewCellDelegate> delegate) { _delegate = std::move(delegate); }

    // Shows the done task (nullptr does nothing); the mode stays.
    void update(const std::shared_ptr<NSManagedObject>& task);
    // Covers the shown button again.
    void awakeGesture();

    void handleLeftSwipeGesture(UIGestureRecognizer* recognizer);
    void handleRightSwipeGesture(UIGestureRecognizer* recognizer);
    void onRestore(NSObject* sender);
    void onDelete(NSObject* sender);

    const std::shared_ptr<UIImageView>& iv_aux() const { return _iv_aux; }
    const std::shared_ptr<UIButton>& btnDelete() const { return _btnDelete; }
    const std::shared_ptr<UIButton>& btnRestore() const { return _btnRestore; }

private:
    friend class HistoryTableViewCellTestAccess;
    const std::shared_ptr<UILabel>& dateLabel() const { return _lbDate; }
    const std::shared_ptr<UILabel>& contentLabel() const { return _lbContent; }

    static constexpr double kMaskDuration = 0.2;
    // Where each mask rests while its 160-pt button is covered, and where
    // the other's slide starts.
    static constexpr double kDeleteMaskRestX = 240;
    static constexpr double kRestoreMaskRestX = -80;
    // The attachment icon a task's row shows beside its date, or nullptr.
    static const char* attachmentIconName(const NSManagedObject& task);

    void buildViews();
    std::shared_ptr<UIButton> maskedButton(const char* image, const char* imageOver, double maskSide,
        void (HistoryTableViewCell::*action)(NSObject*), const char* label);
    void uncover(UIButton& button, double from, double by, const char* key);

    int _mode = ModeNone;
    std::shared_ptr<NSManagedObject> _task;
    std::weak_ptr<HistoryTableViewCellDelegate> _delegate;
    std::shared_ptr<UILabel> _lbDate;
    std::shared_ptr<UILabel> _lbContent;
    std::shared_ptr<UIImageView> _iv_aux;
    std::shared_ptr<UIButton> _btnDelete;
    std::shared_ptr<UIButton> _btnRestore;
};
