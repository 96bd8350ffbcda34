#pragma once

#include "Classes/Editors/TaskDelegate.h"
#include "Platform/CoreData/NSManagedObject.h"

#include <memory>

class UIViewController;

// How a capture screen (photo, drawing, place) ends for a new task: it notes
// the controller that presented it, dismisses itself (the place picker without
// animation), and once it is gone that controller presents a new task text
// editor in add mode with the same delegate and task, so the text editor
// commits the task.
enum class HandOffDismissal { Animated, Immediate };
void handOffToTextEditor(UIViewController& capture, std::weak_ptr<TaskDelegate> delegate,
    std::shared_ptr<NSManagedObject> task, HandOffDismissal dismissal = HandOffDismissal::Animated);

// The status bar as the setting wants it, at once.
void applyStatusBarSetting();
