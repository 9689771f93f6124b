// The device side of a shot: from the hotkey to finished CPU pixels and a name.
#pragma once

#include <cstdint>

#include "capture/CaptureContext.h"
#include "output/ShotJob.h"

// Acquires the current desktop frame, names the shot (foreground window, local time, colour
// mode; the folder is created), draws it tone-mapped or copies it raw, and copies the result and,
// with flags.hdr on a shot that is not raw, the HDR original into job, in CPU memory; the frame is
// released. False when no 8-bit image could be made; the reason has been printed. Only the calling
// thread may use ctx.
bool CaptureShot(CaptureContext& ctx, const ShotFlags& flags, ShotJob* job);

// How much pixel memory the next shot will hold, judged by the frame last captured; 0 before
// the first frame.
std::uint64_t ExpectedShotBytes(const CaptureContext& ctx, const ShotFlags& flags);
