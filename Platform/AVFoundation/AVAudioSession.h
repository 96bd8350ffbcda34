#pragma once

#include "Platform/Foundation/NSError.h"
#include "Platform/Foundation/NSObject.h"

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

// The process's audio session: the category that says how its sounds mix
// with others and whether it records. Starts solo-ambient, as the
// platform's does. Main thread.
class AVAudioSession : public NSObject {
public:
    static std::shared_ptr<AVAudioSession> sharedInstance();

    const std::string& category() const { return _category; }
    // False, with the category unchanged, for a name that is not a category.
    bool setCategory(const std::string& category, NSError* error = nullptr);

private:
    std::string _category = AVAudioSessionCategorySoloAmbient;
};
