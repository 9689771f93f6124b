// A fresh look at the captured monitor: its output found again, its description read again and
// kept in the capture, which tells its listener when the colour line changed.
#pragma once

#include "capture/CaptureContext.h"

// Finds the monitor named ctx.deviceName again through a current factory (FindMonitorOutput),
// after adopting the name the display configuration gives the monitor of ctx.identity now
// (CurrentNameOf; one line when it changed, and the lookup then goes through a fresh factory; one
// line too when the monitor cannot be told apart any more while its old name is still in use, and
// the old name is kept), opens a device for a capture whose device was lost, moves the capture to
// the device of another adapter when that one drives it now (taken from its set, made there when
// the set has none; a capture outside a set, or one that duplicates through another adapter than
// its output's, stays on its device), keeps the output found and reads its description again
// (RedetectDisplay). False, with one line printed, when the monitor is gone or the new device
// failed; ctx keeps what it had, and the next call tries again.
bool RefreshDisplay(CaptureContext& ctx);

// Reads the description of ctx.output for the monitor named deviceName, as at start-up, and
// keeps the name, and the monitor's identity, for reading it again later.
void DescribeCapture(CaptureContext& ctx, const wchar_t* deviceName);

// Reads ctx.output's description again (RereadDisplayDescription) and tells ctx.described when
// the colour line changed.
void RedetectDisplay(CaptureContext& ctx);

// In the HDR modes, reads the SDR white again (ReadSdrWhiteAgain) and tells ctx.described when
// it changed.
void RefreshSdrWhite(CaptureContext& ctx);

// What a capture's listener is told: ctx.described, or the colour line alone without one.
void ShowDescription(const CaptureContext& ctx);
