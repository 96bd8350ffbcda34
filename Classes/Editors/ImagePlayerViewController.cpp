/*
 * Two controllers for a task's photo. ImagePlayerViewController, a 320 by 236 popup, loads the
 * photo bytes from the task's TaskData record and fits the photo into a square of side kFitSide
 * inside a stretched frame. A tap on the photo hands the image to its delegate.
 * ImageFullViewController shows a given image across the whole screen, aspect-fitted, and reports
 * a tap to its select callback.
 */
#include "Classes/Editors/ImagePlayerViewController.h"

#include "Classes/Core/CoreObjectMgr.h"
#include "Classes/Core/ZUMIModel.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UIScreen.h"

#include <cmath>

namespace {

constexpr double kPopupWidth = 320;
constexpr double kPopupHeight = 236;
constexpr int kFrameLeftCap = 10;
constexpr int kFrameTopCap = 20;
// The frame stands this much around the photo, and a little lower.
constexpr double kFrameMargin = 20;
constexpr double kFrameDrop = 3;

CGRect centred(CGSize size, CGPoint centre)
{
    return CGRectMake(centre.x - size.width / 2, centre.y - size.height / 2, size.width, size.height);
}

} // namespace

std::optional<CGSize> ImagePlayerViewController::fittedSize(CGSize size)
{
    // A missing photo has no size to divide by; it shows no picture.
    if (!(size.width > 0 && size.height > 0 && std::isfinite(size.width) && std::isfinite(size.height)))
        return std::nullopt;
    // The longer side becomes kFitSide and the other keeps the ratio: 400 by 300 gives kFitSide by
    // 0.75 × kFitSide; a square takes the second branch and gets kFitSide on both sides.
    if (size.width > size.height)
        return CGSizeMake(kFitSide, size.height / size.width * kFitSide);
    return CGSizeMake(size.width / size.height * kFitSide, kFitSide);
}

void ImagePlayerViewController::loadView()
{
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, kPopupWidth, kPopupHeight));
    root->setBackgroundColor(UIColor::colorWithRed(0.17, 0.18, 0.21, 1));
    _imageViewFrame = std::make_shared<UIImageView>(CGRectZero);
    root->addSubview(_imageViewFrame);
    _buttonRender = std::make_shared<UIButton>(CGRectZero);
    _buttonRender->setAccessibilityLabel("Photo");
    _buttonRender->addTarget(self<ImagePlayerViewController>(), &ImagePlayerViewController::onFull,
        UIControlEventTouchUpInside);
    root->addSubview(_buttonRender);
    setView(root);
}

void ImagePlayerViewController::viewDidLoad()
{
    UIViewController::viewDidLoad();
    if (auto frame = UIImage::imageNamed("Pic_Wide_Frame"))
        _imageViewFrame->setImage(frame->stretchableImageWithLeftCapWidth(kFrameLeftCap, kFrameTopCap));

    std::shared_ptr<NSManagedObject> record;
    auto mgr = CoreObjectMgr::shareCoreObjectMgr();
    // With no task, no manager or no record, there is no data and the popup shows an empty frame.
    if (_task && mgr)
        record = mgr->entityWithGuid(_task->stringValue(TaskKey::guid).value_or(""), Entity::TaskData);
    auto data = record ? record->dataValue(TaskDataKey::data) : std::nullopt;
    // Bytes that are not an image leave _image null, with the same result as no record.
    _image = data ? UIImage::imageWithData(*data) : nullptr;
    // As the background, so the photo fills the button at whatever size.
    _buttonRender->setBackgroundImage(_image, UIControlStateNormal);
    _buttonRender->setBackgroundImage(_image, UIControlStateHighlighted);

    const CGRect bounds = view()->bounds();
    const CGPoint centre = CGPointMake(bounds.size.width / 2, bounds.size.height / 2);
    const auto fitted = fittedSize(_image ? _image->size() : CGSizeZero);
    // Without a photo the frame stands empty, at the size of a square one.
    const CGSize shown = fitted.value_or(CGSizeMake(kFitSide, kFitSide));
    // The frame is 20 points larger each way than the shown size and sits 3 points below the
    // photo's centre; the button is 4 points wider and 2 taller than the photo.
    _imageViewFrame->setFrame(centred(CGSizeMake(shown.width + kFrameMargin, shown.height + kFrameMargin),
        CGPointMake(centre.x, centre.y + kFrameDrop)));
    _buttonRender->setFrame(centred(CGSizeMake(shown.width + 4, shown.height + 2), centre));
    // Hidden when there is no photo, so taps on the empty frame do nothing.
    _buttonRender->setHidden(!fitted);
}

void ImagePlayerViewController::onFull(NSObject*)
{
    auto keepAlive = self<ImagePlayerViewController>();
    // With no image there is nothing to enlarge; keepAlive holds this controller through the
    // delegate call.
    if (!_image)
        return;
    if (auto delegate = _delegate.lock())
        delegate->onImagePlayerViewControllerSelectWithImage(this, _image);
}

void ImageFullViewController::loadView()
{
    auto root = std::make_shared<UIView>(UIScreen::mainScreen()->bounds());
    root->setBackgroundColor(UIColor::blackColor());
    _btn_image = std::make_shared<UIButton>(root->bounds());
    _btn_image->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    _btn_image->setAccessibilityLabel("Full photo");
    _btn_image->addTarget(self<ImageFullViewController>(), &ImageFullViewController::onHide,
        UIControlEventTouchUpInside);
    root->addSubview(_btn_image);
    setView(root);
}

void ImageFullViewController::viewDidLoad()
{
    UIViewController::viewDidLoad();
    // Without an image the button stays blank but still reports taps to onHide.
    if (!_image)
        return;
    _btn_image->imageView()->setContentMode(UIViewContentMode::ScaleAspectFit);
    _btn_image->setImage(_image, UIControlStateNormal);
    _btn_image->setImage(_image, UIControlStateHighlighted);
}

void ImageFullViewController::onHide(NSObject*)
{
    auto keepAlive = self<ImageFullViewController>();
    // With no callback set, a tap does nothing.
    if (_select)
        _select(this);
}
