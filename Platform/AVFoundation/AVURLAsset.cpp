/*
 * Reads a media file once, when the asset is made. AudioCodec::probe tells whether the file has
 * audio and how long it is. The asset keeps one audio track when there is audio, and the duration
 * as a CMTime.
 */
#include "Platform/AVFoundation/AVURLAsset.h"

#include "Platform/AVFoundation/AudioCodec.h"

#include <cmath>

std::shared_ptr<AVURLAsset> AVURLAsset::URLAssetWithURL(const std::string& path, const std::map<std::string, bool>&)
{
    // The duration read is always the container's own, so the precise
    // timing option changes nothing here.
    return std::make_shared<AVURLAsset>(path);
}

AVURLAsset::AVURLAsset(std::string path)
    : _path(std::move(path))
{
    auto info = AudioCodec::probe(_path);
    // If the probe fails, the asset has no tracks and a zero duration with timescale 0, which
    // CMTimeGetSeconds reads as 0.
    if (!info)
        return;
    if (info->hasAudio)
        _tracks.push_back(std::make_shared<AVAssetTrack>(AVMediaTypeAudio));
    // Example: 2.5 s becomes value 1500000 at timescale 600000, and CMTimeGetSeconds gives back
    // 2.5.
    constexpr std::int32_t kTimescale = 600000;
    _duration = CMTime { std::int64_t(std::llround(info->duration * kTimescale)), kTimescale };
}

std::vector<std::shared_ptr<AVAssetTrack>> AVURLAsset::tracksWithMediaType(const std::string& mediaType) const
{
    std::vector<std::shared_ptr<AVAssetTrack>> tracks;
    for (const auto& track : _tracks)
        if (track->mediaType() == mediaType)
            tracks.push_back(track);
    return tracks;
}
