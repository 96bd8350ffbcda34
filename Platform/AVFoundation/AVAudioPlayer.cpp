/*
 * Wraps one fully decoded sound for playback. Both factories decode through AudioCodec and give
 * the samples, rate and channel count to an AudioOutput that the player owns. Play, pause, time
 * and volume calls are passed on to that output. The first play installs a finished handler that
 * reports to the delegate.
 */
#include "Platform/AVFoundation/AVAudioPlayer.h"

#include "Platform/AVFoundation/AVAudioSession.h"
#include "Platform/AVFoundation/AudioCodec.h"
#include "Platform/AudioToolbox/AudioDevice.h"

#include <algorithm>

namespace {

std::shared_ptr<AVAudioPlayer> playerFor(std::optional<AudioCodec::PCM> pcm, const std::string& reason, NSError* error)
{
    if (!pcm) {
        // Every decode failure gets this one code, with the decoder's own text as the description.
        setError(error, NSOSStatusErrorDomain, 1954115647 /* 'typ?' */, reason);
        return nullptr;
    }
    auto output = std::make_shared<AudioOutput>(std::move(pcm->samples), pcm->sampleRate, pcm->channels);
    return std::make_shared<AVAudioPlayer>(AVAudioPlayer::Token {}, std::move(output));
}

} // namespace

std::shared_ptr<AVAudioPlayer> AVAudioPlayer::initWithData(const NSData& data, NSError* error)
{
    NSError reason;
    auto pcm = AudioCodec::decode(data.data(), data.size(), &reason);
    return playerFor(std::move(pcm), reason.description, error);
}

std::shared_ptr<AVAudioPlayer> AVAudioPlayer::initWithContentsOfURL(const std::string& path, NSError* error)
{
    NSError reason;
    auto pcm = AudioCodec::decodeFile(path, &reason);
    return playerFor(std::move(pcm), reason.description, error);
}

AVAudioPlayer::AVAudioPlayer(Token, std::shared_ptr<AudioOutput> output)
    : _output(std::move(output))
{
}

AVAudioPlayer::~AVAudioPlayer() = default;

bool AVAudioPlayer::prepareToPlay()
{
    // The device opens at the first play; what can fail is known then.
    return AudioDevice::initialize();
}

bool AVAudioPlayer::play()
{
    // The handler is installed once. It holds the player only weakly: the player owns the output,
    // so a strong capture would make a cycle and neither would ever be freed.
    if (!_output->finishedHandlerSet()) {
        std::weak_ptr<AVAudioPlayer> weak = self<AVAudioPlayer>();
        _output->setFinishedHandler([weak] {
            if (auto player = weak.lock())
                player->finished();
        });
    }
    // The stored volume is applied again on each play, so the output always plays at the player's
    // last value.
    _output->setVolume(_volume);
    return _output->play();
}

void AVAudioPlayer::pause() { _output->pause(); }

// Same as pause: the position is kept, and the next play resumes from it.
void AVAudioPlayer::stop() { _output->pause(); }

bool AVAudioPlayer::isPlaying() const { return _output->isPlaying(); }

double AVAudioPlayer::duration() const { return _output->duration(); }

double AVAudioPlayer::currentTime() const { return _output->currentTime(); }

void AVAudioPlayer::setCurrentTime(double seconds) { _output->setCurrentTime(seconds); }

void AVAudioPlayer::setVolume(float volume)
{
    // Out-of-range values are held to the ends, e.g. 1.5 becomes 1.0 and -0.2 becomes 0.0.
    _volume = std::clamp(volume, 0.0f, 1.0f);
    _output->setVolume(_volume);
}

void AVAudioPlayer::finished()
{
    // A copy: the delegate may let go of this player.
    auto keepAlive = self<AVAudioPlayer>();
    // The finish is always reported as successful; with no delegate nothing happens.
    if (_delegate)
        _delegate->audioPlayerDidFinishPlaying(this, true);
}
