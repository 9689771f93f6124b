// The start-up sequence, from the options to the single shot or the hotkey loop.
#include "app/Startup.h"

#include <windows.h>
#include <objbase.h>

#include "app/AppMessages.h"
#include "app/HotkeyLoop.h"
#include "app/LogLine.h"
#include "app/Options.h"
#include "capture/AdapterDevice.h"
#include "capture/Duplication.h"
#include "common/ScopeExit.h"
#include "display/ColorSpace.h"
#include "display/OutputLookup.h"
#include "output/TakeShot.h"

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

int RunStages(CaptureContext& ctx, const Options& options, const StartupHooks& hooks) {
    POINT cursor = {0, 0};
    GetCursorPos(&cursor); // on failure (0, 0) picks the primary monitor
    HMONITOR monitor = MonitorFromPoint(cursor, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFOEXW info = {};
    info.cbSize = sizeof(info);
    const auto getMonitorInfo =
        hooks.getMonitorInfo != nullptr ? hooks.getMonitorInfo : GetMonitorInfoW;
    if (getMonitorInfo(monitor, &info) == 0) {
        LogLine(MSG_NO_CURSOR_MONITOR);
        return ExitNoMonitor;
    }
    // Kept for the whole run: the monitor is chosen once.
    wchar_t deviceName[32] = {};
    for (int i = 0; i < 31 && info.szDevice[i] != L'\0'; ++i) {
        deviceName[i] = info.szDevice[i];
    }
    LogLine(MSG_TARGET_MONITOR, deviceName);

    // The same calls open the display objects again when the display changes during the run.
    if (hooks.createFactory != nullptr) {
        ctx.platform.createFactory = hooks.createFactory;
    }
    ctx.platform.createDevice = hooks.createDevice;
    ctx.platform.createPipeline = hooks.createPipeline;
    if (!FindOutputForMonitor(ctx, deviceName)) {
        return ExitNoOutput;
    }
    if (hooks.outputFound != nullptr) {
        hooks.outputFound(ctx);
    }
    // The HDR original's encoder is compiled only when it is asked for.
    ctx.keepHdrOriginal = options.hdr;
    switch (OpenDeviceOnAdapter(ctx, ctx.adapter)) {
    case DeviceOpening::Opened:
        break;
    case DeviceOpening::NoDevice:
        return ExitNoDevice;
    case DeviceOpening::NoPipeline:
        return ExitNoPipeline;
    }
    DetectColorSpace(ctx, deviceName);
    if (!CreateDuplication(ctx)) {
        return ExitNoDuplication;
    }
    if (options.once) {
        // The single shot always reports its statistics.
        return TakeShot(ctx, true, options.raw, options.hdr) ? ExitOk : ExitShotFailed;
    }
    return RunHotkeyLoop(ctx, options);
}

} // namespace

int RunStartup(int argc, char** argv, const StartupHooks& hooks) {
    const Options options = ParseOptions(argc, argv);
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    CaptureContext ctx;
    ScopeExit release([&ctx] { ReleaseContext(ctx); });
    return RunStages(ctx, options, hooks);
}

int RunStartup(int argc, char** argv) {
    return RunStartup(argc, argv, StartupHooks{});
}
