#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class AudioOutput;

// The desktop's sound devices (SDL's audio). SDL_AUDIODRIVER chooses the
// driver as SDL reads it; its "disk" driver writes what is played to a file
// and reads capture input from one, which is how tests run without a sound
// card. Main thread, except where said.
namespace AudioDevice {

// Starts the audio subsystem once, when a sound is first played or recorded
// (never at launch: probing the devices is slow and, on a machine without
// sound, noisy); false when no driver works (then nothing plays and nothing
// records). What cannot be opened is said once on standard error.
bool initialize();
// Shuts the subsystem down, closing every device (the next use starts it
// again and reads SDL_AUDIODRIVER anew).
void shutdown();
// Whether there is a device to record from.
bool hasCaptureDevice();
// The capture device could not be opened: said once, with SDL's reason.
void captureDeviceFailed();
// The capture device's own rate, or 44100 when it does not say.
double captureSampleRate();
// Grows at every shutdown: a device opened in an earlier run of the
// subsystem is gone (and its number may be handed out again).
unsigned epoch();
// Holds a sound that nobody else keeps until it has finished playing.
void keepUntilFinished(const std::shared_ptr<AudioOutput>& output);

} // namespace AudioDevice

// Plays interleaved signed 16-bit samples once through the default output
// device, each sound on a device of its own (SDL mixes them). The finished
// handler runs on the main thread when the last sample has gone out.
class AudioOutput : public std::enable_shared_from_this<AudioOutput> {
public:
    AudioOutput(std::vector<std::int16_t> samples, int sampleRate, int channels);
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // Opens the device (once) and starts or resumes playing from the
    // current position; false when no output device can be opened.
    bool play();
    // Pauses where it is.
    void pause();
    bool isPlaying() const { return _playing.load(); }

    double duration() const;
    // Seconds played so far; settable while paused or playing.
    double currentTime() const;
    void setCurrentTime(double seconds);
    // 0 … 1, applied to the samples as they go out.
    void setVolume(float volume) { _volume = volume; }

    void setFinishedHandler(std::function<void()> handler) { _finished = std::move(handler); }
    bool finishedHandlerSet() const { return bool(_finished); }

private:
    static void fill(void* userData, std::uint8_t* stream, int length);
    void deliverFinished(unsigned generation);

    std::vector<std::int16_t> _samples;
    int _sampleRate;
    int _channels;
    std::uint32_t _device = 0;
    unsigned _deviceEpoch = 0;
    std::atomic<std::size_t> _frame { 0 };
    std::atomic<bool> _playing { false };
    std::atomic<float> _volume { 1 };
    // Counts play() calls, so a finish reported for an earlier run is
    // dropped once the sound has been started again.
    std::atomic<unsigned> _generation { 0 };
    std::function<void()> _finished;
};
