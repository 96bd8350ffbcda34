#include "Platform/AVFoundation/AVAudioSession.h"

#include <array>
#include <string_view>

std::shared_ptr<AVAudioSession> AVAudioSession::sharedInstance()
{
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
    for (auto name : known)
        if (name == category) {
            _category = category;
            return true;
        }
    setError(error, NSOSStatusErrorDomain, AVAudioSessionErrorCodeBadParam, "Unknown audio session category: " + category);
    return false;
}
