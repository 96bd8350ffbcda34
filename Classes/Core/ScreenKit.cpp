/*
 * Small helpers for building screens: a system version test, the current status bar height,
 * picture buttons whose pressed look comes from the same image name with _over appended, and a
 * layout step that drops a root view below the status bar.
 */
#include "Classes/Core/ScreenKit.h"

#include "Platform/Foundation/NSBundle.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIView.h"

#include <cmath>

namespace ScreenKit {

bool isIOS7OrLater() { return std::floor(NSFoundationVersionNumber) > NSFoundationVersionNumber_iOS_6_1; }

double statusBarHeight() { return UIApplication::sharedApplication()->statusBarFrame().size.height; }

std::shared_ptr<UIButton> imageButton(
    CGRect frame, const std::string& image, const std::optional<std::string>& label, ButtonPicture picture)
{
    auto button = UIButton::buttonWithType(UIButtonType::Custom);
    button->setFrame(frame);
    auto normal = UIImage::imageNamed(image);
    // The pressed picture's name is the normal one plus _over, e.g. "add" and "add_over".
    auto pressed = UIImage::imageNamed(image + "_over");
    if (picture == ButtonPicture::Background) {
        button->setBackgroundImage(normal, UIControlStateNormal);
        button->setBackgroundImage(pressed, UIControlStateHighlighted);
    } else {
        button->setImage(normal, UIControlStateNormal);
        button->setImage(pressed, UIControlStateHighlighted);
    }
    if (label)
        button->setAccessibilityLabel(*label);
    return button;
}

std::shared_ptr<UIButton> imageButton(CGPoint origin, const std::string& image)
{
    auto normal = UIImage::imageNamed(image);
    CGSize size = normal ? normal->size() : CGSize { 44, 44 };
    return imageButton(CGRect { origin, size }, image);
}

void layOutBelowStatusBar(UIView& view)
{
    auto superview = view.superview();
    if (!isIOS7OrLater() || !superview)
        return;
    const double statusBar = statusBarHeight();
    CGRect frame = view.frame();
    frame.origin.y = statusBar;
    // E.g. a 480-high superview and a 20-high status bar give a frame starting at y 20 and 460
    // high.
    frame.size.height = superview->bounds().size.height - statusBar;
    // The frame is set only when it differs, so an unchanged layout does not set the frame again.
    if (!(frame == view.frame()))
        view.setFrame(frame);
}

} // namespace ScreenKit
