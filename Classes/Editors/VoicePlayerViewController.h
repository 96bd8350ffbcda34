#pragma once

#include "Classes/Core/UIViewControllerPopup.h"
#include "Platform/AVFoundation/AVAudioPlayer.h"
#include "Platform/CoreData/NSManagedObject.h"
#include "Platform/UIKit/UIViewController.h"

#include <memory>

class NSTimer;
class UIButton;
class UIImageView;

// The small bottom popup that plays a task's voice memo: it starts playing
// at once, runs a marker along its bar while it plays, and its one button
// toggles between play and stop.
class VoicePlayerViewController : public UIViewController, public AVAudioPlayerDelegate {
public:
    // Escape hides the popup as a tap beside it does.
    bool accessibilityPerformEscape() override { return hidePopupOnEscape(*this); }

    VoicePlayerViewController() = default;
    ~VoicePlayerViewController() override;

    const std::shared_ptr<NSManagedObject>& task() const { return _task; }
    void setTask(std::shared_ptr<NSManagedObject> task) { _task = std::move(task); }
    const std::shared_ptr<AVAudioPlayer>& player() const { return _player; }
    const std::shared_ptr<UIButton>& buttonPlay() const { return _buttonPlay; }
    const std::shared_ptr<UIImageView>& imageViewBar() const { return _imageViewBar; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void onPlay(NSObject* sender);
    void updateTimerFireMethod(NSTimer* timer);
    // Does nothing.
    void cancel() { }

    void audioPlayerDidFinishPlaying(AVAudioPlayer* player, bool successfully) override;

private:
    friend class VoicePlayerViewControllerTestAccess;
    bool isTimerRunning() const { return _timerUpdate != nullptr; }

    static constexpr double kTimerInterval = 0.05;
    // The marker's x at the start and its run to the end.
    static constexpr double kMarkerStartX = 30;
    static constexpr double kMarkerTravel = 192;
    static constexpr double kHeight = 80;

    void showButtonImages(bool playing);

    std::shared_ptr<NSManagedObject> _task;
    std::shared_ptr<AVAudioPlayer> _player;
    std::shared_ptr<NSTimer> _timerUpdate;
    std::shared_ptr<UIButton> _buttonPlay;
    std::shared_ptr<UIImageView> _imageViewBar;
};
