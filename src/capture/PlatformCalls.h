// The platform calls that open the display objects during the run (factory, device, pipelines,
// display configuration), kept together so that tests can put fakes in their place.
#pragma once

#include <d3d11.h>

#include <functional>

#include "display/DisplayConfig.h"

struct GpuDevice;

// Creates a DXGI factory for the interface asked for, as CreateDXGIFactory1 does.
using DxgiFactoryCreator = std::function<HRESULT(REFIID riid, void** factory)>;

// Empty members take the real calls.
struct PlatformCalls {
    DxgiFactoryCreator createFactory;                 // CreateDXGIFactory1
    PFN_D3D11_CREATE_DEVICE createDevice = nullptr;   // D3D11CreateDevice
    bool (*createPipeline)(GpuDevice& gpu) = nullptr; // CreateToneMapPipeline
    DisplayConfigApi displayConfig;                   // SystemDisplayConfig()
};
