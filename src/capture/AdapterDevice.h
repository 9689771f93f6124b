// The Direct3D device of one adapter and its immediate context.
#pragma once

#include "capture/GpuDevice.h"
#include "capture/PlatformCalls.h"

enum class DeviceOpening {
    Opened,
    NoDevice,   // D3D11CreateDevice refused; its line was printed
    NoPipeline, // what the layers above make on a new device failed; they have said why
};

// The one way a device is made, at start-up and for a monitor on an adapter that has none yet.
// Creates device and context on gpu.adapter (null: the default hardware adapter) through
// platform. False, with the line printed, when the device is refused; gpu then holds no device.
bool OpenDeviceOnAdapter(GpuDevice& gpu, const PlatformCalls& platform);

// True when both adapters are known and are the same one (the same LUID): objects of two
// factories are different objects for the same adapter.
bool SameAdapter(IDXGIAdapter1* a, IDXGIAdapter1* b);
