#pragma once

#include "Classes/Editors/TaskDelegate.h"
#include "Platform/CoreData/NSManagedObject.h"
#include "Platform/Render/CGGeometry.h"
#include "Platform/UIKit/UIImagePickerController.h"

#include <cstdint>
#include <memory>
#include <vector>

// The image picker for a new photo task: it is its own picker delegate,
// scales the photo, stores it as JPEG in the task's TaskData with its MD5,
// and hands the task on to the text editor; a cancel drops the task.
class AddImageViewController : public UIImagePickerController,
                               public UIImagePickerControllerDelegate,
                               public UINavigationControllerDelegate {
public:
    ~AddImageViewController() override;

    void setTaskDelegate(std::weak_ptr<TaskDelegate> delegate) { _taskDelegate = std::move(delegate); }
    const std::shared_ptr<NSManagedObject>& task() const { return _task; }
    void setTask(std::shared_ptr<NSManagedObject> task) { _task = std::move(task); }
    const std::shared_ptr<NSManagedObject>& taskData() const { return _taskData; }
    void setTaskData(std::shared_ptr<NSManagedObject> taskData) { _taskData = std::move(taskData); }

    // The bytes stored for a photo: redrawn upright at its scaled size (also
    // when that is its own), as JPEG at full quality.
    static std::vector<std::uint8_t> storedJPEG(const std::shared_ptr<UIImage>& photo);

    void viewDidLoad() override;

    void imagePickerController(UIImagePickerController* picker, const UIImagePickerMediaInfo& info) override;
    void imagePickerControllerDidCancel(UIImagePickerController* picker) override;
    void navigationControllerWillShowViewController(UIViewController* navigationController,
        UIViewController* viewController, bool animated) override;

private:
    friend class AddImageViewControllerTestAccess;
    // The size a photo of `size` is stored at: within 720 x 960, its shape
    // kept, computed in single precision.
    static CGSize scaledSize(CGSize size);

    // Longest sides a stored photo keeps.
    static constexpr float kMaxWidth = 720;
    static constexpr float kMaxHeight = 960;

    std::weak_ptr<TaskDelegate> _taskDelegate;
    std::shared_ptr<NSManagedObject> _task;
    std::shared_ptr<NSManagedObject> _taskData;
};
