/*
 * Runs SDL's audio subsystem for the process and plays sample buffers through SDL output devices.
 * initialize starts the subsystem lazily and remembers a failure until shutdown. shutdown closes
 * everything and bumps an epoch; every holder of a device number checks that epoch before touching
 * the device, since old numbers may be reused. AudioOutput's fill callback runs on SDL's audio
 * thread, reading an atomic frame position and posting the end of playback to the main queue,
 * where deliverFinished runs the finished handler. keepUntilFinished holds otherwise unowned
 * outputs in a set until that handler erases them.
 */
#include "Platform/AudioToolbox/AudioDevice.h"

#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/Foundation/ProcessReset.h"

#include <SDL.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <utility>

#include <dlfcn.h>

namespace {

bool gInitialized = false;
bool gFailed = false;
unsigned gEpoch = 0;
bool gToldOutput = false;
bool gToldInput = false;

// ALSA's library prints its own errors (a machine without a sound card gets
// a handful of "ALSA lib ... cannot find card" lines at every probe) unless
// given a handler. SDL loads it at run time, so the handler goes to the same
// copy SDL is about to load; the handle stays open for the process, which
// keeps the handler in place.
void silenceSoundLibrary(const char*, int, const char*, int, const char*, ...) { }

void quietSoundLibrary()
{
    // Only the first call tries. A library that cannot be loaded, or that lacks the setter, leaves
    // ALSA's default printing in place.
    static bool done = false;
    if (std::exchange(done, true))
        return;
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!alsa)
        return;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler")))
        set(&silenceSoundLibrary);
}

// Says once, in the program's words, why nothing is heard or recorded.
void tellOnce(bool& told, const std::string& what)
{
    if (std::exchange(told, true))
        return;
    logMessage(LogLevel::Warning, "%s", what.c_str());
}

std::set<std::shared_ptr<AudioOutput>>& keptSounds()
{
    static std::set<std::shared_ptr<AudioOutput>> sounds;
    return sounds;
}

} // namespace

namespace AudioDevice {

bool initialize()
{
    if (gInitialized)
        return true;
    // A failure sticks until shutdown clears gFailed, so later plays and recordings fail at once
    // instead of probing the devices again.
    if (gFailed)
        return false;
    quietSoundLibrary();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        tellOnce(gToldOutput, std::string("no sound device (") + SDL_GetError()
                + "); sounds are not played and nothing is recorded");
        // Marked as told, so hasCaptureDevice and captureDeviceFailed add no second warning after
        // this one.
        gToldInput = true;
        gFailed = true;
        return false;
    }
    gInitialized = true;
    return true;
}

unsigned epoch() { return gEpoch; }

void keepUntilFinished(const std::shared_ptr<AudioOutput>& output)
{
    std::weak_ptr<AudioOutput> weak = output;
    // The handler holds only a weak reference, because the output owns its handler and a strong
    // reference would keep it alive forever. This replaces any handler set before.
    output->setFinishedHandler([weak] {
        if (auto done = weak.lock())
            keptSounds().erase(done);
    });
    keptSounds().insert(output);
}

void shutdown()
{
    keptSounds().clear();
    // Bumped before quitting, so the epoch checks of the owners treat every device opened so far
    // as gone.
    ++gEpoch;
    if (gInitialized)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    gInitialized = false;
    gFailed = false;
}

// A new process finds no sound device open.
const ProcessReset audioReset(&shutdown);

bool hasCaptureDevice()
{
    if (!initialize())
        return false;
    if (SDL_GetNumAudioDevices(1) > 0)
        return true;
    tellOnce(gToldInput, "no sound input device; nothing is recorded");
    return false;
}

void captureDeviceFailed()
{
    tellOnce(gToldInput, std::string("cannot open the sound input (") + SDL_GetError() + "); nothing is recorded");
}

double captureSampleRate()
{
    constexpr double kFallbackRate = 44100;
    if (!hasCaptureDevice())
        return kFallbackRate;
    SDL_AudioSpec spec {};
    // Index 0 with iscapture 1 asks for the first capture device's spec; a failed call or a zero
    // rate falls back to 44100.
    if (SDL_GetAudioDeviceSpec(0, 1, &spec) == 0 && spec.freq > 0)
        return spec.freq;
    return kFallbackRate;
}

} // namespace AudioDevice

// Rate and channel count are raised to at least 1, so duration, currentTime and fill never divide
// by zero.
AudioOutput::AudioOutput(std::vector<std::int16_t> samples, int sampleRate, int channels)
    : _samples(std::move(samples))
    , _sampleRate(std::max(sampleRate, 1))
    , _channels(std::max(channels, 1))
{
}

AudioOutput::~AudioOutput()
{
    // Closing waits for a running fill to end, so it never sees a freed
    // player.
    if (_device && _deviceEpoch == AudioDevice::epoch())
        SDL_CloseAudioDevice(_device);
}

bool AudioOutput::play()
{
    // A device from an earlier run of the subsystem is forgotten, not closed, and a new one is
    // opened below.
    if (_device && _deviceEpoch != AudioDevice::epoch())
        _device = 0;
    if (!_device) {
        if (!AudioDevice::initialize())
            return false;
        SDL_AudioSpec want {};
        want.freq = _sampleRate;
        want.format = AUDIO_S16SYS;
        want.channels = std::uint8_t(_channels);
        want.samples = 1024;
        want.callback = &AudioOutput::fill;
        want.userdata = this;
        SDL_AudioSpec have {};
        // SDL converts to whatever the device takes.
        _device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (!_device) {
            tellOnce(gToldOutput, std::string("cannot open the sound output (") + SDL_GetError()
                    + "); sounds are not played");
            return false;
        }
        _deviceEpoch = AudioDevice::epoch();
    }
    // At or past the end, playback starts over. For example, 44100 stereo samples are 22050
    // frames; after finishing, _frame is 22050, so 22050 × 2 ≥ 44100 resets it to 0.
    if (_frame.load() * _channels >= _samples.size())
        _frame = 0;
    // The generation grows before _playing is set, so deliverFinished drops a finish already
    // posted for the previous run.
    ++_generation;
    _playing = true;
    SDL_PauseAudioDevice(_device, 0);
    return true;
}

void AudioOutput::pause()
{
    _playing = false;
    if (_device && _deviceEpoch == AudioDevice::epoch())
        SDL_PauseAudioDevice(_device, 1);
}

double AudioOutput::duration() const { return double(_samples.size() / _channels) / _sampleRate; }

double AudioOutput::currentTime() const { return double(_frame.load()) / _sampleRate; }

void AudioOutput::setCurrentTime(double seconds)
{
    std::size_t frames = _samples.size() / _channels;
    // The time is clamped to the sound's length and truncated to a frame: 1.5 s at 44100 Hz is
    // frame 66150.
    double frame = std::clamp(seconds, 0.0, duration()) * _sampleRate;
    _frame = std::min(frames, std::size_t(frame));
}

void AudioOutput::fill(void* userData, std::uint8_t* stream, int length)
{
    auto* self = static_cast<AudioOutput*>(userData);
    // Runs on SDL's audio thread. The buffer starts as silence, so a paused or finished sound
    // outputs zeros.
    std::memset(stream, 0, std::size_t(length));
    if (!self->_playing.load())
        return;
    auto* out = reinterpret_cast<std::int16_t*>(stream);
    // Bytes become frames: 4096 bytes of stereo 16-bit audio are 1024 frames. Near the end only
    // the remaining frames are copied, and the rest stays silent.
    std::size_t wanted = std::size_t(length) / sizeof(std::int16_t) / self->_channels;
    std::size_t frames = self->_samples.size() / self->_channels;
    std::size_t from = self->_frame.load();
    std::size_t count = from < frames ? std::min(wanted, frames - from) : 0;
    float volume = self->_volume.load();
    const std::int16_t* in = self->_samples.data() + from * self->_channels;
    for (std::size_t i = 0; i < count * self->_channels; ++i)
        out[i] = std::int16_t(std::clamp(in[i] * volume, -32768.0f, 32767.0f));
    self->_frame = from + count;
    if (from + count >= frames) {
        self->_playing = false;
        // The end is reported on the main queue through a weak reference, so an output freed in
        // the meantime gets no call.
        std::weak_ptr<AudioOutput> weak = self->weak_from_this();
        unsigned generation = self->_generation.load();
        dispatch_async(dispatch_get_main_queue(), [weak, generation] {
            if (auto output = weak.lock())
                output->deliverFinished(generation);
        });
    }
}

void AudioOutput::deliverFinished(unsigned generation)
{
    // Dropped when play() has run again since the end was posted.
    if (generation != _generation.load() || _playing.load())
        return;
    if (_device && _deviceEpoch == AudioDevice::epoch())
        SDL_PauseAudioDevice(_device, 1);
    // The handler is copied first, so it keeps running even if it replaces or clears _finished.
    if (auto handler = _finished)
        handler();
}
