// The device side of a shot: from the hotkey to finished CPU pixels and a name.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "capture/CaptureContext.h"
#include "output/RunSettings.h"
#include "output/ShotJob.h"
#include "output/ShotRenderer.h"

// Acquires the current desktop frame, names the shot (foreground window, local time, colour
// mode; the folder of settings is created), draws it through renderer's objects tone-mapped (with
// the settings' curve values) or copies it raw, and copies the result and, with flags.hdr on a
// shot that is not raw, the HDR original into job, in CPU memory; the frame is released. False
// when no 8-bit image could be made; the reason has been printed. Only the calling thread may use
// ctx and renderer. reserve, when set, is given the pixel memory of the frame actually taken
// before any of it is allocated, and may wait until it fits.
bool CaptureShot(CaptureContext& ctx, ShotRenderer& renderer, const RunSettings& settings,
                 const ShotFlags& flags, ShotJob* job,
                 const std::function<void(std::uint64_t)>& reserve = {});

// How much memory a shot of ctx holds, its pixels and what its write holds (ShotWriteBytes; the
// clipboard's copies aside), judged by the frame last captured (the one just taken, during a
// capture); 0 before the first frame.
std::uint64_t ExpectedShotBytes(const CaptureContext& ctx, const ShotFlags& flags);

// Where a shot of ctx pressed now would go, named as CaptureShot names it (the window in front,
// the time, the mode of the frame last taken; nothing is created), and the partner suffix its
// HDR original would claim: the name of a press whose capture never ends.
struct PressName {
    std::wstring path;
    std::wstring partnerSuffix;
};
PressName NameAtPress(const CaptureContext& ctx, const RunSettings& settings,
                      const ShotFlags& flags);
