#pragma once

#include "Platform/CoreData/NSManagedObject.h"
#include "Platform/Foundation/NSError.h"
#include "Platform/Foundation/NSNotificationCenter.h"
#include "Platform/UIKit/UIViewController.h"

#include <memory>
#include <optional>
#include <string>

class AddNoteViewController;
class UITextView;
class UIView;

// Reports of the note editor; each optional.
class AddNoteViewControllerDelegate {
public:
    virtual ~AddNoteViewControllerDelegate() = default;
    // Closed without saving; `error` is always nullptr.
    virtual void onNoteViewControllerCloseWithError(AddNoteViewController* controller, const NSError* error) { }
    // Saved: the editor has already written `note` into the task. Answers
    // whether the note was stored; on false the receiver has told the person
    // why and the editor stays open with the text.
    virtual bool onNoteViewControllerTask(AddNoteViewController* controller,
        const std::shared_ptr<NSManagedObject>& task, const std::string& note)
    {
        return true;
    }
};

// The full-screen editor of a stored task's free-text note (no length limit).
class AddNoteViewController : public UIViewController {
public:
    AddNoteViewController();
    ~AddNoteViewController() override;

    void setDelegate(std::weak_ptr<AddNoteViewControllerDelegate> delegate) { _delegate = std::move(delegate); }
    std::shared_ptr<AddNoteViewControllerDelegate> delegate() const { return _delegate.lock(); }
    const std::shared_ptr<NSManagedObject>& task() const { return _task; }
    void setTask(std::shared_ptr<NSManagedObject> task) { _task = std::move(task); }
    const std::optional<std::string>& note() const { return _note; }
    void setNote(std::optional<std::string> note) { _note = std::move(note); }
    // Whether the keyboard is up.
    bool isVisible() const { return _isVisible; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;

    void onSave(NSObject* sender);
    void onClose(NSObject* sender);
    // Escape closes the editor as its close button does.
    bool accessibilityPerformEscape() override
    {
        onClose(nullptr);
        return true;
    }
    void onKeyboardDown(NSObject* sender);
    void keyboardWillShow(const NSNotification& notification);
    void keyboardWillHide(const NSNotification& notification);

    const std::shared_ptr<UIView>& view_bg() const { return _view_bg; }
    const std::shared_ptr<UITextView>& tv_text() const { return _tv_text; }

private:
    std::weak_ptr<AddNoteViewControllerDelegate> _delegate;
    std::shared_ptr<NSManagedObject> _task;
    std::optional<std::string> _note;
    bool _isVisible = false;
    std::shared_ptr<UIView> _view_bg;
    std::shared_ptr<UITextView> _tv_text;
};
