#pragma once

#include "Classes/Lists/ListFormViewController.h"
#include "Platform/CoreData/NSManagedObject.h"

#include <memory>
#include <string>

class RenameListViewController;

// Reports of the rename screen; the delegate dismisses the screen in both.
// Each optional. The flag is always true.
class RenameListViewControllerDelegate {
public:
    virtual ~RenameListViewControllerDelegate() = default;
    virtual void onRenameListViewControllerClose(RenameListViewController* controller, bool close) { }
    virtual void onRenameListViewControllerName(RenameListViewController* controller, const std::string& name,
        const std::string& type) { }
};

// The rename screen: the new-list form preset with the name and kind of the
// list being edited. Set the list before the view loads.
class RenameListViewController : public ListFormViewController {
public:
    RenameListViewController() = default;
    void setDelegate(std::weak_ptr<RenameListViewControllerDelegate> delegate) { _delegate = std::move(delegate); }
    std::shared_ptr<RenameListViewControllerDelegate> delegate() const { return _delegate.lock(); }
    const std::shared_ptr<NSManagedObject>& taskList() const { return _taskList; }
    void setTaskList(std::shared_ptr<NSManagedObject> taskList) { _taskList = std::move(taskList); }
    void onRenameList(NSObject* sender) { onConfirm(sender); }

protected:
    void confirm(const std::string& name, const std::string& type) override;
    void close() override;
    void presetForm() override;

private:
    // How long after loading the list's kind is brought under the arrow.
    static constexpr double kPresetDelay = 0.5;

    std::weak_ptr<RenameListViewControllerDelegate> _delegate;
    std::shared_ptr<NSManagedObject> _taskList;
    // The list's kind is still to be brought under the arrow.
    bool _presetPending = false;
};
