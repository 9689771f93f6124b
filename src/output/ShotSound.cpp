// Playing the shot sounds from the exe's resources, asynchronously.
#include "output/ShotSound.h"

#include <mmsystem.h>

#include "output/SoundIds.h"

bool PlayShotSoundFrom(HMODULE module, ShotSound sound) {
    const int id = sound == ShotSound::Shutter ? ZUNO_SOUND_SHUTTER : ZUNO_SOUND_ERROR;
    // SND_NODEFAULT: no system beep in place of a sound that cannot be played.
    return PlaySoundW(MAKEINTRESOURCEW(id), module,
                      SND_RESOURCE | SND_ASYNC | SND_NODEFAULT | SND_NOWAIT) != FALSE;
}

void PlayShotSound(ShotSound sound) {
    (void)PlayShotSoundFrom(GetModuleHandleW(nullptr), sound);
}
