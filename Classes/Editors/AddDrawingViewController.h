#pragma once

#include "Classes/Editors/TaskDelegate.h"
#include "Platform/CoreData/NSManagedObject.h"
#include "Platform/UIKit/UIViewController.h"

#include <memory>

class DrawingCanvasView;
class UIButton;
class UIImageView;

// The finger-drawing screen: three pens and an eraser, a one-step undo that
// also redoes. For a new task Done stores the drawing and hands the task to
// the text editor; for a stored drawing Done replaces it and reports an
// update. Close leaves the record as it was.
class AddDrawingViewController : public UIViewController {
public:
    // Pen types, with the x of the arrow that points at each.
    enum PenType { PenNone = 0, PenEraser = 1, PenBlack = 2, PenRed = 3, PenGreen = 4 };

    void setDelegate(std::weak_ptr<TaskDelegate> delegate) { _delegate = std::move(delegate); }
    const std::shared_ptr<NSManagedObject>& task() const { return _task; }
    void setTask(std::shared_ptr<NSManagedObject> task) { _task = std::move(task); }
    const std::shared_ptr<NSManagedObject>& taskData() const { return _taskData; }
    void setTaskData(std::shared_ptr<NSManagedObject> taskData) { _taskData = std::move(taskData); }
    int drawingPenType() const { return _drawingPenType; }

    void loadView() override;
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    void updateWithStokePen(int penType, bool animated);

    void onEraser(NSObject* sender);
    void onBlackColor(NSObject* sender);
    void onRedColor(NSObject* sender);
    void onGreenColor(NSObject* sender);
    void onUndo(NSObject* sender);
    void onDone(NSObject* sender);
    void onClose(NSObject* sender);
    // Escape closes the editor as its close button does.
    bool accessibilityPerformEscape() override
    {
        onClose(nullptr);
        return true;
    }

    const std::shared_ptr<UIImageView>& iv_bg() const { return _iv_bg; }
    const std::shared_ptr<UIImageView>& iv_penArrow() const { return _iv_penArrow; }
    const std::shared_ptr<DrawingCanvasView>& canvasView() const { return _canvasView; }

private:
    friend class AddDrawingViewControllerTestAccess;
    // The arrow's centre x for a pen type; nullopt for other values.
    static std::optional<double> arrowXForPen(int penType);

    static constexpr double kArrowMoveDuration = 0.3;
    static constexpr double kToolbarHeight = 115;

    void applyPenToCanvas(int penType);

    std::weak_ptr<TaskDelegate> _delegate;
    std::shared_ptr<NSManagedObject> _task;
    std::shared_ptr<NSManagedObject> _taskData;
    int _drawingPenType = PenNone;
    std::shared_ptr<UIImageView> _iv_bg;
    std::shared_ptr<UIImageView> _iv_penArrow;
    std::shared_ptr<DrawingCanvasView> _canvasView;
};
