#include "Platform/AudioToolbox/AudioDevice.h"
#include "Platform/AudioToolbox/AudioToolbox.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "support/TemporaryHome.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<std::int16_t> readSamples(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::int16_t> samples(bytes.size() / 2);
    if (!samples.empty())
        std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// Waits (in real time, briefly: the disk driver runs without delay here)
// until `done` holds, turning the main queue meanwhile.
template <typename Predicate> bool waitFor(Predicate done)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        NSRunLoop::mainRunLoop().advance(0.01);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class AudioToolboxTest : public testing::Test {
protected:
    void SetUp() override
    {
        out = home.path() + "/played.raw";
        setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
        setenv("SDL_DISKAUDIODELAY", "1", 1);
    }
    void TearDown() override { unsetenv("SDL_DISKAUDIODELAY"); }
    TemporaryHome home;
    std::string out;
};

} // namespace

// The wrong-passcode buzz reaches the output device: what the disk driver
// wrote holds a loud stretch of about 0.4 seconds.
TEST_F(AudioToolboxTest, TheVibrationPlaysAShortBuzz)
{
    AudioServicesPlaySystemSound(kSystemSoundID_Vibrate);
    std::size_t loud = 0;
    ASSERT_TRUE(waitFor([&] {
        auto samples = readSamples(out);
        loud = std::count_if(samples.begin(), samples.end(), [](std::int16_t s) { return std::abs(s) > 3000; });
        return samples.size() >= 22050 * 4 / 10 && loud > 0;
    }));
    EXPECT_GT(loud, 22050 * 0.1);

    // Any other sound id plays nothing.
    std::remove(out.c_str());
    AudioServicesPlaySystemSound(1000);
    NSRunLoop::mainRunLoop().advance(0.1);
    EXPECT_TRUE(readSamples(out).empty());
}
