// A fresh look at the captured monitor before its duplication is opened again.
#pragma once

#include "capture/CaptureContext.h"

// Finds the monitor named ctx.deviceName again through a current factory (FindMonitorOutput),
// moves the capture to the device of another adapter when that one drives it now (made through
// OpenDeviceOnAdapter when the set has none; a capture outside a set stays on its device), keeps
// the output found and detects its colour space again. False, with one line printed, when the
// monitor is gone or the new device failed; ctx keeps what it had, and the next call tries
// again.
bool RefreshDisplay(CaptureContext& ctx);
