#include "tests/app/MainScreenTestSupport.h"
#include "tests/app/VoiceTestSupport.h"
#include "Classes/Core/SpeakerEffectSounds.h"
#include "Platform/Foundation/NSBundle.h"

#include <gtest/gtest.h>

namespace {

using namespace voicetest;

// The five effect sounds are bundle resources made at build time: short,
// audible, and readable by the player.
TEST(EffectSoundResourceTest, EverySoundIsAShortAudibleCAF)
{
    for (const char* name : { "done", "trash", "close_task", "reminder_on_off", "select_hour_day" }) {
        SCOPED_TRACE(name);
        auto path = NSBundle::mainBundle().pathForResource(name, "caf", "/");
        ASSERT_TRUE(path);
        auto caf = readCAF(*path);
        EXPECT_EQ(caf.info.format, SF_FORMAT_CAF | SF_FORMAT_PCM_16);
        EXPECT_GT(caf.info.frames, 0);
        EXPECT_LT(double(caf.info.frames) / caf.info.samplerate, 0.5);
        EXPECT_GT(peak(caf.samples), 0.1);
        EXPECT_TRUE(AVAudioPlayer::initWithContentsOfURL(*path));
    }
}

class EffectSoundTest : public MainScreenTest { };

// With sound effects on the sound goes out at its volume, one at a time;
// off, nothing plays.
TEST_F(EffectSoundTest, SoundsPlayOneAtATimeOnlyWhileSoundEffectsAreOn)
{
    DiskAudio audio("/dev/zero", driver.homeFolder() + "/played.raw", "1");
    auto speakers = std::make_shared<SpeakerEffectSounds>();
    routeEffectSounds(speakers);
    settings->setIsFirstTaskGuide(true);
    launch();
    driver.settle();

    settings->setEnableSoundEffects(false);
    screen->doneSound();
    EXPECT_FALSE(speakers->player());

    settings->setEnableSoundEffects(true);
    screen->trashSound();
    auto first = speakers->player();
    ASSERT_TRUE(first);
    EXPECT_FLOAT_EQ(first->volume(), 0.1f);
    screen->doneSound();
    auto second = speakers->player();
    ASSERT_TRUE(second);
    EXPECT_NE(second, first) << "a new sound replaces the one playing";
    EXPECT_FLOAT_EQ(second->volume(), 0.2f);
    ASSERT_TRUE(waitFor([&] { return !speakers->player(); })) << "the player goes once the sound has finished";

    // What went out was audible and no louder than the sounds at their
    // volumes.
    auto played = readRaw(driver.homeFolder() + "/played.raw");
    auto level = [](const char* name) { return peak(readCAF(*NSBundle::mainBundle().pathForResource(name, "caf", "/")).samples); };
    EXPECT_GT(peak(played), 0.01);
    EXPECT_LE(peak(played), std::max(0.1 * level("trash"), 0.2 * level("done")) * 1.05);
}

} // namespace
