#pragma once

#include <string>

// Plays the application's short effect sounds. The main screen is the one
// player; the screens it opens are handed it by whoever presents them, and
// one without a player stays silent.
class EffectSoundPlayer {
public:
    virtual ~EffectSoundPlayer() = default;
    virtual void playEffectSound(const std::string& name, double volume) = 0;

    void doneSound() { playEffectSound("done", 0.2); }
    void trashSound() { playEffectSound("trash", 0.1); }
    void closeTaskSound() { playEffectSound("close_task", 0.1); }
    void reminderOnOffSound() { playEffectSound("reminder_on_off", 0.1); }
    void selectHourDaySound() { playEffectSound("select_hour_day", 0.1); }
};
