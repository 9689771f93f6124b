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

    CaptureContext& start = set.Add();
    const CaptureOpened opened =
        OpenCapture(start, monitor.text, hooks.outputFound, PrintColorSpace);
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
    MonitorFollower follower(set, start, hooks.monitors, hooks.outputFound);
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

    // The same calls open the display objects again when the display changes during the run.
    PlatformCalls platform;
    if (hooks.createFactory != nullptr) {
        platform.createFactory = hooks.createFactory;
    }
    platform.createDevice = hooks.createDevice;
    platform.createPipeline = hooks.createPipeline;
    // Every capture and device of the run, released when it ends. The HDR original's encoder is
    // compiled only when it is asked for.
    CaptureSet set(platform, options.hdr);
    return RunStages(set, options, hooks);
}

int RunStartup(int argc, char** argv) {
    return RunStartup(argc, argv, StartupHooks{});
}
