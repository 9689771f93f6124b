// Releasing an adapter's device.
#include "capture/GpuDevice.h"

#include "common/ComRelease.h"

void ReleaseGpuDevice(GpuDevice& gpu) {
    SafeRelease(gpu.context);
    SafeRelease(gpu.device);
    SafeRelease(gpu.adapter);
}

bool IsDeviceLoss(HRESULT hr) {
    return hr == DXGI_ERROR_DEVICE_REMOVED || hr == DXGI_ERROR_DEVICE_RESET ||
           hr == DXGI_ERROR_DEVICE_HUNG;
}

HRESULT DeviceLossOf(const GpuDevice& gpu) {
    return gpu.device != nullptr ? gpu.device->GetDeviceRemovedReason() : S_OK;
}
