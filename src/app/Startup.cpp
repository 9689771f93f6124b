// The start-up sequence, from the options to the single shot or the hotkey loop.
#include "app/Startup.h"

#include <windows.h>
#include <objbase.h>

#include <string>

#include "app/AppMessages.h"
#include "app/HotkeyLoop.h"
#include "app/LogLine.h"
#include "app/Options.h"
#include "capture/AdapterDevice.h"
#include "capture/Duplication.h"
#include "common/ScopeExit.h"
#include "display/ColorSpace.h"
#include "display/OutputLookup.h"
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

// A command-line value, which comes in the ANSI code page, as UTF-16.
std::wstring FromArgument(const std::string& text) {
    if (text.empty()) {
        return {};
    }
    const int size = static_cast<int>(text.size());
    const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0);
    if (n <= 0) {
        return {};
    }
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), size, wide.data(), n);
    return wide;
}

// The refusal line and what the option takes; the exit code for it.
int RefuseOption(const std::string& option, const std::string& value) {
    const std::string shown =
        value.empty() ? MSG_OPTION_VALUE_MISSING : ShotPathToUtf8(FromArgument(value));
    LogLine(MSG_OPTION_INVALID, option.c_str(), shown.c_str());
    struct Forms {
        const char* name;
        const char* forms;
    };
    static constexpr Forms kForms[] = {
        {"--key", MSG_KEY_FORMS},           {"--dir", MSG_DIR_FORMS},
        {"--peak", MSG_PEAK_FORMS},         {"--white", MSG_WHITE_FORMS},
        {"--exposure", MSG_EXPOSURE_FORMS},
    };
    for (const Forms& f : kForms) {
        if (option == f.name) {
            LogLine("%s", f.forms);
        }
    }
    return ExitBadOption;
}

int RunStages(CaptureContext& ctx, const Options& options, const StartupHooks& hooks) {
    // What a process that was ended while writing left behind; the folder is not created for it.
    const int stale = RemoveStaleShotTemps(ShotFolderPath(ctx.shotFolder));
    if (stale > 0) {
        LogLine(MSG_STALE_TEMPS_REMOVED, stale);
    }
    ctx.overrides.peakNits = options.peakNits;
    ctx.overrides.whiteNits = options.whiteNits;
    ctx.overrides.exposure = options.exposure;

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
    // A bad value stops the run before anything else starts.
    if (options.error.present) {
        return RefuseOption(options.error.option, options.error.value);
    }
    // A relative folder means the current folder at start-up, whatever happens to it later.
    const std::wstring folder = ResolveShotFolder(FromArgument(options.dir));
    if (!options.dir.empty() && folder.empty()) {
        return RefuseOption("--dir", options.dir);
    }
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    CaptureContext ctx;
    ctx.shotFolder = folder;
    ScopeExit release([&ctx] { ReleaseContext(ctx); });
    return RunStages(ctx, options, hooks);
}

int RunStartup(int argc, char** argv) {
    return RunStartup(argc, argv, StartupHooks{});
}
