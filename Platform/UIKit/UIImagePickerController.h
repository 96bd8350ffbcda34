#pragma once

#include "Platform/UIKit/UINavigationControllerDelegate.h"
#include "Platform/UIKit/UIViewController.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class NSTimer;
class UIButton;
class UIImage;
class UIImagePickerController;
class UIImageView;
class UILabel;
class UIScrollView;

// The type identifier of still images (what the picker is told to offer).
inline const std::string kUTTypeImage = "public.image";

enum UIImagePickerControllerSourceType {
    UIImagePickerControllerSourceTypePhotoLibrary = 0,
    UIImagePickerControllerSourceTypeCamera = 1,
    UIImagePickerControllerSourceTypeSavedPhotosAlbum = 2,
};

// What the picker hands over: the platform's info dictionary, by key.
struct UIImagePickerMediaInfo {
    // UIImagePickerControllerMediaType
    std::string mediaType;
    // UIImagePickerControllerOriginalImage: the photo as taken or stored, upright.
    std::shared_ptr<UIImage> originalImage;
    // UIImagePickerControllerEditedImage: only when editing is allowed (never here).
    std::shared_ptr<UIImage> editedImage;
};

class UIImagePickerControllerDelegate {
public:
    virtual ~UIImagePickerControllerDelegate() = default;
    virtual void imagePickerController(UIImagePickerController* picker, const UIImagePickerMediaInfo& info) { }
    virtual void imagePickerControllerDidCancel(UIImagePickerController* picker) { }
};

// A camera as the picker reads it: frames come in on their own, and the
// preview takes the newest.
class UIImagePickerCaptureDevice {
public:
    virtual ~UIImagePickerCaptureDevice() = default;
    // The newest frame since the last call, upright; nullptr when none came.
    virtual std::shared_ptr<UIImage> nextFrame() = 0;
};

// The system's picker of still images. The photo library is the user's
// pictures folder, shown as a grid of thumbnails; the camera is the first
// video capture device that opens, shown live with a shutter button. The
// picker reports to its delegate and leaves dismissing itself to it.
class UIImagePickerController : public UIViewController {
public:
    using CaptureDeviceFactory = std::function<std::unique_ptr<UIImagePickerCaptureDevice>()>;

    UIImagePickerController();
    ~UIImagePickerController() override;

    // The camera when a capture device opens now; the library and the album
    // when there is a pictures folder to read.
    static bool isSourceTypeAvailable(UIImagePickerControllerSourceType sourceType);

    // The user's pictures folder: XDG_PICTURES_DIR of the user-dirs file,
    // else ~/Pictures. Empty when there is no home to find it in.
    static std::string picturesDirectory();
    // Points it elsewhere (a test); empty goes back to the user's.
    static void setPicturesDirectory(const std::string& path);
    // Where cameras come from: the video capture devices unless replaced
    // (a test feeds frames of its own); nullptr goes back to the devices.
    static void setCaptureDeviceFactory(CaptureDeviceFactory factory);

    void setDelegate(std::weak_ptr<UIImagePickerControllerDelegate> delegate) { _delegate = std::move(delegate); }
    void setNavigationDelegate(std::weak_ptr<UINavigationControllerDelegate> delegate)
    {
        _navigationDelegate = std::move(delegate);
    }
    UIImagePickerControllerSourceType sourceType() const { return _sourceType; }
    void setSourceType(UIImagePickerControllerSourceType sourceType) { _sourceType = sourceType; }
    const std::vector<std::string>& mediaTypes() const { return _mediaTypes; }
    void setMediaTypes(std::vector<std::string> mediaTypes) { _mediaTypes = std::move(mediaTypes); }
    bool allowsEditing() const { return _allowsEditing; }
    void setAllowsEditing(bool allowsEditing) { _allowsEditing = allowsEditing; }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

private:
    friend class UIImagePickerControllerTestAccess;
    // The library's thumbnails, in the grid's order (newest first), and the
    // files they show.
    const std::vector<std::shared_ptr<UIButton>>& thumbnailButtons() const { return _thumbnails; }
    const std::vector<std::string>& photoPaths() const { return _paths; }
    // The camera's live picture and its shutter.
    const std::shared_ptr<UIImageView>& previewView() const { return _preview; }
    const std::shared_ptr<UIButton>& shutterButton() const { return _shutter; }

    static std::unique_ptr<UIImagePickerCaptureDevice> openCaptureDevice();
    void onCancel(NSObject* sender);
    void onThumbnail(NSObject* sender);
    void onShutter(NSObject* sender);

    void loadLibrary(const std::shared_ptr<UIView>& root, double top);
    void loadCamera(const std::shared_ptr<UIView>& root, double top);
    void loadNextThumbnail(std::size_t index);
    void pollCamera();
    void finishWithImage(std::shared_ptr<UIImage> image);

    std::weak_ptr<UIImagePickerControllerDelegate> _delegate;
    std::weak_ptr<UINavigationControllerDelegate> _navigationDelegate;
    UIImagePickerControllerSourceType _sourceType = UIImagePickerControllerSourceTypePhotoLibrary;
    std::vector<std::string> _mediaTypes { kUTTypeImage };
    bool _allowsEditing = false;
    bool _finished = false;

    std::shared_ptr<UIScrollView> _grid;
    std::shared_ptr<UILabel> _emptyLabel;
    std::vector<std::string> _paths;
    std::vector<std::shared_ptr<UIButton>> _thumbnails;

    std::unique_ptr<UIImagePickerCaptureDevice> _camera;
    std::shared_ptr<NSTimer> _cameraTimer;
    std::shared_ptr<UIImage> _lastFrame;
    std::shared_ptr<UIImageView> _preview;
    std::shared_ptr<UIButton> _shutter;
};

// Writes the image into the "ZUMI" album: a JPEG in that folder of the
// pictures folder. Failures are silent, as the platform's are without a
// completion target.
void UIImageWriteToSavedPhotosAlbum(const std::shared_ptr<UIImage>& image);
