// Detecting the output's colour mode, peak luminance and SDR reference white.
#pragma once

#include <windows.h>
#include <dxgi1_6.h>

#include <functional>

#include "capture/CaptureContext.h"
#include "display/DisplayConfig.h"

// Sets ctx.colorMode, ctx.whiteNits and ctx.peakNits from the output's description and prints
// the colour-space line. Never fails: without a description the SDR defaults stand. Keeps the
// device name in ctx for detecting again later.
void DetectColorSpace(CaptureContext& ctx, const wchar_t* deviceName);

// The same without the line, for a caller that decides whether it is news.
void ReadColorSpace(CaptureContext& ctx, const wchar_t* deviceName);

// The colour-space line of ctx's mode, white and peak.
void PrintColorSpace(const CaptureContext& ctx);

// The same, with the SDR white taken from queryWhite (called only in the HDR modes).
void DetectColorSpace(CaptureContext& ctx, const wchar_t* deviceName,
                      const std::function<float(const wchar_t* deviceName)>& queryWhite);

// The output's DXGI_OUTPUT_DESC1 (colour space, primaries, luminances); false, with a zeroed
// description, where the system offers none.
bool DescribeOutput(const CaptureContext& ctx, DXGI_OUTPUT_DESC1* desc);

// Detects again from ctx.output (found again through a current factory), as the display may
// have been switched between SDR and HDR since; prints the colour-space line only when mode,
// white or peak changed. When the output's description cannot be read, mode, white and peak stay
// as they were and one line says so; an SDR white that cannot be read stays as it was.
void RedetectColorSpace(CaptureContext& ctx);

// In the HDR modes, reads the SDR white level again (the user may have moved the brightness
// slider); prints the colour-space line only when it changed. Nothing happens in SDR. A read that
// fails keeps the last white and prints nothing, and the next read looks the target up again.
void RefreshSdrWhite(CaptureContext& ctx);

// The SDR white level the user chose for this monitor, in nits; 200 when it cannot be read.
float QuerySdrWhiteNits(const wchar_t* deviceName);

// For tests: the white query that RedetectColorSpace and RefreshSdrWhite use from now on;
// an empty function restores QuerySdrWhiteNits.
void SetSdrWhiteQueryForTesting(std::function<float(const wchar_t* deviceName)> query);

float QuerySdrWhiteNits(const wchar_t* deviceName, const DisplayConfigApi& api);

// The same lookup, also telling which target was asked.
float QuerySdrWhiteNits(const wchar_t* deviceName, const DisplayConfigApi& api,
                        SdrWhiteTarget* target);

// The white level of a target found before: one request instead of listing every path, cheap
// enough for every shot; 200 when it is not answered.
float QuerySdrWhiteNitsAt(const SdrWhiteTarget& target, const DisplayConfigApi& api);

// The two reads above, telling whether an answer came: false (and *nits untouched) when no path
// carries the name, a request was refused or the level is not positive.
bool ReadSdrWhiteNits(const wchar_t* deviceName, const DisplayConfigApi& api,
                      SdrWhiteTarget* target, float* nits);
bool ReadSdrWhiteNitsAt(const SdrWhiteTarget& target, const DisplayConfigApi& api, float* nits);
