/*
 * Builds the voice player popup in code and plays a task's memo through an audio player made from
 * the data of a record found by the task's guid. viewDidLoad prepares that player and starts
 * playback at once. A repeating timer, running from an animated appear until an animated
 * disappear, moves the marker along its track from the player's current time. Both the play button
 * and the player's finish callback go through showButtonImages to swap the button images and
 * label. The destructor invalidates the timer, stops the player and clears its delegate.
 */
#include "Classes/Editors/VoicePlayerViewController.h"

#include "Classes/Core/CoreObjectMgr.h"
#include "Classes/Core/ZUMIModel.h"
#include "Platform/AVFoundation/AVAudioSession.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UIScreen.h"

namespace {

constexpr double kButtonSize = 44;
constexpr double kBarY = 38;

} // namespace

VoicePlayerViewController::~VoicePlayerViewController()
{
    if (_timerUpdate)
        _timerUpdate->invalidate();
    if (_player) {
        _player->stop();
        _player->setDelegate(nullptr);
    }
}

void VoicePlayerViewController::loadView()
{
    const double width = UIScreen::mainScreen()->bounds().size.width;
    auto root = std::make_shared<UIImageView>(CGRectMake(0, 0, width, kHeight));
    root->setImage(UIImage::imageNamed("voice_player_bg"));
    root->setUserInteractionEnabled(true);
    root->setAccessibilityLabel("Voice player");

    auto track = std::make_shared<UIImageView>(UIImage::imageNamed("t1_voice_bar_bg"));
    CGSize trackSize = track->frame().size;
    // The track and the marker both start at kMarkerStartX. Each is centred vertically on kBarY by
    // subtracting half its own image height.
    track->setFrame(CGRectMake(kMarkerStartX, kBarY - trackSize.height / 2, trackSize.width, trackSize.height));
    root->addSubview(track);

    _imageViewBar = std::make_shared<UIImageView>(UIImage::imageNamed("t1_voice_bar"));
    CGSize markerSize = _imageViewBar->frame().size;
    _imageViewBar->setFrame(CGRectMake(kMarkerStartX, kBarY - markerSize.height / 2, markerSize.width, markerSize.height));
    _imageViewBar->setAccessibilityLabel("Progress");
    root->addSubview(_imageViewBar);

    _buttonPlay = UIButton::buttonWithType(UIButtonType::Custom);
    // The button sits 30 points in from the right edge and is centred on the bar's line.
    _buttonPlay->setFrame(CGRectMake(width - kButtonSize - 30, kBarY - kButtonSize / 2, kButtonSize, kButtonSize));
    _buttonPlay->setAccessibilityLabel("Play");
    _buttonPlay->addTarget(self<VoicePlayerViewController>(), &VoicePlayerViewController::onPlay,
        UIControlEventTouchUpInside);
    root->addSubview(_buttonPlay);
    // The stopped images are set here, so the button has its look before any player exists.
    showButtonImages(false);
    setView(root);
}

void VoicePlayerViewController::viewDidLoad()
{
    UIViewController::viewDidLoad();
    auto session = AVAudioSession::sharedInstance();
    session->setActive(true);
    session->setCategory(AVAudioSessionCategorySoloAmbient);

    // With no task, no matching record, or no data in it, _player stays empty. The timer, the
    // button and the finish callback then change nothing.
    std::shared_ptr<NSManagedObject> memo;
    if (_task)
        memo = CoreObjectMgr::shareCoreObjectMgr()->entityWithGuid(
            _task->stringValue(kGuidKey).value_or(""), Entity::TaskData);
    if (memo) {
        if (auto data = memo->dataValue(TaskDataKey::data))
            _player = AVAudioPlayer::initWithData(*data);
    }
    if (_player) {
        _player->setDelegate(this);
        _player->prepareToPlay();
    }
    // Playback starts as soon as the view has loaded. Without a player this call returns at once.
    onPlay(nullptr);
}

void VoicePlayerViewController::viewWillAppear(bool animated)
{
    UIViewController::viewWillAppear(animated);
    // Only an animated appearance starts the timer, and only an animated disappearance stops it. A
    // non-animated one leaves the timer as it was.
    if (!animated)
        return;
    // The block holds only a weak reference, so the repeating timer does not keep the controller
    // alive. Once the controller is gone, the lock fails and the block does nothing.
    std::weak_ptr<VoicePlayerViewController> weak = self<VoicePlayerViewController>();
    // Invalidating any earlier timer first keeps a second appearance from leaving two timers
    // firing.
    if (_timerUpdate)
        _timerUpdate->invalidate();
    _timerUpdate = NSTimer::scheduledTimerWithTimeInterval(kTimerInterval, true, [weak](NSTimer& timer) {
        if (auto strong = weak.lock())
            strong->updateTimerFireMethod(&timer);
    });
}

void VoicePlayerViewController::viewWillDisappear(bool animated)
{
    UIViewController::viewWillDisappear(animated);
    if (!animated)
        return;
    if (_timerUpdate)
        _timerUpdate->invalidate();
    _timerUpdate.reset();
}

void VoicePlayerViewController::updateTimerFireMethod(NSTimer*)
{
    if (!_player)
        return;
    const double duration = _player->duration();
    // The marker's x maps playback progress linearly. With a 10 s duration and 5 s played, x = 5 /
    // 10 * 192 + 30 = 126. A zero duration keeps the marker at the start instead of dividing by
    // zero.
    const double x = duration == 0 ? kMarkerStartX : _player->currentTime() / duration * kMarkerTravel + kMarkerStartX;
    CGRect frame = _imageViewBar->frame();
    frame.origin.x = x;
    _imageViewBar->setFrame(frame);
}

void VoicePlayerViewController::onPlay(NSObject*)
{
    if (!_player)
        return;
    if (_player->isPlaying()) {
        _player->stop();
        showButtonImages(false);
        return;
    }
    // The button turns to stop only when play reports that playback began.
    if (_player->play())
        showButtonImages(true);
}

void VoicePlayerViewController::audioPlayerDidFinishPlaying(AVAudioPlayer*, bool)
{
    // When playback ends the button returns to play. The marker stays where the timer last put it.
    showButtonImages(false);
}

void VoicePlayerViewController::showButtonImages(bool playing)
{
    // Each state needs a normal and a highlighted image. The label names the action the tap will
    // take, so it reads Stop while playing.
    const char* normal = playing ? "t1_voice_pause_btn" : "t1_voice_play_btn";
    const char* over = playing ? "t1_voice_pause_btn_over" : "t1_voice_play_btn_over";
    _buttonPlay->setImage(UIImage::imageNamed(normal), UIControlStateNormal);
    _buttonPlay->setImage(UIImage::imageNamed(over), UIControlStateHighlighted);
    _buttonPlay->setAccessibilityLabel(playing ? "Stop" : "Play");
}
