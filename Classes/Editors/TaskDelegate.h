#pragma once

#include "Platform/CoreData/NSManagedObject.h"

#include <memory>

class UIViewController;

// What the task editors report to the screen that opened them (the main
// screen). Each method is optional. A new task lives in the receiver's
// scratch context until `finishTaskWithController` commits it or
// `cancelTaskWithController` drops it; an edited task is a stored record of
// the main context. The editor dismisses itself after reporting, unless the
// receiver answers that the task could not be stored: then the receiver has
// told the person why, and the editor stays open with what was typed, to
// try again or cancel.
class TaskDelegate {
public:
    virtual ~TaskDelegate() = default;
    // The user gave up: the new task (or a stored one being viewed) is left
    // as it is.
    virtual void cancelTaskWithController(UIViewController* controller, const std::shared_ptr<NSManagedObject>& task) { }
    // A new task with its text, due, priority, `time`, `modifiedtime` and
    // reminder fields written, still in the scratch context.
    virtual bool finishTaskWithController(UIViewController* controller, const std::shared_ptr<NSManagedObject>& task)
    {
        return true;
    }
    // A stored task whose changed fields are written, not yet saved.
    virtual bool updateTaskWithController(UIViewController* controller, const std::shared_ptr<NSManagedObject>& task)
    {
        return true;
    }
};
