// Finding the DXGI adapter and output that drive the monitor with a given GDI device name.
#pragma once

#include <dxgi1_2.h>

#include <functional>

// Creates a DXGI factory for the interface asked for, as CreateDXGIFactory1 does.
using DxgiFactoryCreator = std::function<HRESULT(REFIID riid, void** factory)>;

// The one lookup of a monitor's output, at start-up and whenever the display may have changed
// since. DXGI describes outputs as they were when their factory was made, so factory is kept only
// while it is current; otherwise (or when null) it is replaced by a new one from createFactory.
// Then every adapter's outputs are searched for DeviceName equal (ignoring ASCII case) to
// deviceName. On true, *output and *adapter hold one reference each (*adapter is null when its
// IDXGIAdapter1 query failed). Prints one line on false, and releases the factory then: a
// factory may answer IsCurrent TRUE across a change, so a failed lookup is not trusted to it.
bool FindMonitorOutput(IDXGIFactory1*& factory, const DxgiFactoryCreator& createFactory,
                       const wchar_t* deviceName, IDXGIOutput1** output, IDXGIAdapter1** adapter);
