// The Direct3D device of one adapter with what is made on it once: the context and both
// pipelines (the tone-mapper, and with --hdr the HDR original's encoder).
#pragma once

#include "capture/GpuDevice.h"
#include "capture/PlatformCalls.h"

enum class DeviceOpening {
    Opened,
    NoDevice,   // D3D11CreateDevice refused; its line was printed
    NoPipeline, // a shader or pipeline object failed; the compiler's line, if any, was printed
};

// The one way a device is made, at start-up and for a monitor on an adapter that has none yet.
// Creates device, context and pipelines on gpu.adapter (null: the default hardware adapter)
// through platform, with the HDR original's encoder when keepHdrOriginal. On failure gpu keeps
// what was made, for the caller to release.
DeviceOpening OpenDeviceOnAdapter(GpuDevice& gpu, const PlatformCalls& platform,
                                  bool keepHdrOriginal);

// True when both adapters are known and are the same one (the same LUID): objects of two
// factories are different objects for the same adapter.
bool SameAdapter(IDXGIAdapter1* a, IDXGIAdapter1* b);
