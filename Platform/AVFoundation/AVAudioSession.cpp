/*
 * Keeps one audio session for the whole process, with a category and a microphone permission. A
 * ProcessReset registered during static initialisation sets the permission back to undetermined
 * and the answer back to granted. Device questions go to AudioDevice.
 */
#include "Platform/AVFoundation/AVAudioSession.h"

#include "Platform/AudioToolbox/AudioDevice.h"
#include "Platform/Foundation/ProcessReset.h"

#include <array>
#include <string_view>
#include <thread>

namespace {

const ProcessReset recordPermission([] {
    auto audio = AVAudioSession::sharedInstance();
    audio->setRecordPermission(AVAudioSessionRecordPermissionUndetermined);
    audio->setRecordPermissionAnswer(true);
});

} // namespace

std::shared_ptr<AVAudioSession> AVAudioSession::sharedInstance()
{
    // A function-local static is built once, even under concurrent first calls, and every caller
    // shares the same object.
    static auto session = std::make_shared<AVAudioSession>();
    return session;
}

bool AVAudioSession::setCategory(const std::string& category, NSError* error)
{
    static constexpr std::array<std::string_view, 5> known {
        AVAudioSessionCategoryAmbient,
        AVAudioSessionCategorySoloAmbient,
        AVAudioSessionCategoryPlayback,
        AVAudioSessionCategoryRecord,
        AVAudioSessionCategoryPlayAndRecord,
    };
    // The match is exact and case-sensitive against the five names; on a match the category is
    // stored and nothing else changes.
    for (auto name : known)
        if (name == category) {
            _category = category;
            return true;
        }
    setError(error, NSOSStatusErrorDomain, AVAudioSessionErrorCodeBadParam, "Unknown audio session category: " + category);
    return false;
}

void AVAudioSession::requestRecordPermission(PermissionBlock response)
{
    auto permission = _recordPermission.load();
    if (permission == AVAudioSessionRecordPermissionUndetermined) {
        // Only the first request uses the stored answer. With the default answer, Granted is
        // recorded, and a later setRecordPermissionAnswer(false) changes nothing until the
        // permission is set back to undetermined.
        permission = _userGrants ? AVAudioSessionRecordPermissionGranted : AVAudioSessionRecordPermissionDenied;
        _recordPermission = permission;
    }
    // A null response still records the permission.
    if (!response)
        return;
    bool granted = permission == AVAudioSessionRecordPermissionGranted;
    // The response runs on its own thread, but the join blocks the caller until it returns. A
    // response that waits for the caller's thread would therefore never finish.
    std::thread answer([response = std::move(response), granted] { response(granted); });
    answer.join();
}

bool AVAudioSession::inputIsAvailable() const { return AudioDevice::hasCaptureDevice(); }

double AVAudioSession::sampleRate() const { return AudioDevice::captureSampleRate(); }
