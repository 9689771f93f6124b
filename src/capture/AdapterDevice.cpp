// Creating the device on an adapter.
#include "capture/AdapterDevice.h"

#include "common/LogLine.h"
#include "capture/CaptureMessages.h"
#include "common/ComRelease.h"

namespace {

// Expects gpu.device and gpu.context to be null on entry: create writes new pointers over them
// without releasing what they held.
bool CreateDevice(GpuDevice& gpu, PFN_D3D11_CREATE_DEVICE create) {
    const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0};
    // An adapter object needs the UNKNOWN driver type; without one the default hardware adapter.
    const D3D_DRIVER_TYPE driver =
        gpu.adapter != nullptr ? D3D_DRIVER_TYPE_UNKNOWN : D3D_DRIVER_TYPE_HARDWARE;
    // The levels are tried in order, so 11_0 is used only where the adapter cannot give 11_1.
    HRESULT hr = create(gpu.adapter, driver, nullptr, 0, levels, 2, D3D11_SDK_VERSION, &gpu.device,
                        nullptr, &gpu.context);
    if (SUCCEEDED(hr) && (gpu.device == nullptr || gpu.context == nullptr)) {
        hr = E_UNEXPECTED; // nothing to draw with
    }
    // Also reached with half a pair, such as a device without a context: whichever was made is
    // released before the failure is reported.
    if (FAILED(hr)) {
        SafeRelease(gpu.device);
        SafeRelease(gpu.context);
        LogLine(MSG_CREATE_DEVICE_FAILED, static_cast<unsigned>(hr));
        return false;
    }
    return true;
}

} // namespace

bool OpenDeviceOnAdapter(GpuDevice& gpu, const PlatformCalls& platform) {
    return CreateDevice(gpu, platform.createDevice != nullptr ? platform.createDevice
                                                              : D3D11CreateDevice);
}

bool SameAdapter(IDXGIAdapter1* a, IDXGIAdapter1* b) {
    // An unknown adapter matches nothing, so two nulls also give false.
    if (a == nullptr || b == nullptr) {
        return false;
    }
    if (a == b) {
        return true;
    }
    // Different pointers can still mean one adapter, so both LUID halves are compared; a failed
    // GetDesc1 counts as no match.
    DXGI_ADAPTER_DESC1 descA = {};
    DXGI_ADAPTER_DESC1 descB = {};
    return SUCCEEDED(a->GetDesc1(&descA)) && SUCCEEDED(b->GetDesc1(&descB)) &&
           descA.AdapterLuid.LowPart == descB.AdapterLuid.LowPart &&
           descA.AdapterLuid.HighPart == descB.AdapterLuid.HighPart;
}
