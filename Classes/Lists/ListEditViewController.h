#pragma once

#include "Platform/CoreData/NSManagedObject.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/UIKit/UIViewController.h"

#include <memory>

class ListEditViewController;
class UIButton;
class UIView;

// What the edit bar reports; the flags are always true. Every call is
// optional.
class ListEditViewControllerDelegate {
public:
    virtual ~ListEditViewControllerDelegate() = default;
    // The bar is closing (sent inside its closing animation).
    virtual void onListEditViewControllerWillDone(ListEditViewController* controller, bool done) { }
    // The closing animation has finished: the delegate removes the bar.
    virtual void onListEditViewControllerDidDone(ListEditViewController* controller, bool done) { }
    virtual void onListEditViewControllerRenameList(ListEditViewController* controller, bool rename) { }
    virtual void onListEditViewControllerDeleteList(ListEditViewController* controller, bool remove) { }
    virtual void onListEditViewControllerMoveUp(ListEditViewController* controller, bool up) { }
    virtual void onListEditViewControllerMoveDown(ListEditViewController* controller, bool down) { }
};

// The bar that edits one list, shown over the whole main screen: a panel of
// move buttons slides in from the right and a bar of done, rename and delete
// slides up from the bottom. It changes nothing itself; its delegate (the
// lists column) does, and decides when it closes.
class ListEditViewController : public UIViewController {
public:
    static constexpr double kPanelX = 160;

    ListEditViewController() = default;
    ~ListEditViewController() override;

    void setDelegate(std::weak_ptr<ListEditViewControllerDelegate> delegate) { _delegate = std::move(delegate); }
    const std::shared_ptr<NSManagedObject>& taskList() const { return _taskList; }
    void setTaskList(std::shared_ptr<NSManagedObject> taskList) { _taskList = std::move(taskList); }

    void loadView() override;
    void viewDidAppear(bool animated) override;

    // Slides the bar out and tells the delegate.
    void close();
    void onDone(NSObject* sender);
    void onRename(NSObject* sender);
    void onDelete(NSObject* sender);
    void onUp(NSObject* sender);
    void onDown(NSObject* sender);
    void onUpStop(NSObject* sender);
    void onDownStop(NSObject* sender);

    bool isAnimatedComplete() const { return _isAnimatedComplete; }
    const std::shared_ptr<UIView>& view_content() const { return _view_content; }
    const std::shared_ptr<UIView>& view_bar() const { return _view_bar; }
    const std::shared_ptr<UIView>& view_bg() const { return _view_bg; }
    const std::shared_ptr<UIView>& view_bar_bg() const { return _view_bar_bg; }
    const std::shared_ptr<UIButton>& btn_up() const { return _btn_up; }
    const std::shared_ptr<UIButton>& btn_down() const { return _btn_down; }
    const std::shared_ptr<UIButton>& btn_rename() const { return _btn_rename; }
    const std::shared_ptr<UIButton>& btn_delete() const { return _btn_delete; }
    const std::shared_ptr<UIButton>& btn_done() const { return _btn_done; }

private:
    friend class ListEditViewControllerTestAccess;
    bool isStepPending() const { return _timerPress != nullptr; }

    static constexpr double kAnimationDuration = 0.25;
    // The first repeat step of a held move button comes after half a
    // second; each further one 0.1 s sooner than the last, down to 0.1 s.
    static constexpr int kFirstStepTenths = 5;

    enum class Direction { Up, Down };
    void press(Direction direction);
    void release();
    void scheduleStep(Direction direction, int tenths);
    void targetMethod(Direction direction, int tenths);
    std::shared_ptr<ListEditViewControllerDelegate> delegate() const { return _delegate.lock(); }

    bool _isAnimatedComplete = false;
    std::weak_ptr<ListEditViewControllerDelegate> _delegate;
    std::shared_ptr<NSManagedObject> _taskList;
    std::shared_ptr<UIView> _view_content;
    std::shared_ptr<UIView> _view_bar;
    std::shared_ptr<UIView> _view_bg;
    std::shared_ptr<UIView> _view_bar_bg;
    std::shared_ptr<UIButton> _btn_up;
    std::shared_ptr<UIButton> _btn_down;
    std::shared_ptr<UIButton> _btn_rename;
    std::shared_ptr<UIButton> _btn_delete;
    std::shared_ptr<UIButton> _btn_done;
    std::shared_ptr<NSTimer> _timerPress;
};
