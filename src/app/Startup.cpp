// The start-up sequence, from the options to the single shot or the hotkey loop.
#include "app/Startup.h"

#include <windows.h>
#include <objbase.h>

#include <optional>
#include <string>

#include "app/AppMessages.h"
#include "app/ExitCodes.h"
#include "app/Follow.h"
#include "app/HotkeyLoop.h"
#include "common/LogLine.h"
#include "app/Options.h"
#include "capture/CaptureOpening.h"
#include "capture/CaptureSet.h"
#include "display/MonitorChoice.h"
#include "output/ColourLines.h"
#include "output/RunSettings.h"
#include "output/ShotFile.h"
#include "output/ShotRenderer.h"
#include "output/ShotName.h"
#include "output/TakeShot.h"

namespace {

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
        {"--exposure", MSG_EXPOSURE_FORMS}, {"--curve", MSG_CURVE_FORMS},
    };
    for (const Forms& f : kForms) {
        if (option == f.name) {
            LogLine("%s", f.forms);
        }
    }
    return ExitBadOption;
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

int RunStages(CaptureSet& set, ShotRenderer& renderer, const RunSettings& settings,
              const Options& options, const StartupHooks& hooks) {
    // What a process that was ended while writing left behind; the folder is not created for it.
    const int stale = RemoveStaleShotTemps(ShotFolderPath(settings.shotFolder));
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
        OpenCapture(start, monitor.text, hooks.outputFound, [&settings](const CaptureContext& c) {
            PrintColourLines(c.display, settings.overrides);
        });
    if (opened != CaptureOpened::Opened) {
        return ExitCodeOf(opened);
    }

    std::optional<MonitorFollower> follower;
    if (options.follow) {
        follower.emplace(set, start, hooks.monitors, hooks.outputFound, settings.overrides);
    }
    const auto captureForPress = [&follower, &start]() -> CaptureContext* {
        return follower ? follower->CaptureForPress() : &start;
    };
    if (options.once) {
        CaptureContext* capture = captureForPress();
        // The single shot always reports its statistics.
        ShotFlags flags = settings.Flags();
        flags.stats = true;
        return capture != nullptr && TakeShot(*capture, renderer, settings, flags)
                   ? ExitOk
                   : ExitShotFailed;
    }
    return RunHotkeyLoop(captureForPress, renderer, settings, options.key, HotkeyLoopHooks{});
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

    // The run's one settings value: everything after this reads it, nothing copies it.
    RunSettings settings;
    // The same calls open the display objects again when the display changes during the run.
    if (hooks.createFactory != nullptr) {
        settings.platform.createFactory = hooks.createFactory;
    }
    settings.platform.createDevice = hooks.createDevice;
    settings.platform.deviceMade = hooks.deviceMade;
    settings.toneMapPixelStage = hooks.toneMapPixelStage;
    settings.overrides.peakNits = options.peakNits;
    settings.overrides.whiteNits = options.whiteNits;
    settings.overrides.exposure = options.exposure;
    settings.hdr = options.hdr;
    settings.raw = options.raw;
    settings.stats = options.stats;
    settings.overrides.curve = options.curve;
    settings.shotFolder = folder;

    // The tone-mapper's objects live beside the devices and captures they were made for, and
    // outlast them: the set tells it before anything goes. The HDR original's encoder and
    // targets are made only when it is asked for.
    ShotRenderer renderer(settings.KeepsHdrOriginal(), settings.toneMapPixelStage);
    CaptureSetHooks setHooks = renderer.Hooks();
    setHooks.described = [&settings](const CaptureContext& capture) {
        PrintColourLines(capture.display, settings.overrides);
    };
    // Every capture and device of the run, released when it ends.
    CaptureSet set(settings.platform, setHooks);
    return RunStages(set, renderer, settings, options, hooks);
}

int RunStartup(int argc, char** argv) {
    return RunStartup(argc, argv, StartupHooks{});
}
