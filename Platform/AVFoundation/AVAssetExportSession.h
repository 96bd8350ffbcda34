#pragma once

#include "Platform/AVFoundation/AVURLAsset.h"
#include "Platform/Foundation/NSError.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

inline constexpr const char* AVAssetExportPresetAppleM4A = "AVAssetExportPresetAppleM4A";
inline constexpr const char* AVFileTypeAppleM4A = "com.apple.m4a-audio";
inline constexpr const char* AVFoundationErrorDomain = "AVFoundationErrorDomain";
inline constexpr long AVErrorExportFailed = -11820;

// The platform's values.
enum class AVAssetExportSessionStatus {
    Unknown = 0,
    Waiting = 1,
    Exporting = 2,
    Completed = 3,
    Failed = 4,
    Cancelled = 5,
};

// Converts an asset's audio into a new file with a preset. Only the M4A
// preset exists here: the audio, decoded whole, encoded as AAC in an M4A
// file. The export runs on a worker thread of its own and its completion
// runs there too.
class AVAssetExportSession : public NSObject {
public:
    // nullptr for an unknown preset or an asset without an audio track.
    static std::shared_ptr<AVAssetExportSession> exportSessionWithAsset(
        const std::shared_ptr<AVURLAsset>& asset, const std::string& presetName);
    explicit AVAssetExportSession(std::shared_ptr<AVURLAsset> asset);

    void setOutputURL(std::string path) { _outputURL = std::move(path); }
    void setOutputFileType(std::string type) { _outputFileType = std::move(type); }

    // Starts the export and returns at once; `handler` runs on the worker
    // thread once the status is final.
    void exportAsynchronouslyWithCompletionHandler(std::function<void()> handler);
    AVAssetExportSessionStatus status() const { return _status.load(); }
    // The reason of a failed export (thread-safe once the status is final).
    NSError error() const;

    // The export itself, on the calling thread (the worker's body).
    void runExport();

private:
    std::shared_ptr<AVURLAsset> _asset;
    std::optional<std::string> _outputURL;
    std::optional<std::string> _outputFileType;
    std::atomic<AVAssetExportSessionStatus> _status { AVAssetExportSessionStatus::Unknown };
    mutable std::mutex _errorLock;
    NSError _error;
};
