// The sounds a player hears in a fullscreen game: a shutter when a frame was taken, another sound
// when a press or a write failed.
#pragma once

#include <windows.h>

enum class ShotSound { Shutter, Error };

// How a run plays them; null plays nothing (--quiet). Tests put in a recorder.
using PlayShotSoundFn = void (*)(ShotSound sound);

// Plays sound through play unless it is null.
inline void PlayIfAsked(PlayShotSoundFn play, ShotSound sound) {
    if (play != nullptr) {
        play(sound);
    }
}

// Starts the exe's own WAVE resource of sound and returns at once; a sound still playing is cut
// off. A failure (no audio device, no resource) is ignored: the shot goes on as it would.
void PlayShotSound(ShotSound sound);

// The same from the resources of module; whether the system accepted the request.
bool PlayShotSoundFrom(HMODULE module, ShotSound sound);

// The longest a shot sound plays.
constexpr unsigned kShotSoundMs = 150;

// Returns once a sound PlayShotSound started has had time to play, at once when none did: an
// ending process cuts its sound off (the error of a failed --once shot).
void WaitForShotSound();
