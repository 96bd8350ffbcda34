#pragma once

#include "Classes/Core/UIViewControllerPopup.h"
#include "Classes/Lists/AddListViewController.h"
#include "Platform/CoreData/NSManagedObject.h"
#include "Platform/CoreData/NSManagedObjectContext.h"
#include "Platform/Foundation/NSNotificationCenter.h"
#include "Platform/UIKit/UIScrollView.h"
#include "Platform/UIKit/UIViewController.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class TaskLongHoldViewController;
class UIButton;
class UIView;

// The menu's action kinds. The receiver compares them by identity, so the
// menu passes these very objects.
using LongHoldType = const std::string*;
extern const LongHoldType kLongHoldTypeEdit;
extern const LongHoldType kLongHoldTypeMove;
extern const LongHoldType kLongHoldTypeNote;
extern const LongHoldType kLongHoldTypeSms;
extern const LongHoldType kLongHoldTypeEmail;

// Reports of the long-hold menu (the main screen hides the menu in each).
// Each optional.
class TaskLongHoldViewControllerDelegate {
public:
    virtual ~TaskLongHoldViewControllerDelegate() = default;
    // `close` is always true.
    virtual void onTaskLongHoldViewControllerClose(TaskLongHoldViewController* controller, bool close) { }
    virtual void onTaskLongHoldViewControllerType(TaskLongHoldViewController* controller, LongHoldType type) { }
    virtual void onTaskLongHoldViewControllerMoveWithTaskList(TaskLongHoldViewController* controller,
        const std::shared_ptr<NSManagedObject>& taskList) { }
};

// One entry of the move strip: a list, or the add entry at the end
// (no list, type "SYSTEM_LIST_ADD", empty name).
struct LongHoldListEntry {
    std::shared_ptr<NSManagedObject> taskList;
    std::string type;
    std::string name;
    // Normal, then highlighted; empty for a kind without images.
    std::vector<std::string> image;
};

// The popup that slides up when a task row is held: edit, note, SMS, e-mail,
// close, and a move panel with a strip of the other lists (and an entry that
// makes a new list). It reports choices to its delegate and acts on nothing
// itself but the creation of a list.
class TaskLongHoldViewController : public UIViewController,
                                   public UIScrollViewDelegate,
                                   public AddListViewControllerDelegate {
public:
    static constexpr long kStripTag = 1000;
    // Escape hides the popup as a tap beside it does.
    bool accessibilityPerformEscape() override { return hidePopupOnEscape(*this); }

    TaskLongHoldViewController() = default;
    ~TaskLongHoldViewController() override;

    void setDelegate(std::weak_ptr<TaskLongHoldViewControllerDelegate> delegate) { _delegate = std::move(delegate); }
    std::shared_ptr<TaskLongHoldViewControllerDelegate> delegate() const { return _delegate.lock(); }
    const std::shared_ptr<NSManagedObjectContext>& managedObjectContext() const { return _managedObjectContext; }
    void setManagedObjectContext(std::shared_ptr<NSManagedObjectContext> context)
    {
        _managedObjectContext = std::move(context);
    }
    const std::shared_ptr<NSManagedObject>& task() const { return _task; }
    void setTask(std::shared_ptr<NSManagedObject> task) { _task = std::move(task); }

    void loadView() override;
    void viewDidLoad() override;

    void onEdit(NSObject* sender);
    void onNote(NSObject* sender);
    void onSMS(NSObject* sender);
    void onEmail(NSObject* sender);
    void onMove(NSObject* sender);
    void onHide(NSObject* sender);
    void onSelectList(NSObject* sender);
    void onAddList(NSObject* sender);

    // The strip's entries, fetched afresh.
    std::vector<LongHoldListEntry> datas();
    // Rebuilds the strip.
    void test();
    // The strip now shown (the move panel's subview with tag 1000).
    std::shared_ptr<UIScrollView> strip() const;

    void scrollViewWillEndDragging(UIScrollView* scrollView, CGPoint velocity, CGPoint* targetContentOffset) override;

    void onAddListViewControllerClose(AddListViewController* controller, bool close) override;
    void onAddListViewControllerName(AddListViewController* controller, const std::string& name,
        const std::string& type) override;
    void addControllerContextDidSave(const NSNotification& notification);

    const std::shared_ptr<UIView>& view_body() const { return _view_body; }
    const std::shared_ptr<UIView>& view_list() const { return _view_list; }
    const std::shared_ptr<UIButton>& btn_edit() const { return _btn_edit; }
    const std::shared_ptr<UIButton>& btn_note() const { return _btn_note; }
    const std::shared_ptr<UIButton>& btn_sms() const { return _btn_sms; }
    const std::shared_ptr<UIButton>& btn_email() const { return _btn_email; }
    const std::shared_ptr<UIButton>& btn_move() const { return _btn_move; }
    const std::shared_ptr<UIButton>& btn_hide() const { return _btn_hide; }

private:
    static constexpr const char* kAddEntryType = "SYSTEM_LIST_ADD";

    void reportType(LongHoldType type);

    std::weak_ptr<TaskLongHoldViewControllerDelegate> _delegate;
    std::shared_ptr<NSManagedObjectContext> _managedObjectContext;
    std::shared_ptr<NSManagedObject> _task;

    std::shared_ptr<UIView> _view_body;
    std::shared_ptr<UIView> _view_list;
    std::shared_ptr<UIButton> _btn_edit;
    std::shared_ptr<UIButton> _btn_note;
    std::shared_ptr<UIButton> _btn_sms;
    std::shared_ptr<UIButton> _btn_email;
    std::shared_ptr<UIButton> _btn_move;
    std::shared_ptr<UIButton> _btn_hide;
};
