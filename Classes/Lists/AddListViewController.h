#pragma once

#include "Classes/Lists/ListFormViewController.h"

#include <memory>
#include <string>

class AddListViewController;

// Reports of the new-list screen; the delegate dismisses the screen in both.
// Each optional. The flag is always true.
class AddListViewControllerDelegate {
public:
    virtual ~AddListViewControllerDelegate() = default;
    virtual void onAddListViewControllerClose(AddListViewController* controller, bool close) { }
    virtual void onAddListViewControllerName(AddListViewController* controller, const std::string& name,
        const std::string& type) { }
};

// The new-list screen.
class AddListViewController : public ListFormViewController {
public:
    AddListViewController() = default;
    void setDelegate(std::weak_ptr<AddListViewControllerDelegate> delegate) { _delegate = std::move(delegate); }
    std::shared_ptr<AddListViewControllerDelegate> delegate() const { return _delegate.lock(); }
    void onCreateList(NSObject* sender) { onConfirm(sender); }

protected:
    void confirm(const std::string& name, const std::string& type) override;
    void close() override;

private:
    std::weak_ptr<AddListViewControllerDelegate> _delegate;
};
