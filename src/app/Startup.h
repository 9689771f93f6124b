// The start-up sequence: options, process set-up, the run's settings and devices, and its stages.
#pragma once

#include "capture/CaptureContext.h"
#include "display/MonitorChoice.h"
#include "output/ShotSound.h"
#include "tonemap/ToneMapPipeline.h"

// The process entry point, with the command line as UTF-16; returns the exit code (0 to 8).
int RunStartup(int argc, wchar_t** argv);

// Points where tests put in what Wine cannot provide: a hook on every new device (which hands a
// faked duplication its desktop image), another tone-mapper pixel stage, an output whose
// duplication is faked, monitors of their own, and failures of the platform. Null members take
// the real behaviour.
struct StartupHooks {
    bool (*deviceMade)(GpuDevice& gpu) = nullptr;
    ShaderText toneMapPixelStage;
    // Runs once an output has been found, before the device is looked for on its adapter.
    void (*outputFound)(CaptureContext& ctx) = nullptr;
    // Stand-ins for CreateDXGIFactory1 and D3D11CreateDevice.
    HRESULT (*createFactory)(REFIID riid, void** factory) = nullptr;
    PFN_D3D11_CREATE_DEVICE createDevice = nullptr;
    // The display configuration's calls; empty takes the system's.
    DisplayConfigApi displayConfig;
    // The cursor, the foreground window and their monitors.
    MonitorApi monitors;
    // The shot sounds; tests listen in place of the speakers.
    PlayShotSoundFn playSound = PlayShotSound;
};

int RunStartup(int argc, wchar_t** argv, const StartupHooks& hooks);
