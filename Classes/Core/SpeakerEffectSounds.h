#pragma once

#include "Classes/Core/EffectSoundPlayer.h"
#include "Platform/AVFoundation/AVAudioPlayer.h"

#include <memory>

// The effect sounds through the speakers, from the bundle's CAF files: one at
// a time, a new one replacing the one playing.
class SpeakerEffectSounds : public EffectSoundPlayer, public AVAudioPlayerDelegate {
public:
    ~SpeakerEffectSounds() override;
    void playEffectSound(const std::string& name, double volume) override;
    // The sound playing now, if any.
    const std::shared_ptr<AVAudioPlayer>& player() const { return _player; }
    void audioPlayerDidFinishPlaying(AVAudioPlayer* player, bool successfully) override;

private:
    std::shared_ptr<AVAudioPlayer> _player;
};
