// Detecting the output's colour mode, peak luminance and SDR reference white.
#pragma once

#include "capture/CaptureContext.h"

// Sets ctx.colorMode, ctx.whiteNits and ctx.peakNits from the output's description and prints
// the colour-space line. Never fails: without a description the SDR defaults stand.
void DetectColorSpace(CaptureContext& ctx, const wchar_t* deviceName);

// The SDR white level the user chose for this monitor, in nits; 200 when it cannot be read.
float QuerySdrWhiteNits(const wchar_t* deviceName);
