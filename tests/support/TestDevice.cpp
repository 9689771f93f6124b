// Real Direct3D 11 objects for tests.
#include "support/TestDevice.h"

#include "common/ComRelease.h"
#include "common/TextureDesc.h"

#include <algorithm>
#include <cstring>
#include <utility>

// Makes real Direct3D 11 devices and textures for tests and copies texture contents back into
// memory. Device creation fills the caller's GpuDevice, and the texture functions return a raw
// pointer whose reference belongs to the caller. Read-back goes through a staging copy made on the
// device passed in, which must be the one that owns the texture. A replacement for
// D3D11CreateDevice also counts its calls and notes, beside each device pointer, the LUID of the
// adapter asked for, in state shared by the whole program that the lookup searches later.
bool CreateTestDevice(GpuDevice& gpu) {
    // Tried in order: 11_1 first, with 11_0 as the fallback.
    const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0};
    HRESULT hr = D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, levels, 2,
                                   D3D11_SDK_VERSION, &gpu.device, nullptr, &gpu.context);
    return SUCCEEDED(hr) && gpu.device != nullptr && gpu.context != nullptr;
}

bool CreateTestDevice(CaptureContext& ctx, GpuDevice& gpu) {
    // Stored before creation is tried, so ctx points at gpu even when this returns false.
    ctx.gpu = &gpu;
    return CreateTestDevice(gpu);
}

bool CreateWarpTestDevice(CaptureContext& ctx, GpuDevice& gpu) {
    ctx.gpu = &gpu;
    const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0};
    const HRESULT hr = D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_WARP, nullptr, 0, levels, 2,
                                         D3D11_SDK_VERSION, &gpu.device, nullptr, &gpu.context);
    return SUCCEEDED(hr) && gpu.device != nullptr && gpu.context != nullptr;
}

namespace {
int gFakeAdapterDevices = 0;

// Devices by the adapter they stand for; an address used again is written over.
std::vector<std::pair<const IUnknown*, LUID>>& DeviceAdapters() {
    static std::vector<std::pair<const IUnknown*, LUID>> adapters;
    return adapters;
}
} // namespace

HRESULT WINAPI CreateDeviceForFakeAdapter(IDXGIAdapter* adapter, D3D_DRIVER_TYPE, HMODULE,
                                          UINT flags, const D3D_FEATURE_LEVEL* levels,
                                          UINT levelCount, UINT sdkVersion, ID3D11Device** device,
                                          D3D_FEATURE_LEVEL* level, ID3D11DeviceContext** context) {
    // Counted before the attempt, so failed creations are included.
    ++gFakeAdapterDevices;
    // The adapter is not passed on. Direct3D wants D3D_DRIVER_TYPE_UNKNOWN with an explicit
    // adapter but a real type with a null one, so the caller's driver type is dropped along with
    // it.
    const HRESULT hr = D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, flags, levels,
                                         levelCount, sdkVersion, device, level, context);
    if (SUCCEEDED(hr) && device != nullptr && *device != nullptr) {
        DXGI_ADAPTER_DESC desc = {};
        // A missing adapter or a failed GetDesc is still recorded, with a zero LUID.
        if (adapter == nullptr || FAILED(adapter->GetDesc(&desc))) {
            desc.AdapterLuid = LUID{};
        }
        // Serves only as a key. No reference is taken, so the address can return for a new device
        // once this one is destroyed.
        const IUnknown* made = *device;
        auto& adapters = DeviceAdapters();
        // Removing the old entry keeps one entry per address; otherwise the lookup, which stops at
        // the first match, would return the earlier device's LUID.
        adapters.erase(std::remove_if(adapters.begin(), adapters.end(),
                                      [made](const auto& entry) { return entry.first == made; }),
                       adapters.end());
        adapters.emplace_back(made, desc.AdapterLuid);
    }
    return hr;
}

LUID FakeAdapterLuidOf(const IUnknown* device) {
    // Compares addresses without calling through the pointer.
    for (const auto& entry : DeviceAdapters()) {
        if (entry.first == device) {
            return entry.second;
        }
    }
    return LUID{};
}

int FakeAdapterDevicesMade() {
    return gFakeAdapterDevices;
}

ID3D11Texture2D* CreateTestTexture(ID3D11Device* device, std::uint32_t width, std::uint32_t height,
                                   DXGI_FORMAT format, const void* data, std::uint32_t rowPitch,
                                   UINT bindFlags) {
    const D3D11_TEXTURE2D_DESC desc =
        TextureDesc(width, height, format, D3D11_USAGE_DEFAULT, bindFlags, 0);
    D3D11_SUBRESOURCE_DATA init = {};
    init.pSysMem = data;
    init.SysMemPitch = rowPitch;
    ID3D11Texture2D* texture = nullptr;
    // Without data the init pointer itself has to be null, and the texture's contents are then
    // undefined.
    if (FAILED(device->CreateTexture2D(&desc, data != nullptr ? &init : nullptr, &texture))) {
        return nullptr;
    }
    return texture;
}

ID3D11Texture2D* CreateStagingTexture(ID3D11Device* device, std::uint32_t width,
                                      std::uint32_t height, DXGI_FORMAT format) {
    // Direct3D allows no bind flags on a staging texture, hence the 0.
    const D3D11_TEXTURE2D_DESC desc =
        TextureDesc(width, height, format, D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ);
    ID3D11Texture2D* texture = nullptr;
    if (FAILED(device->CreateTexture2D(&desc, nullptr, &texture))) {
        return nullptr;
    }
    return texture;
}

std::vector<std::uint8_t> ReadTexture(ID3D11Device* device, ID3D11DeviceContext* context,
                                      ID3D11Texture2D* texture, std::uint32_t bytesPerPixel) {
    std::vector<std::uint8_t> out;
    if (texture == nullptr) {
        return out;
    }
    D3D11_TEXTURE2D_DESC desc = {};
    texture->GetDesc(&desc);
    // CopyResource needs equal dimensions and compatible formats, so the staging texture takes
    // both from the source.
    ComTemp<ID3D11Texture2D> staging(
        CreateStagingTexture(device, desc.Width, desc.Height, desc.Format));
    if (!staging) {
        return out;
    }
    context->CopyResource(staging.get(), texture);
    D3D11_MAPPED_SUBRESOURCE mapped = {};
    // With no flags, Map waits until the GPU has finished the copy.
    if (FAILED(context->Map(staging.get(), 0, D3D11_MAP_READ, 0, &mapped))) {
        return out;
    }
    const std::size_t rowBytes = static_cast<std::size_t>(desc.Width) * bytesPerPixel;
    out.resize(rowBytes * desc.Height);
    // RowPitch can exceed the pixel bytes, so rows are copied singly: at 3 pixels of 4 bytes, 12
    // bytes are taken from each row and the padding is skipped.
    for (UINT y = 0; y < desc.Height; ++y) {
        std::memcpy(out.data() + rowBytes * y,
                    static_cast<const std::uint8_t*>(mapped.pData) +
                        std::size_t(mapped.RowPitch) * y,
                    rowBytes);
    }
    context->Unmap(staging.get(), 0);
    return out;
}

std::uint32_t BytesPerPixel(DXGI_FORMAT format) {
    switch (format) {
    case DXGI_FORMAT_R16G16B16A16_FLOAT:
        return 8;
    // A format that is not 4 bytes per pixel needs a case of its own, or ReadTexture is given the
    // wrong row length.
    default:
        return 4;
    }
}
