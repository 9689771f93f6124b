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
           hr == DXGI_ERROR_DEVICE_HUNG || hr == DXGI_ERROR_DRIVER_INTERNAL_ERROR;
}

HRESULT DeviceLossOf(const GpuDevice& gpu) {
    if (gpu.device == nullptr) {
        return S_OK;
    }
    // Success codes say the device works; every failure is a reason for its removal.
    const HRESULT reason = gpu.device->GetDeviceRemovedReason();
    return FAILED(reason) ? reason : S_OK;
}

HRESULT LossAfterFailure(const GpuDevice& gpu, HRESULT failed) {
    const HRESULT reason = DeviceLossOf(gpu);
    if (FAILED(reason)) {
        return reason;
    }
    return IsDeviceLoss(failed) ? failed : S_OK;
}
