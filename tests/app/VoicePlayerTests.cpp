#include "support/AppTestAccess.h"
#include "tests/app/MainScreenTestSupport.h"
#include "tests/app/VoiceTestSupport.h"
#include "Classes/Core/UIViewControllerPopup.h"
#include "Classes/Editors/VoicePlayerViewController.h"
#include "Platform/AVFoundation/AVAudioSession.h"
#include "Platform/Foundation/NSFileManager.h"
#include "Platform/Foundation/NSPathUtilities.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIImageView.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace voicetest;

class VoicePlayerTest : public MainScreenTest {
public:
    void SetUp() override
    {
        MainScreenTest::SetUp();
        settings->setIsFirstTaskGuide(true);
        launch();
        driver.settle();
    }

    // A voice task whose memo record holds `memo` (none when nullopt).
    std::shared_ptr<NSManagedObject> voiceTask(const std::string& content, const std::optional<NSData>& memo)
    {
        auto task = addTask({ .entity = "TodayTask", .content = content, .sound = "pending" });
        const std::string guid = task->stringValue("guid").value_or("");
        task->setValueForKey("sound", guid);
        if (memo) {
            auto data = context->insertNewObjectForEntityForName("TaskData");
            data->setValueForKey("guid", guid);
            data->setValueForKey("data", *memo);
            data->setValueForKey("hashstring", md5HexString(*memo));
        }
        mgr->save();
        return task;
    }
    static NSData m4aOf(const std::vector<std::int16_t>& samples, const std::string& folder)
    {
        AudioCodec::PCM pcm { samples, kRate, 1 };
        const std::string path = folder + "/memo.m4a";
        EXPECT_TRUE(AudioCodec::encodeM4A(pcm, path));
        std::ifstream in(path, std::ios::binary);
        return NSData((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    static NSData cafOf(const std::vector<std::int16_t>& samples, const std::string& folder)
    {
        const std::string path = folder + "/memo.caf";
        writeCAF(path, samples);
        std::ifstream in(path, std::ios::binary);
        return NSData((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    static NSData fixture(const std::string& name)
    {
        auto bytes = NSFileManager::defaultManager().contentsAtPath(ZUMI_TEST_FIXTURES "/" + name);
        EXPECT_TRUE(bytes) << name;
        return bytes.value_or(NSData());
    }

    std::shared_ptr<VoicePlayerViewController> openPlayer(const std::shared_ptr<NSManagedObject>& task)
    {
        screen->selectedRecordWithTaskCell(nullptr, task);
        for (auto& child : screen->childViewControllers())
            if (auto player = std::dynamic_pointer_cast<VoicePlayerViewController>(child))
                return player;
        return nullptr;
    }
    static double markerX(const VoicePlayerViewController& player) { return player.imageViewBar()->frame().origin.x; }
    static bool showsImages(const VoicePlayerViewController& player, const std::string& normal)
    {
        auto button = player.buttonPlay();
        return button->imageForState(UIControlStateNormal) == UIImage::imageNamed(normal)
            && button->imageForState(UIControlStateHighlighted) == UIImage::imageNamed(normal + "_over");
    }
};

// The row's voice button slides the player up and plays at once; the marker
// follows the time from x 30 to x 222; the button stops and plays again,
// also after the memo has played to its end.
TEST_F(VoicePlayerTest, PlaysAtOnceMovesTheMarkerAndPlaysAgainAfterTheEnd)
{
    // Played in real time, so the memo is still playing when the button is
    // tapped.
    DiskAudio audio("/dev/zero", driver.homeFolder() + "/played.raw", nullptr);
    auto task = voiceTask("Listen to this", m4aOf(tone(5.0, 440), driver.homeFolder()));
    auto player = openPlayer(task);
    ASSERT_TRUE(player);
    EXPECT_TRUE(actionPopup(*player));
    EXPECT_DOUBLE_EQ(animationDuration(*player), 0.2);
    EXPECT_EQ(AVAudioSession::sharedInstance()->category(), AVAudioSessionCategorySoloAmbient);
    ASSERT_TRUE(player->player());
    EXPECT_NEAR(player->player()->duration(), 5.0, 0.03);
    EXPECT_TRUE(showsImages(*player, "t1_voice_pause_btn")) << "playing at once";
    EXPECT_TRUE(VoicePlayerViewControllerTestAccess::isTimerRunning(*player));
    driver.advance(0.3);
    EXPECT_TRUE(std::filesystem::exists(driver.saveScreenshot("voice-player")));

    // Stopped, the marker shows wherever the time is put.
    driver.tap(player->buttonPlay());
    EXPECT_FALSE(player->player()->isPlaying());
    EXPECT_TRUE(showsImages(*player, "t1_voice_play_btn"));
    const double duration = player->player()->duration();
    struct Mark {
        double at;
        double x;
    };
    for (Mark mark : { Mark { 0, 30 }, Mark { duration / 2, 126 }, Mark { duration, 222 } }) {
        player->player()->setCurrentTime(mark.at);
        driver.advance(0.05);
        EXPECT_NEAR(markerX(*player), mark.x, 0.5) << mark.at;
    }

    // Played to the end: the play images come back, and a tap plays it again.
    player->player()->setCurrentTime(duration - 0.2);
    driver.tap(player->buttonPlay());
    EXPECT_TRUE(showsImages(*player, "t1_voice_pause_btn"));
    ASSERT_TRUE(waitFor([&] { return showsImages(*player, "t1_voice_play_btn"); }));
    EXPECT_FALSE(player->player()->isPlaying());
    driver.tap(player->buttonPlay());
    EXPECT_TRUE(player->player()->isPlaying());
    EXPECT_TRUE(showsImages(*player, "t1_voice_pause_btn"));
    // What went out is the memo's tone.
    auto played = readRaw(driver.homeFolder() + "/played.raw");
    EXPECT_GT(peak(played), 0.2);

    hideViewControllerAnimated(*player, true, nullptr);
    driver.advance(1);
    EXPECT_FALSE(VoicePlayerViewControllerTestAccess::isTimerRunning(*player));
}

// A missing memo opens the popup without a player; a memo without audio
// keeps the marker at the start.
TEST_F(VoicePlayerTest, AMissingOrEmptyMemoLeavesTheMarkerAtTheStart)
{
    DiskAudio audio("/dev/zero", driver.homeFolder() + "/played.raw", "1");
    struct Case {
        const char* name;
        std::optional<NSData> memo;
        bool hasPlayer;
    };
    const Case cases[] = {
        { "no memo record", std::nullopt, false },
        { "not audio", NSDataFromString("not a sound"), false },
        { "no samples", cafOf({}, driver.homeFolder()), true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto player = openPlayer(voiceTask(c.name, c.memo));
        ASSERT_TRUE(player);
        EXPECT_EQ(bool(player->player()), c.hasPlayer);
        driver.advance(0.5);
        EXPECT_DOUBLE_EQ(markerX(*player), 30);
        driver.tap(player->buttonPlay());
        driver.advance(0.5);
        EXPECT_DOUBLE_EQ(markerX(*player), 30);
        if (!c.hasPlayer) {
            EXPECT_TRUE(showsImages(*player, "t1_voice_play_btn")) << "the button does nothing";
        }
        hideViewControllerAnimated(*player, true, nullptr);
        driver.advance(1);
    }
}

// Four stereo MP2 frames, then four mono ones: a memo from a restored
// backup that once crashed the decoder. It opens, plays to its end and
// plays again.
TEST_F(VoicePlayerTest, AMemoWhoseChannelsChangeMidwayPlays)
{
    DiskAudio audio("/dev/zero", driver.homeFolder() + "/played.raw", "1");
    auto player = openPlayer(voiceTask("channels change midway", fixture("audio/stereo-then-mono.mp2")));
    ASSERT_TRUE(player);
    ASSERT_TRUE(player->player());
    EXPECT_NEAR(player->player()->duration(), 8 * 1152 / 44100.0, 1e-3);
    driver.advance(1);
    driver.tap(player->buttonPlay());
    driver.advance(1);
    hideViewControllerAnimated(*player, true, nullptr);
    driver.advance(1);
}

// Every frame is converted as it comes: the mono half of the memo is spread
// over both channels rather than read as stereo.
TEST(AudioDecoderTest, AStreamWhoseChannelsChangeMidwayDecodesWhole)
{
    auto bytes = NSFileManager::defaultManager().contentsAtPath(ZUMI_TEST_FIXTURES "/audio/stereo-then-mono.mp2");
    ASSERT_TRUE(bytes);
    NSError error;
    auto pcm = AudioCodec::decode(bytes->data(), bytes->size(), &error);
    ASSERT_TRUE(pcm) << error.description;
    EXPECT_EQ(pcm->channels, 2);
    EXPECT_EQ(pcm->sampleRate, 44100);
    ASSERT_EQ(pcm->samples.size(), std::size_t(8 * 1152 * 2));
    // The last frame is mono, spread evenly: left and right agree.
    std::size_t loud = 0;
    for (std::size_t i = 7 * 1152 * 2; i < pcm->samples.size(); i += 2) {
        EXPECT_EQ(pcm->samples[i], pcm->samples[i + 1]);
        loud += std::abs(pcm->samples[i]) > 1000;
    }
    EXPECT_GT(loud, 100u);
}

} // namespace
