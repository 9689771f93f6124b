// The platform calls that open the display objects during the run (factory, device, display
// configuration), kept together so that tests can put fakes in their place.
#pragma once

#include <d3d11.h>

#include <functional>

#include "display/DisplayConfig.h"
#include "display/OutputLookup.h"

struct GpuDevice;

// Empty members take the real calls.
struct PlatformCalls {
    DxgiFactoryCreator createFactory;               // CreateDXGIFactory1
    PFN_D3D11_CREATE_DEVICE createDevice = nullptr; // D3D11CreateDevice
    DisplayConfigApi displayConfig;                 // SystemDisplayConfig()
    // For tests: runs on every new device before anything is made on it (a faked duplication
    // gets its desktop images there); false fails the device like a failed pipeline.
    bool (*deviceMade)(GpuDevice& gpu) = nullptr;
    // The short waits of the openings (milliseconds); Sleep.
    std::function<void(unsigned ms)> pause;
};

// The factory creator the lookups use: platform.createFactory, else CreateDXGIFactory1.
DxgiFactoryCreator FactoryCreatorOf(const PlatformCalls& platform);

// Waits ms through platform.pause, else Sleep.
void PauseFor(const PlatformCalls& platform, unsigned ms);

// The display configuration the white reads use: platform.displayConfig, else the system's.
const DisplayConfigApi& DisplayConfigOf(const PlatformCalls& platform);
