/*
 * Lets the user pick a picture from the pictures folder or take a frame from a capture device, and
 * saves images as JPEG files in an album folder. The pictures folder and the camera source come
 * from process-wide settings kept under gSettingsLock. loadView builds a bar, then either a
 * thumbnail grid or a camera preview. Thumbnails are read one per main-queue turn, and the camera
 * is polled by a repeating timer. A choice goes through finishWithImage and a cancel through
 * onCancel; both set _finished, so the delegate hears at most once and pending thumbnail loads
 * stop.
 */
#include "Platform/UIKit/UIImagePickerController.h"

#include "Platform/Foundation/NSDate.h"
#include "Platform/Foundation/NSFileManager.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UIGraphics.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UIScrollView.h"
#include "Platform/UIKit/V4L2CaptureDevice.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>

#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr double kBarHeight = 44;
constexpr double kStatusBarHeight = 20;
// Grid geometry in points: four columns of 75-point cells with 4-point gaps. Thumbnails are drawn
// at scale 2, so each is read with a shorter side of at least 150 pixels.
constexpr int kColumns = 4;
constexpr double kCell = 75;
constexpr double kGap = 4;
constexpr double kThumbnailScale = 2;
// About fifteen camera polls a second.
constexpr double kCameraFrameInterval = 1.0 / 15;
constexpr double kShutterSize = 66;
constexpr double kCameraBarHeight = 96;
// Pictures larger than this are left out of the library rather than read
// whole into memory.
constexpr std::uintmax_t kLargestPicture = 64u * 1024 * 1024;
constexpr const char* kAlbumName = "ZUMI";

// Guards the two settings below, which may be set from any thread; readers copy them out under it.
std::mutex gSettingsLock;
std::string gPicturesOverride;
UIImagePickerController::CaptureDeviceFactory gCaptureFactory;

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// XDG_PICTURES_DIR from the user-dirs file: a quoted path, relative to the
// home folder when it starts with "$HOME".
std::string userDirsPictures(const std::string& home)
{
    // A relative or unset XDG_CONFIG_HOME falls back to ~/.config.
    std::string config = environment("XDG_CONFIG_HOME");
    if (config.empty() || config.front() != '/')
        config = home + "/.config";
    std::ifstream file(config + "/user-dirs.dirs");
    std::string line;
    const std::string key = "XDG_PICTURES_DIR=\"";
    // The first line that starts, after blanks, with the key decides, and its value runs to the
    // last quote on the line. Example: XDG_PICTURES_DIR="$HOME/Photos" with home /home/u gives
    // /home/u/Photos.
    while (std::getline(file, line)) {
        auto start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, key.size(), key) != 0)
            continue;
        auto end = line.rfind('"');
        // An empty value, or no closing quote (rfind then finds the opening one), ends the search
        // with no folder.
        if (end <= start + key.size())
            return "";
        std::string value = line.substr(start + key.size(), end - start - key.size());
        if (value.rfind("$HOME", 0) == 0)
            value = home + value.substr(5);
        // Only an absolute result counts. An empty one makes picturesDirectory fall back to
        // ~/Pictures.
        return !value.empty() && value.front() == '/' ? value : "";
    }
    return "";
}

// Accepts regular files of at most kLargestPicture bytes whose extension, in any letter case, is
// .jpg, .jpeg or .png. An error reading the type or size excludes the file.
bool isPictureFile(const fs::directory_entry& entry)
{
    std::error_code ec;
    if (!entry.is_regular_file(ec) || entry.file_size(ec) > kLargestPicture || ec)
        return false;
    std::string extension = entry.path().extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".jpg" || extension == ".jpeg" || extension == ".png";
}

// The pictures of the folder and of its folders one level down (the albums),
// newest first.
std::vector<std::string> listPictures(const std::string& folder)
{
    std::vector<std::pair<fs::file_time_type, std::string>> found;
    std::error_code ec;
    // Errors end the walk quietly. A folder that cannot be opened lists nothing, and an error
    // partway through keeps what was found so far.
    auto visit = [&](const fs::path& dir, bool descend) {
        for (fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
             it.increment(ec)) {
            std::error_code entryError;
            // Folders whose names start with '.' are skipped, and a subfolder's own subfolders are
            // not entered.
            if (descend && it->is_directory(entryError) && it->path().filename().string().front() != '.') {
                std::error_code inner;
                for (fs::directory_iterator sub(it->path(), fs::directory_options::skip_permission_denied, inner), stop;
                     !inner && sub != stop; sub.increment(inner)) {
                    // A modification time that cannot be read comes back from the error overload
                    // as file_time_type::min(), so such files sort last.
                    if (isPictureFile(*sub))
                        found.emplace_back(sub->last_write_time(entryError), sub->path().string());
                }
            } else if (isPictureFile(*it)) {
                found.emplace_back(it->last_write_time(entryError), it->path().string());
            }
        }
    };
    if (!folder.empty())
        visit(folder, true);
    // Newest first; equal times fall back to path order, so the listing comes out the same between
    // runs.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    std::vector<std::string> paths;
    for (auto& [time, path] : found)
        paths.push_back(std::move(path));
    return paths;
}

// The size limit is checked here too, since onThumbnail reads a path listed earlier. A positive
// thumbnailSide reads a reduced thumbnail, while 0 defers decoding.
std::shared_ptr<UIImage> readPicture(const std::string& path, int thumbnailSide)
{
    std::error_code ec;
    if (fs::file_size(path, ec) > kLargestPicture || ec)
        return nullptr;
    auto bytes = NSFileManager::defaultManager().contentsAtPath(path);
    if (!bytes)
        return nullptr;
    // The chosen picture is usually reduced at once, so its decoding waits
    // until it is known at what size it is needed.
    return thumbnailSide > 0 ? UIImage::thumbnailWithData(*bytes, thumbnailSide)
                             : UIImage::imageWithDataDecodedOnDemand(*bytes);
}

// The picture cut to a square that it fills, as the grid shows photos.
std::shared_ptr<UIImage> squareThumbnail(const std::shared_ptr<UIImage>& picture)
{
    // Scales the picture so it fills the 75-point square, centres it and crops the overflow.
    // Example: 300×200 gives fill 0.375 and is drawn 112.5×75 at x −18.75. A picture with no size
    // gives nullptr.
    const CGSize size = picture->size();
    if (!(size.width > 0 && size.height > 0))
        return nullptr;
    const double fill = std::max(kCell / size.width, kCell / size.height);
    const CGSize drawn = CGSizeMake(size.width * fill, size.height * fill);
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(kCell, kCell), true, kThumbnailScale);
    if (auto* context = UIGraphicsGetCurrentContext())
        picture->drawInRect(*context,
            CGRectMake((kCell - drawn.width) / 2, (kCell - drawn.height) / 2, drawn.width, drawn.height));
    auto square = UIGraphicsGetImageFromCurrentImageContext();
    // The image context is ended even when no drawing context was available.
    UIGraphicsEndImageContext();
    return square;
}

double statusBarHeightNow()
{
    auto app = UIApplication::sharedApplication();
    // With no application, or with the status bar hidden, the content starts at the top.
    return app && !app->isStatusBarHidden() ? kStatusBarHeight : 0;
}

// The picker's root: its bar stays below the status bar, whether that shows.
class PickerRootView : public UIView {
public:
    using UIView::UIView;
    std::shared_ptr<UIView> content;
    // Moves the content below the status bar on each layout; viewWillAppear asks for a layout
    // after showing the bar.
    void layoutSubviews() override
    {
        UIView::layoutSubviews();
        if (!content)
            return;
        const double top = statusBarHeightNow();
        content->setFrame(CGRectMake(0, top, bounds().size.width, bounds().size.height - top));
    }
};

// A white bold title that turns light grey while pressed; the title also serves as its
// accessibility label.
std::shared_ptr<UIButton> barButton(CGRect frame, const std::string& title)
{
    auto button = std::make_shared<UIButton>(frame);
    button->setTitle(title, UIControlStateNormal);
    button->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
    button->setTitleColor(UIColor::lightGrayColor(), UIControlStateHighlighted);
    button->titleLabel()->setFont(UIFont::boldSystemFontOfSize(15));
    button->setAccessibilityLabel(title);
    return button;
}

} // namespace

// ---- Sources ----------------------------------------------------------------

std::string UIImagePickerController::picturesDirectory()
{
    {
        // An override from setPicturesDirectory wins. Otherwise HOME must be absolute, then the
        // user-dirs file is tried, then ~/Pictures.
        std::lock_guard lock(gSettingsLock);
        if (!gPicturesOverride.empty())
            return gPicturesOverride;
    }
    const std::string home = environment("HOME");
    if (home.empty() || home.front() != '/')
        return "";
    std::string fromFile = userDirsPictures(home);
    return fromFile.empty() ? home + "/Pictures" : fromFile;
}

void UIImagePickerController::setPicturesDirectory(const std::string& path)
{
    std::lock_guard lock(gSettingsLock);
    gPicturesOverride = path;
}

void UIImagePickerController::setCaptureDeviceFactory(CaptureDeviceFactory factory)
{
    std::lock_guard lock(gSettingsLock);
    gCaptureFactory = std::move(factory);
}

// The factory is copied out so it runs without holding gSettingsLock. With none set, the first
// V4L2 device is opened.
std::unique_ptr<UIImagePickerCaptureDevice> UIImagePickerController::openCaptureDevice()
{
    CaptureDeviceFactory factory;
    {
        std::lock_guard lock(gSettingsLock);
        factory = gCaptureFactory;
    }
    return factory ? factory() : V4L2CaptureDevice::openFirst();
}

bool UIImagePickerController::isSourceTypeAvailable(UIImagePickerControllerSourceType sourceType)
{
    switch (sourceType) {
    case UIImagePickerControllerSourceTypeCamera:
        // Availability is tested by opening a device, which is dropped again at once.
        return openCaptureDevice() != nullptr;
    case UIImagePickerControllerSourceTypePhotoLibrary:
    case UIImagePickerControllerSourceTypeSavedPhotosAlbum:
        return !picturesDirectory().empty();
    }
    // Values outside the enumeration count as unavailable.
    return false;
}

// ---- The picker --------------------------------------------------------------

UIImagePickerController::UIImagePickerController() = default;

UIImagePickerController::~UIImagePickerController()
{
    // The timer's block holds only a weak reference, but the timer is also invalidated here so it
    // stops firing.
    if (_cameraTimer)
        _cameraTimer->invalidate();
}

// _sourceType is read only here, so it must be set before the view loads. The bar and its Cancel
// button are the same for both sources; below the bar comes either the camera or the library.
void UIImagePickerController::loadView()
{
    const CGRect screen = UIScreen::mainScreen()->bounds();
    auto root = std::make_shared<PickerRootView>(screen);
    root->setBackgroundColor(UIColor::blackColor());
    auto content = std::make_shared<UIView>(CGRectMake(0, 0, screen.size.width, screen.size.height));
    content->setBackgroundColor(UIColor::colorWithRed(0.1, 0.1, 0.11, 1));
    root->content = content;
    root->addSubview(content);

    auto bar = std::make_shared<UIView>(CGRectMake(0, 0, screen.size.width, kBarHeight));
    bar->setBackgroundColor(UIColor::colorWithRed(0.16, 0.17, 0.19, 1));
    bar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    content->addSubview(bar);
    // Leaves 80 points on each side for buttons.
    auto title = std::make_shared<UILabel>(CGRectMake(80, 0, screen.size.width - 160, kBarHeight));
    const bool camera = _sourceType == UIImagePickerControllerSourceTypeCamera;
    title->setText(camera ? "Camera" : "Photos");
    title->setTextColor(UIColor::whiteColor());
    title->setFont(UIFont::boldSystemFontOfSize(17));
    title->setTextAlignment(NSTextAlignmentCenter);
    title->setBackgroundColor(UIColor::clearColor());
    bar->addSubview(title);
    auto cancel = barButton(CGRectMake(screen.size.width - 76, 0, 72, kBarHeight), "Cancel");
    cancel->addTarget(self<UIImagePickerController>(), &UIImagePickerController::onCancel,
        UIControlEventTouchUpInside);
    bar->addSubview(cancel);

    if (camera)
        loadCamera(content, kBarHeight);
    else
        loadLibrary(content, kBarHeight);
    setView(root);
}

void UIImagePickerController::viewWillAppear(bool animated)
{
    UIViewController::viewWillAppear(animated);
    // The picker's own screens show the status bar; its navigation delegate
    // hears of each before it shows.
    if (auto app = UIApplication::sharedApplication())
        app->setStatusBarHidden(false);
    if (auto navigationDelegate = _navigationDelegate.lock())
        navigationDelegate->navigationControllerWillShowViewController(this, this, animated);
    // Asks for a relayout so PickerRootView places the content for the status bar just shown.
    view()->setNeedsLayout();
}

void UIImagePickerController::viewDidDisappear(bool animated)
{
    UIViewController::viewDidDisappear(animated);
    // The camera is let go as soon as the picker is gone from the screen.
    if (_cameraTimer)
        _cameraTimer->invalidate();
    // Nothing here reopens the device, so once pollCamera finds _camera empty, the preview no
    // longer updates if the picker is shown again.
    _cameraTimer.reset();
    _camera.reset();
}

void UIImagePickerController::loadLibrary(const std::shared_ptr<UIView>& root, double top)
{
    const CGRect bounds = root->bounds();
    _grid = std::make_shared<UIScrollView>(CGRectMake(0, top, bounds.size.width, bounds.size.height - top));
    _grid->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    _grid->setBackgroundColor(UIColor::clearColor());
    _grid->setAccessibilityLabel("Photos");
    root->addSubview(_grid);

    // The folder is listed once, when the view loads.
    _paths = listPictures(picturesDirectory());
    // Rows round up. Example: 9 pictures in 4 columns make 3 rows, for a content height of 4 + 3 ×
    // 79 = 241.
    const auto rows = (_paths.size() + kColumns - 1) / kColumns;
    _grid->setContentSize(CGSizeMake(bounds.size.width, kGap + rows * (kCell + kGap)));
    auto me = self<UIImagePickerController>();
    for (std::size_t i = 0; i < _paths.size(); ++i) {
        const double x = kGap + (i % kColumns) * (kCell + kGap);
        const double y = kGap + (i / kColumns) * (kCell + kGap);
        auto cell = std::make_shared<UIButton>(CGRectMake(x, y, kCell, kCell));
        cell->setBackgroundColor(UIColor::colorWithWhite(0.22, 1));
        // The tag is the index into _paths and _thumbnails, which onThumbnail and the thumbnail
        // loads rely on.
        cell->setTag(static_cast<long>(i));
        cell->setAccessibilityLabel(fs::path(_paths[i]).filename().string());
        cell->addTarget(me, &UIImagePickerController::onThumbnail, UIControlEventTouchUpInside);
        _grid->addSubview(cell);
        _thumbnails.push_back(cell);
    }
    if (_paths.empty()) {
        _emptyLabel = std::make_shared<UILabel>(CGRectMake(20, top + 60, bounds.size.width - 40, 60));
        _emptyLabel->setText("No Photos");
        _emptyLabel->setTextColor(UIColor::lightGrayColor());
        _emptyLabel->setFont(UIFont::boldSystemFontOfSize(20));
        _emptyLabel->setTextAlignment(NSTextAlignmentCenter);
        _emptyLabel->setBackgroundColor(UIColor::clearColor());
        root->addSubview(_emptyLabel);
        return;
    }
    // Thumbnails come in one per run loop turn, so a large folder never holds
    // up the screen.
    loadNextThumbnail(0);
}

void UIImagePickerController::loadNextThumbnail(std::size_t index)
{
    // Each step queues the next from inside its block, so only one read waits on the queue at a
    // time.
    if (index >= _paths.size())
        return;
    dispatch_async(dispatch_get_main_queue(), [weak = weakSelf<UIImagePickerController>(), index] {
        auto me = weak.lock();
        // A released or finished picker ends the chain.
        if (!me || me->_finished)
            return;
        // Reads 150 pixels for a 75-point cell at scale 2.
        auto picture = readPicture(me->_paths[index], static_cast<int>(kCell * kThumbnailScale));
        auto& cell = me->_thumbnails[index];
        if (auto square = picture ? squareThumbnail(picture) : nullptr)
            cell->setImage(square, UIControlStateNormal);
        else
            cell->setEnabled(false); // not a picture that can be read
        me->loadNextThumbnail(index + 1);
    });
}

void UIImagePickerController::loadCamera(const std::shared_ptr<UIView>& root, double top)
{
    const CGRect bounds = root->bounds();
    // The preview fills the space between the bar and the shutter strip at the bottom.
    _preview = std::make_shared<UIImageView>(
        CGRectMake(0, top, bounds.size.width, bounds.size.height - top - kCameraBarHeight));
    _preview->setContentMode(UIViewContentMode::ScaleAspectFit);
    _preview->setBackgroundColor(UIColor::blackColor());
    _preview->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    _preview->setAccessibilityLabel("Camera preview");
    root->addSubview(_preview);

    _shutter = std::make_shared<UIButton>(CGRectMake((bounds.size.width - kShutterSize) / 2,
        bounds.size.height - kCameraBarHeight + (kCameraBarHeight - kShutterSize) / 2, kShutterSize, kShutterSize));
    _shutter->setAutoresizingMask(UIViewAutoresizingFlexibleTopMargin);
    // Draws the shutter icon once into a transparent scale-2 context: a white ring of stroke width
    // 4 around a filled white circle.
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(kShutterSize, kShutterSize), false, 2);
    if (auto* context = UIGraphicsGetCurrentContext()) {
        context->strokeEllipse(CGRectMake(3, 3, kShutterSize - 6, kShutterSize - 6), UIColor::whiteColor(),
            StrokeStyle { 4 });
        context->fillEllipse(CGRectMake(9, 9, kShutterSize - 18, kShutterSize - 18), UIColor::whiteColor());
    }
    _shutter->setImage(UIGraphicsGetImageFromCurrentImageContext(), UIControlStateNormal);
    UIGraphicsEndImageContext();
    _shutter->setAccessibilityLabel("Take Photo");
    _shutter->setEnabled(false); // until the first frame comes
    _shutter->addTarget(self<UIImagePickerController>(), &UIImagePickerController::onShutter,
        UIControlEventTouchUpInside);
    root->addSubview(_shutter);

    _camera = openCaptureDevice();
    // With no device, the shutter stays disabled and a label says so.
    if (!_camera) {
        _emptyLabel = std::make_shared<UILabel>(CGRectMake(20, top + 60, bounds.size.width - 40, 60));
        _emptyLabel->setText("No Camera");
        _emptyLabel->setTextColor(UIColor::lightGrayColor());
        _emptyLabel->setTextAlignment(NSTextAlignmentCenter);
        _emptyLabel->setBackgroundColor(UIColor::clearColor());
        root->addSubview(_emptyLabel);
        return;
    }
    // Fires every 1/15 s. The block holds a weak reference and invalidates the timer once the
    // picker is gone.
    _cameraTimer = NSTimer::scheduledTimerWithTimeInterval(kCameraFrameInterval, true,
        [weak = weakSelf<UIImagePickerController>()](NSTimer& timer) {
            if (auto me = weak.lock())
                me->pollCamera();
            else
                timer.invalidate();
        });
}

void UIImagePickerController::pollCamera()
{
    if (!_camera)
        return;
    // When nextFrame gives nothing, the last frame stays on the preview.
    if (auto frame = _camera->nextFrame()) {
        _lastFrame = frame;
        _preview->setImage(frame);
        _shutter->setEnabled(true);
    }
}

void UIImagePickerController::onShutter(NSObject*)
{
    // The photo is the last frame shown, not a new capture.
    if (_lastFrame)
        finishWithImage(_lastFrame);
}

void UIImagePickerController::onThumbnail(NSObject* sender)
{
    // Only a button whose tag indexes _paths is handled.
    auto* cell = dynamic_cast<UIButton*>(sender);
    if (!cell || cell->tag() < 0 || static_cast<std::size_t>(cell->tag()) >= _paths.size())
        return;
    // The full picture is read, with its decoding deferred until the receiver needs it at some
    // size.
    if (auto picture = readPicture(_paths[static_cast<std::size_t>(cell->tag())], 0))
        finishWithImage(std::move(picture));
    else
        cell->setEnabled(false); // changed or gone since the grid was made
}

void UIImagePickerController::finishWithImage(std::shared_ptr<UIImage> image)
{
    // Only the first choice or cancel reaches the delegate.
    if (_finished)
        return;
    _finished = true;
    // Keeps the picker alive through the delegate call, which may dismiss and release it.
    auto keepAlive = self<UIImagePickerController>();
    UIImagePickerMediaInfo info;
    info.mediaType = kUTTypeImage;
    info.originalImage = std::move(image);
    if (auto delegate = _delegate.lock())
        delegate->imagePickerController(this, info);
}

void UIImagePickerController::onCancel(NSObject*)
{
    if (_finished)
        return;
    _finished = true;
    auto keepAlive = self<UIImagePickerController>();
    if (auto delegate = _delegate.lock())
        delegate->imagePickerControllerDidCancel(this);
}

// ---- The album ---------------------------------------------------------------

void UIImageWriteToSavedPhotosAlbum(const std::shared_ptr<UIImage>& image)
{
    // Encodes at quality 0.95 into an album folder inside the pictures folder, creating it if
    // needed. Any failure just returns without writing.
    const std::string pictures = UIImagePickerController::picturesDirectory();
    if (!image || pictures.empty())
        return;
    const auto bytes = UIImageJPEGRepresentation(image, 0.95);
    if (bytes.empty())
        return;
    const fs::path album = fs::path(pictures) / kAlbumName;
    std::error_code ec;
    fs::create_directories(album, ec);
    if (ec)
        return;
    const std::time_t now = static_cast<std::time_t>(NSDate::date().timeIntervalSince1970());
    std::tm local {};
    localtime_r(&now, &local);
    char stamp[32];
    // The name comes from the local time to the second.
    std::strftime(stamp, sizeof stamp, "IMG_%Y%m%d_%H%M%S", &local);
    // A new name every time: an existing photo is never written over.
    for (int n = 0; n < 1000; ++n) {
        // The first name is the stamp alone; clashes add _1, _2 and so on up to _999, after which
        // nothing is written.
        const std::string name = std::string(stamp) + (n ? "_" + std::to_string(n) : "") + ".jpg";
        const std::string path = (album / name).string();
        // O_EXCL makes the open fail with EEXIST rather than open an existing file, so a taken
        // name moves on to the next number. Any other error gives up.
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return;
        }
        std::size_t written = 0;
        // write may take fewer bytes than asked, so the loop continues from where it stopped. An
        // error or a zero-byte write ends it.
        while (written < bytes.size()) {
            ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
            if (n <= 0)
                break;
            written += static_cast<std::size_t>(n);
        }
        ::close(fd);
        // A partly written file is removed rather than left as a damaged photo.
        if (written != bytes.size())
            ::unlink(path.c_str());
        return;
    }
}
