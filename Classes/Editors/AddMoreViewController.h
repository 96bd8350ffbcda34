#pragma once

#include "Classes/Core/UIViewControllerPopup.h"
#include "Platform/UIKit/UIViewController.h"

#include <memory>
#include <string>

class AddMoreViewController;
class UIButton;

// The kinds of attached task the picker offers. Receivers compare the
// pointers, never the text.
using AddMoreType = const std::string*;
extern const AddMoreType kAddMoreTypeTakePhoto;
extern const AddMoreType kAddMoreTypeCameraRoll;
extern const AddMoreType kAddMoreTypeDrawing;
extern const AddMoreType kAddMoreTypeLocation;

class AddMoreViewControllerDelegate {
public:
    virtual ~AddMoreViewControllerDelegate() = default;
    virtual void onAddMoreViewController(AddMoreViewController* controller, AddMoreType moreType) { }
};

// The attachment picker: a small bottom popup of four buttons (a photo from
// the camera, one from the pictures, a drawing, a place). It only reports
// the choice; its delegate hides it and starts the matching editor.
class AddMoreViewController : public UIViewController {
public:
    void setDelegate(std::weak_ptr<AddMoreViewControllerDelegate> delegate) { _delegate = std::move(delegate); }

    void loadView() override;
    // Escape hides the popup as a tap beside it does.
    bool accessibilityPerformEscape() override { return hidePopupOnEscape(*this); }

    void onTakePhoto(NSObject* sender);
    void onCameraRoll(NSObject* sender);
    void onDrawing(NSObject* sender);
    void onLocation(NSObject* sender);

private:
    friend class AddMoreViewControllerTestAccess;
    const std::shared_ptr<UIButton>& btnTakePhoto() const { return _btnTakePhoto; }
    const std::shared_ptr<UIButton>& btnCameraRoll() const { return _btnCameraRoll; }
    const std::shared_ptr<UIButton>& btnDrawing() const { return _btnDrawing; }
    const std::shared_ptr<UIButton>& btnLocation() const { return _btnLocation; }

    void report(AddMoreType type);

    std::weak_ptr<AddMoreViewControllerDelegate> _delegate;
    std::shared_ptr<UIButton> _btnTakePhoto;
    std::shared_ptr<UIButton> _btnCameraRoll;
    std::shared_ptr<UIButton> _btnDrawing;
    std::shared_ptr<UIButton> _btnLocation;
};
