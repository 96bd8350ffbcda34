/*
 * Runs the system image picker as the capture step of a photo task and acts as its own picker
 * delegate. A chosen photo goes through scaledSize, redraw and JPEG encoding in storedJPEG. The
 * bytes and their hash are written to the task's TaskData, and the task is handed on to the text
 * editor. A cancel asks the task delegate to drop the task. The status bar style is Default while
 * the picker is loaded and is set back to BlackOpaque when the controller is destroyed.
 */
#include "Classes/Editors/AddImageViewController.h"

#include "Classes/Core/ConfigureInfo.h"
#include "Classes/Core/Util.h"
#include "Classes/Core/ZUMIModel.h"
#include "Classes/Editors/CaptureHandOff.h"
#include "Platform/Render/BitmapReduce.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIGraphics.h"
#include "Platform/UIKit/UIImage.h"

namespace {

constexpr double kJPEGQuality = 1.0;

// The photo drawn afresh at `size` points, one pixel a point.
std::shared_ptr<UIImage> redraw(const std::shared_ptr<UIImage>& photo, CGSize size)
{
    // A camera photo is several times larger than what is kept: a library
    // photo is decoded straight at a reduced size that still covers it, and
    // halving what remains while it stays at least twice the size is much
    // quicker than filtering the whole reduction at once, and looks the same.
    auto source = UIImage::imageCoveringPixelSize(photo, size);
    // Halving stops before either side drops below the target. A 2880 × 3840 source for 720 × 960
    // is halved twice, to 1440 × 1920 and then 720 × 960. A failed halving keeps the image as it
    // is.
    while (source->size().width >= 2 * size.width && source->size().height >= 2 * size.height) {
        auto half = BitmapHalfSize(*source->bitmap());
        if (!half)
            break;
        source = UIImage::imageWithBitmap(half);
    }
    // Scale 1 makes the pixel size equal the point size passed in.
    UIGraphicsBeginImageContextWithOptions(size, false, 1);
    if (auto* context = UIGraphicsGetCurrentContext())
        source->drawInRect(*context, CGRectMake(0, 0, size.width, size.height));
    auto drawn = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return drawn;
}

} // namespace

AddImageViewController::~AddImageViewController()
{
    if (auto app = UIApplication::sharedApplication())
        app->setStatusBarStyle(UIStatusBarStyle::BlackOpaque);
}

CGSize AddImageViewController::scaledSize(CGSize size)
{
    const float w = static_cast<float>(size.width);
    const float h = static_cast<float>(size.height);
    // A photo within 720 × 960 on both sides keeps its size.
    if (!(w > kMaxWidth || h > kMaxHeight))
        return size;
    // 0.75 is the shape of 720 × 960. A wider photo is limited by width: 4000 × 3000 gives 720 ×
    // 540. Any other photo is limited by height: 3000 × 4000 gives 720 × 960.
    if (w / h > 0.75f)
        return CGSizeMake(kMaxWidth, static_cast<double>(h / w * kMaxWidth));
    return CGSizeMake(static_cast<double>(w / h * kMaxHeight), kMaxHeight);
}

std::vector<std::uint8_t> AddImageViewController::storedJPEG(const std::shared_ptr<UIImage>& photo)
{
    if (!photo)
        return {};
    return UIImageJPEGRepresentation(redraw(photo, scaledSize(photo->size())), kJPEGQuality);
}

void AddImageViewController::viewDidLoad()
{
    UIImagePickerController::viewDidLoad();
    if (auto app = UIApplication::sharedApplication())
        app->setStatusBarStyle(UIStatusBarStyle::Default);
}

void AddImageViewController::imagePickerController(UIImagePickerController*, const UIImagePickerMediaInfo& info)
{
    auto keepAlive = self<AddImageViewController>();
    // The edited image, when the picker gives one, wins over the original.
    auto photo = info.editedImage ? info.editedImage : info.originalImage;
    if (!photo)
        return;
    // Only photos taken with the camera are also written to the saved photos album.
    if (sourceType() == UIImagePickerControllerSourceTypeCamera)
        UIImageWriteToSavedPhotosAlbum(photo);

    const auto jpeg = storedJPEG(photo);
    // Without TaskData the task is still handed on, with no photo stored.
    if (_taskData) {
        _taskData->setValue(TaskDataKey::data, jpeg);
        // The hash is taken over the same JPEG bytes that are stored.
        _taskData->setValue(TaskDataKey::hashstring, Util::md5FromData(jpeg));
    }
    applyStatusBarSetting();
    handOffToTextEditor(*this, _taskDelegate, _task);
}

void AddImageViewController::imagePickerControllerDidCancel(UIImagePickerController*)
{
    auto keepAlive = self<AddImageViewController>();
    // The delegate hears of the cancel before the picker is dismissed.
    if (auto delegate = _taskDelegate.lock())
        delegate->cancelTaskWithController(this, _task);
    applyStatusBarSetting();
    dismissViewControllerAnimated(true, nullptr);
}

void AddImageViewController::navigationControllerWillShowViewController(UIViewController*, UIViewController*, bool)
{
    if (!ConfigureInfo::shareAppConfigureInfo()->isShowStatusBar()) {
        if (auto app = UIApplication::sharedApplication())
            app->setStatusBarHiddenWithAnimation(true, UIStatusBarAnimation::None);
    }
}
