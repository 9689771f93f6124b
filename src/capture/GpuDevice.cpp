// Releasing an adapter's device.
#include "capture/GpuDevice.h"

#include "common/ComRelease.h"

void ReleaseGpuDevice(GpuDevice& gpu) {
    SafeRelease(gpu.context);
    SafeRelease(gpu.device);
    SafeRelease(gpu.adapter);
}
