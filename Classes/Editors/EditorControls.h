#pragma once

#include "Platform/Foundation/NSBundle.h"
#include "Platform/Render/CGGeometry.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIImage.h"

#include <cmath>
#include <memory>
#include <string>

// Pieces the full-screen editors build their screens from.
namespace EditorControls {

// From iOS 7 on the status bar lies over the application's views, which
// therefore lay themselves out below it.
inline bool isIOS7OrLater() { return std::floor(NSFoundationVersionNumber) > NSFoundationVersionNumber_iOS_6_1; }

inline double statusBarHeight() { return UIApplication::sharedApplication()->statusBarFrame().size.height; }

// A picture button: `image` normally, `image`_over while pressed.
inline std::shared_ptr<UIButton> imageButton(CGRect frame, const std::string& image, const std::string& label)
{
    auto button = UIButton::buttonWithType(UIButtonType::Custom);
    button->setFrame(frame);
    button->setImage(UIImage::imageNamed(image), UIControlStateNormal);
    button->setImage(UIImage::imageNamed(image + "_over"), UIControlStateHighlighted);
    button->setAccessibilityLabel(label);
    return button;
}

} // namespace EditorControls
