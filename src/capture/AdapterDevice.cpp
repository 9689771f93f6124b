// Creating the device and its pipelines on an adapter, and swapping them into the context only
// once all of them exist.
#include "capture/AdapterDevice.h"

#include "app/LogLine.h"
#include "capture/CaptureMessages.h"
#include "capture/FrameResources.h"
#include "common/ComRelease.h"
#include "common/ScopeExit.h"
#include "tonemap/ToneMapPipeline.h"

namespace {

bool CreateDevice(CaptureContext& ctx, PFN_D3D11_CREATE_DEVICE create) {
    const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0};
    // An adapter object needs the UNKNOWN driver type; without one the default hardware adapter.
    const D3D_DRIVER_TYPE driver =
        ctx.adapter != nullptr ? D3D_DRIVER_TYPE_UNKNOWN : D3D_DRIVER_TYPE_HARDWARE;
    HRESULT hr = create(ctx.adapter, driver, nullptr, 0, levels, 2, D3D11_SDK_VERSION, &ctx.device,
                        nullptr, &ctx.context);
    if (SUCCEEDED(hr) && (ctx.device == nullptr || ctx.context == nullptr)) {
        hr = E_UNEXPECTED; // nothing to draw with
    }
    if (FAILED(hr)) {
        SafeRelease(ctx.device);
        SafeRelease(ctx.context);
        LogLine(MSG_CREATE_DEVICE_FAILED, static_cast<unsigned>(hr));
        return false;
    }
    return true;
}

// Everything made on the device, and the device itself.
void ReleaseDeviceObjects(CaptureContext& ctx) {
    SafeRelease(ctx.duplication);
    ReleaseFrameResources(ctx);
    SafeRelease(ctx.hdrPixelShader);
    SafeRelease(ctx.hdrVertexShader);
    SafeRelease(ctx.sampler);
    SafeRelease(ctx.constantBuffer);
    SafeRelease(ctx.pixelShader);
    SafeRelease(ctx.vertexShader);
    SafeRelease(ctx.adapter);
    SafeRelease(ctx.context);
    SafeRelease(ctx.device);
}

template <typename T> void MoveField(T*& to, T*& from) {
    SafeRelease(to);
    to = from;
    from = nullptr;
}

} // namespace

DeviceOpening OpenDeviceOnAdapter(CaptureContext& ctx, IDXGIAdapter1* adapter) {
    // Built aside, so that a failure leaves the working device in place.
    CaptureContext fresh;
    ScopeExit releaseFresh([&fresh] { ReleaseContext(fresh); });
    fresh.adapter = adapter;
    if (adapter != nullptr) {
        adapter->AddRef();
    }
    fresh.keepHdrOriginal = ctx.keepHdrOriginal;
    const PlatformCalls& platform = ctx.platform;
    if (!CreateDevice(fresh, platform.createDevice != nullptr ? platform.createDevice
                                                              : D3D11CreateDevice)) {
        return DeviceOpening::NoDevice;
    }
    const bool piped = platform.createPipeline != nullptr ? platform.createPipeline(fresh)
                                                          : CreateToneMapPipeline(fresh);
    if (!piped || (fresh.keepHdrOriginal && !CreatePqEncodePipeline(fresh))) {
        return DeviceOpening::NoPipeline;
    }

    ReleaseDeviceObjects(ctx);
    MoveField(ctx.device, fresh.device);
    MoveField(ctx.context, fresh.context);
    MoveField(ctx.adapter, fresh.adapter);
    MoveField(ctx.vertexShader, fresh.vertexShader);
    MoveField(ctx.pixelShader, fresh.pixelShader);
    MoveField(ctx.constantBuffer, fresh.constantBuffer);
    MoveField(ctx.sampler, fresh.sampler);
    MoveField(ctx.hdrVertexShader, fresh.hdrVertexShader);
    MoveField(ctx.hdrPixelShader, fresh.hdrPixelShader);
    return DeviceOpening::Opened;
}

bool SameAdapter(IDXGIAdapter1* a, IDXGIAdapter1* b) {
    if (a == nullptr || b == nullptr) {
        return false;
    }
    if (a == b) {
        return true;
    }
    DXGI_ADAPTER_DESC1 descA = {};
    DXGI_ADAPTER_DESC1 descB = {};
    return SUCCEEDED(a->GetDesc1(&descA)) && SUCCEEDED(b->GetDesc1(&descB)) &&
           descA.AdapterLuid.LowPart == descB.AdapterLuid.LowPart &&
           descA.AdapterLuid.HighPart == descB.AdapterLuid.HighPart;
}
