#pragma once

// What the tests read of UIKit's objects and the program never asks (see
// FoundationTestAccess.h).

#include "Platform/UIKit/UIActivityIndicatorView.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIDatePicker.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIProgressView.h"
#include "Platform/UIKit/UITextField.h"

#include <cstddef>

class UIApplicationTestAccess {
public:
    // The touches down now.
    static std::size_t activeTouchCount(const UIApplication& application) { return application.activeTouchCount(); }
    static std::size_t backgroundTaskCount(const UIApplication& application)
    {
        return application.backgroundTaskCount();
    }
    // Runs the expiration handlers of the background tasks still open, as
    // the system does when their time runs out.
    static void expireBackgroundTasks(UIApplication& application) { application.expireBackgroundTasks(); }
};

class UIActivityIndicatorViewTestAccess {
public:
    static int leadingSpoke(const UIActivityIndicatorView& view) { return view.leadingSpoke(); }
};

class UIDatePickerTestAccess {
public:
    static bool isSpinning(const UIDatePicker& picker) { return picker.isSpinning(); }
};

class UILabelTestAccess {
public:
    static CGRect drawnTextRect(const UILabel& label) { return label.drawnTextRect(); }
};

class UIProgressViewTestAccess {
public:
    static CGRect filledRect(const UIProgressView& view) { return view.filledRect(); }
};

class UITextFieldTestAccess {
public:
    static bool isClearButtonShown(const UITextField& field) { return field.isClearButtonShown(); }
};
