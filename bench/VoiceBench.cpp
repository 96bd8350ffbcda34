// The voice memo's costs: the capture callback's work per 0.1 s buffer, the
// export of a 150-second memo to M4A, and one waveform update with a redraw
// of the voice screen at 2×. Sound goes through SDL's disk driver.
#include "Classes/Editors/AddVoiceViewController.h"
#include "Classes/Editors/RecordTODOView.h"
#include "Classes/Editors/VoiceRecorder.h"
#include "Platform/AVFoundation/AVAssetExportSession.h"
#include "Platform/AVFoundation/AVURLAsset.h"
#include "Platform/Foundation/NSPathUtilities.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIRenderer.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UIWindow.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

std::string scratchFolder()
{
    auto folder = std::filesystem::temp_directory_path() / "zumi-voice-bench";
    std::filesystem::create_directories(folder);
    return folder.string();
}

void useDiskAudio(const char* delayMs)
{
    const std::string folder = scratchFolder();
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", (folder + "/played.raw").c_str(), 1);
    setenv("SDL_DISKAUDIOFILEIN", "/dev/zero", 1);
    setenv("SDL_DISKAUDIODELAY", delayMs, 1);
}

// One captured buffer of 0.1 s handed to the recorder's callback: the file
// write, the re-enqueue and the copy into the chunk queue, as the capture
// thread does it. The 99th percentile is reported next to the mean.
void BM_CaptureBuffer(benchmark::State& state)
{
    // The recorder's own device sleeps between its buffers, so the calls
    // made here are nearly alone on the file: half a second, a few buffers of
    // its own in a run. Closing the device waits out that sleep, so it is no
    // longer than that.
    useDiskAudio("500");
    NSSetHomeDirectory(scratchFolder());
    std::filesystem::create_directories(NSTemporaryDirectory());
    // The trace line per buffer goes nowhere while this runs; the report
    // needs standard output back afterwards.
    std::fflush(stdout);
    const int savedOutput = dup(1);
    const int devNull = open("/dev/null", O_WRONLY);
    dup2(devNull, 1);
    close(devNull);
    VoiceRecorder* recorder = getVoiceRecorder();
    recorder->startRecording("bench.caf");
    const AudioStreamBasicDescription format = recorder->format();
    AudioQueueRef queue = nullptr;
    AudioQueueNewInput(&format, &VoiceRecorder::MyInputBufferHandler, recorder, nullptr, nullptr, 0, &queue);
    const std::uint32_t bytes = std::uint32_t(recorder->computeRecordBufferSize(format, 0.1));
    AudioQueueBufferRef buffer = nullptr;
    AudioQueueAllocateBuffer(queue, bytes, &buffer);
    auto* samples = static_cast<std::int16_t*>(buffer->mAudioData);
    for (std::uint32_t i = 0; i < bytes / 2; ++i)
        samples[i] = std::int16_t(8000 * std::sin(2 * std::numbers::pi * 440 * i / format.mSampleRate));
    buffer->mAudioDataByteSize = bytes;
    std::vector<std::uint8_t> drain(bytes);
    std::vector<double> micros;
    AudioTimeStamp start;
    for (auto _ : state) {
        auto begin = std::chrono::steady_clock::now();
        VoiceRecorder::MyInputBufferHandler(recorder, queue, buffer, &start, bytes / 2, nullptr);
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - begin).count());
        state.PauseTiming();
        start.mSampleTime += bytes / 2;
        AudioQueueStop(queue, true); // hands the buffer back for the next round
        recorder->chunkQueue()->pop(drain.data(), drain.size());
        state.ResumeTiming();
    }
    std::sort(micros.begin(), micros.end());
    const double bufferMicros = 0.1e6;
    const double p99 = micros.empty() ? 0 : micros[std::size_t(double(micros.size() - 1) * 0.99)];
    state.counters["p99_us"] = p99;
    state.counters["p99_share_of_buffer_pct"] = p99 / bufferMicros * 100;
    AudioQueueDispose(queue, true);
    recorder->stopRecording();
    releaseVoiceRecorder();
    std::fflush(stdout);
    dup2(savedOutput, 1);
    close(savedOutput);
}
BENCHMARK(BM_CaptureBuffer)->Unit(benchmark::kMicrosecond)->Iterations(2000);

// A 150-second memo (the longest there is) exported to M4A.
void BM_ExportM4A(benchmark::State& state)
{
    const std::string folder = scratchFolder();
    const std::string input = folder + "/memo.caf";
    const std::string output = folder + "/memo.m4a";
    constexpr int kRate = 44100;
    std::vector<short> samples(std::size_t(150) * kRate);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = short(6000 * std::sin(2 * std::numbers::pi * (220 + (i / kRate) % 5 * 110) * double(i) / kRate));
    SF_INFO info {};
    info.samplerate = kRate;
    info.channels = 1;
    info.format = SF_FORMAT_CAF | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(input.c_str(), SFM_WRITE, &info);
    sf_writef_short(file, samples.data(), sf_count_t(samples.size()));
    sf_close(file);

    for (auto _ : state) {
        std::filesystem::remove(output);
        auto session = AVAssetExportSession::exportSessionWithAsset(AVURLAsset::URLAssetWithURL(input),
            AVAssetExportPresetAppleM4A);
        session->setOutputURL(output);
        session->setOutputFileType(AVFileTypeAppleM4A);
        session->runExport();
        if (session->status() != AVAssetExportSessionStatus::Completed)
            state.SkipWithError("the export failed");
    }
    state.counters["times_real_time"] = benchmark::Counter(150.0 * double(state.iterations()),
        benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ExportM4A)->Unit(benchmark::kMillisecond)->UseRealTime();

// One waveform update of 682 samples and the redraw of the whole voice
// screen at 2×.
void BM_Waveform(benchmark::State& state)
{
    setenv("SDL_AUDIODRIVER", "none", 1); // the screen stays idle: no recording
    NSRunLoop::mainRunLoop().useManualClock(0);
    NSSetHomeDirectory(scratchFolder());
    std::filesystem::create_directories(NSTemporaryDirectory());
    auto window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    auto voice = std::make_shared<AddVoiceViewController>();
    window->setRootViewController(voice);
    window->makeKeyAndVisible();
    auto target = Bitmap::createWithPointSize(UIScreen::mainScreen()->bounds().size, 2);
    UIRenderScreenInto(*target);
    std::vector<std::int16_t> block(2048);
    int round = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < block.size(); ++i)
            block[i] = std::int16_t(9000 * std::sin(0.07 * double(i + std::size_t(round) * 13)));
        ++round;
        voice->micView()->update(block.data(), 682);
        UIRenderScreenInto(*target);
        benchmark::DoNotOptimize(target->data());
    }
    window.reset();
    voice.reset();
    releaseVoiceRecorder();
    UIApplication::resetSharedApplication();
}
BENCHMARK(BM_Waveform)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
