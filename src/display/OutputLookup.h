// Finding the DXGI adapter and output that drive the monitor with a given GDI device name.
#pragma once

#include "capture/CaptureContext.h"

// Searches every adapter's outputs for DeviceName equal (ignoring ASCII case) to deviceName.
// On true, ctx.output is set and ctx.adapter too unless its query failed. Prints one line on false.
bool FindOutputForMonitor(CaptureContext& ctx, const wchar_t* deviceName);
