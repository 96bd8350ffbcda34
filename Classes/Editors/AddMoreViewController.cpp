/*
 * Builds the attachment picker's popup and turns each button tap into a report to its delegate.
 * The four kinds are the addresses of file-local strings, so a receiver matches a choice by
 * comparing pointers. loadView creates one button per kind and wires it to an action, and every
 * action goes through report, which passes the kind on only while the delegate still exists.
 */
#include "Classes/Editors/AddMoreViewController.h"

#include "Classes/Core/ScreenKit.h"
#include "Platform/UIKit/UIButton.h"

namespace {

const std::string kTakePhotoText = "takephoto";
const std::string kCameraRollText = "cameraroll";
const std::string kDrawingText = "drawing";
const std::string kLocationText = "location";

constexpr double kWidth = 320;
constexpr double kHeight = 110;
constexpr double kButtonWidth = 70;
constexpr double kButtonHeight = 80;
constexpr double kButtonTop = 15;

} // namespace

// Each exported kind points at its own namespace-scope string, so the four pointers are distinct
// and stay valid for the whole program.
const AddMoreType kAddMoreTypeTakePhoto = &kTakePhotoText;
const AddMoreType kAddMoreTypeCameraRoll = &kCameraRollText;
const AddMoreType kAddMoreTypeDrawing = &kDrawingText;
const AddMoreType kAddMoreTypeLocation = &kLocationText;

void AddMoreViewController::loadView()
{
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, kWidth, kHeight));
    root->setBackgroundColor(UIColor::colorWithRed(0.17, 0.18, 0.21, 1));
    auto edge = std::make_shared<UIView>(CGRectMake(0, 0, kWidth, 1));
    edge->setBackgroundColor(UIColor::colorWithWhite(1, 0.08));
    root->addSubview(edge);

    // The member is held by reference so the loop can store each new button straight into its
    // field.
    struct Choice {
        std::shared_ptr<UIButton>& button;
        const char* image;
        const char* label;
        void (AddMoreViewController::*action)(NSObject*);
    };
    const Choice choices[] = {
        { _btnTakePhoto, "add_more_takephoto", "Camera", &AddMoreViewController::onTakePhoto },
        { _btnCameraRoll, "add_more_cameraroll", "Photos", &AddMoreViewController::onCameraRoll },
        { _btnDrawing, "add_more_drawing", "Drawing", &AddMoreViewController::onDrawing },
        { _btnLocation, "add_more_location", "Place", &AddMoreViewController::onLocation },
    };
    auto me = self<AddMoreViewController>();
    // Five equal gaps around four buttons: (320 - 4 × 70) / 5 = 8, so the buttons start at x = 8,
    // 86, 164 and 242, and the last one ends at 312.
    const double gap = (kWidth - 4 * kButtonWidth) / 5;
    double x = gap;
    for (const auto& choice : choices) {
        choice.button = ScreenKit::imageButton(
            CGRectMake(x, kButtonTop, kButtonWidth, kButtonHeight), choice.image, choice.label);
        choice.button->addTarget(me, choice.action, UIControlEventTouchUpInside);
        root->addSubview(choice.button);
        x += kButtonWidth + gap;
    }
    setView(root);
}

void AddMoreViewController::report(AddMoreType type)
{
    // The strong self-reference keeps the controller alive through the delegate call, even if the
    // delegate hides the popup and releases it.
    auto keepAlive = self<AddMoreViewController>();
    if (auto delegate = _delegate.lock())
        delegate->onAddMoreViewController(this, type);
}

void AddMoreViewController::onTakePhoto(NSObject*) { report(kAddMoreTypeTakePhoto); }
void AddMoreViewController::onCameraRoll(NSObject*) { report(kAddMoreTypeCameraRoll); }
void AddMoreViewController::onDrawing(NSObject*) { report(kAddMoreTypeDrawing); }
void AddMoreViewController::onLocation(NSObject*) { report(kAddMoreTypeLocation); }
