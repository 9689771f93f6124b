// Finding the DXGI adapter and output that drive the monitor with a given GDI device name.
#pragma once

#include <functional>

#include "capture/CaptureContext.h"

// Searches every adapter's outputs for DeviceName equal (ignoring ASCII case) to deviceName.
// On true, ctx.output is set, and *adapter to the adapter driving it (one reference for the
// caller) unless its query failed. Prints one line on false.
bool FindOutputForMonitor(CaptureContext& ctx, const wchar_t* deviceName, IDXGIAdapter1** adapter);

// Creates a DXGI factory for the interface asked for, as CreateDXGIFactory1 does.
using DxgiFactoryCreator = std::function<HRESULT(REFIID riid, void** factory)>;

// The same search over the factory that createFactory makes (tests hand in a fake one).
bool FindOutputForMonitor(CaptureContext& ctx, const wchar_t* deviceName, IDXGIAdapter1** adapter,
                          const DxgiFactoryCreator& createFactory);
