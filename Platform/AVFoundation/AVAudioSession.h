#pragma once

#include "Platform/Foundation/NSError.h"
#include "Platform/Foundation/NSObject.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

inline constexpr const char* AVAudioSessionCategoryAmbient = "AVAudioSessionCategoryAmbient";
inline constexpr const char* AVAudioSessionCategorySoloAmbient = "AVAudioSessionCategorySoloAmbient";
inline constexpr const char* AVAudioSessionCategoryPlayback = "AVAudioSessionCategoryPlayback";
inline constexpr const char* AVAudioSessionCategoryRecord = "AVAudioSessionCategoryRecord";
inline constexpr const char* AVAudioSessionCategoryPlayAndRecord = "AVAudioSessionCategoryPlayAndRecord";

inline constexpr const char* NSOSStatusErrorDomain = "NSOSStatusErrorDomain";
// The platform's answer to a category it does not know.
inline constexpr long AVAudioSessionErrorCodeBadParam = -50;

// The platform's values.
enum AVAudioSessionRecordPermission : unsigned {
    AVAudioSessionRecordPermissionUndetermined = 0x756e6474, // 'undt'
    AVAudioSessionRecordPermissionDenied = 0x64656e79, // 'deny'
    AVAudioSessionRecordPermissionGranted = 0x67726e74, // 'grnt'
};

// The process's audio session: the category that says how its sounds mix
// with others and whether it records. Starts solo-ambient, as the
// platform's does. Main thread.
class AVAudioSession : public NSObject {
public:
    static std::shared_ptr<AVAudioSession> sharedInstance();

    const std::string& category() const { return _category; }
    // False, with the category unchanged, for a name that is not a category.
    bool setCategory(const std::string& category, NSError* error = nullptr);

    // A desktop has no sessions to take turns: activation always succeeds
    // and changes nothing.
    bool setActive(bool, NSError* = nullptr) { return true; }
    // Whether there is a microphone: a capture device of the desktop's.
    bool inputIsAvailable() const;
    // The rate the capture device records at (44100 when it does not say).
    double sampleRate() const;

    // The microphone permission. The first request asks the user, whose
    // answer then stands for later requests; the answer comes to `response`
    // on a thread of its own, as the platform's does, so callers carry it
    // over to the main thread. requestRecordPermission returns once the
    // response has run.
    using PermissionBlock = std::function<void(bool granted)>;
    void requestRecordPermission(PermissionBlock response);
    AVAudioSessionRecordPermission recordPermission() const { return _recordPermission.load(); }

    // For tests and the host: the state as if the user had answered before,
    // and what the user answers when asked. A desktop has a microphone or
    // it does not, and asks nobody: the stand-in starts undetermined with
    // the answer "granted".
    void setRecordPermission(AVAudioSessionRecordPermission permission) { _recordPermission = permission; }
    void setRecordPermissionAnswer(bool granted) { _userGrants = granted; }

private:
    std::string _category = AVAudioSessionCategorySoloAmbient;
    std::atomic<AVAudioSessionRecordPermission> _recordPermission { AVAudioSessionRecordPermissionUndetermined };
    std::atomic<bool> _userGrants { true };
};
