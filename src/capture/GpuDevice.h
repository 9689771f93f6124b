// One adapter's Direct3D device with the pipelines drawn on it; the captures of the monitors
// that adapter drives are made from it.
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
    ID3D11VertexShader* vertexShader = nullptr;
    ID3D11PixelShader* pixelShader = nullptr;
    ID3D11Buffer* constantBuffer = nullptr;
    ID3D11SamplerState* sampler = nullptr;
    // The HDR original's encoder (--hdr); null without it.
    ID3D11VertexShader* hdrVertexShader = nullptr;
    ID3D11PixelShader* hdrPixelShader = nullptr;
};

// Releases every interface field and clears it.
void ReleaseGpuDevice(GpuDevice& gpu);
