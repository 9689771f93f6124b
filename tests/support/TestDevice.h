// Real Direct3D 11 objects for tests: Wine's device, textures with chosen content, and read-back.
#pragma once

#include <cstdint>
#include <vector>

#include "capture/CaptureContext.h"

// Creates a hardware device and immediate context into gpu.device and gpu.context.
bool CreateTestDevice(GpuDevice& gpu);

// The same, and makes ctx a capture of that device (ctx.gpu = &gpu). Release the capture
// before the device.
bool CreateTestDevice(CaptureContext& ctx, GpuDevice& gpu);

// The same on a software device asked for as WARP (Microsoft's rasteriser on Windows, Wine's own
// device under Wine), for comparing the real shaders with their CPU references.
bool CreateWarpTestDevice(CaptureContext& ctx, GpuDevice& gpu);

// D3D11CreateDevice for the adapters of a FakeDisplaySystem, which Wine's runtime cannot take:
// Wine's hardware device, whatever adapter was named; the adapters asked for are counted.
HRESULT WINAPI CreateDeviceForFakeAdapter(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driver,
                                          HMODULE software, UINT flags,
                                          const D3D_FEATURE_LEVEL* levels, UINT levelCount,
                                          UINT sdkVersion, ID3D11Device** device,
                                          D3D_FEATURE_LEVEL* level, ID3D11DeviceContext** context);
// How often it ran since the program started.
int FakeAdapterDevicesMade();
// The LUID of the adapter the device was made for by CreateDeviceForFakeAdapter; zero for any
// other device.
LUID FakeAdapterLuidOf(const IUnknown* device);

// A default-usage texture of the given size and format, filled from data (rows rowPitch apart).
// bindFlags defaults to a shader resource, like a desktop image. Returns null on failure.
ID3D11Texture2D* CreateTestTexture(ID3D11Device* device, std::uint32_t width, std::uint32_t height,
                                   DXGI_FORMAT format, const void* data, std::uint32_t rowPitch,
                                   UINT bindFlags = D3D11_BIND_SHADER_RESOURCE);

// A CPU-readable staging texture of the given size and format, without initial data.
ID3D11Texture2D* CreateStagingTexture(ID3D11Device* device, std::uint32_t width,
                                      std::uint32_t height, DXGI_FORMAT format);

// Copies texture into a staging texture and returns its rows tightly packed
// (width * bytesPerPixel bytes each). Empty on failure.
std::vector<std::uint8_t> ReadTexture(ID3D11Device* device, ID3D11DeviceContext* context,
                                      ID3D11Texture2D* texture, std::uint32_t bytesPerPixel);

// Bytes per pixel of the formats tests use (B8G8R8A8, R8G8B8A8, R16G16B16A16_FLOAT, R10G10B10A2).
std::uint32_t BytesPerPixel(DXGI_FORMAT format);
