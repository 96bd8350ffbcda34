/*
 * Records a voice memo for a new task and turns it into the task's stored data. viewDidLoad starts
 * the shared VoiceRecorder writing a file in the temporary directory, plus a repeating timer that
 * updates the time label and feeds queued samples to the waveform view. This runs until Close,
 * Done or the 150-second limit. Done converts the recording to M4A with an asynchronous export,
 * and nextStage stores the bytes and their MD5 in the TaskData record, dismisses the screen and
 * has its presenter open the text editor. Close, Done and the limit each stop the timer and the
 * recorder first, and a failed conversion ends as a cancel through the delegate.
 */
#include "Classes/Editors/AddVoiceViewController.h"

#include "Classes/Core/BlockAlertView.h"
#include "Classes/Core/EffectSoundPlayer.h"
#include "Classes/Core/ScreenKit.h"
#include "Classes/Core/UIViewControllerPopup.h"
#include "Classes/Core/Util.h"
#include "Classes/Core/ZUMIModel.h"
#include "Classes/Editors/AddTextViewController.h"
#include "Classes/Editors/IndicatorViewController.h"
#include "Classes/Editors/RecordTODOView.h"
#include "Classes/Editors/VoiceRecorder.h"
#include "Platform/AVFoundation/AVAssetExportSession.h"
#include "Platform/AVFoundation/AVAudioSession.h"
#include "Platform/AVFoundation/AVURLAsset.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/NSFileManager.h"
#include "Platform/Foundation/NSPathUtilities.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIScreen.h"

#include <cstdint>
#include <cstdio>

namespace {

constexpr double kButtonSize = 44;
constexpr double kWaveTop = 220;
constexpr double kWaveHeight = 120;
// The waveform takes blocks of 4096 bytes but draws only their first 682
// samples: the rest of each block is skipped.
constexpr std::size_t kBlockBytes = 4096;
constexpr int kSamplesDrawn = 682;

void removeFile(const std::string& path)
{
    // An empty path means there is nothing to remove, which is what stopRecordingAndTakePath
    // returns when the recorder reports no file name.
    if (!path.empty())
        NSFileManager::defaultManager().removeItemAtPath(path);
}

// The timer drains the chunk queue into this one block.
std::int16_t gBlock[kBlockBytes / sizeof(std::int16_t)];

} // namespace

// Both files have fixed names in the temporary directory, so a new session meets whatever an
// earlier one left; viewDidLoad and exportAsset remove them before writing.
std::string AddVoiceViewController::recordingPath()
{
    return stringByAppendingPathComponent(NSTemporaryDirectory(), kRecordingFileName);
}

std::string AddVoiceViewController::outputPath()
{
    return stringByAppendingPathComponent(NSTemporaryDirectory(), kOutputFileName);
}

// Truncates to whole seconds: 75.9 gives 75, shown as "01:15"; 3725 gives 62 minutes, which wrap
// to "02:05".
std::string AddVoiceViewController::timeText(float elapsedSeconds)
{
    const int seconds = int(elapsedSeconds);
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d", (seconds / 60) % 60, seconds % 60);
    return text;
}

// Invalidating stops the timer firing at all; the audio session category goes back to ambient once
// this screen is gone.
AddVoiceViewController::~AddVoiceViewController()
{
    if (_timerUpdate)
        _timerUpdate->invalidate();
    AVAudioSession::sharedInstance()->setCategory(AVAudioSessionCategoryAmbient);
    // Destroying the recorder stops its capture first.
    releaseVoiceRecorder();
}

void AddVoiceViewController::loadView()
{
    auto root = std::make_shared<UIView>(UIScreen::mainScreen()->applicationFrame());
    root->setBackgroundColor(UIColor::blackColor());
    root->setClipsToBounds(true);
    const CGRect bounds = root->bounds();
    const double width = bounds.size.width;
    auto me = self<AddVoiceViewController>();

    _iv_bg = std::make_shared<UIImageView>(bounds);
    _iv_bg->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    root->addSubview(_iv_bg);

    _btnClose = ScreenKit::imageButton(CGRectMake(2, 0, kButtonSize, kButtonSize), "voice_close_btn", "Close");
    _btnClose->addTarget(me, &AddVoiceViewController::onClose, UIControlEventTouchUpInside);
    root->addSubview(_btnClose);

    // The flexible left margin keeps the Done button against the right edge when the root view's
    // width changes.
    _btnNext = ScreenKit::imageButton(CGRectMake(width - kButtonSize - 2, 0, kButtonSize, kButtonSize), "voice_done_btn", "Done");
    _btnNext->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    _btnNext->addTarget(me, &AddVoiceViewController::onDone, UIControlEventTouchUpInside);
    root->addSubview(_btnNext);

    _labelTime = std::make_shared<UILabel>(CGRectMake(0, 96, width, 64));
    _labelTime->setFont(UIFont::fontWithName("Futura-Medium", 52));
    _labelTime->setTextColor(UIColor::whiteColor());
    _labelTime->setTextAlignment(NSTextAlignmentCenter);
    _labelTime->setBackgroundColor(UIColor::clearColor());
    _labelTime->setText("00:00");
    _labelTime->setAccessibilityLabel("Recording time");
    root->addSubview(_labelTime);

    _micView = std::make_shared<RecordTODOView>(CGRectMake(0, kWaveTop, width, kWaveHeight));
    _micView->setBackgroundColor(UIColor::clearColor());
    _micView->setAccessibilityLabel("Waveform");
    root->addSubview(_micView);

    setView(root);
}

void AddVoiceViewController::viewDidLoad()
{
    UIViewController::viewDidLoad();
    // Only a bottom cap of 287 points is set, so stretching the background grows the part above it
    // and leaves the bottom edge as drawn.
    if (auto bg = UIImage::imageNamed("recorder_bg"))
        _iv_bg->setImage(bg->resizableImageWithCapInsets(UIEdgeInsets { 0, 0, 287, 0 }));

    auto session = AVAudioSession::sharedInstance();
    // Without an input neither recording nor timer starts; the label stays at 00:00 and Done
    // converts whatever path the recorder reports, an empty one going straight to the failure
    // alert.
    if (!session->inputIsAvailable())
        return;
    // Set before the capture starts; the destructor puts the category back to ambient.
    session->setActive(true);
    session->setCategory(AVAudioSessionCategoryRecord);
    // An older recording must not pass for this one when the capture
    // cannot start.
    removeFile(recordingPath());
    getVoiceRecorder()->startRecording(kRecordingFileName);

    std::weak_ptr<AddVoiceViewController> weak = self<AddVoiceViewController>();
    // Fires every 0.05 seconds. The block holds the controller weakly, so the timer never keeps a
    // dismissed screen alive; stopTimer or the destructor invalidates it.
    _timerUpdate = NSTimer::scheduledTimerWithTimeInterval(kTimerInterval, true, [weak](NSTimer& timer) {
        if (auto strong = weak.lock())
            strong->updateTimerFireMethod(&timer);
    });
}

void AddVoiceViewController::viewWillAppear(bool animated)
{
    UIViewController::viewWillAppear(animated);
    // Keeps the device from sleeping while recording; viewWillDisappear turns this back off.
    UIApplication::sharedApplication()->setIdleTimerDisabled(true);
}

void AddVoiceViewController::viewWillDisappear(bool animated)
{
    UIViewController::viewWillDisappear(animated);
    UIApplication::sharedApplication()->setIdleTimerDisabled(false);
}

void AddVoiceViewController::viewWillLayoutSubviews()
{
    UIViewController::viewWillLayoutSubviews();
    ScreenKit::layOutBelowStatusBar(*view());
}

void AddVoiceViewController::stopTimer()
{
    if (_timerUpdate)
        _timerUpdate->invalidate();
    // Reset as well as invalidated, so isTimerRunning reports false and a second call does
    // nothing.
    _timerUpdate.reset();
}

std::string AddVoiceViewController::stopRecordingAndTakePath()
{
    // Taken before stopping: stopping forgets the file's name.
    VoiceRecorder* recorder = getVoiceRecorder();
    std::string path = recorder->fileName()
        ? stringByAppendingPathComponent(NSTemporaryDirectory(), *recorder->fileName())
        : std::string();
    // Stopping only a running recorder lets Close, Done and the time limit each call this after
    // the capture has already ended.
    if (recorder->running())
        recorder->stopRecording();
    return path;
}

void AddVoiceViewController::updateTimerFireMethod(NSTimer*)
{
    VoiceRecorder* recorder = getVoiceRecorder();
    // Ticks that still arrive after the recorder stops change neither label nor waveform.
    if (!recorder->running())
        return;
    const float elapsed = recorder->elapsedSeconds();
    const int seconds = int(elapsed);
    _labelTime->setText(timeText(elapsed));

    // Pops whole 4096-byte blocks while more than one block is queued, drawing each; up to one
    // block waits for the next tick. With 10000 bytes queued: pop to 5904, draw, pop to 1808,
    // draw, stop. With exactly 4096 nothing is popped.
    BufferQueue* queue = recorder->chunkQueue();
    if (queue->size() > kBlockBytes) {
        std::size_t left = 0;
        do {
            queue->pop(gBlock, kBlockBytes);
            left = queue->size();
            _micView->update(gBlock, kSamplesDrawn);
        } while (left > kBlockBytes);
    }
    // Compares whole seconds, so the limit is hit on the first tick at or after 150.0 seconds;
    // timeLimitReached stops the timer, so this happens once.
    if (float(seconds) >= float(kMaxRecordingSeconds))
        timeLimitReached();
}

void AddVoiceViewController::timeLimitReached()
{
    // The timer stops first so no tick runs while the alert is up, and the recording stops before
    // the alert so the file is complete whichever button is chosen.
    stopTimer();
    std::string path = stopRecordingAndTakePath();
    auto alert = BlockAlertView::alertWithTitle(std::nullopt, std::string(kTimeLimitMessage));
    std::weak_ptr<AddVoiceViewController> weak = self<AddVoiceViewController>();
    // Both buttons capture the path by value, since the recorder no longer knows it, and hold the
    // controller weakly; if the controller is gone they do nothing.
    alert->setCancelButtonWithTitle("CANCEL", [weak, path] {
        auto strong = weak.lock();
        if (!strong)
            return;
        removeFile(path);
        strong->cancelAndDismiss();
    });
    alert->addButtonWithTitle("DONE", [weak, path] {
        if (auto strong = weak.lock())
            strong->convert(path);
    });
    alert->show();
}

void AddVoiceViewController::cancelAndDismiss()
{
    // Held so the controller outlives the delegate call and the dismissal even if the delegate
    // releases it.
    auto keepAlive = self<AddVoiceViewController>();
    // The task is cancelled through the delegate first, then the screen goes; with no delegate
    // left only the dismissal happens.
    if (auto delegate = _delegate.lock())
        delegate->cancelTaskWithController(this, _task);
    dismissViewControllerAnimated(true, nullptr);
}

void AddVoiceViewController::onClose(NSObject*)
{
    stopTimer();
    // The unfinished recording is deleted before the task is cancelled.
    removeFile(stopRecordingAndTakePath());
    cancelAndDismiss();
}

void AddVoiceViewController::onDone(NSObject*)
{
    // A second press while the memo is converting changes nothing.
    if (_indicator)
        return;
    stopTimer();
    convert(stopRecordingAndTakePath());
}

// Shown before the export starts, and it also marks a conversion in progress for onDone. An empty
// path or an export that cannot start fails before this returns; otherwise the outcome arrives
// later through exportAsset's completion.
void AddVoiceViewController::convert(const std::string& recordingPath)
{
    _indicator = std::make_shared<IndicatorViewController>();
    showViewController(*this, _indicator, true, nullptr);
    if (recordingPath.empty() || !exportAsset(recordingPath, outputPath()))
        conversionFailed();
}

bool AddVoiceViewController::exportAsset(const std::string& recordingPath, const std::string& outputPath)
{
    // Any earlier output goes first, so the file nextStage reads is this export's.
    removeFile(outputPath);
    auto asset = AVURLAsset::URLAssetWithURL(recordingPath, { { AVURLAssetPreferPreciseDurationAndTimingKey, true } });
    // A recording with no audio track is refused before any export session is made.
    if (asset->tracksWithMediaType(AVMediaTypeAudio).empty())
        return false;
    auto session = AVAssetExportSession::exportSessionWithAsset(asset, AVAssetExportPresetAppleM4A);
    if (!session)
        return false;
    session->setOutputURL(outputPath);
    session->setOutputFileType(AVFileTypeAppleM4A);
    std::weak_ptr<AddVoiceViewController> weak = self<AddVoiceViewController>();
    // The handler holds the session weakly, so the session does not own itself through its own
    // handler; if it is gone when the handler runs, the export counts as failed and nothing is
    // logged.
    std::weak_ptr<AVAssetExportSession> weakSession = session;
    // The completion runs on the export's thread: only the outcome crosses
    // over to the main thread.
    session->exportAsynchronouslyWithCompletionHandler([weak, weakSession, outputPath] {
        auto exported = weakSession.lock();
        // Only the Completed status counts; any other status ends in conversionFailed.
        bool completed = exported && exported->status() == AVAssetExportSessionStatus::Completed;
        if (!completed && exported)
            logMessage(LogLevel::Error, "The voice memo could not be converted: %s",
                exported->error().localizedDescription().c_str());
        dispatch_async(dispatch_get_main_queue(), [weak, completed, outputPath] {
            auto strong = weak.lock();
            if (!strong)
                return;
            if (completed)
                strong->nextStage(outputPath);
            else
                strong->conversionFailed();
        });
    });
    // True means only that the export started; success or failure is reported later on the main
    // thread.
    return true;
}

void AddVoiceViewController::conversionFailed()
{
    auto keepAlive = self<AddVoiceViewController>();
    if (_indicator) {
        hideViewControllerAnimated(*_indicator, true, nullptr);
        _indicator.reset();
    }
    // Any partial output goes, and nothing reaches the TaskData record.
    removeFile(outputPath());
    auto alert = BlockAlertView::alertWithTitle(std::string(kSaveFailedTitle), std::string(kSaveFailedMessage));
    alert->setCancelButtonWithTitle("OK", nullptr);
    alert->show();
    // The alert is shown and the task cancelled at once, without waiting for its OK.
    cancelAndDismiss();
}

void AddVoiceViewController::nextStage(const std::string& outputPath)
{
    auto keepAlive = self<AddVoiceViewController>();
    if (_indicator) {
        hideViewControllerAnimated(*_indicator, true, nullptr);
        _indicator.reset();
    }
    auto bytes = NSFileManager::defaultManager().contentsAtPath(outputPath);
    // A missing or empty file, or no TaskData record, counts as a failed conversion; the indicator
    // is already hidden, so conversionFailed only removes the file, alerts and cancels.
    if (!bytes || bytes->empty() || !_taskData) {
        conversionFailed();
        return;
    }
    _taskData->setValue(TaskDataKey::data, *bytes);
    // The MD5 is taken from the same bytes that were stored.
    _taskData->setValue(TaskDataKey::hashstring, Util::md5FromData(*bytes));

    // Presenter, delegate and task are copied out because the completion runs after this
    // controller is dismissed; the presenter is held strongly until then.
    std::shared_ptr<UIViewController> presenter = presentingViewController();
    std::weak_ptr<TaskDelegate> delegate = _delegate;
    auto task = _task;
    dismissViewControllerAnimated(true, [presenter, delegate, task, outputPath] {
        // The output file is needed only until its bytes are in the record, so it is removed
        // whether or not the editor can be shown.
        removeFile(outputPath);
        if (!presenter)
            return;
        auto editor = std::make_shared<AddTextViewController>();
        editor->setDelegate(delegate);
        // Null when the delegate is gone or is not an EffectSoundPlayer.
        editor->setSoundPlayer(std::dynamic_pointer_cast<EffectSoundPlayer>(delegate.lock()));
        editor->setTask(task);
        presenter->presentViewController(editor, true, nullptr);
    });
}
