#pragma once

#include "Platform/Render/CGGeometry.h"

#include <memory>
#include <optional>
#include <string>

class UIButton;
class UIView;

// Pieces every screen builds itself from.
namespace ScreenKit {

// From iOS 7 on the status bar lies over the application's views, which
// therefore lay themselves out below it: the Foundation version, rounded
// down, above 993.
bool isIOS7OrLater();

// The height of the status bar now (0 while it is hidden).
double statusBarHeight();

// From iOS 7 on: moves a screen's root `view` below the status bar, filling
// the rest of its superview's height (nothing without a superview).
void layOutBelowStatusBar(UIView& view);

// Whether a picture button shows its pictures as the image, drawn at its
// own size, or as the background, stretched to the button.
enum class ButtonPicture { Image, Background };

// A custom button at `frame` showing `image` normally and `image`_over while
// pressed, with the accessibility label when one is given.
std::shared_ptr<UIButton> imageButton(CGRect frame, const std::string& image,
    const std::optional<std::string>& label = std::nullopt, ButtonPicture picture = ButtonPicture::Image);

// The same at `origin`, as large as its picture (44 x 44 without one).
std::shared_ptr<UIButton> imageButton(CGPoint origin, const std::string& image);

} // namespace ScreenKit
