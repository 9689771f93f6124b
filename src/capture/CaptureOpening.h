// Opening a monitor's capture: its output among all adapters, the device of that adapter, the
// colour space and the duplication.
#pragma once

#include <functional>

#include "capture/CaptureSet.h"

// How far opening got; each failure has printed its line.
enum class CaptureOpened { Opened, NoOutput, NoDevice, NoPipeline, NoDuplication };

// For tests: runs once the output has been found, before its device is looked for.
using OutputFoundHook = void (*)(CaptureContext& capture);

// Opens capture, an empty capture of a CaptureSet, for the monitor with this GDI name: finds its
// output through a current factory, takes the device of the output's adapter from the set
// (opened there when it has none yet), reads the colour space and hands the capture to
// colourRead (which decides about the colour line) before the duplication is opened.
CaptureOpened OpenCapture(CaptureContext& capture, const wchar_t* deviceName,
                          OutputFoundHook outputFound,
                          const std::function<void(const CaptureContext&)>& colourRead);
