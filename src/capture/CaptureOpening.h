// Opening a monitor's capture: its output among all adapters, the device of that adapter, the
// colour space and the duplication.
#pragma once

#include <functional>

#include "capture/CaptureSet.h"
#include "display/OutputLookup.h"

// How far opening got; each failure has printed its line.
enum class CaptureOpened { Opened, NoOutput, NoDevice, NoPipeline, NoDuplication };

struct CaptureCalls {
    // Empty: CreateDXGIFactory1.
    DxgiFactoryCreator createFactory;
    // For tests: runs once the output has been found, before its device is looked for.
    void (*outputFound)(CaptureContext& capture) = nullptr;
    // The frame group also holds the HDR original's targets (--hdr).
    bool keepHdrOriginal = false;
};

// Opens capture, an empty capture of set, for the monitor with this GDI name: finds its output,
// takes the device of the output's adapter from set (opened there when it has none yet), reads
// the colour space and hands the capture to colourRead (which decides about the colour line)
// before the duplication is opened.
CaptureOpened OpenCapture(CaptureSet& set, CaptureContext& capture, const wchar_t* deviceName,
                          const CaptureCalls& calls,
                          const std::function<void(const CaptureContext&)>& colourRead);
