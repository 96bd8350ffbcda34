#pragma once

#include "Classes/Core/UIViewControllerPopup.h"
#include "Platform/CoreData/NSManagedObject.h"
#include "Platform/Render/CGGeometry.h"
#include "Platform/UIKit/UIViewController.h"

#include <functional>
#include <memory>

class ImagePlayerViewController;
class ImageFullViewController;
class UIButton;
class UIImage;
class UIImageView;

class ImagePlayerViewControllerDelegate {
public:
    virtual ~ImagePlayerViewControllerDelegate() = default;
    // The photo in the popup was tapped.
    virtual void onImagePlayerViewControllerSelectWithImage(ImagePlayerViewController* controller,
        const std::shared_ptr<UIImage>& image) { }
};

// The photo popup: a task's photo fitted into 180 x 180 points inside a
// frame. Tapping the photo asks the delegate for the full-screen view.
class ImagePlayerViewController : public UIViewController {
public:
    // Escape hides the popup as a tap beside it does.
    bool accessibilityPerformEscape() override { return hidePopupOnEscape(*this); }

    void setDelegate(std::weak_ptr<ImagePlayerViewControllerDelegate> delegate) { _delegate = std::move(delegate); }
    const std::shared_ptr<NSManagedObject>& task() const { return _task; }
    void setTask(std::shared_ptr<NSManagedObject> task) { _task = std::move(task); }
    const std::shared_ptr<UIImage>& image() const { return _image; }

    void loadView() override;
    void viewDidLoad() override;

    void onFull(NSObject* sender);
    void cancel(NSObject* sender) { }

    const std::shared_ptr<UIImageView>& imageViewFrame() const { return _imageViewFrame; }
    const std::shared_ptr<UIButton>& buttonRender() const { return _buttonRender; }

private:
    static constexpr double kFitSide = 180;
    // The size a photo of `size` is shown at; nullopt for a size with
    // nothing to show (no photo).
    static std::optional<CGSize> fittedSize(CGSize size);

    std::weak_ptr<ImagePlayerViewControllerDelegate> _delegate;
    std::shared_ptr<NSManagedObject> _task;
    std::shared_ptr<UIImage> _image;
    std::shared_ptr<UIImageView> _imageViewFrame;
    std::shared_ptr<UIButton> _buttonRender;
};

// A photo over the whole screen until it is tapped.
class ImageFullViewController : public UIViewController {
public:
    using Select = std::function<void(ImageFullViewController*)>;

    const std::shared_ptr<UIImage>& image() const { return _image; }
    void setImage(std::shared_ptr<UIImage> image) { _image = std::move(image); }
    void setSelect(Select select) { _select = std::move(select); }

    void loadView() override;
    void viewDidLoad() override;

    void onHide(NSObject* sender);

    const std::shared_ptr<UIButton>& btn_image() const { return _btn_image; }

private:
    std::shared_ptr<UIImage> _image;
    Select _select;
    std::shared_ptr<UIButton> _btn_image;
};
