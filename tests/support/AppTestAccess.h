#pragma once

// What the tests read of the application's objects and the program never
// asks (see FoundationTestAccess.h).

#include "Classes/Core/ResourceMgr.h"
#include "Classes/Editors/AddVoiceViewController.h"
#include "Classes/Editors/DrawingCanvasView.h"
#include "Classes/Editors/VoicePlayerViewController.h"
#include "Classes/Editors/VoiceRecorder.h"
#include "Classes/Lists/ListEditViewController.h"
#include "Classes/MainScreen/ContentScrollView.h"
#include "Classes/MainScreen/TaskTableView.h"
#include "Classes/MainScreen/ZUMIViewController.h"

#include <cstddef>
#include <optional>

class ResourceMgrTestAccess {
public:
    // How many times the cache has loaded its images (once per process
    // unless it starts over).
    static int loadCount() { return ResourceMgr::loadCount(); }
};

class AddVoiceViewControllerTestAccess {
public:
    static bool isTimerRunning(const AddVoiceViewController& screen) { return screen.isTimerRunning(); }
};

class VoicePlayerViewControllerTestAccess {
public:
    static bool isTimerRunning(const VoicePlayerViewController& player) { return player.isTimerRunning(); }
};

class DrawingCanvasViewTestAccess {
public:
    static bool isEdit(const DrawingCanvasView& canvas) { return canvas.isEdit(); }
    static bool isEraser(const DrawingCanvasView& canvas) { return canvas.isEraser(); }
};

class BufferQueueTestAccess {
public:
    static std::size_t chunkCount(const BufferQueue& queue) { return queue.chunkCount(); }
};

class ListEditViewControllerTestAccess {
public:
    static bool isStepPending(const ListEditViewController& bar) { return bar.isStepPending(); }
};

class ContentScrollViewTestAccess {
public:
    static std::optional<bool> scrollDecisionAtPoint(ContentScrollView& pager, CGPoint point)
    {
        return pager.scrollDecisionAtPoint(point);
    }
};

class TaskTableViewTestAccess {
public:
    static TaskTableView::TouchState touchState(const TaskTableView& table) { return table.touchState(); }
};

class ZUMIViewControllerTestAccess {
public:
    static double pagingTarget(double offsetX, double velocityX)
    {
        return ZUMIViewController::pagingTarget(offsetX, velocityX);
    }
    static double guideAlpha(double offsetX) { return ZUMIViewController::guideAlpha(offsetX); }
};
