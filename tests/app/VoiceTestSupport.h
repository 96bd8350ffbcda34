#pragma once

#include "Platform/AVFoundation/AudioCodec.h"
#include "Platform/AudioToolbox/AudioDevice.h"
#include "Platform/Foundation/NSRunLoop.h"

#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <fstream>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

// Sound for the voice tests: tones to record from through SDL's disk
// driver, and ways to read back what was recorded or played.
namespace voicetest {

constexpr int kRate = 44100;

inline std::vector<std::int16_t> tone(double seconds, double frequency, double level = 0.3, int rate = kRate)
{
    std::vector<std::int16_t> samples(std::size_t(seconds * rate));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = std::int16_t(level * 32767 * std::sin(2 * std::numbers::pi * frequency * double(i) / rate));
    return samples;
}

// Raw native-endian samples, as the disk driver reads its capture file.
inline void writeRaw(const std::string& path, const std::vector<std::int16_t>& samples)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(samples.data()), std::streamsize(samples.size() * 2));
}

inline std::vector<std::int16_t> readRaw(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::int16_t> samples(bytes.size() / 2);
    if (!samples.empty())
        std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

inline void writeCAF(const std::string& path, const std::vector<std::int16_t>& samples, int rate = kRate)
{
    SF_INFO info {};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_CAF | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        return;
    if (!samples.empty())
        sf_writef_short(file, samples.data(), sf_count_t(samples.size()));
    sf_close(file);
}

struct CAFContents {
    SF_INFO info {};
    std::vector<std::int16_t> samples;
};

inline CAFContents readCAF(const std::string& path)
{
    CAFContents contents;
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &contents.info);
    if (!file)
        return contents;
    contents.samples.resize(std::size_t(contents.info.frames * contents.info.channels));
    sf_readf_short(file, contents.samples.data(), contents.info.frames);
    sf_close(file);
    return contents;
}

// The frequency of a steady tone from its zero crossings.
inline double dominantFrequency(const std::vector<std::int16_t>& samples, std::size_t from, std::size_t count, int rate)
{
    int crossings = 0;
    for (std::size_t i = from + 1; i < from + count && i < samples.size(); ++i)
        if ((samples[i - 1] < 0) != (samples[i] < 0))
            ++crossings;
    return crossings / 2.0 / (double(count) / rate);
}

inline double peak(const std::vector<std::int16_t>& samples)
{
    int most = 0;
    for (auto s : samples)
        most = std::max(most, std::abs(int(s)));
    return most / 32768.0;
}

// Turns the virtual clock in small steps while real time passes, until
// `done` holds (the capture, export and output threads run in real time).
template <typename Predicate> bool waitFor(Predicate done, double realSeconds = 30, double step = 0.05)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(realSeconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        NSRunLoop::mainRunLoop().advance(step);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Points the disk driver at a capture file and a playback file for one
// test, with the given delay per device buffer in milliseconds (empty:
// real time), and puts the defaults back afterwards.
class DiskAudio {
public:
    DiskAudio(const std::string& captureFile, const std::string& playbackFile, const char* delayMs)
    {
        const char* before = std::getenv("SDL_DISKAUDIOFILE");
        _playbackBefore = before ? before : "";
        AudioDevice::shutdown();
        setenv("SDL_DISKAUDIOFILEIN", captureFile.c_str(), 1);
        setenv("SDL_DISKAUDIOFILE", playbackFile.c_str(), 1);
        if (delayMs)
            setenv("SDL_DISKAUDIODELAY", delayMs, 1);
        else
            unsetenv("SDL_DISKAUDIODELAY");
    }
    ~DiskAudio()
    {
        AudioDevice::shutdown();
        setenv("SDL_DISKAUDIOFILEIN", "/dev/zero", 1);
        setenv("SDL_DISKAUDIOFILE", _playbackBefore.c_str(), 1);
        unsetenv("SDL_DISKAUDIODELAY");
    }

private:
    std::string _playbackBefore;
};

} // namespace voicetest
