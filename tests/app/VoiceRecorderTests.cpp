/*
 * Tests the voice recorder and the helpers it relies on: a byte queue that pops across chunk
 * boundaries, formatting of audio status codes and exception operation text, and the recorder
 * itself capturing through SDL's disk audio driver, with DiskAudio pointing capture at a raw tone
 * file or /dev/zero. The recorder is one shared instance from getVoiceRecorder; the fixture
 * releases it after each test so the next gets a new one. Recordings land in NSTemporaryDirectory,
 * which the recording tests create first. Capture and export run on real-time threads, so the
 * tests poll with waitFor, which also turns the virtual run loop.
 */
#include "support/AppTestAccess.h"
#include "tests/app/VoiceTestSupport.h"
#include "Classes/Editors/VoiceRecorder.h"
#include "Platform/AVFoundation/AVAssetExportSession.h"
#include "Platform/AVFoundation/AVURLAsset.h"
#include "Platform/Foundation/NSPathUtilities.h"
#include "support/TemporaryHome.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <numeric>

namespace {

using namespace voicetest;

// Worked cases: with chunks 8820 and 8820, popping 4096 leaves 8820 - 4096 = 4724 at the head;
// with 1000, 2000 and 3000, the first two go whole and 1096 comes from the third, leaving 1904.
TEST(BufferQueueTest, PopTakesWholeChunksThenPartOfTheHead)
{
    struct Case {
        const char* name;
        std::vector<std::size_t> chunks;
        std::size_t wanted;
        std::size_t returned;
        std::vector<std::size_t> left; // the chunks' lengths afterwards
    };
    const Case cases[] = {
        { "part of the head", { 8820, 8820 }, 4096, 4096, { 4724, 8820 } },
        { "runs dry", { 1000, 1000 }, 4096, 2000, {} },
        { "exactly the head", { 4096, 100 }, 4096, 4096, { 100 } },
        { "spans three chunks", { 1000, 2000, 3000 }, 4096, 4096, { 1904 } },
        { "empty", {}, 4096, 0, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BufferQueue queue;
        // Every byte numbered across the chunks, so order and offsets show.
        std::uint8_t next = 0;
        for (std::size_t length : c.chunks) {
            std::vector<std::uint8_t> chunk(length);
            for (auto& byte : chunk)
                byte = next++;
            queue.push(chunk.data(), chunk.size());
        }
        // Only the first `returned` bytes are compared; the 0xEE fill sits past them.
        std::vector<std::uint8_t> out(c.wanted, 0xEE);
        EXPECT_EQ(queue.pop(out.data(), c.wanted), c.returned);
        for (std::size_t i = 0; i < c.returned; ++i)
            ASSERT_EQ(out[i], std::uint8_t(i)) << "byte " << i;
        EXPECT_EQ(BufferQueueTestAccess::chunkCount(queue), c.left.size());
        EXPECT_EQ(queue.size(), std::accumulate(c.left.begin(), c.left.end(), std::size_t(0)));
        // Popping one more byte must give stream byte number `returned`, which shows that a partly
        // taken head keeps its offset.
        if (!c.left.empty()) {
            std::uint8_t first = 0;
            queue.pop(&first, 1);
            EXPECT_EQ(first, std::uint8_t(c.returned)) << "the head goes on where the pop stopped";
        }
    }
}

// The cases render a four-character code quoted, -50, -1 and 199999 in decimal, and 300000 and
// -200000 in hex, the negative one as its unsigned 32-bit pattern.
TEST(VoiceRecorderErrorsTest, StatusCodesRenderAsCharactersDecimalOrHex)
{
    struct Case {
        OSStatus code;
        const char* text;
    };
    const Case cases[] = {
        { OSStatus(fourCharCode("fmt?")), "'fmt?'" },
        { -50, "-50" },
        { -1, "-1" },
        { 300000, "0x493e0" },
        { 199999, "199999" },
        { -200000, "0xfffcf2c0" },
    };
    for (const Case& c : cases) {
        // Eleven chars hold the longest expected text, "0xfffcf2c0", plus its terminating null.
        char buffer[11];
        EXPECT_STREQ(formatErrorCode(c.code, buffer), c.text) << c.code;
    }

    // The operation text is cut to 255 characters, and a null operation becomes empty.
    EXPECT_EQ(CAXException(std::string(300, 'x').c_str(), -50).mOperation, std::string(255, 'x'));
    EXPECT_EQ(CAXException(nullptr, -50).mOperation, "");
    EXPECT_EQ(CAXException("AudioQueueStart failed", 1).mOperation, "AudioQueueStart failed");
}

class VoiceRecorderTest : public testing::Test {
protected:
    void TearDown() override { releaseVoiceRecorder(); }
    std::string tmp(const std::string& name) const { return stringByAppendingPathComponent(NSTemporaryDirectory(), name); }

    TemporaryHome home;
};

// A second of 440 Hz recorded through the capture device: the CAF file holds
// that second as 16-bit mono PCM, and its M4A export decodes to the same
// length and tone.
TEST_F(VoiceRecorderTest, RecordsAToneIntoACafFileThatExportsToTheSameM4A)
{
    // startRecording writes its file under the temporary directory, which may not exist in a fresh
    // test home.
    std::filesystem::create_directories(NSTemporaryDirectory());
    const std::string input = home.path() + "/tone.raw";
    writeRaw(input, tone(1.0, 440));
    // The capture file holds one second of 440 Hz at level 0.3, read with a 5 ms delay per device
    // buffer.
    DiskAudio audio(input, home.path() + "/out.raw", "5");

    VoiceRecorder* recorder = getVoiceRecorder();
    ASSERT_TRUE(recorder->startRecording("recordedFile.caf"));
    EXPECT_TRUE(recorder->running());
    EXPECT_EQ(recorder->format().mSampleRate, 44100);
    EXPECT_EQ(recorder->format().mFormatFlags, 12u);
    // A tenth of a second at 44100 Hz, mono 16-bit: 4410 frames times 2 bytes gives 8820 bytes.
    EXPECT_EQ(recorder->computeRecordBufferSize(recorder->format(), 0.1), 8820);
    // Capture runs in real time, so the test waits for 0.9 s of recorded time before stopping.
    ASSERT_TRUE(waitFor([&] { return recorder->elapsedSeconds() >= 0.9f; }));
    recorder->stopRecording();
    EXPECT_FALSE(recorder->running());
    EXPECT_FALSE(recorder->fileName());

    auto caf = readCAF(tmp("recordedFile.caf"));
    EXPECT_EQ(caf.info.format, SF_FORMAT_CAF | SF_FORMAT_PCM_16);
    EXPECT_EQ(caf.info.channels, 1);
    EXPECT_EQ(caf.info.samplerate, kRate);
    // The frame count may run from one second up to one and a half.
    EXPECT_GE(caf.info.frames, kRate);
    EXPECT_LE(caf.info.frames, kRate * 3 / 2);
    EXPECT_NEAR(dominantFrequency(caf.samples, 0, kRate, kRate), 440, 2);
    // The peak of 0.3 matches the level tone() uses by default.
    EXPECT_NEAR(peak(caf.samples), 0.3, 0.01);
    // The chunk queue got a copy of every buffer.
    EXPECT_EQ(recorder->chunkQueue()->size(), std::size_t(recorder->packetIndex()) * 2);

    auto asset = AVURLAsset::URLAssetWithURL(tmp("recordedFile.caf"));
    ASSERT_EQ(asset->tracksWithMediaType(AVMediaTypeAudio).size(), 1u);
    EXPECT_NEAR(CMTimeGetSeconds(asset->duration()), double(caf.info.frames) / kRate, 0.001);
    auto session = AVAssetExportSession::exportSessionWithAsset(asset, AVAssetExportPresetAppleM4A);
    ASSERT_TRUE(session);
    session->setOutputURL(tmp("output.m4a"));
    session->setOutputFileType(AVFileTypeAppleM4A);
    // The completion handler runs on another thread, hence the atomic flag polled by waitFor.
    std::atomic<bool> finished { false };
    session->exportAsynchronouslyWithCompletionHandler([&] { finished = true; });
    ASSERT_TRUE(waitFor([&] { return finished.load(); }));
    ASSERT_EQ(session->status(), AVAssetExportSessionStatus::Completed) << session->error().description;

    NSError error;
    auto m4a = AudioCodec::decodeFile(tmp("output.m4a"), &error);
    ASSERT_TRUE(m4a) << error.description;
    EXPECT_EQ(m4a->sampleRate, kRate);
    EXPECT_EQ(m4a->channels, 1);
    // The decoded M4A length may differ from the CAF by up to 1024 samples, and the tone is
    // measured from sample 2048 over kRate - 4096 samples, away from both ends.
    EXPECT_NEAR(double(m4a->samples.size()), double(caf.info.frames), 1024);
    EXPECT_NEAR(dominantFrequency(m4a->samples, 2048, kRate - 4096, kRate), 440, 3);
}

// With a megabyte waiting in the chunk queue a captured buffer still goes
// to the file but no longer to the queue; and releasing the recorder while
// it captures stops the capture before anything is freed.
TEST_F(VoiceRecorderTest, AFullChunkQueueStillRecordsAndReleaseStopsTheCaptureFirst)
{
    std::filesystem::create_directories(NSTemporaryDirectory());
    DiskAudio audio("/dev/zero", home.path() + "/out.raw", "1");
    VoiceRecorder* recorder = getVoiceRecorder();
    // Filling the queue to its cap before capture starts means no captured buffer may be added;
    // the size and a chunk count of 1 afterwards show that.
    std::vector<std::uint8_t> megabyte(VoiceRecorder::kChunkQueueCap, 1);
    recorder->chunkQueue()->push(megabyte.data(), megabyte.size());
    ASSERT_TRUE(recorder->startRecording("capped.caf"));
    ASSERT_TRUE(waitFor([&] { return recorder->packetIndex() >= kRate / 2; }));
    EXPECT_EQ(recorder->chunkQueue()->size(), VoiceRecorder::kChunkQueueCap);
    EXPECT_EQ(BufferQueueTestAccess::chunkCount(*recorder->chunkQueue()), 1u);

    // Still capturing: destruction must stop the device before it frees
    // the file and the queue the callback writes to.
    EXPECT_TRUE(recorder->running());
    // After release, getVoiceRecorder hands out a new recorder, stopped and with an empty queue,
    // while the file keeps at least half a second of frames.
    releaseVoiceRecorder();
    EXPECT_NE(getVoiceRecorder(), nullptr);
    EXPECT_FALSE(getVoiceRecorder()->running());
    EXPECT_EQ(getVoiceRecorder()->chunkQueue()->size(), 0u) << "a new recorder";
    EXPECT_GE(readCAF(tmp("capped.caf")).info.frames, kRate / 2);
}

// Failures go to standard error and leave the recorder stopped.
TEST_F(VoiceRecorderTest, ACaptureDeviceThatCannotOpenIsReportedOnStandardError)
{
    // The capture file does not exist, so opening the input device fails.
    DiskAudio audio(home.path() + "/no-such-input.raw", home.path() + "/out.raw", "1");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(getVoiceRecorder()->startRecording("recordedFile.caf"));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Error: AudioQueueNewInput failed (-66683)"), std::string::npos) << err;
    EXPECT_FALSE(getVoiceRecorder()->running());
    // stopRecording is also called on a recorder that never started.
    getVoiceRecorder()->stopRecording();
}

} // namespace
