// The shot command in one go: the capture's job written on the calling thread.
#include "output/TakeShot.h"

#include "output/ShotCapture.h"
#include "output/ShotWrite.h"

bool TakeShot(CaptureContext& ctx, ShotRenderer& renderer, const RunSettings& settings,
              const ShotFlags& flags) {
    ShotJob job;
    if (!CaptureShot(ctx, renderer, settings, flags, &job)) {
        PlayIfAsked(settings.playSound, ShotSound::Error);
        return false;
    }
    PlayIfAsked(settings.playSound, ShotSound::Shutter);
    return WriteShot(job);
}
