// Playing the shot sounds from the exe's resources, asynchronously.
#include "output/ShotSound.h"

#include <mmsystem.h>

#include <atomic>

#include "output/SoundIds.h"

namespace {

// GetTickCount64 when the last sound started; 0 before any.
std::atomic<ULONGLONG> gLastStart{0};

} // namespace

bool PlayShotSoundFrom(HMODULE module, ShotSound sound) {
    const int id = sound == ShotSound::Shutter ? ZUNO_SOUND_SHUTTER : ZUNO_SOUND_ERROR;
    // SND_NODEFAULT: no system beep in place of a sound that cannot be played.
    return PlaySoundW(MAKEINTRESOURCEW(id), module,
                      SND_RESOURCE | SND_ASYNC | SND_NODEFAULT | SND_NOWAIT) != FALSE;
}

void PlayShotSound(ShotSound sound) {
    if (PlayShotSoundFrom(GetModuleHandleW(nullptr), sound)) {
        gLastStart.store(GetTickCount64());
    }
}

void WaitForShotSound() {
    const ULONGLONG start = gLastStart.load();
    if (start == 0) {
        return;
    }
    const ULONGLONG end = start + kShotSoundMs;
    const ULONGLONG now = GetTickCount64();
    if (now < end) {
        Sleep(static_cast<DWORD>(end - now));
    }
}
