// The start-up sequence, from the options to the single shot or the hotkey loop.
#include "app/Startup.h"

#include <windows.h>
#include <objbase.h>

#include "app/AppMessages.h"
#include "app/Follow.h"
#include "app/HotkeyLoop.h"
#include "app/LogLine.h"
#include "app/Options.h"
#include "capture/CaptureOpening.h"
#include "capture/CaptureSet.h"
#include "display/ColorSpace.h"
#include "display/MonitorChoice.h"
#include "output/TakeShot.h"
#include "tonemap/ToneMapPipeline.h"

namespace {

enum ExitCode : int {
    ExitOk = 0,
    ExitNoMonitor = 1,
    ExitNoOutput = 2,
    ExitNoDevice = 3,
    ExitNoPipeline = 4,
    ExitNoDuplication = 5,
    ExitShotFailed = 6,
};

DeviceOpening OpenDevice(GpuDevice& gpu, const Options& options, const StartupHooks& hooks) {
    const PFN_D3D11_CREATE_DEVICE create =
        hooks.createDevice != nullptr ? hooks.createDevice : D3D11CreateDevice;
    const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0};
    // An adapter object needs the UNKNOWN driver type; without one the default hardware adapter.
    const D3D_DRIVER_TYPE driver =
        gpu.adapter != nullptr ? D3D_DRIVER_TYPE_UNKNOWN : D3D_DRIVER_TYPE_HARDWARE;
    HRESULT hr = create(gpu.adapter, driver, nullptr, 0, levels, 2, D3D11_SDK_VERSION, &gpu.device,
                        nullptr, &gpu.context);
    if (FAILED(hr)) {
        LogLine(MSG_CREATE_DEVICE_FAILED, static_cast<unsigned>(hr));
        return DeviceOpening::NoDevice;
    }
    const bool piped =
        hooks.createPipeline != nullptr ? hooks.createPipeline(gpu) : CreateToneMapPipeline(gpu);
    // The HDR original's encoder, only when it is asked for.
    if (!piped || (options.hdr && !CreatePqEncodePipeline(gpu))) {
        return DeviceOpening::NoPipeline;
    }
    return DeviceOpening::Opened;
}

int ExitCodeOf(CaptureOpened opened) {
    switch (opened) {
    case CaptureOpened::Opened:
        return ExitOk;
    case CaptureOpened::NoOutput:
        return ExitNoOutput;
    case CaptureOpened::NoDevice:
        return ExitNoDevice;
    case CaptureOpened::NoPipeline:
        return ExitNoPipeline;
    case CaptureOpened::NoDuplication:
        break;
    }
    return ExitNoDuplication;
}

int RunStages(CaptureSet& set, const Options& options, const StartupHooks& hooks) {
    // The monitor under the cursor; without --follow it stays the captured one for the run.
    MonitorName monitor;
    if (!CursorMonitor(hooks.monitors, &monitor)) {
        LogLine(MSG_NO_CURSOR_MONITOR);
        return ExitNoMonitor;
    }
    LogLine(MSG_TARGET_MONITOR, monitor.text);

    CaptureCalls calls;
    if (hooks.createFactory != nullptr) {
        calls.createFactory = hooks.createFactory;
    }
    calls.outputFound = hooks.outputFound;
    calls.keepHdrOriginal = options.hdr;
    CaptureContext& start = set.Add();
    const CaptureOpened opened = OpenCapture(set, start, monitor.text, calls, PrintColorSpace);
    if (opened != CaptureOpened::Opened) {
        return ExitCodeOf(opened);
    }

    if (!options.follow) {
        if (options.once) {
            // The single shot always reports its statistics.
            return TakeShot(start, true, options.raw, options.hdr) ? ExitOk : ExitShotFailed;
        }
        return RunHotkeyLoop(start, options);
    }
    MonitorFollower follower(set, start, hooks.monitors, calls);
    if (options.once) {
        CaptureContext* capture = follower.CaptureForPress();
        return capture != nullptr && TakeShot(*capture, true, options.raw, options.hdr)
                   ? ExitOk
                   : ExitShotFailed;
    }
    return RunHotkeyLoop([&follower] { return follower.CaptureForPress(); }, options);
}

} // namespace

int RunStartup(int argc, char** argv, const StartupHooks& hooks) {
    const Options options = ParseOptions(argc, argv);
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    // Every capture and device of the run, released when it ends.
    CaptureSet set([&options, &hooks](GpuDevice& gpu) { return OpenDevice(gpu, options, hooks); });
    return RunStages(set, options, hooks);
}

int RunStartup(int argc, char** argv) {
    return RunStartup(argc, argv, StartupHooks{});
}
