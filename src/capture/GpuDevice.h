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

// True for the results that mean the device itself is gone: removed, reset or hung.
bool IsDeviceLoss(HRESULT hr);

// Why the device stopped working (GetDeviceRemovedReason), S_OK while it works or when there is
// none; for calls that give no result of their own (copies, draws).
HRESULT DeviceLossOf(const GpuDevice& gpu);
