#pragma once

#include "Classes/Core/EffectSoundPlayer.h"
#include "Classes/MainScreen/ZUMIViewController.h"

#include <memory>
#include <string>
#include <vector>

// The effect sounds the main screen plays, noted in order instead of played.
class RecordedEffectSounds : public EffectSoundPlayer {
public:
    struct Sound {
        std::string name;
        double volume;
    };
    void playEffectSound(const std::string& name, double volume) override { played.push_back({ name, volume }); }
    std::vector<Sound> played;
};

// Sends the effect sounds of the main screens made from now on (until the
// routes are put back after the test) to `output`.
inline void routeEffectSounds(std::shared_ptr<EffectSoundPlayer> output)
{
    ZUMIViewController::routes().effectSounds = [output] { return output; };
}
