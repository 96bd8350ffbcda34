#pragma once

#include "Platform/Foundation/NSError.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Audio through FFmpeg: any file it reads (CAF, M4A, WAV, ...) decoded to
// interleaved signed 16-bit samples, and PCM encoded as AAC in an M4A file.
namespace AudioCodec {

struct PCM {
    std::vector<std::int16_t> samples; // interleaved
    int sampleRate = 0;
    int channels = 0;
    double duration() const { return sampleRate && channels ? double(samples.size() / channels) / sampleRate : 0; }
};

struct StreamInfo {
    bool hasAudio = false;
    double duration = 0; // seconds, as the container or the decoded stream says
};

// What the file at `path` holds; nullopt when FFmpeg cannot read it.
std::optional<StreamInfo> probe(const std::string& path);

// The first audio stream of the bytes, decoded whole; nullopt (and the
// reason in `error`) when there is none or it cannot be decoded.
std::optional<PCM> decode(const std::uint8_t* bytes, std::size_t size, NSError* error = nullptr);
std::optional<PCM> decodeFile(const std::string& path, NSError* error = nullptr);

// Encodes the samples as AAC (mono or stereo at their own rate) into an
// M4A file at `path`, replacing none: the caller removes an old one first.
// False, with the reason in `error`, on any failure (a partial file is
// removed).
bool encodeM4A(const PCM& pcm, const std::string& path, NSError* error = nullptr);

} // namespace AudioCodec
