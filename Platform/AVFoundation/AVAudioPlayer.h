#pragma once

#include "Platform/Foundation/NSData.h"
#include "Platform/Foundation/NSError.h"
#include "Platform/Foundation/NSObject.h"

#include <memory>
#include <string>

class AVAudioPlayer;
class AudioOutput;

// What a player tells its delegate, on the main thread.
class AVAudioPlayerDelegate {
public:
    virtual ~AVAudioPlayerDelegate() = default;
    virtual void audioPlayerDidFinishPlaying(AVAudioPlayer* player, bool successfully) { }
};

// Plays one sound (CAF, M4A, WAV, ... whatever FFmpeg decodes) through the
// desktop's sound output. The sound is decoded whole when the player is
// made. Main thread.
class AVAudioPlayer : public NSObject {
public:
    // nullptr, with the reason in `error`, when the bytes or the file do not
    // decode.
    static std::shared_ptr<AVAudioPlayer> initWithData(const NSData& data, NSError* error = nullptr);
    static std::shared_ptr<AVAudioPlayer> initWithContentsOfURL(const std::string& path, NSError* error = nullptr);
    ~AVAudioPlayer() override;

    // Opens the sound output ahead of play; false when there is none.
    bool prepareToPlay();
    // Starts or resumes; false when the sound cannot be played.
    bool play();
    // Pauses where it is; the next play goes on from there.
    void pause();
    // Stops; the next play goes on from the current time.
    void stop();
    bool isPlaying() const;

    double duration() const;
    double currentTime() const;
    void setCurrentTime(double seconds);
    float volume() const { return _volume; }
    void setVolume(float volume);

    AVAudioPlayerDelegate* delegate() const { return _delegate; }
    // Not retained: the delegate clears it before it goes.
    void setDelegate(AVAudioPlayerDelegate* delegate) { _delegate = delegate; }

    struct Token { };
    AVAudioPlayer(Token, std::shared_ptr<AudioOutput> output);

private:
    void finished();

    std::shared_ptr<AudioOutput> _output;
    AVAudioPlayerDelegate* _delegate = nullptr;
    float _volume = 1;
};
