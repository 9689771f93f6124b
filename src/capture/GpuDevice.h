// One adapter's Direct3D device and immediate context; the captures of the monitors that adapter
// drives are made from it, and what the layers above draw with is made on it.
#pragma once

#include <d3d11.h>
#include <dxgi1_2.h>

// Plain record: each interface field is null or holds one reference owned by the record.
// Whoever replaces a field releases and clears it first.
struct GpuDevice {
    // The adapter the device was created on; null for the default hardware adapter.
    IDXGIAdapter1* adapter = nullptr;
    ID3D11Device* device = nullptr;
    ID3D11DeviceContext* context = nullptr;
};

// Releases every interface field and clears it.
void ReleaseGpuDevice(GpuDevice& gpu);

// True for the results of calls that mean the device itself is gone: removed, reset, hung, or
// put in the removed state by its driver. Calls on a removed device answer
// DXGI_ERROR_DEVICE_REMOVED whatever the cause; the cause is DeviceLossOf's.
bool IsDeviceLoss(HRESULT hr);

// Why the device stopped working (GetDeviceRemovedReason): any failure it gives, among them every
// removal reason Microsoft lists (DXGI_ERROR_DEVICE_REMOVED, _DEVICE_HUNG, _DEVICE_RESET,
// _DRIVER_INTERNAL_ERROR, _INVALID_CALL). S_OK while it works or when there is no device; for
// calls that give no result of their own (copies, draws).
HRESULT DeviceLossOf(const GpuDevice& gpu);

// The loss a failed call on gpu's objects stands for: the device's own reason when it has one,
// else failed itself when it says the device is gone; S_OK when the device still works.
HRESULT LossAfterFailure(const GpuDevice& gpu, HRESULT failed);
