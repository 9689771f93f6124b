// The start-up sequence: options, process set-up, the capture context and its stages.
#pragma once

#include "capture/CaptureContext.h"

// The process entry point; returns the exit code (0 to 7).
int RunStartup(int argc, char** argv);

// Points where tests put in what Wine cannot provide: a pipeline its compiler accepts, and an
// output whose duplication is faked. Null members take the real behaviour.
struct StartupHooks {
    bool (*createPipeline)(CaptureContext& ctx) = nullptr;
    // Runs once the output has been found, before the device is created on its adapter.
    void (*outputFound)(CaptureContext& ctx) = nullptr;
};

int RunStartup(int argc, char** argv, const StartupHooks& hooks);
