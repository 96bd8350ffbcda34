#pragma once

#include "Platform/Foundation/NSObject.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// A time as a rational number of seconds.
struct CMTime {
    std::int64_t value = 0;
    std::int32_t timescale = 0;
};
inline double CMTimeGetSeconds(CMTime time) { return time.timescale ? double(time.value) / time.timescale : 0; }

inline constexpr const char* AVMediaTypeAudio = "soun";
inline constexpr const char* AVURLAssetPreferPreciseDurationAndTimingKey = "AVURLAssetPreferPreciseDurationAndTimingKey";

class AVAssetTrack : public NSObject {
public:
    explicit AVAssetTrack(std::string mediaType)
        : _mediaType(std::move(mediaType))
    {
    }
    const std::string& mediaType() const { return _mediaType; }

private:
    std::string _mediaType;
};

// A media file on disk, read when made: its tracks and duration. A file
// that cannot be read has no tracks and no duration.
class AVURLAsset : public NSObject {
public:
    static std::shared_ptr<AVURLAsset> URLAssetWithURL(const std::string& path,
        const std::map<std::string, bool>& options = {});
    explicit AVURLAsset(std::string path);

    const std::string& URL() const { return _path; }
    std::vector<std::shared_ptr<AVAssetTrack>> tracksWithMediaType(const std::string& mediaType) const;
    CMTime duration() const { return _duration; }

private:
    std::string _path;
    std::vector<std::shared_ptr<AVAssetTrack>> _tracks;
    CMTime _duration;
};
