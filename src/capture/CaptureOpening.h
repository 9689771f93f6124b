// Opening a monitor's capture: its output among all adapters, the device of that adapter, the
// description and the duplication.
#pragma once

#include <functional>

#include "capture/CaptureSet.h"

// How far opening got; each failure has printed its line.
enum class CaptureOpened { Opened, NoOutput, NoDevice, NoPipeline, NoDuplication };

// For tests: runs once the output has been found, before its device is looked for.
using OutputFoundHook = void (*)(CaptureContext& capture);

// The lookup of the monitor named deviceName through ctx.factory (replaced when it is not
// current) with ctx's platform calls. On true, ctx.output is set, and *adapter to the adapter
// driving it (one reference for the caller) unless its query failed. Prints one line on false.
bool FindOutputForMonitor(CaptureContext& ctx, const wchar_t* deviceName, IDXGIAdapter1** adapter);

// Opens capture, an empty capture of a CaptureSet, for the monitor with this GDI name: finds its
// output through a current factory, takes the device of the output's adapter from the set
// (opened there when it has none yet), reads the description and hands the capture to
// colourRead (which decides about the colour line) before the duplication is opened.
CaptureOpened OpenCapture(CaptureContext& capture, const wchar_t* deviceName,
                          OutputFoundHook outputFound,
                          const std::function<void(const CaptureContext&)>& colourRead);
