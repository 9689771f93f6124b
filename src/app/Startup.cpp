// The start-up sequence, from the options to the single shot or the hotkey loop.
#include "app/Startup.h"

#include <windows.h>
#include <objbase.h>

#include <optional>
#include <string>

#include "app/AppMessages.h"
#include "app/Follow.h"
#include "app/HotkeyLoop.h"
#include "app/LogLine.h"
#include "app/OptionReport.h"
#include "app/Options.h"
#include "capture/CaptureOpening.h"
#include "capture/CaptureSet.h"
#include "display/ColorSpace.h"
#include "display/MonitorChoice.h"
#include "output/ShotFile.h"
#include "output/ShotName.h"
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
    ExitBadOption = 8,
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

int RunStages(CaptureSet& set, const std::wstring& folder, const Options& options,
              const StartupHooks& hooks) {
    // What a process that was ended while writing left behind; the folder is not created for it.
    const int stale = RemoveStaleShotTemps(ShotFolderPath(folder));
    if (stale > 0) {
        LogLine(MSG_STALE_TEMPS_REMOVED, stale);
    }

    // The monitor under the cursor; without --follow it stays the captured one for the run.
    MonitorName monitor;
    if (!CursorMonitor(hooks.monitors, &monitor)) {
        LogLine(MSG_NO_CURSOR_MONITOR);
        return ExitNoMonitor;
    }
    LogLine(MSG_TARGET_MONITOR, monitor.text);

    CaptureContext& start = set.Add();
    const CaptureOpened opened =
        OpenCapture(start, monitor.text, hooks.outputFound, [](const CaptureContext& capture) {
            PrintColorSpace(capture);
            WarnIfWhiteNotBelowPeak(capture);
        });
    if (opened != CaptureOpened::Opened) {
        return ExitCodeOf(opened);
    }

    std::optional<MonitorFollower> follower;
    if (options.follow) {
        follower.emplace(set, start, hooks.monitors, hooks.outputFound);
    }
    const auto captureForPress = [&follower, &start]() -> CaptureContext* {
        return follower ? follower->CaptureForPress() : &start;
    };
    if (options.once) {
        CaptureContext* capture = captureForPress();
        // The single shot always reports its statistics.
        return capture != nullptr && TakeShot(*capture, true, options.raw, options.hdr)
                   ? ExitOk
                   : ExitShotFailed;
    }
    return RunHotkeyLoop(captureForPress, options, HotkeyLoopHooks{});
}

} // namespace

int RunStartup(int argc, char** argv, const StartupHooks& hooks) {
    const Options options = ParseOptions(argc, argv, StartupOptionChecks());
    // The usage, the version and bad values end the run before anything else starts.
    if (const std::optional<int> ended = ReportCommandLine(options)) {
        return *ended;
    }
    // A relative folder means the current folder at start-up, whatever happens to it later.
    const std::wstring folder = ResolveShotFolder(ArgumentToWide(options.dir));
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    CaptureSettings settings;
    // The same calls open the display objects again when the display changes during the run.
    if (hooks.createFactory != nullptr) {
        settings.platform.createFactory = hooks.createFactory;
    }
    settings.platform.createDevice = hooks.createDevice;
    settings.platform.createPipeline = hooks.createPipeline;
    // The HDR original's encoder and textures are made only when it is asked for; raw shots have
    // no original.
    settings.keepHdrOriginal = options.hdr && !options.raw;
    settings.overrides.peakNits = options.peakNits;
    settings.overrides.whiteNits = options.whiteNits;
    settings.overrides.exposure = options.exposure;
    settings.shotFolder = folder;
    // Every capture and device of the run, released when it ends.
    CaptureSet set(settings);
    return RunStages(set, folder, options, hooks);
}

int RunStartup(int argc, char** argv) {
    return RunStartup(argc, argv, StartupHooks{});
}
