#include "support/AppTestAccess.h"
#include "tests/app/MainScreenTestSupport.h"
#include "tests/app/VoiceTestSupport.h"
#include "Classes/Core/UIViewControllerPopup.h"
#include "Classes/Editors/AddTextViewController.h"
#include "Classes/Editors/AddVoiceViewController.h"
#include "Classes/Editors/IndicatorViewController.h"
#include "Classes/Editors/RecordTODOView.h"
#include "Classes/Editors/VoiceRecorder.h"
#include "Platform/AVFoundation/AVAudioSession.h"
#include "Platform/Foundation/NSPathUtilities.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UILabel.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace voicetest;

class VoiceMemoScreenTest : public MainScreenTest {
public:
    void SetUp() override
    {
        MainScreenTest::SetUp();
        std::filesystem::create_directories(NSTemporaryDirectory());
        settings->setIsFirstTaskGuide(true);
        settings->setIsAllCaps(false);
    }
    void TearDown() override
    {
        MainScreenTest::TearDown();
        releaseVoiceRecorder();
    }

    // Opens the voice screen from the main screen's voice button.
    std::shared_ptr<AddVoiceViewController> openVoiceScreen()
    {
        if (!screen) {
            launch();
            driver.settle();
        }
        std::vector<std::shared_ptr<UIView>> buttons;
        for (auto& view : screen->viewTab()->subviews())
            if (std::dynamic_pointer_cast<UIButton>(view))
                buttons.push_back(view);
        driver.tap(buttons.at(1));
        driver.advance(1);
        return std::dynamic_pointer_cast<AddVoiceViewController>(screen->presentedViewController());
    }
    std::shared_ptr<AddTextViewController> textEditor()
    {
        return std::dynamic_pointer_cast<AddTextViewController>(screen->presentedViewController());
    }
    bool exists(const std::string& name) const
    {
        return std::filesystem::exists(stringByAppendingPathComponent(NSTemporaryDirectory(), name));
    }
    bool showsSaveFailure()
    {
        return driver.findByText(AddVoiceViewController::kSaveFailedTitle)
            && driver.findByText(AddVoiceViewController::kSaveFailedMessage);
    }
    std::string capture(const std::vector<std::int16_t>& samples)
    {
        std::string path = home() + "/capture.raw";
        writeRaw(path, samples);
        return path;
    }
    std::string home() const { return driver.homeFolder(); }
};

TEST(VoiceMemoTimeTextTest, MinutesAndSecondsOfTheTruncatedTime)
{
    struct Case {
        float seconds;
        const char* text;
    };
    for (const Case& c : { Case { 0, "00:00" }, Case { 0.99f, "00:00" }, Case { 75, "01:15" }, Case { 75.9f, "01:15" },
             Case { 149.99f, "02:29" }, Case { 150, "02:30" }, Case { 3600, "00:00" } })
        EXPECT_EQ(AddVoiceViewControllerTestAccess::timeText(c.seconds), c.text) << c.seconds;
}

// Point i takes sample (count / 512 × i); the full view height is the full
// scale, so loud samples run off the edge, which the view cuts off.
TEST(RecordTODOViewTest, PointsFollowTheSamplesAndShortUpdatesChangeNothing)
{
    RecordTODOView view(CGRectMake(0, 0, 320, 100));
    for (float y : view.drawData())
        ASSERT_FLOAT_EQ(y, 50);
    EXPECT_TRUE(view.clipsToBounds());

    std::vector<std::int16_t> samples(682);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = std::int16_t(int(i) * 40 - 13000);
    view.update(samples.data(), 511);
    EXPECT_FLOAT_EQ(view.drawData()[0], 50) << "fewer than 512 samples change nothing";

    view.update(samples.data(), 682);
    auto expected = [&](std::size_t index) { return float(50 + 100 * (samples[index] * (-1.0 / 32768))); };
    EXPECT_FLOAT_EQ(view.drawData()[0], expected(0));
    EXPECT_FLOAT_EQ(view.drawData()[1], expected(1));
    EXPECT_FLOAT_EQ(view.drawData()[256], expected(341));
    EXPECT_FLOAT_EQ(view.drawData()[511], expected(680));
    EXPECT_GT(view.drawData()[0], 50) << "a negative sample lies below the middle";
}

// The whole way: a second of 440 Hz into the microphone, Done, the text
// typed, the task committed with its memo.
TEST_F(VoiceMemoScreenTest, ARecordedToneIsStoredAsM4AAndTheTextEditorCommitsTheTask)
{
    // The disk driver hands over a 0.1 s buffer every 100 ms, as a real
    // microphone does, so the checks half-way through still see the tone
    // however slowly this process is scheduled.
    DiskAudio audio(capture(tone(1.0, 440)), home() + "/played.raw", "100");
    auto voice = openVoiceScreen();
    ASSERT_TRUE(voice) << driver.dumpViewTree();
    EXPECT_EQ(AVAudioSession::sharedInstance()->category(), AVAudioSessionCategoryRecord);
    EXPECT_TRUE(UIApplication::sharedApplication()->isIdleTimerDisabled());
    VoiceRecorder* recorder = getVoiceRecorder();
    ASSERT_TRUE(recorder->running());
    // Half-way through the tone the waveform shows it.
    ASSERT_TRUE(waitFor([&] { return recorder->elapsedSeconds() >= 0.5f; }));
    driver.advance(0.1);
    const auto& wave = voice->micView()->drawData();
    EXPECT_TRUE(std::any_of(wave.begin(), wave.end(), [&](float y) { return std::abs(y - 60) > 10; }))
        << "the waveform moved";
    // Half a second has been captured (22,050 samples); undrained, the
    // queue would hold all of it. The capture goes on in real time and a
    // loaded machine may hand over a few buffers at once, so the bound is
    // what was captured, not one buffer.
    EXPECT_LT(recorder->chunkQueue()->size(), 22050u) << "the timer drains the chunk queue";
    EXPECT_TRUE(std::filesystem::exists(driver.saveScreenshot("voice-recording")));
    ASSERT_TRUE(waitFor([&] { return recorder->elapsedSeconds() >= 1.0f; }));
    driver.advance(0.1);
    // The capture runs on in real time, so the label reads the latest tick.
    const std::string shown = voice->labelTime()->text().value_or("");
    EXPECT_GE(shown, "00:01");
    EXPECT_LE(shown, AddVoiceViewControllerTestAccess::timeText(recorder->elapsedSeconds()));

    driver.tap(voice->btnNext());
    EXPECT_FALSE(recorder->running());
    ASSERT_TRUE(voice->indicator()) << "the busy popup covers the screen while converting";
    EXPECT_EQ(voice->indicator()->parentViewController(), voice);
    ASSERT_TRUE(waitFor([&] { return textEditor() != nullptr; }));
    driver.advance(1);
    EXPECT_FALSE(voice->indicator());
    EXPECT_TRUE(voice->childViewControllers().empty()) << "no busy popup is left";

    auto editor = textEditor();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->task(), voice->task());
    EXPECT_EQ(editor->delegate(), screen);
    EXPECT_FALSE(editor->editmode());
    auto bytes = voice->taskData()->dataValue("data");
    ASSERT_TRUE(bytes);
    EXPECT_EQ(voice->taskData()->stringValue("hashstring"), md5HexString(*bytes));
    auto decoded = AudioCodec::decode(bytes->data(), bytes->size());
    ASSERT_TRUE(decoded);
    EXPECT_GE(decoded->duration(), 1.0);
    EXPECT_NEAR(dominantFrequency(decoded->samples, 2048, kRate / 2, kRate), 440, 3);
    EXPECT_FALSE(exists("output.m4a"));
    EXPECT_TRUE(exists("recordedFile.caf")) << "kept until the next recording";

    driver.tap(editor->tv_text());
    driver.typeText("Call the plumber");
    driver.tap(editor->btn_add());
    driver.advance(1);
    EXPECT_EQ(screen->presentedViewController(), nullptr) << driver.dumpViewTree();
    auto task = taskNamed("Call the plumber");
    ASSERT_TRUE(task);
    auto stored = mgr->entityWithGuid(task->stringValue("sound").value_or(""), "TaskData");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->dataValue("data"), bytes);
    EXPECT_EQ(stored->stringValue("hashstring"), md5HexString(*bytes));
    EXPECT_FALSE(UIApplication::sharedApplication()->isIdleTimerDisabled());
}

// The limit ends the recording on the first tick at 150 s; CANCEL drops
// everything, DONE goes on as Done.
TEST_F(VoiceMemoScreenTest, TheLimitAt150SecondsAsksAndCancelOrDoneFinishesTheScreen)
{
    for (const char* choice : { "CANCEL", "DONE" }) {
        SCOPED_TRACE(choice);
        DiskAudio audio(capture(tone(1.0, 440)), home() + "/played.raw", "0");
        auto voice = openVoiceScreen();
        ASSERT_TRUE(voice);
        std::vector<std::string> labels;
        ASSERT_TRUE(waitFor(
            [&] {
                labels.push_back(voice->labelTime()->text().value_or(""));
                return driver.findByText(AddVoiceViewController::kTimeLimitMessage) != nullptr;
            },
            120));
        EXPECT_FALSE(getVoiceRecorder()->running());
        EXPECT_FALSE(AddVoiceViewControllerTestAccess::isTimerRunning(*voice));
        // The capture here runs far faster than real time, so the last tick
        // may find the time past 150 s; every tick before it was short of it.
        EXPECT_GE(voice->labelTime()->text().value_or(""), "02:30");
        labels.pop_back();
        EXPECT_TRUE(std::is_sorted(labels.begin(), labels.end())) << "the time only counts up";
        EXPECT_LT(labels.back(), "02:30");
        EXPECT_GE(readCAF(AddVoiceViewControllerTestAccess::recordingPath()).info.frames, 150 * kRate);

        driver.advance(1);
        driver.tapText(choice);
        if (std::string(choice) == "CANCEL") {
            driver.advance(1);
            EXPECT_FALSE(exists("recordedFile.caf"));
            EXPECT_EQ(screen->presentedViewController(), nullptr);
            EXPECT_EQ(screen->addingManagedObjectContext(), nullptr);
        } else {
            ASSERT_TRUE(waitFor([&] { return textEditor() != nullptr; }, 120));
            driver.advance(1);
            auto bytes = voice->taskData()->dataValue("data");
            ASSERT_TRUE(bytes);
            auto decoded = AudioCodec::decode(bytes->data(), bytes->size());
            ASSERT_TRUE(decoded);
            EXPECT_GE(decoded->duration(), 150.0);
            EXPECT_FALSE(exists("output.m4a"));
            EXPECT_TRUE(exists("recordedFile.caf"));
            textEditor()->onClose(nullptr);
            driver.advance(1);
        }
        EXPECT_TRUE(records("Task").empty());
        EXPECT_TRUE(records("TaskData").empty());
    }
}

TEST_F(VoiceMemoScreenTest, CloseDeletesTheRecordingAndCommitsNothing)
{
    DiskAudio audio("/dev/zero", home() + "/played.raw", "5");
    auto voice = openVoiceScreen();
    ASSERT_TRUE(voice);
    ASSERT_TRUE(waitFor([&] { return getVoiceRecorder()->packetIndex() > 0; }));
    EXPECT_TRUE(exists("recordedFile.caf"));
    driver.tap(AddVoiceViewControllerTestAccess::btnClose(*voice));
    driver.advance(1);
    EXPECT_FALSE(getVoiceRecorder()->running());
    EXPECT_FALSE(exists("recordedFile.caf"));
    EXPECT_EQ(screen->presentedViewController(), nullptr);
    EXPECT_EQ(screen->addingManagedObjectContext(), nullptr);
    EXPECT_TRUE(records("Task").empty());
    EXPECT_FALSE(UIApplication::sharedApplication()->isIdleTimerDisabled());
    voice.reset();
    EXPECT_EQ(AVAudioSession::sharedInstance()->category(), AVAudioSessionCategoryAmbient);
}

// A conversion that cannot start or does not complete takes the busy popup
// away, says so once and closes the screen as a cancel: nothing is stored,
// and an older recording never passes for this one.
TEST_F(VoiceMemoScreenTest, AMemoThatCannotBeConvertedClosesTheScreenWithoutStoringAnything)
{
    // A capture device that cannot be opened, with a memo of an earlier
    // screen still in the temporary folder.
    {
        SCOPED_TRACE("no recording");
        DiskAudio audio(home() + "/no-such-input.raw", home() + "/played.raw", "5");
        writeCAF(AddVoiceViewControllerTestAccess::recordingPath(), tone(0.5, 300));
        auto voice = openVoiceScreen();
        ASSERT_TRUE(voice);
        EXPECT_FALSE(getVoiceRecorder()->running());
        driver.tap(voice->btnNext());
        ASSERT_TRUE(waitFor([&] { return screen->presentedViewController() == nullptr; }));
        driver.advance(1);
        EXPECT_FALSE(voice->indicator());
        EXPECT_TRUE(voice->childViewControllers().empty());
        EXPECT_TRUE(showsSaveFailure()) << driver.dumpViewTree();
        EXPECT_EQ(screen->addingManagedObjectContext(), nullptr);
        EXPECT_FALSE(voice->taskData()->dataValue("data"));
        driver.tapText("OK");
        driver.advance(1);
    }
    // A recording with an audio track the export cannot convert (no audio
    // in it).
    {
        SCOPED_TRACE("export fails");
        DiskAudio audio(home() + "/no-such-input.raw", home() + "/played.raw", "5");
        auto voice = openVoiceScreen();
        ASSERT_TRUE(voice);
        const std::string empty = home() + "/empty.caf";
        writeCAF(empty, {});
        EXPECT_TRUE(voice->exportAsset(empty, AddVoiceViewControllerTestAccess::outputPath())) << "the export starts";
        ASSERT_TRUE(waitFor([&] { return screen->presentedViewController() == nullptr; }));
        driver.advance(1);
        EXPECT_TRUE(showsSaveFailure());
        EXPECT_EQ(screen->addingManagedObjectContext(), nullptr);
        EXPECT_FALSE(exists("output.m4a"));
        driver.tapText("OK");
        driver.advance(1);
    }
    EXPECT_TRUE(records("Task").empty());
    EXPECT_TRUE(records("TaskData").empty());
}

// Without a microphone nothing records and nothing breaks: the screen sits
// idle until it is closed.
TEST_F(VoiceMemoScreenTest, WithoutAMicrophoneTheScreenStaysIdle)
{
    DiskAudio audio("/dev/zero", home() + "/played.raw", "5");
    // No audio driver at all: a machine without sound.
    setenv("SDL_AUDIODRIVER", "none", 1);
    AudioDevice::shutdown();
    EXPECT_FALSE(AVAudioSession::sharedInstance()->inputIsAvailable());
    auto voice = openVoiceScreen();
    setenv("SDL_AUDIODRIVER", "disk", 1);
    ASSERT_TRUE(voice);
    EXPECT_FALSE(AddVoiceViewControllerTestAccess::isTimerRunning(*voice));
    EXPECT_FALSE(getVoiceRecorder()->running());
    EXPECT_EQ(voice->labelTime()->text(), "00:00");
    driver.tap(AddVoiceViewControllerTestAccess::btnClose(*voice));
    driver.advance(1);
    EXPECT_EQ(screen->presentedViewController(), nullptr);
    EXPECT_EQ(screen->addingManagedObjectContext(), nullptr);
}

} // namespace
