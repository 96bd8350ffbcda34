#pragma once

#include "Classes/Editors/TaskDelegate.h"
#include "Platform/CoreData/NSManagedObject.h"
#include "Platform/UIKit/UIViewController.h"

#include <memory>
#include <string>

class IndicatorViewController;
class NSTimer;
class RecordTODOView;
class UIButton;
class UIImageView;
class UILabel;

// The screen on which a new task gets its voice memo. Recording starts when
// the view loads; the elapsed time and a live waveform follow it. Close
// drops the task; Done (or the 150-second limit) converts the recording to
// M4A, stores it with its MD5 in the task's TaskData record and hands the
// task to the text editor, which commits it.
class AddVoiceViewController : public UIViewController {
public:
    static constexpr const char* kTimeLimitMessage = "150 seconds is the maximum recording time.";
    // Shown when the memo could not be converted or stored.
    static constexpr const char* kSaveFailedTitle = "VOICE MEMO NOT SAVED";
    static constexpr const char* kSaveFailedMessage = "The recording could not be saved.";

    AddVoiceViewController() = default;
    ~AddVoiceViewController() override;

    void setDelegate(std::weak_ptr<TaskDelegate> delegate) { _delegate = std::move(delegate); }
    std::shared_ptr<TaskDelegate> delegate() const { return _delegate.lock(); }
    const std::shared_ptr<NSManagedObject>& task() const { return _task; }
    void setTask(std::shared_ptr<NSManagedObject> task) { _task = std::move(task); }
    const std::shared_ptr<NSManagedObject>& taskData() const { return _taskData; }
    void setTaskData(std::shared_ptr<NSManagedObject> taskData) { _taskData = std::move(taskData); }

    const std::shared_ptr<UIImageView>& iv_bg() const { return _iv_bg; }
    const std::shared_ptr<UILabel>& labelTime() const { return _labelTime; }
    const std::shared_ptr<RecordTODOView>& micView() const { return _micView; }
    const std::shared_ptr<UIButton>& btnNext() const { return _btnNext; }
    const std::shared_ptr<IndicatorViewController>& indicator() const { return _indicator; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewWillLayoutSubviews() override;
    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) const override
    {
        return orientation == UIInterfaceOrientation::Portrait;
    }

    void onClose(NSObject* sender);
    // Escape closes the editor as its close button does.
    bool accessibilityPerformEscape() override
    {
        onClose(nullptr);
        return true;
    }
    void onDone(NSObject* sender);
    void updateTimerFireMethod(NSTimer* timer);
    // Starts converting the recording; false when it cannot start.
    bool exportAsset(const std::string& recordingPath, const std::string& outputPath);
    void nextStage(const std::string& outputPath);

private:
    friend class AddVoiceViewControllerTestAccess;
    bool isTimerRunning() const { return _timerUpdate != nullptr; }
    const std::shared_ptr<UIButton>& btnClose() const { return _btnClose; }
    // The time label's text for the elapsed seconds: minutes and seconds,
    // the minutes wrapping at 60.
    static std::string timeText(float elapsedSeconds);
    // The paths of the two temporary files.
    static std::string recordingPath();
    static std::string outputPath();

    static constexpr double kTimerInterval = 0.05;
    static constexpr double kMaxRecordingSeconds = 150;
    static constexpr const char* kRecordingFileName = "recordedFile.caf";
    static constexpr const char* kOutputFileName = "output.m4a";

    void stopTimer();
    // Stops a running recording and returns the path it was written to.
    std::string stopRecordingAndTakePath();
    void cancelAndDismiss();
    // Done and the limit alert's DONE: the busy popup, then the conversion.
    void convert(const std::string& recordingPath);
    // The conversion could not start or did not complete: nothing is
    // stored, the popup goes, the user is told and the screen closes as a
    // cancel.
    void conversionFailed();
    void timeLimitReached();

    std::weak_ptr<TaskDelegate> _delegate;
    std::shared_ptr<NSManagedObject> _task;
    std::shared_ptr<NSManagedObject> _taskData;
    std::shared_ptr<UIImageView> _iv_bg;
    std::shared_ptr<UILabel> _labelTime;
    std::shared_ptr<RecordTODOView> _micView;
    std::shared_ptr<UIButton> _btnNext;
    std::shared_ptr<UIButton> _btnClose;
    std::shared_ptr<IndicatorViewController> _indicator;
    std::shared_ptr<NSTimer> _timerUpdate;
};
