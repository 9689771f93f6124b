// Finding the DXGI adapter and output that drive the monitor with a given GDI device name.
#pragma once

#include <dxgi1_2.h>

#include "capture/CaptureContext.h"

// The one lookup of a monitor's output, at start-up and whenever the display may have changed
// since. DXGI describes outputs as they were when their factory was made, so factory is kept only
// while it is current; otherwise (or when null) it is replaced by a new one from createFactory.
// Then every adapter's outputs are searched for DeviceName equal (ignoring ASCII case) to
// deviceName. On true, *output and *adapter hold one reference each (*adapter is null when its
// IDXGIAdapter1 query failed). Prints one line on false.
bool FindMonitorOutput(IDXGIFactory1*& factory, const DxgiFactoryCreator& createFactory,
                       const wchar_t* deviceName, IDXGIOutput1** output, IDXGIAdapter1** adapter);

// Opening a capture: the lookup through ctx.factory with ctx.platform's factory creator
// (CreateDXGIFactory1 when empty). On true, ctx.output is set, and *adapter to the adapter
// driving it (one reference for the caller) unless its query failed.
bool FindOutputForMonitor(CaptureContext& ctx, const wchar_t* deviceName, IDXGIAdapter1** adapter);

// The same search with the factory that createFactory makes (tests hand in a fake one).
bool FindOutputForMonitor(CaptureContext& ctx, const wchar_t* deviceName, IDXGIAdapter1** adapter,
                          const DxgiFactoryCreator& createFactory);

// The creator ctx's lookups use: ctx.platform.createFactory, else CreateDXGIFactory1.
DxgiFactoryCreator FactoryCreatorOf(const CaptureContext& ctx);
