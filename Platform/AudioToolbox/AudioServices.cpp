#include "Platform/AudioToolbox/AudioDevice.h"
#include "Platform/AudioToolbox/AudioToolbox.h"

#include <cmath>
#include <numbers>

namespace {

// The buzz that stands in for the vibration: three short pulses of a low,
// rough tone (a square-ish wave at 150 Hz), 0.4 seconds in all.
std::vector<std::int16_t> buzzSamples(int rate)
{
    constexpr double kSeconds = 0.4;
    constexpr double kFrequency = 150;
    constexpr int kPulses = 3;
    constexpr double kAmplitude = 0.35 * 32767;
    std::vector<std::int16_t> samples(std::size_t(kSeconds * rate));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        double t = double(i) / rate;
        double pulse = std::fmod(t * kPulses / kSeconds, 1.0);
        // On for the first two thirds of each pulse, with short ramps.
        double envelope = pulse < 0.66 ? std::min({ 1.0, pulse / 0.05, (0.66 - pulse) / 0.05 }) : 0;
        double wave = std::tanh(3 * std::sin(2 * std::numbers::pi * kFrequency * t));
        samples[i] = std::int16_t(kAmplitude * envelope * wave);
    }
    return samples;
}

} // namespace

void AudioServicesPlaySystemSound(SystemSoundID sound)
{
    if (sound != kSystemSoundID_Vibrate)
        return;
    constexpr int kRate = 22050;
    auto output = std::make_shared<AudioOutput>(buzzSamples(kRate), kRate, 1);
    if (output->play())
        AudioDevice::keepUntilFinished(output);
}
