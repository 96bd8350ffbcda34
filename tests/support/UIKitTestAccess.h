/*
 * Lets tests read and trigger parts of UIKit objects that the program itself never uses. Each
 * class has only static methods that pass their arguments to the member of the same name on the
 * given object and return its result unchanged. The classes hold no state, and none of them calls
 * another.
 */
#pragma once

// What the tests read of UIKit's objects and the program never asks (see
// FoundationTestAccess.h).

#include "Platform/UIKit/CALayer.h"
#include "Platform/UIKit/UIActivityIndicatorView.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIDatePicker.h"
#include "Platform/UIKit/UIImagePickerController.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIProgressView.h"
#include "Platform/UIKit/UITableViewRowHeights.h"
#include "Platform/UIKit/UITextField.h"
#include "Platform/UIKit/V4L2CaptureDevice.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class UIApplicationTestAccess {
public:
    // The touches down now.
    static std::size_t activeTouchCount(const UIApplication& application) { return application.activeTouchCount(); }
    // The background tasks the application still has open.
    static std::size_t backgroundTaskCount(const UIApplication& application)
    {
        return application.backgroundTaskCount();
    }
    // Runs the expiration handlers of the background tasks still open, as
    // the system does when their time runs out.
    static void expireBackgroundTasks(UIApplication& application) { application.expireBackgroundTasks(); }
    // The responder waiting to become first responder, as the application keeps it.
    static std::shared_ptr<UIResponder> deferredFirstResponder(const UIApplication& application)
    {
        return application.deferredFirstResponder();
    }
};

class UIActivityIndicatorViewTestAccess {
public:
    static int leadingSpoke(const UIActivityIndicatorView& view) { return view.leadingSpoke(); }
};

class UIDatePickerTestAccess {
public:
    static bool isSpinning(const UIDatePicker& picker) { return picker.isSpinning(); }
    static std::size_t numberOfComponents(const UIDatePicker& picker) { return picker.numberOfComponents(); }
    static CGRect rectForComponent(const UIDatePicker& picker, std::size_t component)
    {
        return picker.rectForComponent(component);
    }
    static std::string titleInComponent(const UIDatePicker& picker, std::size_t component, long offset)
    {
        return picker.titleInComponent(component, offset);
    }
    static CGRect selectionBandRect(const UIDatePicker& picker) { return picker.selectionBandRect(); }
};

class UIImagePickerControllerTestAccess {
public:
    // Returns references into the picker, so they are valid only while the picker lives.
    static const std::vector<std::shared_ptr<UIButton>>& thumbnailButtons(const UIImagePickerController& picker)
    {
        return picker.thumbnailButtons();
    }
    static const std::vector<std::string>& photoPaths(const UIImagePickerController& picker)
    {
        return picker.photoPaths();
    }
    static const std::shared_ptr<UIImageView>& previewView(const UIImagePickerController& picker)
    {
        return picker.previewView();
    }
    static const std::shared_ptr<UIButton>& shutterButton(const UIImagePickerController& picker)
    {
        return picker.shutterButton();
    }
    // The Cancel button's action.
    static void onCancel(UIImagePickerController& picker, NSObject* sender) { picker.onCancel(sender); }
};

class V4L2CaptureDeviceTestAccess {
public:
    // Hands the raw buffer, with its length and row stride, to the capture device's YUYV
    // conversion.
    static std::shared_ptr<UIImage> imageFromYUYV(
        const std::uint8_t* bytes, std::size_t length, int width, int height, int bytesPerLine)
    {
        return V4L2CaptureDevice::imageFromYUYV(bytes, length, width, height, bytesPerLine);
    }
};

class UILabelTestAccess {
public:
    static CGRect drawnTextRect(const UILabel& label) { return label.drawnTextRect(); }
    // The fit the label would choose for its text at the given width.
    static UILabel::TextFit textFitForWidth(const UILabel& label, CGFloat width)
    {
        return label.textFitForWidth(width);
    }
};

class UIProgressViewTestAccess {
public:
    static CGRect filledRect(const UIProgressView& view) { return view.filledRect(); }
};

class UITextFieldTestAccess {
public:
    static bool isClearButtonShown(const UITextField& field) { return field.isClearButtonShown(); }
    static void clearText(UITextField& field) { field.clearText(); }
};

class UITableViewRowHeightsTestAccess {
public:
    // Edits a row-height table directly by row index.
    static void insert(UITableViewRowHeights& rows, long row, double height) { rows.insert(row, height); }
    static void erase(UITableViewRowHeights& rows, long row) { rows.erase(row); }
};
