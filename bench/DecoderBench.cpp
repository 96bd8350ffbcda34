// The decoders of outside input on the sizes the application meets: the
// settings archive read at every launch, a 150-second voice memo decoded
// for playing, a map tile read from the disk cache, a library photo.
#include "Classes/Core/ConfigureInfo.h"
#include "Platform/AVFoundation/AudioCodec.h"
#include "Platform/Foundation/NSKeyedArchiver.h"
#include "Platform/Foundation/NSKeyedUnarchiver.h"
#include "Platform/MapKit/MapTileCache.h"
#include "Platform/Render/Bitmap.h"
#include "Platform/UIKit/UIImage.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <vector>

namespace {

// Makes a new, empty folder under the system's temporary directory and returns its path, aborting
// the process if the folder cannot be made.
std::string scratchFolder()
{
    // mkdtemp rewrites the trailing six X characters in place, which is why the pattern is kept in
    // a mutable string and passed through data().
    std::string folder = (std::filesystem::temp_directory_path() / "zumi-bench-XXXXXX").string();
    if (!::mkdtemp(folder.data()))
        std::abort();
    return folder;
}

// Reads the whole file as raw bytes; a file that cannot be opened yields an empty vector rather
// than an error.
std::vector<std::uint8_t> readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses round the first iterator keep this line from being parsed as a
    // function declaration.
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The settings as a launch reads them: a full archive of every key.
void BM_DecodeSettings(benchmark::State& state)
{
    ConfigureInfo info;
    info.setTwitterUser("kim");
    info.setFontName(std::string("AvenirNext-Bold"));
    // The archive is built once, outside the timed loop, so each iteration measures only the
    // unarchiving.
    auto archive = NSKeyedArchiver::archivedDataWithRootObject(info);
    if (!archive) {
        state.SkipWithError("no archive");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(NSKeyedUnarchiver::unarchiveObjectWithData<ConfigureInfo>(*archive));
}
BENCHMARK(BM_DecodeSettings)->Unit(benchmark::kMicrosecond);

// A 150-second memo, the longest there is, decoded from M4A.
void BM_DecodeMemo(benchmark::State& state)
{
    const std::string folder = scratchFolder();
    constexpr int kRate = 44100;
    AudioCodec::PCM pcm;
    pcm.sampleRate = kRate;
    pcm.channels = 1;
    // 150 seconds at 44,100 samples a second is 6,615,000 mono samples, about 13.2 MB of 16-bit
    // PCM before encoding.
    pcm.samples.resize(std::size_t(150) * kRate);
    for (std::size_t i = 0; i < pcm.samples.size(); ++i)
        pcm.samples[i] = std::int16_t(6000 * std::sin(2 * std::numbers::pi * 220 * double(i) / kRate));
    const std::string path = folder + "/memo.m4a";
    if (!AudioCodec::encodeM4A(pcm, path)) {
        state.SkipWithError("no memo");
        return;
    }
    // Encoding and reading the file happen before timing; every iteration decodes the same bytes
    // held in memory.
    auto bytes = readAll(path);
    for (auto _ : state) {
        auto decoded = AudioCodec::decode(bytes.data(), bytes.size());
        if (!decoded)
            state.SkipWithError("the memo does not decode");
        benchmark::DoNotOptimize(decoded);
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_DecodeMemo)->Unit(benchmark::kMillisecond);

// A 256-pixel tile read back from the disk cache.
void BM_DecodeTile(benchmark::State& state)
{
    const std::string folder = scratchFolder();
    auto& cache = MapTileCache::shared();
    cache.setDirectory(folder);
    auto tile = Bitmap::create(256, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            tile->data()[std::size_t(y) * tile->stride() + std::size_t(x) * 4] = std::uint8_t(x ^ y);
    tile->markDirty();
    const MapTileKey key { 14, 13973, 6346 };
    const std::filesystem::path path = cache.pathForTile(key);
    std::filesystem::create_directories(path.parent_path());
    if (!tile->writePNG(path.string())) {
        state.SkipWithError("no tile");
        return;
    }
    for (auto _ : state) {
        // Resetting before each lookup keeps a tile loaded in the previous iteration from
        // answering this one, so each pass reads back the PNG written above.
        cache.reset();
        if (!cache.cachedTile(key))
            state.SkipWithError("the tile does not decode");
    }
    cache.reset();
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_DecodeTile)->Unit(benchmark::kMicrosecond);

// A library photo of 1600 x 1200.
void BM_DecodePhoto(benchmark::State& state)
{
    auto picture = Bitmap::create(1600, 1200);
    for (int y = 0; y < 1200; ++y)
        for (int x = 0; x < 1600; ++x)
            reinterpret_cast<std::uint32_t*>(picture->data() + std::size_t(y) * picture->stride())[x]
                = 0xff000000u | std::uint32_t(x * 7 + y * 3) * 2654435761u >> 8;
    picture->markDirty();
    // The JPEG is encoded once at quality 0.8 outside the loop; each iteration times only decoding
    // it back into an image.
    auto jpeg = UIImageJPEGRepresentation(UIImage::imageWithBitmap(picture), 0.8);
    if (jpeg.empty()) {
        state.SkipWithError("no photo");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(UIImage::imageWithData(jpeg));
}
BENCHMARK(BM_DecodePhoto)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
