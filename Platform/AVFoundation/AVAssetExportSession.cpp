/*
 * Re-encodes an asset's audio as an M4A file off the calling thread. The factory makes a session
 * only for the M4A preset and an asset with an audio track. The caller then sets the output path
 * and type before starting. The worker decodes the whole source with AudioCodec and encodes it
 * again, and the status moves from Waiting through Exporting to Completed or Failed.
 */
#include "Platform/AVFoundation/AVAssetExportSession.h"

#include "Platform/AVFoundation/AudioCodec.h"
#include "Platform/Foundation/BackgroundTasks.h"

#include <thread>

std::shared_ptr<AVAssetExportSession> AVAssetExportSession::exportSessionWithAsset(
    const std::shared_ptr<AVURLAsset>& asset, const std::string& presetName)
{
    if (!asset || presetName != AVAssetExportPresetAppleM4A || asset->tracksWithMediaType(AVMediaTypeAudio).empty())
        return nullptr;
    return std::make_shared<AVAssetExportSession>(asset);
}

AVAssetExportSession::AVAssetExportSession(std::shared_ptr<AVURLAsset> asset)
    : _asset(std::move(asset))
{
}

NSError AVAssetExportSession::error() const
{
    std::lock_guard guard(_errorLock);
    return _error;
}

void AVAssetExportSession::exportAsynchronouslyWithCompletionHandler(std::function<void()> handler)
{
    _status = AVAssetExportSessionStatus::Waiting;
    // shared_from_this needs a shared_ptr to own the session, as the factory's make_shared does;
    // the copy in the lambda keeps the session alive while the worker runs.
    auto self = std::static_pointer_cast<AVAssetExportSession>(shared_from_this());
    // The worker holds the session until its completion has run.
    BackgroundTasks::start([self, handler = std::move(handler)] {
        self->runExport();
        if (handler)
            handler();
    });
}

void AVAssetExportSession::runExport()
{
    _status = AVAssetExportSessionStatus::Exporting;
    // The reason is stored under the lock before the status becomes Failed, so a reader who sees
    // Failed also finds the reason in error().
    auto fail = [this](std::string reason) {
        {
            std::lock_guard guard(_errorLock);
            _error = NSError { AVFoundationErrorDomain, AVErrorExportFailed, std::move(reason) };
        }
        _status = AVAssetExportSessionStatus::Failed;
    };
    // A missing type becomes "" through value_or, so it fails the comparison as any other type
    // would.
    if (!_outputURL || _outputFileType.value_or("") != AVFileTypeAppleM4A)
        return fail("No output file or an output type other than M4A");
    NSError reason;
    auto pcm = AudioCodec::decodeFile(_asset->URL(), &reason);
    if (!pcm)
        return fail(reason.description);
    if (pcm->samples.empty())
        return fail("The recording holds no audio");
    if (!AudioCodec::encodeM4A(*pcm, *_outputURL, &reason))
        return fail(reason.description);
    _status = AVAssetExportSessionStatus::Completed;
}
