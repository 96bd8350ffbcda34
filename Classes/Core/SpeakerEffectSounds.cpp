/*
 * Plays one bundled CAF sound at a time: each call loads a fresh AVAudioPlayer, detaches the
 * delegate of the player it replaces, and the finish callback drops the player only while it is
 * still the current one.
 */
#include "Classes/Core/SpeakerEffectSounds.h"

#include "Platform/Foundation/NSBundle.h"

SpeakerEffectSounds::~SpeakerEffectSounds()
{
    // The player is told to stop reporting to an object that is going away.
    if (_player)
        _player->setDelegate(nullptr);
}

void SpeakerEffectSounds::playEffectSound(const std::string& name, double volume)
{
    auto path = NSBundle::mainBundle().pathForResource(name, "caf", "/");
    if (!path)
        return;
    NSError error;
    auto player = AVAudioPlayer::initWithContentsOfURL(*path, &error);
    if (!player)
        return;
    player->setVolume(float(volume));
    player->setDelegate(this);
    player->prepareToPlay();
    if (_player)
        _player->setDelegate(nullptr);
    _player = player;
    _player->play();
}

void SpeakerEffectSounds::audioPlayerDidFinishPlaying(AVAudioPlayer* player, bool)
{
    if (_player.get() == player)
        _player.reset();
}
